// The global "DestroyHandler" object of the UI: its method "register"
// (object, handler) runs the handler once, with no arguments and no SELF,
// when the object dies. The registration holds a reference on the handler
// until then. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

class DESTROY_HANDLER : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // Named "DestroyHandler".
    DESTROY_HANDLER();

    // "register": both arguments objects and the handler callable adds the
    // registration; answers 0 (nothing appended) whatever happened. Any
    // other method answers NO_SUCH_METHOD.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
};
