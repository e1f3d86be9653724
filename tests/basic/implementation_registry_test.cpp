/*
 * A registry collects implementations, hooks and shutdown functions in arrays that grow by 100 and
 * can be trimmed. Hooks are sorted as they are added, while functions keep the order in which they
 * came. The hook and function templates here write their number into g_calls, a global that the
 * tests compare after RunHooks or RunFunctions. Later tests use the table of process-wide
 * registries, whose content lasts from one test to the next.
 */
#include "basic/implementation_registry.h"

#include <gtest/gtest.h>

#include <vector>

namespace implementation_registry_test {

namespace {

// Hooks record their calls here: the argument they got and who they are.
std::vector<std::pair<int, void*>> g_calls;

// The number is a template argument, so each instance is a plain function that can be passed as a
// pointer and still tells who it is.
template <int ID>
void RecordHook(void* argument) {
    g_calls.emplace_back(ID, argument);
}

template <int ID>
void RecordFunction() {
    g_calls.emplace_back(ID, nullptr);
}

class ImplementationRegistry : public ::testing::Test {
protected:
    // g_calls outlives the fixture, so calls left by an earlier test have to go first.
    void SetUp() override { g_calls.clear(); }
    std::vector<int> CalledIds() const {
        std::vector<int> ids;
        for (const auto& call : g_calls) ids.push_back(call.first);
        return ids;
    }
};

TEST_F(ImplementationRegistry, HooksRunByAscendingOrderNewestFirstAmongEquals) {
    IMPLEMENTATION_REGISTRY registry;
    int argument = 0;
    registry.AddHooks(&RecordHook<1>, nullptr, 100);
    registry.AddHooks(&RecordHook<2>, nullptr, 5);
    registry.AddHooks(&RecordHook<3>, nullptr, 100);
    registry.AddHooks(&RecordHook<4>, nullptr, 0);
    registry.RunHooks(&argument);
    // 1 and 3 share order 100 and 3 came later, so it is put in front of 1; orders 0 and 5 go
    // before both.
    EXPECT_EQ(CalledIds(), (std::vector<int>{4, 2, 3, 1}));
    for (const auto& call : g_calls) EXPECT_EQ(call.second, &argument);
    EXPECT_EQ(registry.GetFunctionCount(), 0u);
}

TEST_F(ImplementationRegistry, ShutdownFunctionsRunInInsertionOrderAndEitherPartMayBeNull) {
    IMPLEMENTATION_REGISTRY registry;
    registry.AddHooks(nullptr, &RecordFunction<7>, 100);
    registry.AddHooks(&RecordHook<1>, &RecordFunction<8>, 0);
    registry.AddHooks(nullptr, nullptr, 3);
    // The order argument sorts hooks only: -5 does not move 9 ahead of 7 and 8. The entry with two
    // nulls before it adds nothing.
    registry.AddHooks(nullptr, &RecordFunction<9>, -5);
    EXPECT_EQ(registry.GetHookCount(), 1u);
    registry.RunFunctions();
    EXPECT_EQ(CalledIds(), (std::vector<int>{7, 8, 9}));
}

TEST_F(ImplementationRegistry, ArraysGrowByExactlyOneHundredAndTrimToTheirCount) {
    IMPLEMENTATION_REGISTRY registry;
    EXPECT_EQ(registry.GetImplementationCapacity(), 0u);
    static const char* const kNames[] = {"A_IMP", "B_IMP"};
    // 101 entries are the fewest that need a second growth, from 100 to 200.
    for (uint32_t i = 0; i < 101; ++i) {
        ASSERT_TRUE(registry.AddImplementation(nullptr, nullptr, kNames[i % 2], static_cast<int32_t>(i)));
        // i % 7 gives equal and falling orders, so that hooks are inserted in the middle and
        // others have to move.
        ASSERT_TRUE(registry.AddHooks(&RecordHook<1>, &RecordFunction<2>, static_cast<int32_t>(i % 7)));
        if (i == 99) {
            EXPECT_EQ(registry.GetImplementationCapacity(), 100u);
            EXPECT_EQ(registry.GetHookCapacity(), 100u);
        }
    }
    EXPECT_EQ(registry.GetImplementationCapacity(), 200u);
    EXPECT_EQ(registry.GetHookCapacity(), 200u);
    EXPECT_EQ(registry.GetFunctionCapacity(), 200u);
    ASSERT_EQ(registry.GetImplementationCount(), 101u);
    // Entries keep their insertion order and fields across the growth.
    for (uint32_t i = 0; i < 101; ++i) {
        EXPECT_EQ(registry.GetImplementations()[i].flags, static_cast<int32_t>(i));
        EXPECT_STREQ(registry.GetImplementations()[i].name, kNames[i % 2]);
    }
    // Hooks stay sorted through the moves.
    for (uint32_t i = 1; i < registry.GetHookCount(); ++i) {
        EXPECT_LE(registry.GetHooks()[i - 1].order, registry.GetHooks()[i].order);
    }
    registry.Trim();
    EXPECT_EQ(registry.GetImplementationCapacity(), 101u);
    EXPECT_EQ(registry.GetHookCapacity(), 101u);
    EXPECT_EQ(registry.GetFunctionCapacity(), 101u);
    EXPECT_EQ(registry.GetImplementations()[100].flags, 100);
}

// The process-wide table. Each test uses indices no other test touches.
TEST_F(ImplementationRegistry, TableRefusesIndicesOutsideZeroToElevenAndCreatesOnlyWhenAsked) {
    EXPECT_EQ(GetImplementationRegistry(12, false), nullptr);
    EXPECT_EQ(GetImplementationRegistry(-1, false), nullptr);
    // With true a registry is only looked up, with false it is created if it isn't there yet.
    // Index 3 therefore stays null until the first call with false.
    EXPECT_EQ(GetImplementationRegistry(3, true), nullptr);
    EXPECT_EQ(GetImplementationRegistry(3, true), nullptr);  // the first ask created nothing
    IMPLEMENTATION_REGISTRY* created = GetImplementationRegistry(3, false);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->GetImplementationCount(), 0u);
    EXPECT_EQ(GetImplementationRegistry(3, true), created);
    EXPECT_EQ(GetImplementationRegistry(3, false), created);
    EXPECT_NE(GetImplementationRegistry(11, false), created);
}

TEST_F(ImplementationRegistry, StaticRegistrationObjectsFillTheProcessRegistries) {
    IMPLEMENTATION_REGISTRY* registry0 = GetImplementationRegistry(0, false);
    // Registry 0 may already hold entries from static objects, so the test counts from what it
    // finds.
    const uint32_t before = registry0->GetImplementationCount();
    // A static local is built when control gets here, so the count above is taken before the entry
    // is added.
    static IMPL_REGISTRATION registration(nullptr, nullptr, "TEST_REGISTRATION_IMP", 6);
    ASSERT_EQ(registry0->GetImplementationCount(), before + 1);
    EXPECT_STREQ(registry0->GetImplementations()[before].name, "TEST_REGISTRATION_IMP");
    EXPECT_EQ(registry0->GetImplementations()[before].flags, 6);

    static HOOK_REGISTRATION hook(9, &RecordHook<5>, &RecordFunction<6>, 50);
    IMPLEMENTATION_REGISTRY* registry9 = GetImplementationRegistry(9, true);
    ASSERT_NE(registry9, nullptr);
    registry9->RunHooks(nullptr);
    registry9->RunFunctions();
    EXPECT_EQ(CalledIds(), (std::vector<int>{5, 6}));

    TrimImplementationRegistries();
    EXPECT_EQ(registry9->GetHookCapacity(), registry9->GetHookCount());
    EXPECT_EQ(registry0->GetImplementationCapacity(), registry0->GetImplementationCount());
}

TEST(ImplFlags, ShutdownOrderFlagsMatchTheValuesInUse) {
    EXPECT_EQ(ImplFlagsWithShutdownOrder(0, 0), 8);
    // The results fit flags + 8 + 32 * order: 3 + 8 + 32 = 43, and 8 + 32 * 10 = 328.
    EXPECT_EQ(ImplFlagsWithShutdownOrder(3, 1), 43);
    EXPECT_EQ(ImplFlagsWithShutdownOrder(0, 4), 136);
    EXPECT_EQ(ImplFlagsWithShutdownOrder(0, 10), 328);
}

}  // namespace

}  // namespace implementation_registry_test
