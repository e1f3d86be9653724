#include "basic/text_types.h"

#include <gtest/gtest.h>

#include <string>

namespace text_types_test {

namespace {

std::u16string Units(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }
std::string Bytes(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

WSTRING Wide(const std::u16string& units) {
    return WSTRING::ConstructFromChars(units.data(), static_cast<int32_t>(units.size()));
}
CSTRING Narrow(const std::string& bytes) {
    return CSTRING::ConstructFromChars(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// Every conversion of one text, each way, on both the framework's and the
// standard library's types. "utf8" is what the wide text encodes to, "back"
// what that UTF-8 decodes to, "latin1" the low bytes of the wide text (a
// unit whose low byte is 0 gives a NUL byte, which ends the text widened back).
struct Case {
    const char* what;
    std::u16string wide;
    std::string utf8;
    std::u16string back;
    std::string latin1;
};

const Case CASES[] = {
    {"empty", u"", "", u"", ""},
    {"ASCII", u"Map 42", "Map 42", u"Map 42", "Map 42"},
    {"BMP", u"\u00E9\u20AC\uFFFF", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF", u"\u00E9\u20AC\uFFFF", "\xE9\xAC\xFF"},
    // Each unit of a pair on its own; the decoder reads the three-byte forms back.
    {"surrogate pair", u"a\xD83D\xDE00", "a\xED\xA0\xBD\xED\xB8\x80", u"a\xD83D\xDE00", std::string("a=\0", 3)},
    {"lone high surrogate", u"\xD800z", "\xED\xA0\x80z", u"\xD800z", std::string("\x00z", 2)},
    {"lone low surrogate", u"\xDC00", "\xED\xB0\x80", u"\xDC00", std::string("\x00", 1)},
    {"marker dropped in UTF-8", u"a\u109Fb", "ab", u"ab", "a\x9F" "b"},
    // A NUL ends the text in every conversion.
    {"embedded NUL", std::u16string(u"ab\0cd", 5), "ab", u"ab", "ab"},
    {"leading NUL", std::u16string(u"\0x", 2), "", u"", ""},
};

TEST(TextTypes, ConversionTableEachWay) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        const WSTRING wide = Wide(c.wide);
        const std::u16string kept = c.wide.substr(0, c.wide.find(u'\0'));

        // Same encoding, other type.
        EXPECT_EQ(ToStd(wide), kept);
        EXPECT_EQ(Units(FromStd(c.wide)), kept);
        EXPECT_EQ(ToStd(Narrow(c.utf8)), c.utf8);
        EXPECT_EQ(Bytes(FromStd(c.utf8)), c.utf8);

        // UTF-8 out of every wide type, and back in.
        EXPECT_EQ(Bytes(WideToUtf8(wide)), c.utf8);
        EXPECT_EQ(Bytes(WideToUtf8(wide.GetText())), c.utf8);
        EXPECT_EQ(Bytes(WideToUtf8N(c.wide.data(), static_cast<int32_t>(c.wide.size()))), c.utf8);
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8);
        EXPECT_EQ(Units(Utf8ToWString(c.utf8.data(), static_cast<int32_t>(c.utf8.size()))), c.back);

        // Latin-1 out of every wide type, and back in.
        EXPECT_EQ(WideToLatin1(c.wide), c.latin1);
        EXPECT_EQ(Bytes(WideToLatin1(wide)), c.latin1);
        std::u16string widened;
        for (char ch : c.latin1.substr(0, c.latin1.find('\0'))) widened.push_back(static_cast<unsigned char>(ch));
        EXPECT_EQ(WidenLatin1(c.latin1), widened);
        EXPECT_EQ(Units(WidenLatin1(c.latin1.c_str())), widened);
        EXPECT_EQ(Units(WidenLatin1(Narrow(c.latin1))), widened);
    }
}

TEST(TextTypes, InvalidUtf8BecomesLatin1) {
    struct Utf8Case {
        std::string bytes;
        std::u16string wide;
    };
    const Utf8Case cases[] = {
        {"\x41\xA9", u"A\u00A9"},                    // stray continuation byte
        {"\xE2\x82", u"\u00E2\u0082"},               // lead byte without its continuations
        {"\xF0\x9F\x98\x80", u"\u07D8\u0080"},       // four-byte forms are not decoded
        {"\xC3", u"\u00C3"},                         // one byte on its own
        {std::string("\xC3\xA9\x00\xC3\xA9", 5), u"\u00E9"},  // NUL inside
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Units(Utf8ToWString(c.bytes.data(), static_cast<int32_t>(c.bytes.size()))), c.wide) << c.bytes;
    }
}

TEST(TextTypes, NarrowBytesAboveAsciiWidenUnsigned) {
    // A signed char must not spread into the high byte of the unit.
    EXPECT_EQ(WidenLatin1(std::string("\xE9\xFF")), u"\u00E9\u00FF");
    EXPECT_EQ(Units(WidenLatin1(CSTRING::ConstructCopy("\x80"))), u"\u0080");
    // Embedded NULs stop the narrow and standard copies too.
    EXPECT_EQ(Units(WidenLatin1(Narrow(std::string("a\0b", 3)))), u"a");
    EXPECT_EQ(ToStd(Narrow(std::string("a\0b", 3))), "a");
    EXPECT_EQ(Bytes(FromStd(std::string("a\0b", 3))), "a");
    EXPECT_EQ(WideToLatin1(static_cast<const char16_t*>(nullptr)).GetLength(), 0);
    EXPECT_EQ(WidenLatin1(static_cast<const char*>(nullptr)).GetLength(), 0);
    EXPECT_EQ(WideToUtf8(static_cast<const char16_t*>(nullptr)).GetLength(), 0);
}

}  // namespace

}  // namespace text_types_test
