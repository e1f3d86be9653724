/*
 * These tests check how detection fills the automatic configuration: card folders, device type and
 * platform code. Each test first sets up its inputs through hooks, card folders or the test
 * doubles, then runs InitAutoConfig and reads the values back with AutoValue. The hooks stay set
 * until they are cleared, so the fixture removes them after each test and detects the platform
 * once more.
 */
#include "kvcore/implementation/application/platform_detection.h"

#include <gtest/gtest.h>

#include "kvcore/interface/izephal.h"
#include "platform/platform_info.h"
#include "platform/storage_card_folders.h"
#include "tests/kvcore/application/app_test_support.h"

namespace app_test {
namespace {

// The OEM hook is a lambda without captures, so it can count its calls only in a variable with
// static storage.
int g_oemAsks = 0;

class AutoConfigTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        g_oemAsks = 0;
        platform::SetOemInfoHook([](std::u16string* text) {
            ++g_oemAsks;
            *text = u"Maker X1";
            return true;
        });
    }
    void TearDown() override {
        platform::SetOemInfoHook(nullptr);
        platform::SetPlatformTypeHook(nullptr);
        // Detection runs after both hooks are cleared, so the record left behind no longer holds a
        // test's answer.
        DetectPlatform(nullptr);
        AppTest::TearDown();
    }
};

TEST_F(AutoConfigTest, CardFoldersGiveTheFirstFolderAndBothListsWithCanonicalForms) {
    MakeDeviceFolder("/A");
    MakeDeviceFolder("/B");
    // The operating system lists its cards ordered by path, where a leading
    // separator sorts first: "\A" comes before "B".
    platform::SetStorageCardFolders({"B", "\\A"});
    InitAutoConfig(nullptr);
    EXPECT_EQ(AutoValue("folders", "sdcardpath"), "\\A");
    // The canonical form drops the leading separator, so "\A" and "B" both land under %root%. Both
    // lists use the same order, so entries at one position name the same card.
    EXPECT_EQ(AutoValue("folders", "sdcardpath_canonical"), "%root%/A");
    EXPECT_EQ(AutoValue("folders", "sdcardpath_list"), "\\A;B");
    EXPECT_EQ(AutoValue("folders", "sdcardpath_canonical_list"), "%root%/A;%root%/B");
}

TEST_F(AutoConfigTest, NoCardWritesTheFourKeysEmptyAndTheOemTextIsTheDeviceType) {
    InitAutoConfig(nullptr);
    for (const char* key : {"sdcardpath", "sdcardpath_canonical", "sdcardpath_list", "sdcardpath_canonical_list"}) {
        EXPECT_EQ(AutoValue("folders", key), "") << key;
    }
    EXPECT_EQ(AutoValue("device", "type"), "Maker X1") << "no maker table: the OEM text unchanged";
    EXPECT_EQ(AutoValue("device", "typeid"), "0");
    EXPECT_EQ(g_oemAsks, 1);
}

TEST_F(AutoConfigTest, ADeviceLibraryNameIsTheDeviceTypeAndTheOemTextIsNotAsked) {
    Doubles().zephalFlags = IZEPHAL::SUPPORTS_DEVICE_NAME;
    Doubles().zephalName = "Navi5";
    InitAutoConfig(nullptr);
    EXPECT_EQ(AutoValue("device", "type"), "Navi5");
    EXPECT_EQ(g_oemAsks, 0);

    // Without the flag, or unavailable, the name is not taken.
    Doubles().zephalFlags = 0;
    InitAutoConfig(nullptr);
    EXPECT_EQ(AutoValue("device", "type"), "Maker X1");
    Doubles().zephalFlags = IZEPHAL::SUPPORTS_DEVICE_NAME;
    Doubles().zephalAvailable = false;
    InitAutoConfig(nullptr);
    EXPECT_EQ(AutoValue("device", "type"), "Maker X1");
}

TEST_F(AutoConfigTest, ACardPathFromTheDeviceLibraryFillsNoFolderKeys) {
    Doubles().zephalFlags = IZEPHAL::SUPPORTS_SDCARD_PATH;
    Doubles().zephalCardPath = "/SDMMC";
    InitAutoConfig(nullptr);
    EXPECT_EQ(AutoValue("folders", "sdcardpath"), "<none>");
    EXPECT_EQ(AutoValue("folders", "sdcardpath_list"), "<none>");
}

TEST_F(AutoConfigTest, ThePlatformCodeFollowsThePlatformType) {
    struct CASE {
        const char16_t* answer;  // null: no answer
        const char* code;
        bool family;
    };
    // Static, so that the captureless hook below can read the current row's answer.
    static const char16_t* s_answer;
    const CASE cases[] = {
        {nullptr, "3", false}, {u"PocketPC", "7", true}, {u"pocketpc", "7", true},
        {u"SmartPhone", "11", true}, {u"Desktop", "3", false},
    };
    for (const CASE& c : cases) {
        s_answer = c.answer;
        platform::SetPlatformTypeHook([](std::u16string* text) {
            if (!s_answer) return false;
            *text = s_answer;
            return true;
        });
        // Detection is repeated after each hook change, so the code and the record both reflect
        // this row. No answer and "Desktop" both end at 3, outside the family.
        DetectPlatform(nullptr);
        InitAutoConfig(nullptr);
        EXPECT_EQ(AutoValue("device", "platform"), c.code);
        EXPECT_EQ(GetPlatformRecord().pocketPcFamily, c.family);
    }
    platform::SetPlatformTypeHook(nullptr);
    DetectPlatform(nullptr);
    uint32_t major = 0;
    uint32_t minor = 0;
    platform::GetOsVersion(&major, &minor);
    EXPECT_EQ(GetPlatformRecord().osMajor, major);
    EXPECT_EQ(GetPlatformRecord().osMinor, minor);
}

}  // namespace
}  // namespace app_test
