// SELF_FRAME: the scope frame that makes one object SELF while a handler of
// that object runs (or while a definition is built). It answers "SELF" and
// no other name; the object is borrowed and outlives the frame.
#pragma once

#include "ui/description/scope_frame.h"

class SELF_FRAME : public SCOPE_FRAME {
public:
    explicit SELF_FRAME(DYNAMIC_OBJECT* object) : object_(object) {}

    DYNAMIC_OBJECT* ResolveName(uint32_t atom) override;

private:
    DYNAMIC_OBJECT* object_;
};
