/*
 * Checks the saved settings, objects that are bound to a section, a key and a default by Init and
 * then read or write the configuration through Get and Set. The tests feed values in as
 * configuration layers and look at the writable layer and the change count to see what a Set
 * really stored. One test sends values through the file on disk, and the last one lets a Set on a
 * worker thread end a child process.
 */
#include "services/shared/saved_setting.h"

#include "basic/fatal_exit.h"
#include "config/config_file.h"
#include "config/config_tree_node.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/isysconfig.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

#include <cstdio>

namespace services_test {
namespace saved_setting_test {
namespace {

class SavedSettingTest : public ServicesFixture {
protected:
    // Reads the writable layer alone, not the merged configuration, so it sees what a Set stored
    // there. The start value -1 survives when the layer, the section or the key is absent.
    int32_t WrittenInt(const char16_t* key) {
        int32_t value = -1;
        SETTINGS_STORE* layer = config_->GetLayer(ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
        SETTINGS_STORE* section = layer ? layer->GetSubSection(WSTRING::ConstructLiteral(u"power"), false) : nullptr;
        if (section) section->GetInt(WSTRING::ConstructLiteral(key), value);
        return value;
    }
    // The count is a byte and wraps after 256 changes, so the tests only compare it for equality
    // around a single Set.
    uint8_t ChangeCount() { return config_->LockTree().GetRoot()->GetChangeCount(); }
};

TEST_F(SavedSettingTest, ReadsTheKeyAndReadsAgainWhenTheConfigurationChanged) {
    AddConfig("[power]\nlevel=7\n");
    SAVED_INT_SETTING setting;
    setting.Init("power", "level", 3);
    EXPECT_EQ(setting.Get(), 7);

    // A layer of a lower id holds a new value: the change count moves.
    AddConfig("[power]\nlevel=5\n");
    config_->AddLayer(config_->NewFile(false), 1);
    config_->SetInt(WideFromNarrow("power"), WideFromNarrow("level"), 9);
    // The two texts hold 7 and 5, so 9 can only come from SetInt, and only if Get does not stay
    // with its first answer.
    EXPECT_EQ(setting.Get(), 9);

    SAVED_INT_SETTING absent;
    absent.Init("power", "other", 4);
    EXPECT_EQ(absent.Get(), 4);
}

TEST_F(SavedSettingTest, SetWritesOnlyAChangedValueUnderANonEmptyKey) {
    SAVED_INT_SETTING setting;
    setting.Init("power", "level", 3);
    setting.Set(8);
    EXPECT_EQ(setting.Get(), 8);
    EXPECT_EQ(WrittenInt(u"level"), 8);

    const uint8_t count = ChangeCount();
    setting.Set(8);
    EXPECT_EQ(ChangeCount(), count);

    // With an empty key the value lives in the object alone: Get answers 2, but neither the change
    // count nor the writable layer moves.
    SAVED_INT_SETTING unnamed;
    unnamed.Init("power", "", 1);
    const uint8_t before = ChangeCount();
    unnamed.Set(2);
    EXPECT_EQ(unnamed.Get(), 2);
    EXPECT_EQ(ChangeCount(), before);
    EXPECT_EQ(WrittenInt(u""), -1);
}

TEST_F(SavedSettingTest, WideValuesSurviveAReloadOfTheWritableSettings) {
    // The file-backed layer has to be in place before the Sets, so that FlushConfig has a file to
    // write them to.
    LoadWritableFile();
    DATETIMETYPE moment(DATETYPE(2015, 7, 1), TIMETYPE(12, 30, 15, 250));
    {
        SAVED_INT64_SETTING big;
        big.Init("regional.time_zone_manager", "manual_bias_ms", 0);
        // This value does not fit into 32 bits, so a narrowing anywhere on the way to the file and
        // back would show.
        big.Set(-5400000123LL);
        SAVED_DATETIME_SETTING time;
        time.Init("time_provider.saved_time", "utc", DATETIMETYPE());
        time.Set(moment);
        FlushConfig();
    }
    // Replaces the layer by what is on disk. The new objects below have defaults that differ from
    // the written values, so they match only if the file kept them.
    LoadWritableFile();
    SAVED_INT64_SETTING big;
    big.Init("regional.time_zone_manager", "manual_bias_ms", 0);
    EXPECT_EQ(big.Get(), -5400000123LL);
    SAVED_DATETIME_SETTING time;
    time.Init("time_provider.saved_time", "utc", DATETIMETYPE());
    EXPECT_TRUE(DATETIMETYPE::Equals(time.Get(), moment))
        << time.Get().date.GetYear() << " " << time.Get().time.value;
}

// The capture of the dying process, written out by its exit callback.
test_support::LOG_CAPTURE* g_capture = nullptr;

// The death test matches its pattern against stderr, so the captured log has to go there. _exit
// runs no destructors or exit handlers, which matters while the worker thread is still alive.
void WriteCaptureAndExit(int32_t code) {
    if (g_capture) std::fputs(g_capture->Dump().c_str(), stderr);
    std::fflush(stderr);
    _exit(code);
}

TEST_F(SavedSettingTest, ASetFromAnotherThreadEndsTheProgram) {
    // The threadsafe style starts the test anew in the child process, so the worker exists there
    // too; a plain fork would copy only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SAVED_INT_SETTING setting;
    setting.Init("power", "level", 3);
    WORKER_THREAD* worker = Worker("saver");
    EXPECT_EXIT(
        {
            test_support::LOG_CAPTURE capture("main");
            g_capture = &capture;
            SetExitCallback(&WriteCaptureAndExit);
            WORKER_THREAD::CallOnThread(worker, 0, [&setting] { setting.Set(4); });
            const uint64_t deadline = platform::GetTickCount64() + 5000;
            while (platform::GetTickCount64() < deadline) platform::Sleep(10);
            _exit(0);
        },
        testing::ExitedWithCode(1),
        "CRITICAL ERROR: Saved var \\(power.level\\) set from thread: 'saver'(.|\n)*CRITICAL ERROR! FAT OVERWRITE.");
}

}  // namespace
}  // namespace saved_setting_test
}  // namespace services_test
