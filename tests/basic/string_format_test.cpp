/*
 * Pins what the narrow and wide printf-style calls return: the rendered text, the cut at 4096
 * units, the block behind an empty result, and the decimal point under a comma locale. The two Str
 * overloads copy a framework string by its stored length, so a wrong length shows up as a failed
 * comparison. Some checks compare GetText pointers instead of text, because which block a string
 * holds is part of what is tested.
 */
#include "basic/string_format.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/basic/comma_locale.h"

namespace string_format_test {

namespace {

std::string Str(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }
std::u16string Str(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }

TEST(StringFormat, RendersThroughTheEngine) {
    EXPECT_EQ(Str(FormatString("%d", 42)), "42");
    EXPECT_EQ(Str(FormatWString(u"%d", 42)), u"42");
    EXPECT_EQ(Str(IntToString(-5)), "-5");
    EXPECT_EQ(Str(IntToWString(2147483647)), u"2147483647");
    // Width rules of the other-width conversions.
    EXPECT_EQ(Str(FormatString("[%5s|%S|%ls]", "ab", u"cd", u"ef")), "[   ab|cd|ef]");
    // In a wide format %s takes wide text and %S narrow text, the reverse of the narrow format
    // above.
    EXPECT_EQ(Str(FormatWString(u"[%s|%5S]", u"ab", "cd")), u"[ab|   cd]");
    // The first value needs more than 32 bits; %lu must read a 32-bit argument even where long has
    // 64.
    EXPECT_EQ(Str(FormatString("%I64d %lu", -(int64_t(1) << 40), 0xFFFFFFFFu)), "-1099511627776 4294967295");
}

TEST(StringFormat, LongOutputIsCutAndEmptyOutputIsTheSharedEmptyString) {
    const std::string longText(5000, 'x');
    const CSTRING narrow = FormatString("%s", longText.c_str());
    EXPECT_EQ(narrow.GetLength(), 4096);
    EXPECT_EQ(Str(narrow), longText.substr(0, 4096));
    const std::u16string longWide(5000, u'y');
    // The full result would have 5001 units, so the cut also drops the '!'.
    EXPECT_EQ(Str(FormatWString(u"%s!", longWide.c_str())), longWide.substr(0, 4096));

    EXPECT_EQ(FormatString("%s", "").GetText(), CSTRING().GetText());
    EXPECT_EQ(FormatWString(u"").GetText(), WSTRING().GetText());
    CSTRING s = CSTRING::ConstructCopy("old");
    s.Format("%s", "");
    EXPECT_EQ(s.GetText(), CSTRING().GetText());
}

TEST(StringFormat, FormatReusesAUniqueBlockAndMayReadItsOwnText) {
    CSTRING s;
    s.ClearAndReserve(64);
    const char* block = s.GetText();
    s.Format("%d-%s", 7, "x");
    EXPECT_EQ(Str(s), "7-x");
    EXPECT_EQ(s.GetText(), block);
    // Both arguments point into the block being formatted, so the old text must be read before it
    // is overwritten.
    s.Format("%s%s", s.GetText(), s.GetText());
    EXPECT_EQ(Str(s), "7-x7-x");

    WSTRING shared = WSTRING::ConstructCopy(u"keep");
    WSTRING copy(shared);
    copy.Format(u"%s %d", copy.GetText(), 1);
    EXPECT_EQ(Str(copy), u"keep 1");
    EXPECT_EQ(Str(shared), u"keep");
}

TEST(StringFormat, DecimalPointIgnoresTheLocale) {
    testing_support::COMMA_LOCALE comma;
    // Without such a locale the checks below would pass without proving anything.
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma";
    EXPECT_EQ(Str(FormatString("%.2f", 1.5)), "1.50");
    EXPECT_EQ(Str(FormatWString(u"%.2f", 1.5)), u"1.50");
}

}  // namespace

}  // namespace string_format_test
