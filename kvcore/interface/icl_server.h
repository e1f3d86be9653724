// ICL_SERVER: an optional handler of copy-data messages of kinds other than
// a forwarded command line. No implementation is registered in this
// program.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

class ICL_SERVER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // True when it took the message (lParam points at a COPYDATASTRUCT).
    virtual bool HandleCopyData(const platform::MSG& message) = 0;
};
