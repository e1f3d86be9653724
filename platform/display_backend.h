// Between the window layer and the display that shows it. Not for use above
// platform/. The window layer reports changes without holding the kernel
// lock; the display reads what it needs through SnapshotWindow and
// ReadWindowPicture and feeds input back through input.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace platform {

class DISPLAY_BACKEND {
public:
    virtual ~DISPLAY_BACKEND() = default;
    // Shown, hidden, moved, sized, minimised, restored or renamed.
    virtual void WindowChanged(uint32_t id) = 0;
    virtual void WindowDestroyed(uint32_t id) = 0;
    virtual void PictureChanged(uint32_t id) = 0;
    virtual void CursorChanged() = 0;
    // Closes every desktop window and ends the display thread, waiting up
    // to `timeoutMs` for it. No call above has any effect afterwards. False
    // when the thread did not end in time or the call came from the
    // display thread itself: the object must then outlive that thread.
    virtual bool Stop(uint32_t timeoutMs) = 0;
};

// The SDL2 display, running; null (with the reason) when no display could
// be opened.
DISPLAY_BACKEND* StartSdlDisplay(std::string* error);

// Reports to the running display, if any (display.cpp).
void NotifyWindowChanged(uint32_t id);
void NotifyWindowDestroyed(uint32_t id);
void NotifyPictureChanged(uint32_t id);
void NotifyCursorChanged();

struct WINDOW_SNAPSHOT {
    std::string title;  // UTF-8
    RECT rect = {0, 0, 0, 0};
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
    bool cloaked = false;  // kept off the desktop (SetWindowCloaked)
};

// The state of a window for the display; false when it is gone.
bool SnapshotWindow(uint32_t id, WINDOW_SNAPSHOT* snapshot);
// Every window that exists, bottom first.
std::vector<uint32_t> ListWindowIds();
// Whether a cursor is set (SetCursor).
bool IsCursorShown();

}  // namespace platform
