/*
 * Exercises the traffic between client and library in both directions. The tests take the function
 * pointers the client handed over in its callback blocks and call them from a second thread, as a
 * real library would. Event and phone callbacks return at once and take effect only when the main
 * thread pumps its messages, while tuner callbacks run directly on the calling thread. The other
 * tests cover the published models, the configuration access and the window hooks, including what
 * remains of them once the client is gone. The handlers report through globals, which the fixture
 * resets only in part.
 */
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "drivers/zephal/zephal.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/service_ref.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/drivers/zephal/zephal_test_support.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

using namespace zephal;

namespace {

// Handlers run on the main thread for phone callbacks and on the worker for tuner callbacks, so
// the values that tell where and how often are atomic.
std::atomic<std::thread::id> g_handlerThread;
std::atomic<int> g_handlerCalls{0};
intptr_t g_handlerArgs[4];

int32_t RecordHandler(intptr_t a, intptr_t b, intptr_t c, intptr_t d) {
    g_handlerThread = std::this_thread::get_id();
    g_handlerArgs[0] = a, g_handlerArgs[1] = b, g_handlerArgs[2] = c, g_handlerArgs[3] = d;
    // Counted last: a test that waits for the count then finds the thread and the arguments
    // already stored. The 17 is returned so that a test can recognise the handler's own result.
    ++g_handlerCalls;
    return 17;
}
int32_t RecordPhoneHandler(intptr_t a, intptr_t b, intptr_t c) { return RecordHandler(a, b, c, 0); }
// The texts a text-carrying callback handed over, read while it runs.
std::u16string g_handlerTexts[3];
// Copies the texts while the handler runs, since the pointers need not outlive it. A null becomes
// "(null)", which tells it apart from an empty text. Non-zero values are read as texts, so this
// handler suits only the callbacks that carry texts.
int32_t RecordTextHandler(intptr_t a, intptr_t b, intptr_t c) {
    const intptr_t values[3] = {a, b, c};
    for (int i = 0; i < 3; ++i) {
        g_handlerTexts[i] = values[i] != 0 ? reinterpret_cast<const char16_t*>(values[i]) : u"(null)";
    }
    return RecordHandler(a, b, c, 0);
}

// -1 means that the handler has not run, or that it had no model to read.
intptr_t g_statusSeen = -1;
intptr_t g_modelAtHandler = -1;
INT_VALUE_MODEL* g_networkModel = nullptr;
int32_t RecordNetwork(intptr_t status) {
    g_statusSeen = status;
    // The model is read inside the handler because only there does its value show whether it was
    // updated before the handler was called.
    g_modelAtHandler = g_networkModel != nullptr ? g_networkModel->Get() : -1;
    return 0;
}

class ZephalCallbacksTest : public services_test::ServicesFixture {
protected:
    void SetUp() override {
        ServicesFixture::SetUp();
        // The arguments and texts of an earlier test remain, so they mean something only after a
        // call has been counted.
        g_handlerCalls = 0;
        g_handlerThread = std::thread::id();
    }
    // Runs `work` on another thread, as the library's own thread would.
    template <typename F>
    void FromWorker(F work) {
        // Joining before the return keeps the locals that `work` captures by reference alive and
        // makes its results visible to the caller. The main thread pumps nothing meanwhile, so a
        // callback that waited for the main thread would hang here.
        std::thread worker(work);
        worker.join();
    }
    // Gives null when nothing is published under the path, which the tests use as the sign that a
    // feature is absent.
    IMODEL* Model(const char* path, int32_t kind = MODEL_KIND_CALL) {
        return GetSysModelLookup()->TryGetModel(kind, path, int32_t(strlen(path)), false, 0);
    }
};

TEST_F(ZephalCallbacksTest, BlocksByVersion) {
    // The groups are listed in the order the client must hand them over. -1 stands for the single
    // old-style block of v12, v10 gets none, and no_select_band lacks only the tuner block 0x2000
    // because that group is incomplete.
    const struct {
        const char* variant;
        const char* message;
        std::vector<int32_t> groups;
    } cases[] = {
        {"v10", nullptr, {}},
        {"v12", "SUPPORTS_PHONEPROVIDER old callback method set", {-1}},
        {"v15", "SUPPORTS_PHONEPROVIDER new callback method set", {0, 0x800, 0x2000, 0x4000}},
        {"no_select_band", "SUPPORTS_PHONEPROVIDER new callback method set", {0, 0x800, 0x4000}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.variant);
        TEST_ZEPHAL_LIBRARY library(entry.variant);
        test_support::LOG_CAPTURE log("zephal");
        ZEPHAL client;
        std::vector<int32_t> groups;
        for (const ZEPTEST_BLOCK& block : library.Control().blocks) groups.push_back(block.group);
        EXPECT_EQ(groups, entry.groups);
        if (entry.message != nullptr) {
            EXPECT_EQ(log.Count("zephal", 3, entry.message), 1) << log.Dump();
        }
        if (!library.Control().blocks.empty() && library.Control().blocks[0].group == -1) {
            EXPECT_EQ(library.Control().blocks[0].functions.size(), 23u);
        }
        // v10 has no ZEP_CallVendorFunction bound, so no model for it may be published.
        EXPECT_EQ(Model("other.zephal.call_func") != nullptr, std::string(entry.variant) != "v10");
    }
}

TEST_F(ZephalCallbacksTest, FireByNameDeliversOnTheMainThread) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    const ZEPTEST_BLOCK base = library.Control().blocks.at(0);
    // The order in the base block is part of the interface: 0 hooks a window message, 1 subscribes
    // to an event, 2 fires one.
    auto fire = reinterpret_cast<FIRE_EVENT>(base.functions[2]);
    int delivered = 0;
    int32_t payload = -1;
    std::thread::id where;
    CALLBACK_HOLDER holder;
    struct LISTENER {
        int* delivered;
        int32_t* payload;
        std::thread::id* where;
        void On(const int32_t* value) {
            ++*delivered, *payload = *value, *where = std::this_thread::get_id();
        }
    } listener{&delivered, &payload, &where};
    MUTE_DONE_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(&listener, &LISTENER::On), nullptr, 100);
    STATUS answer = 1;
    FromWorker([&] { answer = fire("MUTE_DONE_EVENT"); });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(delivered, 0) << "not on the worker";
    ASSERT_TRUE(PumpUntil([&] { return delivered > 0; }));
    // Pumps on after the first delivery, so that an unwanted second one has the chance to arrive
    // before the count is checked.
    PumpFor(10);
    EXPECT_EQ(delivered, 1);
    // The library passes only a name, so listeners get the value 0. The initial -1 shows that it
    // was really written.
    EXPECT_EQ(payload, 0);
    EXPECT_EQ(where, std::this_thread::get_id());
    // The answer says only that the request was taken: an event without listeners gives 0 as well.
    FromWorker([&] { answer = fire("NOBODY_LISTENS_EVENT"); });
    EXPECT_EQ(answer, 0);
    PumpFor(10);
    EXPECT_EQ(delivered, 1);
    // Disconnected by hand, because `listener` is declared after `holder` and is therefore
    // destroyed first.
    holder.Reset(0);
}

TEST_F(ZephalCallbacksTest, SubscribedEventsReachTheLibrary) {
    TEST_ZEPHAL_LIBRARY library("v15");
    test_support::LOG_CAPTURE log("main");
    {
        ZEPHAL client;
        auto subscribe = reinterpret_cast<SUBSCRIBE_EVENT>(library.Control().blocks.at(0).functions[1]);
        FromWorker([&] {
            EXPECT_EQ(subscribe("UNMUTE_DONE_EVENT"), 0);
            // Subscribing twice is not merged: each subscription counts, and one fired event
            // reaches the library twice.
            EXPECT_EQ(subscribe("UNMUTE_DONE_EVENT"), 0);
        });
        // The worker's calls only ask for the subscription. It is made while the main thread
        // pumps, so firing before this point could miss it.
        ASSERT_TRUE(PumpUntil([&] { return client.GetSubscriptionCount() == 2; }));
        const int32_t payload = 3;
        UNMUTE_DONE_EVENT::Fire(UNMUTE_DONE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
        // No pumping is needed here: firing on the main thread calls the library before Fire
        // returns.
        EXPECT_EQ(library.Control().Count("ZEP_OnInternalEvent:UNMUTE_DONE_EVENT"), 2);
        EXPECT_EQ(log.Count("main", 3, "XQJ: EventCallBack(): ZEPHAL_OnInternalEvent=0x"), 2) << log.Dump();
        EXPECT_EQ(log.Count("name='UNMUTE_DONE_EVENT'"), 2);
    }
    const int32_t payload = 0;
    // The signal outlives the client. A connection left behind would call into a destroyed client
    // or raise the count above 2.
    UNMUTE_DONE_EVENT::Fire(UNMUTE_DONE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    EXPECT_EQ(library.Control().Count("ZEP_OnInternalEvent:UNMUTE_DONE_EVENT"), 2) << "disconnected with the client";
}

TEST_F(ZephalCallbacksTest, PhoneCallbacksRunOnTheMainThread) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    // Six slots for callbacks 1 to 6, where a null means no handler. The callback then answers 1
    // at once instead of 0, and nothing is delivered.
    const IZEPHAL::PHONE_HANDLER handlers[6] = {nullptr, RecordPhoneHandler, nullptr, nullptr, RecordTextHandler, RecordTextHandler};
    client.SetPhoneCallbacks(handlers);
    const ZEPTEST_BLOCK& phone = library.Control().blocks.at(1);
    ASSERT_EQ(phone.group, 0x800);
    STATUS answer = -1;
    FromWorker([&] { answer = reinterpret_cast<PHONE_CALLBACK>(phone.functions[0])(1, 2, 3); });
    EXPECT_EQ(answer, 1) << "no handler 1";
    FromWorker([&] { answer = reinterpret_cast<PHONE_CALLBACK>(phone.functions[1])(1, 2, 3); });
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(g_handlerCalls, 0) << "returned before the handler ran";
    ASSERT_TRUE(PumpUntil([] { return g_handlerCalls == 1; }));
    EXPECT_EQ(g_handlerThread.load(), std::this_thread::get_id());
    EXPECT_EQ(g_handlerArgs[0], 1);
    // The library passed 1, 2 and 3, but callback 2 hands on only the first, so the handler sees 1
    // and 0.
    EXPECT_EQ(g_handlerArgs[1], 0) << "callback 2 carries one value";
    // Callbacks 4 to 6 carry the library's texts, which live only for the
    // call: the handler gets copies.
    FromWorker([&] {
        std::u16string a = u"a", b = u"b", c = u"c";
        reinterpret_cast<PHONE_CALLBACK>(phone.functions[5])(intptr_t(a.c_str()), intptr_t(b.c_str()), intptr_t(c.c_str()));
        // Overwrites the texts before the main thread gets to the handler, so a client that had
        // kept the pointers instead of copies would not deliver "a" and "c".
        a = b = c = u"gone";
    });
    ASSERT_TRUE(PumpUntil([] { return g_handlerCalls == 2; }));
    EXPECT_EQ(g_handlerTexts[2], u"c") << "callback 6 carries three";
    EXPECT_EQ(g_handlerTexts[0], u"a");
    FromWorker([&] {
        std::u16string name = u"Anna";
        // A third text is passed on purpose: callback 5 carries two values, so the u"x" has to be
        // dropped.
        reinterpret_cast<PHONE_CALLBACK>(phone.functions[4])(intptr_t(name.c_str()), 0, intptr_t(u"x"));
    });
    ASSERT_TRUE(PumpUntil([] { return g_handlerCalls == 3; }));
    EXPECT_EQ(g_handlerTexts[0], u"Anna");
    EXPECT_EQ(g_handlerTexts[1], u"(null)") << "a null text stays null";
    EXPECT_EQ(g_handlerTexts[2], u"(null)") << "callback 5 carries two";
}

TEST_F(ZephalCallbacksTest, TunerCallbacksRunOnTheLibrarysThread) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    IZEPHAL::TMC_HANDLER handlers[13];
    for (auto& handler : handlers) handler = RecordHandler;
    client.SetTmcCallbacks(handlers);
    // A reference into the control's vector, valid as long as no further block is added. All
    // blocks are handed over in the client's constructor, so it holds for the test.
    const ZEPTEST_BLOCK& tmc = library.Control().blocks.at(2);
    ASSERT_EQ(tmc.group, 0x2000);
    for (int k = 0; k < 13; ++k) {
        SCOPED_TRACE(k + 1);
        // Callback 6 carries four values, callback 12 three and the others two. For k == 11 the
        // handler must therefore see 11, 12, 13 and 0.
        const int carried = k == 5 ? 4 : k == 11 ? 3 : 2;
        std::thread::id worker;
        STATUS answer = 0;
        FromWorker([&] {
            worker = std::this_thread::get_id();
            answer = reinterpret_cast<TMC_CALLBACK>(tmc.functions[k])(11, 12, 13, 14);
        });
        // The handler's result can reach the library only because the handler runs inside the
        // call. No message is pumped in this test.
        EXPECT_EQ(answer, 17) << "the handler's result";
        EXPECT_EQ(g_handlerThread.load(), worker);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_handlerArgs[i], i < carried ? 11 + i : 0) << i;
    }
}

TEST_F(ZephalCallbacksTest, NetworkStatusBeforeItsHandler) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    g_networkModel = dynamic_cast<INT_VALUE_MODEL*>(
        GetSysModelLookup()->TryGetModel(MODEL_KIND_INT, "other.zephal.network_status", 27, false, 0));
    ASSERT_NE(g_networkModel, nullptr);
    EXPECT_NE(Model("other.zephal.show_network_manager"), nullptr);
    client.SetNetworkCallback(RecordNetwork);
    auto network = reinterpret_cast<NETWORK_CALLBACK>(library.Control().blocks.at(3).functions[0]);
    FromWorker([&] { EXPECT_EQ(network(4), 0); });
    ASSERT_TRUE(PumpUntil([] { return g_statusSeen == 4; }));
    // The handler found 4 in the model, so the model is set first and a handler can rely on it.
    EXPECT_EQ(g_modelAtHandler, 4);
    // The pointer is not owned. Cleared here so that a later run of the handler does not read a
    // model that may be gone.
    g_networkModel = nullptr;
}

TEST_F(ZephalCallbacksTest, CallFunctionModel) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    auto* call = dynamic_cast<CALL_MODEL*>(Model("other.zephal.call_func"));
    ASSERT_NE(call, nullptr);
    VARIANT_ARRAY stack;
    // Three slots: the code, the request text and the result that the model writes back.
    for (int i = 0; i < 3; ++i) stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 3, -1);
    args.SetInt(0, 5);
    args.SetWString(1, WSTRING::ConstructLiteral(u"anything"));
    call->Invoke(args);
    // The -9 shows that the result was written. The library answers 0 for success, which the model
    // turns into 1.
    int32_t result = -9;
    args.GetInt(2, result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(library.Control().Last("ZEP_CallVendorFunction"), (std::vector<intptr_t>{5, 8}));
}

TEST_F(ZephalCallbacksTest, FileSystemReadyAtConfigReady) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    // Creating the client must not announce the file system yet: the library may hear of it only
    // once the configuration phase is reached.
    EXPECT_EQ(library.Control().Count("ZEP_OnInternalEvent:INIT_FILESYS_READY"), 0);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CONFIG_READY));
    PumpFor(10);
    EXPECT_EQ(library.Control().Count("ZEP_OnInternalEvent:INIT_FILESYS_READY"), 1);
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP)) << "the client holds no phase back";
}

TEST_F(ZephalCallbacksTest, ConfigurationAccessOfTheLibrary) {
    TEST_ZEPHAL_LIBRARY library("v15");
    ZEPHAL client;
    ZEPHAL_CONFIG_ACCESS* config = library.Control().config;
    // Compared as the base class pointer, since that part of the object may lie at another address
    // than the client itself.
    ASSERT_EQ(config, static_cast<ZEPHAL_CONFIG_ACCESS*>(&client));
    // Longer than the buffer the library is promised and filled with '#', so a write past the
    // promised length lands in known characters and can be seen.
    char16_t buffer[TEXT_BUFFER_LENGTH + 40];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(config->GetString(buffer, u"zephaltest", u"missing", u"fallback"), 1);
    EXPECT_EQ(std::u16string(buffer), u"fallback");
    // 300 characters do not fit: 259 remain, and the terminator takes index 259 as the last of 260
    // places, so index 260 still holds '#'.
    config->SetString(u"zephaltest", u"long", std::u16string(300, u'v').c_str());
    test_support::LOG_CAPTURE log("zephal");
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    config->GetString(buffer, u"zephaltest", u"long", u"");
    EXPECT_EQ(std::u16string(buffer), std::u16string(259, u'v'));
    EXPECT_EQ(buffer[260], u'#') << "nothing written past the library's buffer";
    EXPECT_EQ(log.Count("cut to 259"), 1) << log.Dump();
    config->SetInt(u"zephaltest", u"n", -5);
    EXPECT_EQ(config->GetInt(u"zephaltest", u"n", 0), -5);
    // The low half comes first: 0x2 + 0x1 * 2^32 = 0x100000002. Swapped halves would give
    // 0x200000001.
    config->SetInt64(u"zephaltest", u"big", 0x2u, 0x1u);
    EXPECT_EQ(config->GetInt64(u"zephaltest", u"big", 0), 0x100000002LL);
    EXPECT_EQ(config->GetInt64(u"zephaltest", u"none", 9), 9);
    config->SetBool(u"zephaltest", u"b", 7);
    // Any non-zero value is a true, so the 7 is read back as 1.
    EXPECT_EQ(config->GetBool(u"zephaltest", u"b", 0), 1);
}

TEST_F(ZephalCallbacksTest, AHookedMessageGetsTheLibrarysAnswer) {
    TEST_ZEPHAL_LIBRARY library("v15");
    SERVICE_REF<IWINMAIN> window;
    ASSERT_TRUE(window.Acquire());
    const WINMAIN_MESSAGE message{0x8123, 5, 6};
    {
        ZEPHAL client;
        library.Control().wndMessageResult = 99;
        // The hook is asked for through the library's own callback and called here on the main
        // thread, so it is in place as soon as the call returns.
        auto hook = reinterpret_cast<HOOK_WINDOW_MESSAGE>(library.Control().blocks.at(0).functions[0]);
        EXPECT_EQ(hook(0x8123), 0);
        platform::LRESULT result = 0;
        EXPECT_TRUE(window->CallHooks(message, &result));
        EXPECT_EQ(result, 99);
        EXPECT_EQ(library.Control().Last("ZEP_OnWndMessage"), (std::vector<intptr_t>{0x8123, 5, 6}));
    }
    // Starts at 7 to show that the hook writes the 0 itself and does not just leave the result
    // alone.
    platform::LRESULT result = 7;
    EXPECT_TRUE(window->CallHooks(message, &result)) << "the hook stays, handled";
    EXPECT_EQ(result, 0) << "and answers 0 once the library is gone";
    // The client does not take its hook away, so the test removes it from the shared window.
    window->RemoveAllHooks(0x8123);
    IWINMAIN* held = nullptr;
    EXPECT_TRUE(AcquireWinMain(&held));
    EXPECT_EQ(held, window.Get());
    // Releasing also sets the caller's pointer to null, so it cannot be used by mistake
    // afterwards.
    ReleaseWinMain(&held);
    EXPECT_EQ(held, nullptr);
}

TEST_F(ZephalCallbacksTest, WithoutLibraryNothingIsPublished) {
    ZEPHAL::SetLibraryName("zephal_absent.so");
    ZEPHAL client;
    ZEPHAL::SetLibraryName("zephal.so");
    EXPECT_EQ(Model("other.zephal.call_func"), nullptr);
    // Not even the parent node may exist, so the client must create it only after a library has
    // been accepted.
    EXPECT_EQ(Model("other.zephal", MODEL_KIND_NODE), nullptr);
}

}  // namespace
