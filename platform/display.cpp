#include "platform/display.h"

#include <memory>
#include <mutex>
#include <string>

#include "platform/debug_output.h"
#include "platform/display_backend.h"

namespace platform {

namespace {

struct DISPLAY_STATE {
    std::mutex mutex;
    std::shared_ptr<DISPLAY_BACKEND> backend;
    int32_t screenWidth = 800;
    int32_t screenHeight = 480;
};

// Never destroyed: windows may still change while the process exits.
DISPLAY_STATE& State() {
    static DISPLAY_STATE* state = new DISPLAY_STATE;
    return *state;
}

std::shared_ptr<DISPLAY_BACKEND> Backend() {
    DISPLAY_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.backend;
}

}  // namespace

bool StartDisplay(const DISPLAY_OPTIONS& options) {
    DISPLAY_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.backend) return true;
    state.screenWidth = options.screenWidth > 0 ? options.screenWidth : 1;
    state.screenHeight = options.screenHeight > 0 ? options.screenHeight : 1;
    if (options.headless) return false;
    std::string error;
    DISPLAY_BACKEND* backend = StartSdlDisplay(&error);
    if (!backend) {
        OutputDebugStringUtf8(("StartDisplay: no display, windows stay headless: " + error).c_str());
        return false;
    }
    state.backend.reset(backend);
    return true;
}

void StopDisplay() {
    std::shared_ptr<DISPLAY_BACKEND> backend;
    {
        DISPLAY_STATE& state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        backend.swap(state.backend);
    }
    if (backend) backend->Stop();
}

bool IsDisplayShown() {
    return Backend() != nullptr;
}

void GetScreenSize(int32_t* width, int32_t* height) {
    DISPLAY_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (width) *width = state.screenWidth;
    if (height) *height = state.screenHeight;
}

void NotifyWindowChanged(uint32_t id) {
    if (auto backend = Backend()) backend->WindowChanged(id);
}

void NotifyWindowDestroyed(uint32_t id) {
    if (auto backend = Backend()) backend->WindowDestroyed(id);
}

void NotifyPictureChanged(uint32_t id) {
    if (auto backend = Backend()) backend->PictureChanged(id);
}

void NotifyCursorChanged() {
    if (auto backend = Backend()) backend->CursorChanged();
}

}  // namespace platform
