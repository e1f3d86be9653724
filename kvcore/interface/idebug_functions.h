// IDEBUG_FUNCTIONS: debugging aids whose real implementation lives outside
// the kernel; the kernel registers an empty one ("EMPTY_DEBUG_FUNCTIONS")
// that any other implementation outranks.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IDEBUG_FUNCTIONS : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual intptr_t Prepare(intptr_t first) = 0;
    // Takes ownership of `object` (may be null).
    virtual void Consume(intptr_t first, intptr_t second, SERVICE_OBJECT* object) = 0;
    virtual intptr_t Query(intptr_t first) = 0;
    virtual intptr_t Pass1(intptr_t first, intptr_t second) = 0;
    virtual intptr_t Pass2(intptr_t first, intptr_t second) = 0;
};
