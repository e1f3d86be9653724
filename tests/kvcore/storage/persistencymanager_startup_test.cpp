/*
 * Checks how the persistency manager enters the program. One test searches the implementation
 * registry for the two managers and for the start hook, and compares their interfaces, flags and
 * order. The other runs a director through its phases with a mounted userdata root and waits until
 * the version marker has reached the device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "basic/implementation_registry.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/storage/persistencymanager_imp.h"
#include "kvcore/implementation/storage/program_version.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/kvcore/storage/storage_test_support.h"

namespace {

TEST(StorageRegistrationTest, TheManagersAreRegisteredAndTheHookHasOrderSeven) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    int found = 0;
    // Entries are looked up by name, so their position in the registry does not matter; the total
    // checked below shows a missing one.
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        if (std::strcmp(entry.name, "PERSISTENCYMANAGER_IMP") == 0) {
            EXPECT_EQ(entry.holder, &IPERSISTENCYMANAGER::NAME());
            EXPECT_EQ(entry.flags, 232);
            ++found;
        } else if (std::strcmp(entry.name, "PRELOADMANAGER") == 0) {
            EXPECT_EQ(entry.holder, &IPRELOADMANAGER::NAME());
            EXPECT_EQ(entry.flags, 2);
            ++found;
        }
    }
    EXPECT_EQ(found, 2);
    int hooks = 0;
    for (uint32_t i = 0; i < registry->GetHookCount(); ++i) {
        const INIT_HOOK& hook = registry->GetHooks()[i];
        if (hook.function == &CreatePersistencyManagerAtStart) {
            EXPECT_EQ(hook.order, 7);
            ++hooks;
        }
    }
    EXPECT_EQ(hooks, 1);
}

// The whole start-up: the hook builds the manager at First, the Startup
// callback starts the writer and stores the version marker.
class StartupWalkTest : public director_test::DirectorTest {
protected:
    void SetUp() override {
        WRITABLE_OS_ROOTDIR::ResetCreateGuards();
        device_.MakeFolder("/userdata");
        SetUpDirector(true);
    }
    void TearDown() override { DirectorTest::TearDown(); }

    storage_test::DEVICE_ROOT device_;
};

TEST_F(StartupWalkTest, TheHookAndTheStartupCallbackStoreTheVersionMarker) {
    // The userdata root has to be mounted in the file system phase, before the Startup callback
    // saves the marker into it.
    Register(PHASE_FILE_SYS_INIT, 100, PHASE_AUTO_RELEASE, [] {
        GetStandardRootSlots().userdata->Mount(new WRITABLE_OS_ROOTDIR(storage_test::Wide("/userdata"), false, false),
                                               100);
    });
    // An empty call that is waited for: it returns once the lazywriter thread has run it, so that
    // thread is up before Start.
    WORKER_THREAD::CallOnThread(Worker("lazywriter"), WORKER_THREAD::CALL_WAIT, [] {});
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_PRE_LANG_READY));
    // The marker is stored with a closing null character, which has to be appended here because
    // std::string does not count its own.
    const std::string expected = std::string(GetProgramVersionText()) + std::string(1, '\0');
    // The write happens on the writer's thread, possibly after the phase is reached, so the test
    // pumps until the file holds the full text.
    EXPECT_TRUE(PumpUntil([&] { return device_.Read("/userdata/OVU_VERSION.sav") == expected; }));
}

}  // namespace
