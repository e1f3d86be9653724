// ARGUMENT_FRAME: the frame that hands a running element handler its one
// argument: the value of the reserved id "item" (55), and "list" (810),
// which it answers without changing the value. It answers no names.
#pragma once

#include "basic/variant.h"
#include "ui/description/scope_frame.h"

constexpr uint32_t ATOM_UI_ARGUMENT = 55;   // "item"
constexpr uint32_t ATOM_UI_LIST = 810;      // "list"

class ARGUMENT_FRAME : public SCOPE_FRAME {
public:
    ARGUMENT_FRAME() = default;
    ~ARGUMENT_FRAME() override { argument_.Clear(); }

    // Keeps a copy of the value.
    void SetArgument(const VARIANT& value);
    const VARIANT& GetArgument() const { return argument_; }

    bool GetValue(uint32_t atom, VARIANT& out) override;

private:
    VARIANT argument_;
};
