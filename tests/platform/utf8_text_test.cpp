#include "platform/utf8_text.h"

#include <gtest/gtest.h>

#include <string>

namespace utf8_text_test {

TEST(Utf8TextTest, DecodesUtf8AndReplacesEachMalformedSequence) {
    const struct {
        const char* utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Speakers", u"Speakers"},
        {"USB \xC3\x84udio", u"USB \u00C4udio"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x94\x8A!", u"\U0001F50A!"},
        {"a\x80" "b", u"a\uFFFDb"},                  // a stray continuation byte
        {"\xC3" "A", u"\uFFFDA"},                    // a missing continuation: the next byte is kept
        {"\xE2\x82", u"\uFFFD"},                     // cut at the end
        {"\xC0\xAF", u"\uFFFD\uFFFD"},               // an overlong lead
        {"\xE0\x80\xAF", u"\uFFFD"},                 // an overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD"},                 // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},             // above U+10FFFF
        {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // a lead that never starts a character
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(platform::Utf8ToUtf16(c.utf8), c.utf16);
    }
    EXPECT_EQ(platform::Utf8ToUtf16(nullptr), u"");
}

TEST(Utf8TextTest, TextSurvivesTheRoundTrip) {
    const std::u16string text = u"Gr\u00FC\u00DFe \u20AC \U0001F50A";
    EXPECT_EQ(platform::Utf8ToUtf16(platform::Utf16ToUtf8(text).c_str()), text);
}

}  // namespace utf8_text_test
