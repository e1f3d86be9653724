// Test tools for the application object: a repository with the linked
// services over a temporary device root, doubles of the device library,
// the schedule controller, the soft keyboard and the time manager, a
// root-directory factory that records what it is asked for, and a
// concrete application.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/implementation/application/kvapplication.h"
#include "tests/config/core_services_test_support.h"
#include "tests/support/device_root.h"
#include "tests/support/test_support.h"

namespace app_test {

std::string Narrow(const WSTRING& text);
WSTRING Wide(const std::string& text);

// What the doubles saw and answer; reset by the fixture.
struct DOUBLES {
    // Device library.
    bool zephalAvailable = true;
    uint32_t zephalFlags = 0;
    std::string zephalName;
    std::string zephalCardPath;
    // Schedule controller and soft keyboard.
    int keyDowns = 0;
    int keyUps = 0;
    std::vector<std::string> softKeyModes;
    // Time manager: the UTC it reports.
    int year = 2020, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    // Root-directory factory: "folder|ro|create" per CreateOsRoot.
    std::vector<std::string> osRoots;
};
DOUBLES& Doubles();

class TEST_APPLICATION : public KVAPPLICATION {
public:
    void PrepareMainWindow(const WSTRING&) override {}
    WSTRING GetDisplayName() override { return WSTRING::ConstructLiteral(u"Test"); }
    WSTRING GetExtraText() override { return WSTRING(); }
    bool SpareQueryThird() override { return true; }
    void SpareNoticeFifth() override {}
    void SpareNoticeSixth() override {}
    void OnFocusGained() override { ++focusGained; }
    void OnFocusLost() override { ++focusLost; }
    bool CanRender() override { return canRender; }

    int focusGained = 0;
    int focusLost = 0;
    bool canRender = true;
};

class AppTest : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // Enters a configuration text (8-bit) as a layer.
    void AddLayer(const std::string& text, int32_t id);
    // The text the automatic layer holds for the key, or "<none>".
    std::string AutoValue(const char* section, const char* key);
    // The merged value, or "<none>".
    std::string Value(const char* section, const char* key);
    // Sets a value in the automatic layer.
    void SetAuto(const char* section, const char* key, const std::string& value);
    // The priorities of the directories mounted in the root.
    std::vector<int32_t> Mounts(const char* root);

    void WriteDevice(const std::string& devicePath, const std::string& bytes) const { device_.Write(devicePath, bytes); }
    void MakeDeviceFolder(const std::string& devicePath) const { device_.MakeFolder(devicePath); }
    std::string Host(const std::string& devicePath) const { return device_.Host(devicePath); }

    testing_support::DEVICE_ROOT device_;
    testing_support::TempDir writable_;
    TEST_APPLICATION* app_ = nullptr;
};

}  // namespace app_test
