/*
 * Checks a chain of cleanup functions linked through pointer-sized integers. Each test links nodes
 * to a local head, runs the chain and compares a string to which every called function has added
 * its digit. That string shows both the order within a pass and the number of passes.
 */
#include "kvcore/implementation/cleanup_chain.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string g_calls;
int g_onceLeft[3];

template <int ID>
int AlwaysWorks() {
    g_calls += static_cast<char>('0' + ID);
    return 1;
}

template <int ID>
int NeverWorks() {
    g_calls += static_cast<char>('0' + ID);
    return 0;
}

template <int ID>
int WorksOnce() {
    g_calls += static_cast<char>('0' + ID);
    // With a count of 1, the first call reports work and leaves 0; the next one finds 0 and
    // reports none.
    return g_onceLeft[ID]-- > 0 ? 1 : 0;
}

TEST(CleanupChain, AnEmptyChainCallsNothingAndAnswersZero) {
    intptr_t head = 0;
    g_calls.clear();
    EXPECT_EQ(RunCleanupChain(&head), 0);
    EXPECT_EQ(g_calls, "");
}

TEST(CleanupChain, PassesRepeatWhileWorkIsReportedUpToTen) {
    struct Case {
        const char* what;
        CLEANUP_FUNCTION functions[3];
        const char* calls;  // node ids in call order, all passes
    };
    const Case cases[] = {
        {"nothing to do: one pass", {&NeverWorks<0>, &NeverWorks<1>, &NeverWorks<2>}, "210"},
        {"each works once: two passes", {&WorksOnce<0>, &WorksOnce<1>, &WorksOnce<2>}, "210210"},
        {"one always works: ten passes",
         {&NeverWorks<0>, &AlwaysWorks<1>, &NeverWorks<2>},
         "210210210210210210210210210210"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        intptr_t head = 0;
        CLEANUP_NODE nodes[3] = {{0, c.functions[0]}, {0, c.functions[1]}, {0, c.functions[2]}};
        // Each node goes in at the head, so linking 0, 1, 2 makes a pass run as "210".
        for (CLEANUP_NODE& node : nodes) LinkCleanupNode(&head, &node);
        // Refilled for each case, as WorksOnce uses the counts up.
        g_onceLeft[0] = g_onceLeft[1] = g_onceLeft[2] = 1;
        g_calls.clear();
        // The answer is 1 even if no function reported work; the empty chain above gives 0.
        EXPECT_EQ(RunCleanupChain(&head), 1);
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST(CleanupChain, LinksArePointerSizedWithMinusOneAtTheEndAndANodeLinksOnce) {
    intptr_t head = 0;
    CLEANUP_NODE first{0, &NeverWorks<1>};
    CLEANUP_NODE second{0, &NeverWorks<2>};
    LinkCleanupNode(&head, &first);
    // The end mark differs from 0, so even the last node is recognisable as linked. That is how
    // the repeated link of first is ignored further down.
    EXPECT_EQ(first.next, CLEANUP_CHAIN_END);
    EXPECT_EQ(head, reinterpret_cast<intptr_t>(&first));
    LinkCleanupNode(&head, &second);
    LinkCleanupNode(&head, &first);  // already linked: stays where it is
    EXPECT_EQ(head, reinterpret_cast<intptr_t>(&second));
    EXPECT_EQ(second.next, reinterpret_cast<intptr_t>(&first));
    g_calls.clear();
    RunCleanupChain(&head);
    EXPECT_EQ(g_calls, "21");

    // A link of 0 also ends a walk.
    first.next = 0;
    CLEANUP_NODE third{0, &NeverWorks<3>};
    // The walk goes third, second, first and stops at the 0 just stored there.
    LinkCleanupNode(&head, &third);
    g_calls.clear();
    RunCleanupChain(&head);
    EXPECT_EQ(g_calls, "321");
}

}  // namespace
