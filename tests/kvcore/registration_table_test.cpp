/*
 * Checks that the registration table agrees with what is registered, that it decides the order in
 * which registrations are taken, and that a repository chooses and destroys services by their
 * flags. The first two tests read registry 0 and the table directly. The others use the
 * Registrations fixture, whose Add declares an implementation and enters its factory; a lookup
 * then makes the service, and releasing it leaves the instance for shutdown. The factories share
 * one event list, from which the shutdown test reads the order of destruction.
 */
#include "kvcore/implementation/registration_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/repository.h"
#include "tests/kvcore/repository_test_support.h"

namespace {

using repo_test::EVENTS;
using repo_test::TEST_FACTORY;
using repo_test::TEST_SERVICE;

TEST(RegistrationTable, EveryRegisteredServiceIsRegisteredAsTheTableSays) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, false);
    ASSERT_NE(registry, nullptr);
    int tabled = 0;
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        const REGISTRATION_TABLE_ENTRY* row = FindRegistration(entry.name);
        // An entry without a row is passed over, so the minimum of 15 below is what stops the test
        // from passing when the lookup finds nothing.
        if (!row) continue;
        ++tabled;
        EXPECT_EQ(entry.flags, row->flags) << entry.name;
        ASSERT_NE(entry.holder, nullptr) << entry.name;
        EXPECT_STREQ(entry.holder->text, row->interfaceName) << entry.name;
        EXPECT_NE(entry.factory, nullptr) << entry.name;
    }
    EXPECT_GE(tabled, 15) << "the kernel's services are all in the table";

    uint32_t count = 0;
    const REGISTRATION_TABLE_ENTRY* table = GetRegistrationTable(&count);
    for (uint32_t i = 0; i < count; ++i) {
        // FindRegistration looks a row up by name alone, so two rows with one name would make it
        // unclear which flags apply. Each pair is compared once, with j starting after i.
        for (uint32_t j = i + 1; j < count; ++j) EXPECT_STRNE(table[i].implementation, table[j].implementation);
    }
    EXPECT_EQ(FindRegistration("NO_SUCH_IMP"), nullptr);
    EXPECT_EQ(FindRegistration(nullptr), nullptr);
}

TEST(RegistrationTable, RegistrationsAreTakenInTheTablesOrder) {
    const IMPL_ENTRY entries[] = {
        {nullptr, nullptr, "UNTABLED_B", 2},
        {nullptr, nullptr, "MAIN_THREAD_REACTOR", 8},
        {nullptr, nullptr, "UNTABLED_A", 2},
        {nullptr, nullptr, "HUFFMANDECODER_IMP", 2},
        {nullptr, nullptr, "PROGRAM_DIRECTOR", 72},
    };
    std::vector<std::string> names;
    for (const IMPL_ENTRY& entry : OrderByRegistrationTable(entries, 5)) names.push_back(entry.name);
    // The result does not follow the flags: 72 comes before 8 because of the rows' order. Names
    // without a row come last as they were given, B before A, so they are not sorted.
    EXPECT_EQ(names, (std::vector<std::string>{"HUFFMANDECODER_IMP", "PROGRAM_DIRECTOR", "MAIN_THREAD_REACTOR",
                                               "UNTABLED_B", "UNTABLED_A"}));
    EXPECT_TRUE(OrderByRegistrationTable(nullptr, 3).empty());
}

class Registrations : public ::testing::Test {
protected:
    void SetUp() override {
        executable_.library = nullptr;
        executable_.fileName = WSTRING::ConstructLiteral(u"NA");
        executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
        repository_ = new REPOSITORY(&executable_);
    }
    void TearDown() override { delete repository_; }

    // Registers an implementation of `holder` with its own factory.
    TEST_FACTORY* Add(const INTERFACE_NAME& holder, const char* name, int32_t flags) {
        factories_.emplace_back(new TEST_FACTORY(name, &events_));
        // The entry itself ends with this call, but what it points to serves later lookups:
        // factories_ keeps the factory, and callers pass holders and names that last.
        const IMPL_ENTRY entry{factories_.back().get(), &holder, name, flags};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        return factories_.back().get();
    }

    // Each holder is built on the characters of a string in here. The strings are allocated one by
    // one so that their c_str() stays put when the vector grows.
    std::vector<std::unique_ptr<std::string>> texts_;
    std::vector<std::unique_ptr<INTERFACE_NAME>> holders_;
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    EVENTS events_;
    std::vector<std::unique_ptr<TEST_FACTORY>> factories_;
};

TEST_F(Registrations, TheLowerPreferenceClassWinsWhateverTheRegistrationOrder) {
    static const INTERFACE_NAME first("IOS_TIME_SYNCHRONIZER_A::NAME()");
    static const INTERFACE_NAME second("IOS_TIME_SYNCHRONIZER_B::NAME()");
    // Classes 1 and 2 are entered in both orders, so neither the first nor the last registration
    // can explain the result.
    Add(first, "EMPTY_OS_TIME_SYNCHRONIZER", 1);
    Add(first, "WIN32_OS_TIME_SYNCHRONIZER", 2);
    Add(second, "WIN32_OS_TIME_SYNCHRONIZER", 2);
    Add(second, "EMPTY_OS_TIME_SYNCHRONIZER", 1);
    for (const INTERFACE_NAME* holder : {&first, &second}) {
        SERVICE_OBJECT* service = repository_->GetService(*holder);
        ASSERT_NE(service, nullptr);
        EXPECT_EQ(static_cast<TEST_SERVICE*>(service)->Name(), "EMPTY_OS_TIME_SYNCHRONIZER") << holder->text;
        repository_->ReleaseService(*holder, service);
    }
}

TEST_F(Registrations, ShutDownFreesUnorderedServicesFirstThenTheOrderedOnesFromTheHighestOrder) {
    // The kernel's ordered services with their flags; each under an
    // interface of its own.
    struct Ordered {
        const char* name;
        int32_t flags;
    };
    const Ordered ordered[] = {
        {"MAIN_THREAD_REACTOR", 8},       {"THREAD_SERVER", 43},   {"EVENT_SERVER", 72},
        {"PROGRAM_DIRECTOR", 72},         {"CACHE_IMP", 136},      {"ROOTDIR_FACTORY", 168},
        {"FILESYS", 200},                 {"PERSISTENCYMANAGER_IMP", 232}, {"SYSCONFIG", 264},
        {"SYSMODEL", 296},                {"LOCALIZATION", 328},
    };
    // The holders outlive the repository, which forgets them when it goes.
    std::vector<std::unique_ptr<INTERFACE_NAME>>& holders = holders_;
    std::vector<std::unique_ptr<std::string>>& texts = texts_;
    auto add = [&](const char* name, int32_t flags) {
        if (const REGISTRATION_TABLE_ENTRY* row = FindRegistration(name)) {
            EXPECT_EQ(row->flags, flags) << name;
        }
        texts.emplace_back(new std::string(std::string("ITEST_") + name + "::NAME()"));
        holders.emplace_back(new INTERFACE_NAME(texts.back()->c_str()));
        Add(*holders.back(), name, flags);
        // Makes the service and drops its reference at once: one that was not made would be
        // missing at shutdown, and one still referenced would count as leaked.
        repository_->ReleaseService(*holders.back(), repository_->GetService(*holders.back()));
    };
    add("UNORDERED_ONE", 2);
    for (const Ordered& o : ordered) add(o.name, o.flags);
    add("UNORDERED_TWO", 3);
    events_.Take();
    repository_->ReleaseAll();
    std::vector<std::string> destroyed;
    for (const std::string& event : events_.Take()) {
        // The prefix is 8 characters long, so substr(8) leaves the name; other kinds of event are
        // dropped.
        if (event.rfind("destroy ", 0) == 0) destroyed.push_back(event.substr(8));
    }
    // There are 11 ordered and 2 unordered services. The indexes up to 12 below depend on this
    // size, hence ASSERT.
    ASSERT_EQ(destroyed.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(destroyed.begin(), destroyed.begin() + 2),
              (std::vector<std::string>{"UNORDERED_ONE", "UNORDERED_TWO"}));
    const std::vector<std::string> expected = {"LOCALIZATION", "SYSMODEL",        "SYSCONFIG", "PERSISTENCYMANAGER_IMP",
                                               "FILESYS",      "ROOTDIR_FACTORY", "CACHE_IMP"};
    // Follows the flags down from 328 (LOCALIZATION) to 136 (CACHE_IMP), the reverse of the order
    // in which the services were added.
    EXPECT_EQ(std::vector<std::string>(destroyed.begin() + 2, destroyed.begin() + 9), expected);
    // Equal orders: either may go first.
    EXPECT_TRUE((destroyed[9] == "EVENT_SERVER" && destroyed[10] == "PROGRAM_DIRECTOR") ||
                (destroyed[9] == "PROGRAM_DIRECTOR" && destroyed[10] == "EVENT_SERVER"));
    EXPECT_EQ(destroyed[11], "THREAD_SERVER");
    EXPECT_EQ(destroyed[12], "MAIN_THREAD_REACTOR");
}

}  // namespace
