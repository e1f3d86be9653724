/*
 * Checks that Left and Tail clamp an offset outside the text, so that for each tested n the two
 * results join up to the whole word.
 */
#include "basic/text_view.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string S(const TEXT_VIEW& view) { return std::u16string(view.text, static_cast<size_t>(view.length)); }

TEST(TextView, LeftAndTailClampTheirArguments) {
    const TEXT_VIEW view(u"hello");
    ASSERT_EQ(view.length, 5);
    struct Case {
        int32_t n;
        const char16_t* left;
        const char16_t* tail;
    };
    const Case cases[] = {
        {-5, u"", u"hello"}, {0, u"", u"hello"}, {2, u"he", u"llo"},
        {5, u"hello", u""},  {6, u"hello", u""}, {INT32_MAX, u"hello", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(view.Left(c.n)), c.left) << c.n;
        EXPECT_EQ(S(view.Tail(c.n)), c.tail) << c.n;
    }
    EXPECT_EQ(view.Tail(5).text, view.text + 5);  // an empty view still points into the text
    // A null pointer gives length 0 instead of being searched for a terminator.
    EXPECT_EQ(TEXT_VIEW(static_cast<const char16_t*>(nullptr)).length, 0);
}

}  // namespace
