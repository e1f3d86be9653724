/*
 * Implements the two recorders of the muting tests. The wave output replaces the platform's
 * backend while it exists, logs its calls by name and fails the operation named in `failing`. The
 * window owns a registered class whose procedure appends messages to one static list, so only one
 * such window should exist at a time.
 */
#include "tests/drivers/muting/muting_test_support.h"

#include "platform/messages.h"
#include "platform/window.h"

namespace muting_test {

namespace {

constexpr const char16_t* CLASS_NAME = u"muting.test.window";

platform::LRESULT RecordingProc(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                platform::LPARAM lParam) {
    // Lower numbers, such as the messages sent while a window is created, get the default handling
    // and never reach the list.
    if (message >= 0x400) {
        RECORDING_WINDOW::Messages().push_back(std::to_string(message) + "," + std::to_string(wParam) + "," +
                                               std::to_string(lParam));
        return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

// SetWaveOutputBackend hands back the backend it replaces, which the destructor reinstalls; nested
// instances must therefore end in reverse order.
RECORDING_WAVE_OUTPUT::RECORDING_WAVE_OUTPUT() : previous_(platform::SetWaveOutputBackend(this)) {}

RECORDING_WAVE_OUTPUT::~RECORDING_WAVE_OUTPUT() {
    platform::SetWaveOutputBackend(previous_);
}

uint32_t RECORDING_WAVE_OUTPUT::Open(platform::HWAVEOUT* stream, uint32_t device, const platform::WAVE_FORMAT& wanted) {
    // The cast to signed makes device 0xFFFFFFFF appear as "Open(-1)". The call is logged before
    // the failure check, so failed attempts show too.
    calls.push_back("Open(" + std::to_string(int32_t(device)) + ")");
    if (failing == "Open") return platform::MMSYSERR_ERROR;
    format = wanted;
    // Counted only on success, so a refused Open needs no Close to bring the count back to 0.
    ++open;
    *stream = reinterpret_cast<platform::HWAVEOUT>(&handles_[0]);
    return platform::MMSYSERR_NOERROR;
}

uint32_t RECORDING_WAVE_OUTPUT::Prepare(platform::HWAVEOUT, platform::WAVE_HEADER* header) {
    calls.push_back("Prepare");
    if (failing == "Prepare") return platform::MMSYSERR_ERROR;
    header->flags |= platform::WHDR_PREPARED;
    return platform::MMSYSERR_NOERROR;
}

uint32_t RECORDING_WAVE_OUTPUT::Unprepare(platform::HWAVEOUT, platform::WAVE_HEADER*) {
    calls.push_back("Unprepare");
    return platform::MMSYSERR_NOERROR;
}

uint32_t RECORDING_WAVE_OUTPUT::Write(platform::HWAVEOUT, platform::WAVE_HEADER* header) {
    calls.push_back("Write");
    if (failing == "Write") return platform::MMSYSERR_ERROR;
    written = *header;
    const auto* data = static_cast<const int16_t*>(header->data);
    // The copied header still points to the caller's buffer, so the samples are copied as well.
    // 512 values are read whatever length the header gives; the buffer must hold at least 1024
    // bytes.
    samples.assign(data, data + 512);
    return platform::MMSYSERR_NOERROR;
}

uint32_t RECORDING_WAVE_OUTPUT::Reset(platform::HWAVEOUT) {
    calls.push_back("Reset");
    return platform::MMSYSERR_NOERROR;
}

uint32_t RECORDING_WAVE_OUTPUT::Close(platform::HWAVEOUT) {
    calls.push_back("Close");
    --open;
    return platform::MMSYSERR_NOERROR;
}

RECORDING_WINDOW::RECORDING_WINDOW(const char16_t* title) {
    platform::WNDCLASS windowClass;
    windowClass.wndProc = &RecordingProc;
    windowClass.className = CLASS_NAME;
    platform::RegisterClass(&windowClass);
    window_ = platform::CreateWindowEx(0, CLASS_NAME, title, platform::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    // The list outlives the window, so entries of an earlier one are dropped here.
    Messages().clear();
}

RECORDING_WINDOW::~RECORDING_WINDOW() {
    platform::DestroyWindow(window_);
    platform::UnregisterClass(CLASS_NAME);
    platform::MSG message;
    // Posted messages may remain queued; they are drained so that the next test on this thread
    // doesn't receive them.
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
    }
}

std::vector<std::string>& RECORDING_WINDOW::Messages() {
    // Static because the window procedure is a plain function without an object to store into.
    static std::vector<std::string> messages;
    return messages;
}

}  // namespace muting_test
