/*
 * Checks date formatters that turn a DATETYPE into text and back, in narrow and wide strings
 * alike. The cases call them through DATE_FORMATTER pointers, so one loop drives the different
 * layouts. The numeric layouts read separated fields and also take some separators other than
 * their own, whereas the weekday layout reads its fields at fixed offsets. A failed parse returns
 * false and leaves the caller's date as it was, which the tests detect by starting from a known
 * date.
 */
#include "basic/date_formatter.h"

#include <gtest/gtest.h>

#include <string>

namespace date_formatter_test {

namespace {

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }
// The length is passed explicitly so that a U+0000 inside the result would show in the comparison
// instead of cutting it short.
std::u16string S(const WSTRING& s) { return std::u16string(s.GetText(), static_cast<size_t>(s.GetLength())); }
CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }
std::string S(const CSTRING& s) { return std::string(s.GetText(), static_cast<size_t>(s.GetLength())); }

// Goes through unsigned char because char may be signed: the byte 0xB7 would otherwise widen to
// 0xFFB7 instead of 0x00B7.
std::u16string Widen(const char* text) {
    std::u16string wide;
    for (const char* p = text; *p; ++p) wide.push_back(static_cast<unsigned char>(*p));
    return wide;
}

const DATE_FORMAT_YMD YMD_DASH('-');
const DATE_FORMAT_YMD YMD_DOT('.');
const DATE_FORMAT_YDM YDM_SLASH('/');
const DATE_FORMAT_DMY DMY_DOT('.');
const DATE_FORMAT_MDY MDY_SLASH('/');
const DATE_FORMAT_WEEKDAY WEEKDAY;

const DATETYPE OCT_2_2015(2015, 10, 2);

TEST(DateFormatter, WritesEachLayout) {
    struct Case {
        const DATE_FORMATTER* formatter;
        const char* full;
        const char16_t* dayMonth;
        const char* pattern;
    };
    // With a dot, the year-first layout also writes a closing dot, in the full and the short text
    // but not in its pattern. The weekday layout has no short text and leaves the output alone, so
    // "kept" survives.
    const Case cases[] = {
        {&YMD_DASH, "2015-10-02", u"10-02", "YYYY-MM-DD"},
        {&YMD_DOT, "2015.10.02.", u"10.02.", "YYYY.MM.DD"},
        {&YDM_SLASH, "2015/02/10", u"02/10", "YYYY/DD/MM"},
        {&DMY_DOT, "02.10.2015", u"02.10", "DD.MM.YYYY"},
        {&MDY_SLASH, "10/02/2015", u"10/02", "MM/DD/YYYY"},
        {&WEEKDAY, "Fri, 02 Oct 2015", u"kept", "Dow, DD Mon YYYY"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(S(c.formatter->NarrowText(OCT_2_2015)), c.full);
        EXPECT_EQ(S(c.formatter->WideText(OCT_2_2015)), Widen(c.full));
        WSTRING dayMonth = W(u"kept");
        c.formatter->FormatDayMonthWide(OCT_2_2015, dayMonth);
        EXPECT_EQ(S(dayMonth), c.dayMonth);
        CSTRING pattern;
        c.formatter->GetPattern(pattern);
        EXPECT_EQ(S(pattern), c.pattern);
    }
    // A separator beyond ASCII is written as its Latin-1 character.
    const DATE_FORMAT_DMY dmyLatin1('\xB7');
    EXPECT_EQ(S(dmyLatin1.WideText(OCT_2_2015)), u"02\u00B710\u00B72015");
    // The literal is split because a hex escape takes in all hex digits that follow it, so \xB710
    // would be read as one escape.
    EXPECT_EQ(S(dmyLatin1.NarrowText(OCT_2_2015)), "02\xB7" "10\xB7" "2015");
}

TEST(DateFormatter, WeekdayNamesAndDatesWithoutAWeekday) {
    EXPECT_EQ(S(WEEKDAY.NarrowText(DATETYPE(2016, 2, 29))), "Mon, 29 Feb 2016");
    EXPECT_EQ(S(WEEKDAY.NarrowText(DATETYPE(1999, 12, 31))), "Fri, 31 Dec 1999");
    EXPECT_EQ(S(WEEKDAY.NarrowText(DATETYPE(2015, 1, 4))), "Sun, 04 Jan 2015");
    // Unset, and a date without a year: no weekday, so the empty text.
    WSTRING out = W(u"old");
    // Starting from "old" shows that the output is emptied when there is no weekday to write, not
    // left as it was.
    WEEKDAY.FormatWide(DATETYPE(), out);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(S(WEEKDAY.NarrowText(DATETYPE(0, 2, 29))), "");
}

TEST(DateFormatter, ReadsNumericLayouts) {
    const DATETYPE untouched(2000, 1, 1);
    struct Case {
        const DATE_FORMATTER* formatter;
        const char* text;
        bool ok;
        DATETYPE expected;
    };
    // A year-first text may omit the day, which then becomes 1, but a trailing separator with
    // nothing after it is refused. Year 0 is accepted and has a 29 February, while 1929 is
    // refused.
    const Case cases[] = {
        {&YMD_DASH, "2015-10-02", true, OCT_2_2015},
        {&YMD_DASH, "2015/10/02", true, OCT_2_2015},
        {&YMD_DASH, "2015-10", true, DATETYPE(2015, 10, 1)},
        {&YMD_DASH, "2015-10-", false, untouched},
        {&YMD_DASH, "2015-02-30", false, untouched},
        {&YMD_DASH, "2015", false, untouched},
        {&YMD_DASH, "", false, untouched},
        {&YMD_DOT, "2015.10.02.", true, OCT_2_2015},
        {&YMD_DOT, "0.02.29", true, DATETYPE(0, 2, 29)},
        {&YMD_DOT, "1929.12.31", false, untouched},
        {&YDM_SLASH, "2015/02/10", true, OCT_2_2015},
        {&YDM_SLASH, "2015/02", false, untouched},
        {&DMY_DOT, "02.10.2015", true, OCT_2_2015},
        {&DMY_DOT, "02-10-2015", true, OCT_2_2015},
        {&DMY_DOT, "02.10", false, untouched},
        {&MDY_SLASH, "10/02/2015", true, OCT_2_2015},
        {&MDY_SLASH, "13/02/2015", false, untouched},
    };
    for (const Case& c : cases) {
        DATETYPE narrow = untouched;
        EXPECT_EQ(c.formatter->ParseNarrow(C(c.text), narrow), c.ok) << c.text;
        // For a refused text the expected date is the starting one, so this also shows that no
        // partly read field was stored.
        EXPECT_EQ(narrow.GetPacked(), c.expected.GetPacked()) << c.text;
        DATETYPE wide = untouched;
        EXPECT_EQ(c.formatter->ParseWide(W(Widen(c.text).c_str()), wide), c.ok) << c.text;
        EXPECT_EQ(wide.GetPacked(), c.expected.GetPacked()) << c.text;
    }
    // A wide unit whose low byte is a digit is not a digit.
    DATETYPE date = untouched;
    // U+0130 ends in the byte 0x30, the digit 0, so cutting units to bytes would turn this text
    // into 2015-10-02.
    EXPECT_FALSE(YMD_DASH.ParseWide(W(u"2015-1\u0130-02"), date));
    EXPECT_FALSE(YMD_DASH.ParseWide(W(u"\u0132015-10-02"), date));
    EXPECT_EQ(date.GetPacked(), untouched.GetPacked());
}

TEST(DateFormatter, ReadsTheWeekdayLayoutByPosition) {
    const DATETYPE untouched(2000, 1, 1);
    struct Case {
        const char* text;
        bool ok;
        DATETYPE expected;
    };
    // The day is read at offset 5, the month at 8 and the year at 12. The weekday name isn't
    // checked, month names match in either case, and text after the year is ignored. A missing
    // year gives year 0, but a two-digit one is refused. A one-digit day moves the later fields
    // off their offsets, so that text fails too.
    const Case cases[] = {
        {"Fri, 02 Oct 2015", true, OCT_2_2015},
        {"xxx, 02 oct 2015", true, OCT_2_2015},
        {"Mon, 29 FEB 2016 and more", true, DATETYPE(2016, 2, 29)},
        {"Fri, 02 Oct", true, DATETYPE(0, 10, 2)},
        {"Fri, 2 Oct 2015", false, untouched},
        {"Fri, 31 Sep 2015", false, untouched},
        {"Fri, 02 Okt 2015", false, untouched},
        {"Fri, 02 Oct 15", false, untouched},
        {"Fri, 02 Oct 1929", false, untouched},
        {"Fri, 02", false, untouched},
        {"Fri", false, untouched},
        {"", false, untouched},
    };
    for (const Case& c : cases) {
        DATETYPE narrow = untouched;
        EXPECT_EQ(WEEKDAY.ParseNarrow(C(c.text), narrow), c.ok) << c.text;
        EXPECT_EQ(narrow.GetPacked(), c.expected.GetPacked()) << c.text;
        DATETYPE wide = untouched;
        EXPECT_EQ(WEEKDAY.ParseWide(W(Widen(c.text).c_str()), wide), c.ok) << c.text;
        EXPECT_EQ(wide.GetPacked(), c.expected.GetPacked()) << c.text;
    }
}

TEST(DateFormatter, WeekdayParseReadsNothingPastTheEnd) {
    // "Fri": every field lies beyond the end.
    DATETYPE date(2000, 1, 1);
    const CSTRING shortText = CSTRING::ConstructFromChars("Fri", 3);
    EXPECT_FALSE(WEEKDAY.ParseNarrow(shortText, date));
    // A text cut by a U+0000 ends there.
    EXPECT_FALSE(WEEKDAY.ParseNarrow(CSTRING::ConstructFromChars("Fri, 02\0Oct 2015", 16), date));
    // Behind the U+0000 the month and year still sit at offsets 8 and 12, so a parser going by the
    // length of 16 alone could have changed the date.
    EXPECT_EQ(date.GetPacked(), DATETYPE(2000, 1, 1).GetPacked());
    // Units beyond Latin-1 never stand for digits or letters.
    EXPECT_FALSE(WEEKDAY.ParseWide(W(u"Fri, 0\u0132 Oct 2015"), date));
    // The low bytes of U+0130 and U+0131 are the digits 0 and 1, so by bytes alone the year would
    // read 2015. The escape takes exactly four hex digits, which leaves the 5 as its own
    // character.
    EXPECT_FALSE(WEEKDAY.ParseWide(W(u"Fri, 02 Oct 2\u0130\u01315"), date));
    // Accepted because the foreign letter lies in the weekday name, which the parse doesn't
    // examine.
    EXPECT_TRUE(WEEKDAY.ParseWide(W(u"\u0424ri, 02 Oct 2015"), date));
    EXPECT_EQ(date.GetPacked(), OCT_2_2015.GetPacked());
}

}  // namespace

}  // namespace date_formatter_test
