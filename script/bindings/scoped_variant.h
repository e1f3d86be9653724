// SCOPED_VARIANT: a VARIANT that releases its value when it goes out of
// scope (a plain VARIANT is storage and never clears itself).
#pragma once

#include "basic/variant.h"

class SCOPED_VARIANT : public VARIANT {
public:
    SCOPED_VARIANT() = default;
    ~SCOPED_VARIANT() { Clear(); }
    SCOPED_VARIANT(const SCOPED_VARIANT&) = delete;
    SCOPED_VARIANT& operator=(const SCOPED_VARIANT&) = delete;
};
