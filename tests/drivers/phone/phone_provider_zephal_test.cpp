/*
 * Runs the phone provider against a test library whose calls are counted and whose callbacks the
 * tests fire themselves. A callback goes from the library through the client's handler to the
 * provider, which raises PHONE_PROVIDER_EVENT on the global event server. On the main thread this
 * happens within the call, while a callback from another thread waits for a later round on the
 * main thread. The last test puts the phone manager on top and follows the same path into its
 * models. The client has to be acquired before the provider is created.
 */
#include "drivers/phone/phone_provider_zephal.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "drivers/zephal/zephal.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iphone_manager.h"
#include "tests/drivers/phone/phone_test_support.h"
#include "tests/drivers/zephal/zephal_test_support.h"

namespace {

using phone_test::Narrow;
using phone_test::PhoneTest;

// The provider's notices, with their arguments, and the thread they came on.
struct NOTICE_LOG {
    // Holds copies of the arguments, so the entries can be read long after the notice itself is
    // gone.
    struct ENTRY {
        int32_t id;
        std::vector<int32_t> values;
        std::vector<std::string> texts;
        std::thread::id thread;
    };
    std::vector<ENTRY> entries;
    // Declared after entries and therefore destroyed before it.
    CONNECTION_LIST connections;

    NOTICE_LOG() {
        CALLBACK_HOLDER holder;
        PHONE_PROVIDER_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(this, &NOTICE_LOG::On),
                                      &connections, 50);
    }
    void On(const PHONE_PROVIDER_NOTICE* notice) {
        ENTRY entry{notice->id, {}, {}, std::this_thread::get_id()};
        // A notice may come without data or arguments. It is still logged, with empty lists.
        if (notice->data != nullptr && notice->data->args != nullptr) {
            entry.values = notice->data->args->values;
            for (const WSTRING& text : notice->data->args->texts) entry.texts.push_back(Narrow(text));
        }
        entries.push_back(entry);
    }
};

class PhoneProviderTest : public PhoneTest {
protected:
    // The library with the phone reported.
    void SetUp() override {
        PhoneTest::SetUp();
        library_.reset(new TEST_ZEPHAL_LIBRARY("v15"));
        library_->Control().flags = 0x800;
    }
    void TearDown() override {
        // Taken down in the reverse order of creation: provider, client, services, and the library
        // last, since the others call into it.
        provider_.reset();
        client_.Release();
        PhoneTest::TearDown();
        library_.reset();
    }
    ZEPHAL* Client() {
        // Acquired on first use, so a test can still change the library's flags or statuses
        // beforehand.
        if (!client_) {
            EXPECT_TRUE(client_.Acquire());
        }
        return static_cast<ZEPHAL*>(client_.Get());
    }
    PHONE_PROVIDER_ZEPHAL* Provider() {
        // Makes sure the client is there before the provider is built. After provider_.reset() the
        // next call creates a fresh one.
        Client();
        if (!provider_) provider_.reset(new PHONE_PROVIDER_ZEPHAL());
        return provider_.get();
    }
    // The library's phone callback k (0-based), as the library calls it.
    zephal::PHONE_CALLBACK Callback(int k) {
        // Finds the function the client registered under the phone group. Calling it takes the
        // library's way in, which may be on any thread, whereas GetPhoneHandler gives the handler
        // behind it.
        for (const ZEPTEST_BLOCK& block : library_->Control().blocks) {
            if (block.group == 0x800) return reinterpret_cast<zephal::PHONE_CALLBACK>(block.functions.at(k));
        }
        ADD_FAILURE() << "no phone block";
        return nullptr;
    }

    std::unique_ptr<TEST_ZEPHAL_LIBRARY> library_;
    SERVICE_REF<IZEPHAL> client_;
    std::unique_ptr<PHONE_PROVIDER_ZEPHAL> provider_;
};

TEST_F(PhoneProviderTest, WithoutThePhoneOfTheLibraryNothingIsDone) {
    // Sets all the bits below 0x800 and leaves that one clear, so the phone alone is missing.
    library_->Control().flags = 0x7FF;
    EXPECT_FALSE(Provider()->IsSupported());
    EXPECT_FALSE(Provider()->Init(nullptr));
    EXPECT_EQ(library_->Control().Count("ZEP_PhoneInit"), 0);
    EXPECT_FALSE(Provider()->Call(WSTRING::ConstructLiteral(u"1")));
    EXPECT_EQ(Provider()->GetPhoneStatus(), 0);
    // Done without a successful Init must not reach the library either, as the zero count of
    // ZEP_PhoneDone shows.
    Provider()->Done();
    EXPECT_EQ(library_->Control().Count("ZEP_Call"), 0);
    EXPECT_EQ(library_->Control().Count("ZEP_PhoneDone"), 0);
    EXPECT_EQ(Client()->GetPhoneHandler(0), nullptr);
}

TEST_F(PhoneProviderTest, InitRegistersTheNotificationsAndDoneEmptiesThem) {
    library_->Control().statuses["ZEP_PhoneInit"] = 1;
    EXPECT_FALSE(Provider()->Init(nullptr)) << "ZEP_PhoneInit's status decides";
    // The second attempt uses a new provider, so nothing is carried over from the failed one.
    provider_.reset();
    library_->Control().statuses.erase("ZEP_PhoneInit");
    EXPECT_TRUE(Provider()->Init(nullptr));
    for (int k = 0; k < IZEPHAL::PHONE_HANDLER_COUNT; ++k) EXPECT_NE(Client()->GetPhoneHandler(k), nullptr) << k;

    // The handlers in the library's order: state, Bluetooth, call event,
    // caller, called party, message.
    NOTICE_LOG log;
    const char16_t* name = u"Anna";
    const char16_t* number = u"+3612";
    // The ids expected below follow these calls: state 2 gives 3, Bluetooth gives 201, call event
    // 18 keeps its own number, the caller gives 22 and the called party 23.
    Client()->GetPhoneHandler(0)(2, 0, 0);
    Client()->GetPhoneHandler(1)(1, 0, 0);
    Client()->GetPhoneHandler(2)(18, 7, 0);
    // Texts travel as pointers cast to integers, name before number. The notice turns them round,
    // and a null pointer becomes an empty text.
    Client()->GetPhoneHandler(3)(reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(number), 0);
    Client()->GetPhoneHandler(4)(reinterpret_cast<intptr_t>(name), 0, 0);
    std::vector<int32_t> ids;
    for (const auto& entry : log.entries) ids.push_back(entry.id);
    EXPECT_EQ(ids, (std::vector<int32_t>{3, 201, 18, 22, 23}));
    EXPECT_EQ(log.entries[1].values, std::vector<int32_t>{1});
    EXPECT_EQ(log.entries[2].values, (std::vector<int32_t>{18, 7}));
    EXPECT_EQ(log.entries[3].texts, (std::vector<std::string>{"+3612", "Anna"})) << "number first";
    EXPECT_EQ(log.entries[4].texts, (std::vector<std::string>{"", "Anna"})) << "a missing number is empty";

    // Done: six empty handlers, then the library's phone stops.
    Provider()->Done();
    EXPECT_EQ(library_->Control().Count("ZEP_PhoneDone"), 1);
    // The log stays connected, so a notice raised by a handler after Done would show up here.
    log.entries.clear();
    for (int k = 0; k < IZEPHAL::PHONE_HANDLER_COUNT; ++k) {
        // The handlers are replaced by empty ones and not removed, so a late callback still finds
        // something to call and gets 0.
        ASSERT_NE(Client()->GetPhoneHandler(k), nullptr) << k;
        EXPECT_EQ(Client()->GetPhoneHandler(k)(reinterpret_cast<intptr_t>(name), 0, 0), 0);
    }
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(PhoneProviderTest, StateCodesBecomeIds) {
    ASSERT_TRUE(Provider()->Init(nullptr));
    NOTICE_LOG log;
    for (int32_t state = 0; state < 8; ++state) Callback(0)(state, 0, 0);
    std::vector<int32_t> ids;
    for (const auto& entry : log.entries) ids.push_back(entry.id);
    // States 1 and 2 give 4 and 3, in swapped order. From state 3 on, the id is the state plus 7,
    // so 5 gives 12. The notice also carries the original state as its value.
    EXPECT_EQ(ids, (std::vector<int32_t>{2, 4, 3, 10, 11, 12, 13, 14}));
    EXPECT_EQ(log.entries[5].values, std::vector<int32_t>{5});

    log.entries.clear();
    // Codes outside 0 to 7 return 1 and raise no notice, on both sides of the range. The code is
    // written to the log.
    EXPECT_EQ(Client()->GetPhoneHandler(0)(9, 0, 0), 1);
    EXPECT_EQ(Client()->GetPhoneHandler(0)(-1, 0, 0), 1);
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(capture_->Count("phone", 1, "Error phone state code received:9"), 1) << capture_->Dump();
}

TEST_F(PhoneProviderTest, CallEventsCarryTheirValues) {
    ASSERT_TRUE(Provider()->Init(nullptr));
    NOTICE_LOG log;
    // Event 21 passes on just its second value, 3, while event 18 carries its own number as well.
    Callback(2)(21, 3, 0);
    Callback(2)(18, 7, 0);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].id, 21);
    EXPECT_EQ(log.entries[0].values, std::vector<int32_t>{3});
    EXPECT_EQ(log.entries[1].id, 18);
    EXPECT_EQ(log.entries[1].values, (std::vector<int32_t>{18, 7}));
}

TEST_F(PhoneProviderTest, NotificationsFromTheLibrarysThreadAreHandledOnTheMainThread) {
    ASSERT_TRUE(Provider()->Init(nullptr));
    NOTICE_LOG log;
    std::thread worker([this] {
        // The texts live on this thread's stack only for the call.
        std::u16string first = u"+361", second = u"2015-01-01", third = u"hello";
        // Returns 0 although the message has not been handled yet; it is merely queued at this
        // point.
        EXPECT_EQ(Callback(5)(reinterpret_cast<intptr_t>(first.c_str()), reinterpret_cast<intptr_t>(second.c_str()),
                              reinterpret_cast<intptr_t>(third.c_str())),
                  0);
        // Overwrites the buffers after the call. The texts can arrive intact only if they were
        // copied during the callback.
        first.assign(10, u'#'), second.assign(10, u'#'), third.assign(10, u'#');
        EXPECT_EQ(Callback(0)(2, 0, 0), 0);
    });
    // Joining first means that both notifications are queued before the log is read, and that the
    // worker no longer runs beside the checks.
    worker.join();
    EXPECT_TRUE(log.entries.empty()) << "not handled on the library's thread";
    ASSERT_TRUE(RoundsUntil([&log] { return log.entries.size() == 2; }));
    EXPECT_EQ(log.entries[0].id, 100);
    // The three texts arrive as one, joined with bars. The message was sent before the state and
    // must also be handled before it.
    EXPECT_EQ(log.entries[0].texts, std::vector<std::string>{"+361|2015-01-01|hello"});
    EXPECT_EQ(log.entries[0].thread, std::this_thread::get_id());
    EXPECT_EQ(log.entries[1].id, 3);
}

TEST_F(PhoneProviderTest, TheManagerFollowsTheLibrarysPhone) {
    library_->Control().outValue = 2;  // the phone status the library reports
    Client();
    // Chooses the provider, so it has to be set before the manager's Init.
    config_->Set(u"phone", u"driver", u"zephal");
    auto* manager = static_cast<IPHONE_MANAGER*>(repository_->GetService(IPHONE_MANAGER::NAME()));
    ASSERT_TRUE(manager->Init());
    EXPECT_EQ(library_->Control().Count("ZEP_PhoneInit"), 1);
    EXPECT_TRUE(Bool("other.phone.available"));
    EXPECT_EQ(Int("other.phone.status"), 2);
    // The test library has one outValue for its queries, so the Bluetooth status is 2 as well.
    EXPECT_EQ(Int("other.bluetooth.status"), 2);

    struct RAW_LOG {
        std::vector<int32_t> ids;
        void On(const PHONE_RAW_NOTICE* notice) { ids.push_back(notice->id); }
    } raw;
    CONNECTION_LIST connections;
    CALLBACK_HOLDER holder;
    PHONE_RAW_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(&raw, &RAW_LOG::On), &connections, 100);
    Callback(0)(5, 0, 0);
    // State 5 becomes id 12 here too. The callback runs on the main thread, so no rounds are
    // needed before the check.
    EXPECT_EQ(raw.ids, std::vector<int32_t>{12});
    Callback(2)(21, 3, 0);
    // The value that came with event 21 is kept as the last error.
    EXPECT_EQ(Int("other.phone.last_error"), 3);
    EXPECT_EQ(Invoke("other.phone.hangup"), 1);
    EXPECT_EQ(library_->Control().Count("ZEP_HangUp"), 1);

    // Done stops the library's phone and comes before the manager is given back to the repository.
    manager->Done();
    EXPECT_EQ(library_->Control().Count("ZEP_PhoneDone"), 1);
    repository_->ReleaseService(IPHONE_MANAGER::NAME(), manager);
}

}  // namespace
