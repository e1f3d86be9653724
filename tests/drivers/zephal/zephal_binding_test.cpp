/*
 * Checks how a client finds, loads, accepts and ends a device library. A test picks a library
 * variant or sets a file name, prepares the answers in the library's control, and only then
 * constructs the client, because loading and binding happen in the constructor. Results are read
 * from three sides: the client's own state, the captured log and the calls the library recorded.
 * The library name is shared by all clients, so the tests that set an absent or damaged file put
 * the usual name back.
 */
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "drivers/zephal/zephal.h"
#include "platform/messages.h"
#include "tests/drivers/zephal/zephal_test_support.h"
#include "tests/support/log_capture.h"

using namespace zephal;

namespace {

TEST(ZephalBinding, NoLibraryLeavesEveryOperationFailing) {
    test_support::LOG_CAPTURE log("zephal");
    ZEPHAL::SetLibraryName("zephal_absent.so");
    ZEPHAL client;
    // The name has served its purpose once the constructor has run. Restoring it before the checks
    // keeps a failing one from passing the absent name on to later tests.
    ZEPHAL::SetLibraryName("zephal.so");
    // Running without a device library is supported: no error, the file named.
    const std::string path = platform::GetExecutableFolder() + "/zephal_absent.so";
    EXPECT_EQ(log.Count("zephal", 3, "ZEPHAL: no device library " + path + ", running without one"), 1)
        << log.Dump();
    EXPECT_EQ(log.Count("zephal", 1, ""), 0) << log.Dump();
    EXPECT_FALSE(client.IsAvailable());
    EXPECT_EQ(client.GetSupportFlags(), 0u);
    WSTRING name;
    EXPECT_FALSE(client.GetDeviceName(&name));
    // The client registers itself as the instance even when it has no library to talk to.
    EXPECT_EQ(ZEPHAL::Instance(), &client);
}

// A library file that is there but does not load is a fault, logged with
// the system's reason.
TEST(ZephalBinding, ALibraryFileThatDoesNotLoadIsAnError) {
    const std::string path = platform::GetExecutableFolder() + "/zephal_damaged.so";
    {
        // The inner scope closes the stream, so the bytes are in the file before the client tries
        // to load it.
        std::ofstream damaged(path, std::ios::binary);
        damaged << "not a shared object";
    }
    test_support::LOG_CAPTURE log("zephal");
    ZEPHAL::SetLibraryName("zephal_damaged.so");
    {
        // Scoped so that the client is gone before the file is removed.
        ZEPHAL client;
        EXPECT_FALSE(client.IsAvailable());
    }
    ZEPHAL::SetLibraryName("zephal.so");
    std::remove(path.c_str());
    // The expected text stops at the colon, because the system's reason that follows it differs
    // between systems.
    EXPECT_EQ(log.Count("zephal", 1, "ZEPHAL: " + path + " cannot be loaded: "), 1) << log.Dump();
    EXPECT_EQ(log.Count("no device library"), 0) << log.Dump();
}

TEST(ZephalBinding, LoadFailures) {
    // ZEP_Done is owed only by a client that got past ZEP_Init. With major0 the initialisation
    // succeeds and the version is then turned down, so one call is expected; init_fails must not
    // be ended at all.
    const struct {
        const char* variant;
        const char* message;
        int doneCalls;
    } cases[] = {
        {"no_core", "ZEPHAL.DLL is loaded but not valid.", 0},
        {"init_fails", "ZEPHAL.DLL returned error on ZEP_Init().", 0},
        {"major0", "ZEPHAL API version not supported.", 1},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.variant);
        TEST_ZEPHAL_LIBRARY library(entry.variant);
        test_support::LOG_CAPTURE log("zephal");
        {
            ZEPHAL client;
            EXPECT_FALSE(client.IsAvailable());
            EXPECT_EQ(client.GetSupportFlags(), 0u);
        }
        // Counted after the client's destruction, so a second error line or an extra ZEP_Done from
        // the destructor would show up too.
        EXPECT_EQ(log.Count("zephal", 1, entry.message), 1) << log.Dump();
        EXPECT_EQ(library.Control().Count("ZEP_Done"), entry.doneCalls);
    }
}

TEST(ZephalBinding, ANameWithAFolderPartIsNotLoaded) {
    TEST_ZEPHAL_LIBRARY library("v15");
    // Covers both kinds of slash and a name that merely begins with two dots.
    for (const char* name : {"../drivers/zephaltest_v15.so", "./zephaltest_v15.so", "..zephaltest_v15.so",
                             "sub\\zephaltest_v15.so"}) {
        SCOPED_TRACE(name);
        ZEPHAL::SetLibraryName(name);
        ZEPHAL client;
        EXPECT_FALSE(client.IsAvailable());
        // IsAvailable() is also false for a library that was started and then rejected. The count
        // of 0 shows that this one was never started.
        EXPECT_EQ(library.Control().Count("ZEP_Init"), 0);
    }
}

TEST(ZephalBinding, VersionsChooseTheExtensions) {
    // v10 and v20 are both usable, but neither gets the extensions: a higher major version does
    // not bring them along. v12 takes all callbacks in one block, v15 one block per group.
    const struct {
        const char* variant;
        bool v11;
        bool v12;
        int blocks;
    } cases[] = {
        {"v10", false, false, 0},
        {"v12", true, true, 1},
        {"v15", true, true, 4},  // base, phone, tuner, network
        {"v20", false, false, 0},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.variant);
        TEST_ZEPHAL_LIBRARY library(entry.variant);
        ZEPHAL client;
        EXPECT_TRUE(client.IsAvailable());
        EXPECT_TRUE(client.IsBound(ZEP_GetBacklightValue)) << "groups are bound with every version";
        EXPECT_TRUE(client.IsBound(ZEP_GetRawFrameBufferInfo));
        EXPECT_EQ(client.IsBound(ZEP_CallVendorFunction), entry.v11);
        EXPECT_EQ(client.IsBound(ZEP_SetCallbacks), entry.v12);
        EXPECT_EQ(client.IsBound(ZEP_PhoneInit), entry.v12);
        EXPECT_EQ(client.IsBound(ZEP_TMC_SelectBand), entry.v12);
        EXPECT_EQ(client.IsBound(ZEP_ShowNetworkManager), entry.v12);
        EXPECT_EQ(static_cast<int>(library.Control().blocks.size()), entry.blocks);
    }
}

TEST(ZephalBinding, IncompleteGroupsLoseTheirBitAndPointers) {
    {
        TEST_ZEPHAL_LIBRARY library("no_mic_muted");
        // 0x807 is 0x800 + 0x4 + 0x2 + 0x1. The missing ZEP_SetMicMuted costs the whole sound
        // group its bit 0x4, which leaves 0x803.
        library.Control().flags = 0x807;
        ZEPHAL client;
        // Walks the EXPORT values from the first to the last of the group, so it depends on these
        // being consecutive in the enumeration.
        for (int32_t i = ZEP_GetMasterVolume; i <= ZEP_SetExternalPlaybackMuted; ++i) {
            EXPECT_FALSE(client.IsBound(static_cast<EXPORT>(i))) << i;
        }
        EXPECT_TRUE(client.IsBound(ZEP_GetBacklightValue));
        EXPECT_TRUE(client.IsBound(ZEP_IsOnAC));
        EXPECT_TRUE(client.IsBound(ZEP_PhoneInit));
        EXPECT_EQ(client.GetSupportFlags(), 0x803u);
        EXPECT_EQ(client.GetSupportFlags(), 0x803u);
        EXPECT_EQ(library.Control().Count("ZEP_GetSupportFlags"), 1) << "cached";
    }
    {
        TEST_ZEPHAL_LIBRARY library("no_select_band");
        library.Control().flags = 0x2000 | 0x1;
        test_support::LOG_CAPTURE log("zephal");
        ZEPHAL client;
        // Checked before the flags are asked for, so the group must already have been dropped
        // during construction.
        EXPECT_EQ(log.Count("zephal", 3, "SUPPORTS_TMC flag deleted (function not found)"), 1) << log.Dump();
        EXPECT_EQ(client.GetSupportFlags(), 0x1u);
        EXPECT_FALSE(client.IsBound(ZEP_TMC_GetCapabilites));
        // The two power exports do not share the fate of the tuner group, although their names
        // begin alike.
        EXPECT_TRUE(client.IsBound(ZEP_TMC_PowerResume));
        EXPECT_TRUE(client.IsBound(ZEP_TMC_PowerSuspend));
        EXPECT_TRUE(client.IsBound(ZEP_PhoneInit)) << "other groups unaffected";
    }
}

TEST(ZephalBinding, AFailingFlagsQueryIsAskedAgain) {
    TEST_ZEPHAL_LIBRARY library("v15");
    library.Control().flags = 0x10;
    // A failed query gives 0 but must not be cached. After the status is cleared the same client
    // asks again and gets 0x10, so two calls are recorded.
    library.Control().statuses["ZEP_GetSupportFlags"] = 1;
    test_support::LOG_CAPTURE log("zephal");
    ZEPHAL client;
    EXPECT_EQ(client.GetSupportFlags(), 0u);
    EXPECT_EQ(log.Count("zephal", 3, "ZEPHAL_GetSupportFlags() failure"), 1) << log.Dump();
    library.Control().statuses.clear();
    EXPECT_EQ(client.GetSupportFlags(), 0x10u);
    EXPECT_EQ(library.Control().Count("ZEP_GetSupportFlags"), 2);
}

TEST(ZephalBinding, DestructionEndsTheLibrary) {
    TEST_ZEPHAL_LIBRARY library("v15");
    {
        ZEPHAL client;
        EXPECT_EQ(library.Control().Count("ZEP_Done"), 0);
        // What the library left in this thread's queue.
        ASSERT_TRUE(platform::PostMessage(nullptr, 0x8004, 1, 2));
        // Posted without a window, both messages sit in this thread's own queue, where only the
        // client's destructor can remove them before the check below.
        ASSERT_TRUE(platform::PostMessage(nullptr, 0x8005, 1, 2));
    }
    platform::MSG left;
    EXPECT_FALSE(platform::PeekMessage(&left, nullptr, 0, 0, platform::PM_REMOVE)) << "the queue is empty";
    EXPECT_EQ(library.Control().Count("ZEP_Done"), 1);
    EXPECT_EQ(ZEPHAL::Instance(), nullptr);
}

}  // namespace
