#include "platform/display.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/debug_output.h"
#include "platform/display_backend.h"

namespace platform {

namespace {

uint64_t PackSize(int32_t width, int32_t height) { return (uint64_t(uint32_t(width)) << 32) | uint32_t(height); }

// How long the end of the display waits for its thread.
constexpr uint32_t STOP_TIMEOUT_MS = 5000;

struct DISPLAY_STATE {
    std::mutex mutex;
    // Held while a display is being stopped: a second stop (an exit on
    // another thread) returns only once the first has ended the thread.
    std::mutex stopping;
    std::shared_ptr<DISPLAY_BACKEND> backend;
    // A start asked to stay headless.
    std::atomic<bool> headlessAsked{false};
    // Displays whose thread did not end when stopped: kept, as that thread
    // still runs in them.
    std::vector<std::shared_ptr<DISPLAY_BACKEND>> abandoned;
    // Width and height in one word: read for every pixel drawn on the
    // screen, so without the lock, and never half changed.
    std::atomic<uint64_t> screenSize{PackSize(800, 480)};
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

bool IsHeadlessAsked() { return State().headlessAsked.load(); }

bool StartDisplay(const DISPLAY_OPTIONS& options) {
    DISPLAY_STATE& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.backend) return true;
    state.screenSize.store(PackSize(options.screenWidth > 0 ? options.screenWidth : 1,
                                    options.screenHeight > 0 ? options.screenHeight : 1),
                           std::memory_order_release);
    if (options.headless) {
        state.headlessAsked.store(true);
        return false;
    }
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
    DISPLAY_STATE& state = State();
    std::lock_guard<std::mutex> stopping(state.stopping);
    std::shared_ptr<DISPLAY_BACKEND> backend;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        backend.swap(state.backend);
    }
    if (!backend || backend->Stop(STOP_TIMEOUT_MS)) return;
    std::lock_guard<std::mutex> lock(state.mutex);
    state.abandoned.push_back(std::move(backend));
}

bool IsDisplayShown() {
    return Backend() != nullptr;
}

void GetScreenSize(int32_t* width, int32_t* height) {
    const uint64_t size = State().screenSize.load(std::memory_order_acquire);
    if (width) *width = int32_t(uint32_t(size >> 32));
    if (height) *height = int32_t(uint32_t(size));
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
