// MOUSE_SINK: where the main thread reactor hands the main window's mouse
// messages straight from the queue (the main window object is one). It
// serves one window: only messages of that window reach it.
#pragma once

#include "platform/window_types.h"

class MOUSE_SINK {
public:
    explicit MOUSE_SINK(platform::HWND window = nullptr) : window_(window) {}
    virtual ~MOUSE_SINK() = default;

    virtual void OnButtonDown(const platform::MSG& message) = 0;
    virtual void OnButtonUp(const platform::MSG& message) = 0;
    virtual void OnMouseMove(const platform::MSG& message) = 0;
    virtual void OnWheel(const platform::MSG& message) = 0;

    platform::HWND GetWindow() const { return window_; }
    void SetWindow(platform::HWND window) { window_ = window; }

private:
    platform::HWND window_;
};
