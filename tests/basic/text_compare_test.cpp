/*
 * Checks the ordering rules of the UTF-32 comparison and the search in a sorted string array. Both
 * go by unsigned values, so characters with the top bit set sort last, and the search depends on
 * its input already being in that order.
 */
#include "basic/text_compare.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(TextCompare, Utf32CompareOrdersByUnsignedValue) {
    struct Case {
        const char32_t* a;
        const char32_t* b;
        int expected;
    };
    // Null sorts before the empty string, and two nulls are equal. The results are exactly -1, 0
    // or 1, not just a sign.
    const Case cases[] = {
        {nullptr, U"", -1},
        {U"", nullptr, 1},
        {nullptr, nullptr, 0},
        {U"", U"", 0},
        {U"ab", U"abc", -1},
        {U"abc", U"ab", 1},
        {U"abc", U"abc", 0},
        {U"b", U"abc", 1},
        {U"\U0001F600", U"\uFFFF", 1},
        {U"\x80000000", U"a", 1},  // unsigned: no negative characters
    };
    // The pointer difference prints the index of the failing case.
    for (const Case& c : cases) EXPECT_EQ(Utf32Compare(c.a, c.b), c.expected) << (&c - cases);
}

TEST(TextCompare, SortedStringsFindGivesIndexOrInsertionPoint) {
    const std::vector<CSTRING> sorted = {CSTRING::ConstructCopy("a"), CSTRING::ConstructCopy("c"),
                                         CSTRING::ConstructCopy("ca"), CSTRING::ConstructCopy("\xE4")};
    const int32_t count = static_cast<int32_t>(sorted.size());
    struct Case {
        const char* name;
        int32_t index;
        bool found;
    };
    // On a miss the index is where the name would be inserted: "cb" goes after "ca" at 2, hence 3,
    // and "\xFF" gives 4, the count, which means append.
    const Case cases[] = {
        {"b", 1, false}, {"a", 0, true},  {"", 0, false},     {"c", 1, true},  {"ca", 2, true},
        {"cb", 3, false}, {"\xE4", 3, true}, {"z", 3, false}, {"\xFF", 4, false},
    };
    for (const Case& c : cases) {
        const SORTED_STRINGS_POSITION position = SortedStringsFind(sorted.data(), count, c.name);
        EXPECT_EQ(position.index, c.index) << c.name;
        EXPECT_EQ(position.found, c.found) << c.name;
    }
    const std::vector<CSTRING> two = {CSTRING::ConstructCopy("a"), CSTRING::ConstructCopy("c")};
    const SORTED_STRINGS_POSITION b = SortedStringsFind(two.data(), 2, "b");
    EXPECT_EQ(b.index, 1);
    EXPECT_FALSE(b.found);
    // With a count of 0 the array may be null.
    const SORTED_STRINGS_POSITION none = SortedStringsFind(nullptr, 0, "x");
    EXPECT_EQ(none.index, 0);
    EXPECT_FALSE(none.found);
}

}  // namespace
