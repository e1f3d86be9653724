// Test tools for the main window: doubles of the application object, the
// GUI and the program director in a repository with the real event server,
// a test configuration, a registry store in a temporary folder, and a
// headless screen of 800 × 480.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/repository_records.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"
#include "tests/support/test_support.h"

class IEVENT_SERVER;

namespace mainwindow_test {

// What the doubles saw.
struct DOUBLES {
    std::vector<bool> fullScreen;  // SetFullScreen calls in order
    int presents = 0;
    int presentsFromRepaint = 0;
    int focusGained = 0;
    int focusLost = 0;
    int redraws = 0;
    int settingChanges = 0;
    int phaseLocks = 0;
    int phaseLockReleases = 0;
    std::vector<std::pair<int32_t, int32_t>> closeRequests;
    bool hasSurface = false;
    bool surfacePaints = false;
    bool orientationRestart = false;
    std::vector<int32_t> cachePurges;  // the kinds asked for
    // The device notices the removable-device manager got: "arrived:" or
    // "removed:" and the name.
    std::vector<std::string> deviceNotices;
};
DOUBLES& Doubles();

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the object (as the start-up hook does) and runs the steps up
    // to the created window (PreInit, ConfigReady).
    void CreateWindowObject();
    // Runs the Startup step too (touch signals, settings).
    void StartUp();
    MAINWINDOW_IMP* Window() const { return GetMainWindowObject(); }
    platform::HWND Handle() const { return GetMainWindowHandle(); }
    platform::LRESULT Send(uint32_t message, platform::WPARAM wParam = 0, platform::LPARAM lParam = 0);
    // Takes every queued message of the thread (dropping them).
    void DrainQueue();

    testing_support::TempDir writable_;
    test_support::TEST_CONFIG config_;
    MODULE_RECORD executable_{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    REPOSITORY* repository_ = nullptr;
    IEVENT_SERVER* events_ = nullptr;
};

}  // namespace mainwindow_test
