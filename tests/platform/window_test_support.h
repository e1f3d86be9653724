// Test tools for the window layer: a window class whose procedure records
// every message it gets, a message clock the test sets, and a fixture that
// leaves no window, timer, class or queued message behind.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/messages.h"
#include "platform/window.h"

namespace window_test {

struct RECORD {
    platform::HWND hwnd;
    uint32_t message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
    uint32_t threadId;
};

// Every message the recording procedure got, in order (any thread).
class RECORDS {
public:
    void Add(const RECORD& record);
    void Clear();
    std::vector<RECORD> All() const;
    // The message numbers one window got, leaving out those in `ignore`.
    std::vector<uint32_t> Messages(platform::HWND hwnd, const std::vector<uint32_t>& ignore = {}) const;

private:
    mutable std::mutex mutex_;
    std::vector<RECORD> records_;
};

RECORDS& Records();

// Answers a message instead of DefWindowProc when it sets `handled`.
typedef std::function<platform::LRESULT(platform::HWND, uint32_t, platform::WPARAM, platform::LPARAM, bool* handled)>
    HANDLER;
// Installs the handler of the recording procedure (empty: none).
void SetHandler(HANDLER handler);

// Records, then asks the handler, then DefWindowProc.
platform::LRESULT RecordingProc(platform::HWND hwnd, uint32_t message, platform::WPARAM wParam,
                                platform::LPARAM lParam);

// The message clock while a test runs.
void SetNow(uint64_t now);
void Advance(uint64_t ms);
uint64_t FakeNow();

constexpr const char16_t* CLASS_NAME = u"test.class";

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A window of the recording class, owned by this thread.
    platform::HWND Create(const char16_t* title, bool visible, int32_t x = 0, int32_t y = 0, int32_t width = 100,
                         int32_t height = 50);
    // Takes and dispatches every message of this thread's queue (a paint
    // is validated by the recording procedure's default handling).
    void Pump();
    // Takes every queued message without dispatching (paints are
    // validated).
    void Drain();
};

}  // namespace window_test
