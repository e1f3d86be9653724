/*
 * Runs one table of split cases through the narrow and the wide list, then checks splitting again,
 * adding parts, joining, and how the integer array grows. The Items overloads turn either list
 * into std::string values, the wide one by way of UTF-8, so both widths are compared with the same
 * expected items.
 */
#include "basic/string_list.h"

#include "basic/int_array.h"
#include "basic/text_convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Items(const CSTRINGLIST& list) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i).GetText());
    return out;
}

std::vector<std::string> Items(const WSTRINGLIST& list) {
    std::vector<std::string> out;
    // The converted string is a temporary that lives to the end of this statement, long enough for
    // push_back to copy its text.
    for (int32_t i = 0; i < list.GetCount(); ++i) out.push_back(WideToUtf8(list.GetAt(i).GetText()).GetText());
    return out;
}

// keepEmpty keeps the zero-length parts between adjacent separators and at the ends.
// keepSeparators adds each run of separators as one item, so "a,,b," gives "a", ",,", "b", ",".
// keepBlank keeps parts made of white space.
struct SplitCase {
    const char* text;
    const char* separators;
    bool keepEmpty;
    bool keepSeparators;
    bool keepBlank;
    std::vector<std::string> expected;
};

const SplitCase SPLIT_CASES[] = {
    {"a,,b,", ",", false, false, false, {"a", "b"}},
    {"a,,b,", ",", true, false, false, {"a", "", "b", ""}},
    {"a,,b,", ",", false, true, false, {"a", ",,", "b", ","}},
    {",a", ",", true, false, false, {"", "a"}},
    {"a, ,b", ",", false, false, false, {"a", "b"}},
    {"a, ,b", ",", false, false, true, {"a", " ", "b"}},
    {"  one two   three ", " ", false, false, false, {"one", "two", "three"}},
    {"", ",", true, true, true, {}},
    {"abc", ",", true, false, false, {"abc"}},
    // A part that ends the text has no separator run after it: the empty
    // run is kept only with keepBlank.
    {"a,b", ",", false, true, true, {"a", ",", "b", ""}},
    {"x=1;y=2", "=;", false, false, false, {"x", "1", "y", "2"}},
};

TEST(StringList, SplitsNarrowAndWideTextAlike) {
    for (const SplitCase& c : SPLIT_CASES) {
        SCOPED_TRACE(std::string("'") + c.text + "' flags " + std::to_string(c.keepEmpty) +
                     std::to_string(c.keepSeparators) + std::to_string(c.keepBlank));
        // The separators are ASCII, so their byte count is also their count of wide units and
        // serves both lists.
        const int32_t count = static_cast<int32_t>(std::string(c.separators).size());
        CSTRINGLIST narrow(c.text, c.separators, count, c.keepEmpty, c.keepSeparators, c.keepBlank);
        EXPECT_EQ(Items(narrow), c.expected);

        const WSTRING text = Utf8ToWString(c.text, static_cast<int32_t>(std::string(c.text).size()));
        const WSTRING separators = Utf8ToWString(c.separators, count);
        WSTRINGLIST wide(text.GetText(), separators.GetText(), count, c.keepEmpty, c.keepSeparators, c.keepBlank);
        EXPECT_EQ(Items(wide), c.expected);
    }
}

TEST(StringList, SplitReplacesThePreviousItems) {
    CSTRINGLIST list("a,b,c", ",", 1);
    ASSERT_EQ(list.GetCount(), 3);
    list.Split("x;y", ";", 1);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"x", "y"}));
    // Null text counts as empty text: the old items still go.
    list.Split(nullptr, ";", 1);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST(StringList, AddPartSkipsEmptyAndBlankPartsUnlessForced) {
    WSTRINGLIST list;
    // The result is the index of the new item, or -1 when the part is skipped.
    EXPECT_EQ(list.AddPart(u"", 0, false), -1);
    EXPECT_EQ(list.AddPart(u" \t\r\n", 4, false), -1);
    // The count bounds the read, so "ab" is stored.
    EXPECT_EQ(list.AddPart(u"abc", 2, false), 0);
    EXPECT_EQ(list.AddPart(u" ", 1, true), 1);
    EXPECT_EQ(list.AddPart(u"", 0, true), 2);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"ab", " ", ""}));
    list.Clear();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.AddPart(u"z", 1, false), 0);
}

TEST(StringList, JoinsFromAStartIndex) {
    const WSTRINGLIST list(u"a b c", u" ", 1);
    struct Case {
        int32_t start;
        // The items have indexes 0 to 2; a start at or past the count gives empty text.
        const char16_t* expected;
    } cases[] = {{0, u"a, b, c"}, {1, u"b, c"}, {2, u"c"}, {3, u""}, {7, u""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(list.Join(u", ", c.start).Compare(c.expected), 0);
    }
    EXPECT_EQ(WSTRINGLIST().Join(u",", 0).GetLength(), 0);
}

// The new capacity is the old one plus a quarter of it, rounded down, plus 2: 4 + 1 + 2 = 7, 7 + 1
// + 2 = 10, 19 + 4 + 2 = 25.
TEST(IntArray, GrowsByAQuarterPlusTwo) {
    INTARRAY array;
    std::vector<int32_t> capacities = {array.GetCapacity()};
    for (int32_t i = 0; i < 20; ++i) {
        const int32_t value = i * 3;
        // Add gets the address of a loop local, so the array has to copy the value; the read-back
        // at the end shows that it did.
        EXPECT_EQ(array.Add(&value), i);
        if (capacities.back() != array.GetCapacity()) capacities.push_back(array.GetCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{0, 2, 4, 7, 10, 14, 19, 25}));
    for (int32_t i = 0; i < 20; ++i) EXPECT_EQ(array.GetAt(i), i * 3);
}

}  // namespace
