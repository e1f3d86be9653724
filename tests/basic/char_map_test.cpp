#include "basic/char_map.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Page 0: 'a' with an accent (U+00E0) and U+00C0 map to 'A'; every other
// character of the page to itself. Page 0x04 (Cyrillic) stays absent.
class CharMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 256; ++i) page_[i] = static_cast<char16_t>(i);
        page_[0xE0] = u'A';
        page_[0xC0] = u'A';
        page_[u'q'] = u'Q';
        map_.SetPage(0, page_);
    }
    char16_t page_[256];
    CHAR_MAP map_;
};

TEST_F(CharMapTest, MapCharLowersBeforeAndAfterThePage) {
    struct Case {
        char16_t in;
        char16_t out;
    };
    const Case cases[] = {
        {u'\u00C0', u'a'},  // lowered to U+00E0, replaced by 'A', lowered again
        {u'\u00E0', u'a'},
        {u'Q', u'q'},
        {u'B', u'b'},
        {u'\u0416', u'\u0436'},  // absent page: only lowered
        {u'\u4E2D', u'\u4E2D'},
    };
    for (const Case& c : cases) EXPECT_EQ(map_.MapChar(c.in), c.out) << int(c.in);
}

TEST_F(CharMapTest, MapCharsWithAndWithoutLowerCase) {
    std::u16string text = u"\u00C0\u00E0Qq\u0416";
    map_.MapChars(&text[0], static_cast<int32_t>(text.size()), false);
    EXPECT_EQ(text, u"AAQQ\u0416");  // the page only

    WSTRING wide = WSTRING::ConstructCopy(u"\u00C0\u00E0Qq\u0416");
    const WSTRING shared = wide;
    map_.MapWString(wide, true);
    EXPECT_EQ(std::u16string(wide.GetText()), u"aaqq\u0436");
    EXPECT_EQ(std::u16string(shared.GetText()), u"\u00C0\u00E0Qq\u0416");  // a copy is not touched

    WSTRING empty;
    map_.MapWString(empty, true);
    EXPECT_TRUE(empty.IsEmpty());
}

}  // namespace
