// EXPRESSION_OBJECT: compiled cells with the namespace they were written
// in, as a value (object kind 6): a braced group of an attribute value, or
// an expression text compiled at run time.
#pragma once

#include "basic/dynamic_object.h"

struct VARIANT_LIST;
class KVUI_NAMESPACE;

class EXPRESSION_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Takes over one share of `code`; `owner` is borrowed (the namespace
    // outlives the values made while it loads).
    EXPRESSION_OBJECT(VARIANT_LIST* code, KVUI_NAMESPACE* owner);
    ~EXPRESSION_OBJECT() override;

    // "__call" runs the code with the call's arguments as $1 to $n on a
    // stack of its own, names resolved in the owner namespace at push time;
    // the values it leaves (at most as many as the caller wants) are
    // appended as results, and their number answered. "__serialize" writes
    // class code "FXE" and the code's cells into the value stream writer
    // its argument points to (0; -7 without a writer, -2 for a reader).
    // Other methods: -2.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // Releases the held code and takes over one share of `code`.
    void SetCode(VARIANT_LIST* code);

    const VARIANT_LIST* GetCode() const { return code_; }
    KVUI_NAMESPACE* GetOwner() const { return owner_; }

private:
    VARIANT_LIST* code_;
    KVUI_NAMESPACE* owner_;
};
