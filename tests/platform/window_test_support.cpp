/*
 * Backs the window tests with a window class whose procedure logs each message before a
 * replaceable handler or the default procedure answers it, and with a counter that serves as the
 * message clock. SetUp installs the clock and the class; TearDown removes the handler first, then
 * the windows, the queued messages, the class and the clock. Log, handler and clock are shared by
 * the whole process, so mutexes guard the first two and the clock is atomic.
 */
#include "tests/platform/window_test_support.h"

#include "platform/thread.h"
#include "platform/window_picture.h"

namespace window_test {

using namespace platform;

namespace {

std::atomic<uint64_t> g_now{0};
std::mutex g_handlerMutex;
HANDLER g_handler;

uint64_t ReadNow() {
    return g_now.load();
}

}  // namespace

void RECORDS::Add(const RECORD& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(record);
}

void RECORDS::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
}

std::vector<RECORD> RECORDS::All() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
}

std::vector<uint32_t> RECORDS::Messages(HWND hwnd, const std::vector<uint32_t>& ignore) const {
    std::vector<uint32_t> messages;
    for (const RECORD& r : All()) {
        if (r.hwnd != hwnd) continue;
        bool skip = false;
        for (uint32_t m : ignore) skip = skip || m == r.message;
        if (!skip) messages.push_back(r.message);
    }
    return messages;
}

RECORDS& Records() {
    // Allocated once and not destroyed, so a thread that still gets messages at process exit has a
    // live log to write to.
    static RECORDS* records = new RECORDS;
    return *records;
}

void SetHandler(HANDLER handler) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handler = std::move(handler);
}

LRESULT RecordingProc(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    Records().Add({hwnd, message, wParam, lParam, GetCurrentThreadId()});
    HANDLER handler;
    {
        // Copied under the lock but called outside it: a handler may call SetHandler or cause a
        // nested message without blocking on this non-recursive mutex.
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        handler = g_handler;
    }
    if (handler) {
        bool handled = false;
        const LRESULT result = handler(hwnd, message, wParam, lParam, &handled);
        if (handled) return result;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void SetNow(uint64_t now) {
    g_now.store(now);
}

void Advance(uint64_t ms) {
    g_now.fetch_add(ms);
}

uint64_t FakeNow() {
    return g_now.load();
}

void WindowTest::SetUp() {
    SetNow(1000);
    SetMessageClockSource(ReadNow);
    WNDCLASS windowClass;
    windowClass.wndProc = RecordingProc;
    windowClass.className = CLASS_NAME;
    ASSERT_NE(RegisterClass(&windowClass), 0);
    // The log outlives each test, so what an earlier one recorded is dropped here.
    Records().Clear();
}

void WindowTest::TearDown() {
    SetHandler(nullptr);
    while (HWND window = FindWindow(CLASS_NAME, nullptr)) {
        if (!DestroyWindow(window)) break;  // another thread's: the test joins it
    }
    Drain();
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_TRUE(UnregisterClass(CLASS_NAME));
    SetMessageClockSource(nullptr);
    ReleaseCapture();
    SetCursor(LoadCursor(IDC_ARROW));
}

HWND WindowTest::Create(const char16_t* title, bool visible, int32_t x, int32_t y, int32_t width, int32_t height) {
    return CreateWindowEx(0, CLASS_NAME, title, WS_POPUP | (visible ? WS_VISIBLE : 0), x, y, width, height, nullptr,
                          nullptr);
}

void WindowTest::Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // A quit message is dropped and the loop goes on until the queue is empty.
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

void WindowTest::Drain() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT) {
            PAINTSTRUCT paint;
            // Taking a paint message does not validate the window; without this pair it would come
            // back and the loop would not end.
            BeginPaint(msg.hwnd, &paint);
            EndPaint(msg.hwnd, &paint);
        }
    }
}

}  // namespace window_test
