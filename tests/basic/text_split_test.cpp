/*
 * Tests two ways to split wide text: into an array of owned strings, with optional sorting and
 * lower-casing, and into a vector of strings. The Split helper makes the array, copies its
 * elements out and frees it, so the tests compare plain vectors. Both splitters treat each
 * character of the separator text as a separator and drop empty runs.
 */
#include "basic/text_split.h"

#include "basic/ptr_array.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the split and hands back the elements as strings; frees the array.
std::vector<std::u16string> Split(const char16_t* text, const char16_t* separators, int sortMode, bool lowerCase,
                                  int32_t* outIndex) {
    PTRARRAY* array = nullptr;
    EXPECT_EQ(SplitWideTextToArray(&array, text, separators, sortMode, lowerCase, outIndex), array);
    EXPECT_TRUE(array->OwnsElements());
    std::vector<std::u16string> elements;
    for (int32_t i = 0; i < array->GetCount(); ++i) {
        const char16_t* element = static_cast<const char16_t*>(array->GetAt(i));
        // A null element is shown as "<null>", because building a string from a null pointer is
        // undefined.
        elements.push_back(element ? element : u"<null>");
    }
    // The array owns its elements, so they had to be copied out before this.
    array->Clear();
    delete array;
    return elements;
}

using LIST = std::vector<std::u16string>;

TEST(TextSplit, SortsByLengthAndFindsTheLastElement) {
    // 99 is no valid index here, so it shows whether the call wrote a result.
    int32_t index = 99;
    const LIST elements = Split(u"One, two  three", u", ", 1, true, &index);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0], u"three");
    // Sort mode 1 puts the longest first; "one" and "two" are equally long, and their order is
    // left open.
    EXPECT_TRUE((elements[1] == u"one" && elements[2] == u"two") || (elements[1] == u"two" && elements[2] == u"one"));
    // "three" came last in the text, and its place after sorting is 0.
    EXPECT_EQ(index, 0);
}

TEST(TextSplit, KeepsTextOrderAndRunsWithoutSortMode) {
    int32_t index = 99;
    EXPECT_EQ(Split(u",,A,bB,,", u",", 0, false, &index), (LIST{u"A", u"bB"}));
    EXPECT_EQ(index, 1);
    // The last element's text decides: the highest index holding it.
    EXPECT_EQ(Split(u"a b a", u" ", 0, false, &index), (LIST{u"a", u"b", u"a"}));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(Split(u"", u",", 1, false, &index), LIST{});
    // No elements, so there is no last one: the index is -1.
    EXPECT_EQ(index, -1);
    EXPECT_EQ(Split(u",,,", u",", 1, false, nullptr), LIST{});

    // A run longer than 255 characters stays whole.
    const std::u16string longRun(300, u'x');
    const LIST runs = Split((longRun + u",y").c_str(), u",", 0, false, nullptr);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], longRun);
}

TEST(TextSplit, WithoutSeparatorsTheWholeTextIsOneElement) {
    int32_t index = 99;
    // With null separators neither the sort mode nor lower-casing applies, and the index is not
    // written.
    EXPECT_EQ(Split(u"One, Two", nullptr, 1, true, &index), (LIST{u"One, Two"}));
    EXPECT_EQ(index, 99);
    // Null text gives one element that is null, not an empty array.
    EXPECT_EQ(Split(nullptr, nullptr, 0, false, nullptr), (LIST{u"<null>"}));
}

}  // namespace

TEST(TextSplit, SplitAtAnyOfDropsEmptyRuns) {
    struct CASE {
        const char16_t* text;
        const char16_t* separators;
        std::vector<std::u16string> parts;
    };
    // Empty separator text leaves the text whole, while empty text gives no parts at all.
    const CASE cases[] = {
        {u"a b,c", u" ,", {u"a", u"b", u"c"}},
        {u",,a,,b,,", u",", {u"a", u"b"}},
        {u"", u",", {}},
        {u",,,", u",", {}},
        {u"whole", u"", {u"whole"}},
        {u"a|b c", u"|", {u"a", u"b c"}},
    };
    for (const CASE& c : cases) EXPECT_EQ(SplitAtAnyOf(c.text, c.separators), c.parts);
}
