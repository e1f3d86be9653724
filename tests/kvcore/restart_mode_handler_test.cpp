/*
 * Checks how a RESTART_MODE_HANDLER reacts to the shutdown event, and how a new handler marks a
 * new run. The tests create a handler, fire the event with a reason and a code, and then read the
 * process-wide restart state, a registry store in a temporary directory and the modes passed to a
 * replaceable file writer. Because that state outlives a handler, the fixture resets it around
 * each test.
 */
#include "basic/fatal_exit.h"
#include "kvcore/implementation/restart_mode_handler.h"

#include <gtest/gtest.h>

#include <vector>

#include "basic/registry_functions.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/kvcore/config_test_support.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/test_support.h"

namespace {

using director_test::DirectorTest;

// WriteModeFile is installed by its address and has no object to write to, so the modes it
// receives are gathered in this global, which has to be cleared before each use.
std::vector<int32_t> g_fileModes;
bool WriteModeFile(int32_t mode) {
    g_fileModes.push_back(mode);
    return true;
}

class RestartModeTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        // CREATED confirms that the store is new, so no restart mode from elsewhere can be found
        // in it.
        ASSERT_EQ(OpenRegistryStore(dir_.path()), platform::REGISTRY_LOAD::CREATED);
        g_fileModes.clear();
        SetRestartModeFileWriter(&WriteModeFile);
        ::SetRestartRequested(false);
        ::SetPendingRestartMode(0);
    }
    void TearDown() override {
        // The writer and the store are detached before the base fixture is torn down, the reverse
        // of the order in SetUp.
        SetRestartModeFileWriter(nullptr);
        CloseRegistryStore();
        ::SetRestartRequested(false);
        ::SetPendingRestartMode(0);
        ::SetRebootOnExit(false);
        DirectorTest::TearDown();
    }
    static void Fire(int32_t reason, int32_t code) {
        const SHUTDOWN_INITIATED_PAYLOAD payload{reason, code};
        SHUTDOWN_INITIATED::Fire(SHUTDOWN_INITIATED::GetSignal(GetGlobalEventServer()), &payload);
    }
    // The result tells whether a mode is stored at all, which keeps a missing value distinct from
    // a stored 0.
    static bool StoredMode(uint32_t* mode) {
        return RegReadDword(platform::HKEY_LOCAL_MACHINE, u"SOFTWARE\\oVU8", u"restart_mode", *mode);
    }

    testing_support::TempDir dir_;
};

TEST_F(RestartModeTest, TheCloseAnnouncementRestartsStoresOrRebootsAsConfigured) {
    struct Case {
        const char* what;
        int32_t reason, code;
        // Each pair holds a section and a key, and the loop sets that key to 1.
        std::vector<std::pair<std::u16string, std::u16string>> settings;  // "section.key" split below
        bool restartRequested;
        int32_t pending;
        int64_t registryMode;  // -1: nothing stored
        std::vector<int32_t> fileModes;
        bool reboot;
    };
    // With reason 1 and code 3, the default is a restart in the process with 3 pending. Adding
    // exit_on_restart leaves nothing requested or pending and puts 3 in the registry instead. With
    // restart_mode_in_file, code 4 reaches the file writer and the registry stays empty, while
    // code 0 is written nowhere.
    const Case cases[] = {
        {"restart in the process", 1, 3, {}, true, 3, -1, {}, false},
        {"restart by exiting", 1, 3, {{u"interface", u"exit_on_restart"}}, false, 0, 3, {}, false},
        {"plain exit without mode", 0, 0, {}, false, 0, -1, {}, false},
        {"factory reset without soft reset", 0, 5, {}, false, 0, 5, {}, false},
        {"factory reset with soft reset", 0, 5, {{u"interface", u"softreset_on_factoryreset"}}, false, 0, 5, {}, true},
        {"mode in the file", 0, 4, {{u"debug", u"restart_mode_in_file"}}, false, 0, -1, {4}, false},
        {"restart by exiting, mode 0 in the file", 1, 0,
         {{u"interface", u"exit_on_restart"}, {u"debug", u"restart_mode_in_file"}}, false, 0, -1, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own store, so a mode saved by the previous case cannot satisfy this
        // one. The first pass closes the store from SetUp; later passes find it already closed.
        CloseRegistryStore();
        testing_support::TempDir registryDir;
        ASSERT_EQ(OpenRegistryStore(registryDir.path()), platform::REGISTRY_LOAD::CREATED);
        // The restart flag then starts as the opposite of the expected value and the pending mode
        // as 77, so the checks pass only if both are really written.
        g_fileModes.clear();
        ::SetRestartRequested(!c.restartRequested);
        ::SetPendingRestartMode(77);
        config_test::TEST_CONFIG config;
        for (const auto& setting : c.settings) config.Set(setting.first, setting.second, u"1");
        config.Set(u"interface", u"unrelated", u"0");

        RESTART_MODE_HANDLER* handler = new RESTART_MODE_HANDLER();
        Fire(c.reason, c.code);
        EXPECT_EQ(IsRestartRequested(), c.restartRequested);
        EXPECT_EQ(handler->GetPendingRestartMode(), c.pending);
        uint32_t stored = 0;
        EXPECT_EQ(StoredMode(&stored), c.registryMode >= 0);
        if (c.registryMode >= 0) {
            EXPECT_EQ(stored, static_cast<uint32_t>(c.registryMode));
        }
        EXPECT_EQ(g_fileModes, c.fileModes);
        EXPECT_EQ(handler->GetRebootOnExit(), c.reboot);
        handler->Destroy();
        // Closed here because registryDir, the directory behind the store, goes out of scope at
        // the end of the pass.
        CloseRegistryStore();
    }
}

// A key that is present with the value 0 acts like a missing one: reason 1 with code 2 still
// restarts in the process and leaves 2 pending.
TEST_F(RestartModeTest, ASettingOfZeroIsFalse) {
    config_test::TEST_CONFIG config;
    config.Set(u"interface", u"exit_on_restart", u"0");
    RESTART_MODE_HANDLER* handler = new RESTART_MODE_HANDLER();
    Fire(1, 2);
    EXPECT_TRUE(IsRestartRequested());
    EXPECT_EQ(GetPendingRestartMode(), 2);
    handler->Destroy();
}

TEST_F(RestartModeTest, EachHandlerCountsItsRunAsEndedAndIsTheProcessWideOneWhileItLives) {
    // The count is process-wide and may already have grown in earlier tests, so the checks compare
    // with this starting value instead of assuming 0.
    const int32_t before = GetEndedRunCount();
    ::SetRebootOnExit(true);
    RESTART_MODE_HANDLER* handler = new RESTART_MODE_HANDLER();
    EXPECT_FALSE(handler->GetRebootOnExit()) << "a new run starts without reboot on exit";
    EXPECT_EQ(GetRestartModeHandler(), handler);
    EXPECT_EQ(handler->GetEndedRunCount(), before);
    EXPECT_EQ(handler->IsFirstRun(), before == 0);
    handler->SetPendingRestartMode(6);
    EXPECT_EQ(GetPendingRestartMode(), 6);
    handler->ClearPendingRestartMode();
    EXPECT_EQ(GetPendingRestartMode(), 0);
    handler->Destroy();
    EXPECT_EQ(GetRestartModeHandler(), nullptr);
    EXPECT_EQ(GetEndedRunCount(), before + 1);
    // A destroyed handler no longer listens.
    Fire(1, 9);
    // SetUp cleared the flag, so it would be true here only if the destroyed handler had reacted
    // to the event.
    EXPECT_FALSE(IsRestartRequested());
    RESTART_MODE_HANDLER* next = new RESTART_MODE_HANDLER();
    EXPECT_FALSE(next->IsFirstRun());
    next->Destroy();
}

TEST_F(RestartModeTest, TheRepositoryAsksAvailabilityAgainInEachRun) {
    class FACTORY : public IMPL_FACTORY {
    public:
        SERVICE_OBJECT* Create() override { return new SERVICE_OBJECT(); }
        int IsAvailable() override {
            ++asks;
            return 1;
        }
        int asks = 0;
    } factory;
    static const INTERFACE_NAME holder("IRUNS::NAME()");
    const IMPL_ENTRY entry{&factory, &holder, "RUNS", 2 | IMPL_RELEASE_UNREFERENCED};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
    RESTART_MODE_HANDLER* handler = new RESTART_MODE_HANDLER();
    for (int i = 0; i < 2; ++i) repository_->ReleaseService(holder, repository_->GetService(holder));
    // Two rounds of get and release led to one question, so the answer is kept within a run.
    // Replacing the handler starts another run, and the next request raises the count to 2.
    EXPECT_EQ(factory.asks, 1);
    handler->Destroy();
    handler = new RESTART_MODE_HANDLER();
    repository_->ReleaseService(holder, repository_->GetService(holder));
    EXPECT_EQ(factory.asks, 2);
    handler->Destroy();
}

}  // namespace
