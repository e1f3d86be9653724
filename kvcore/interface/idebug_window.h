// IDEBUG_WINDOW: a debugging companion of the main window, made at
// WM_CREATE and removed at WM_DESTROY. This program registers
// NODEBUG_WINDOW, which does nothing.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

class IDEBUG_WINDOW : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual void Create(platform::HWND mainWindow) = 0;
    // Not Destroy(): that name frees the service object itself.
    virtual void DestroyWindow() = 0;
};
