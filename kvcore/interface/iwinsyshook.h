// IWINSYSHOOK: an optional window-system hook of the main window, told of
// creation, activation, focus and close. No implementation is registered in
// this program; the main window skips it when absent.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

class IWINSYSHOOK : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual void OnCreate(platform::HWND window) = 0;
    virtual void OnActivate(const platform::MSG& message) = 0;
    virtual void OnFocus() = 0;
    virtual void OnFocusLost() = 0;
    // Before the main window gives the hook back.
    virtual void OnClose() = 0;
};
