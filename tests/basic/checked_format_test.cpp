/*
 * Checks how typed arguments are put into printf-style patterns. Values travel as FORMAT_ARG,
 * which carries their kind, and a conversion that doesn't suit its argument writes nothing while
 * the text around it stays. There are two routes: FormatChecked reads a pattern and fills it in
 * one call, whereas ParseIndexedFormat first finds the positional conversions and
 * BuildIndexedFormat then fills them in.
 */
#include "basic/checked_format.h"
#include "basic/indexed_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FormatArgumentTest, AConversionWritesOnlyWithAnArgumentOfItsKind) {
    struct CASE {
        const char16_t* conversion;
        FORMAT_ARG arg;
        const char16_t* expected;
    };
    const CASE cases[] = {
        {u"%02d", FORMAT_ARG::Int(5), u"05"},
        {u"%I64d", FORMAT_ARG::Int64(5000000000LL), u"5000000000"},
        {u"%I64d", FORMAT_ARG::Int(-7), u"-7"},
        {u"%.2f", FORMAT_ARG::Double(1.5), u"1.50"},
        {u"%s", FORMAT_ARG::Text(u"wide"), u"wide"},
        {u"%S", FORMAT_ARG::Text("narrow"), u"narrow"},
        {u"%hs", FORMAT_ARG::Text("narrow"), u"narrow"},
        {u"%s", FORMAT_ARG::Int(3), u""},         // a number for a text
        {u"%d", FORMAT_ARG::Text(u"x"), u""},     // a text for a number
        {u"%f", FORMAT_ARG::Int(3), u""},
        {u"%S", FORMAT_ARG::Text(u"wide"), u""},  // the other width
        {u"%s", FORMAT_ARG::Text(static_cast<const char16_t*>(nullptr)), u""},
        {u"%n", FORMAT_ARG::Int(3), u""},
        {u"%p", FORMAT_ARG::Int(3), u""},
        {u"%*d", FORMAT_ARG::Int(3), u""},
        {u"%lld", FORMAT_ARG::Int(3), u""},
    };
    for (const CASE& c : cases) {
        char16_t out[64];
        // The returned count sets the length of the compared text, so a refused conversion must
        // return 0 and not a negative error.
        const int written = FormatArgument(out, 64, c.conversion, c.arg);
        EXPECT_EQ(std::u16string(out, static_cast<size_t>(written)), c.expected) << std::string(c.conversion, c.conversion + 4).c_str();
    }
    char narrow[8];
    EXPECT_EQ(FormatArgument(narrow, 8, "%S", FORMAT_ARG::Text(u"wide")), 4);
    EXPECT_EQ(std::string(narrow), "wide");
    // The capacity includes the terminator, so a buffer of 4 keeps three digits. The result is the
    // count stored, not the 6 that snprintf would report.
    EXPECT_EQ(FormatArgument(narrow, 4, "%d", FORMAT_ARG::Int(123456)), 3);
    EXPECT_EQ(std::string(narrow), "123");
}

TEST(CheckedFormatTest, MissingOrMismatchedArgumentsWriteNothing) {
    const FORMAT_ARG one[] = {FORMAT_ARG::Int(59)};
    EXPECT_EQ(FormatChecked(u"%d %d %s sec", one, 1), u"59   sec");
    EXPECT_EQ(FormatChecked(u"%d%%", one, 1), u"59%");
    const FORMAT_ARG mixed[] = {FORMAT_ARG::Text(u"-"), FORMAT_ARG::Int(1), FORMAT_ARG::Int(30)};
    EXPECT_EQ(FormatChecked(u"%s%d:%02d", mixed, 3), u"-1:30");
    // A mismatched conversion still uses up its argument: the first %d takes the text and writes
    // nothing, and the second gets 1.
    EXPECT_EQ(FormatChecked(u"%d%d:%02d", mixed, 3), u"1:30");   // the text does not suit %d
    EXPECT_EQ(FormatChecked(u"%3$d/%2$d", mixed, 3), u"30/1");
    // Positions count from 1, so with three arguments both 4 and 0 are out of range.
    EXPECT_EQ(FormatChecked(u"%4$d%0$d|", mixed, 3), u"|");
    EXPECT_EQ(FormatChecked(u"end %", mixed, 3), u"end ");
    EXPECT_EQ(FormatChecked("%d min", one, 1), "59 min");
    EXPECT_EQ(FormatChecked(u"none", nullptr, 0), u"none");
    EXPECT_EQ(FormatChecked(u"%d", nullptr, 0), u"");
}

TEST(CheckedFormatTest, TheResultIsBounded) {
    const FORMAT_ARG arg[] = {FORMAT_ARG::Int(1)};
    std::u16string pattern;
    // Unbounded, this would give 3000 * 900 = 2,700,000 characters.
    for (int i = 0; i < 3000; ++i) pattern += u"%1$0900d";
    const std::u16string result = FormatChecked(pattern.c_str(), arg, 1);
    EXPECT_EQ(result.size(), size_t(CHECKED_FORMAT_CAPACITY - 1));
}

TEST(IndexedFormatTest, ParsesPositionalConversionsOnly) {
    // Plain %% and %d are passed over, as is the unfinished %4$. A match loses its position, so
    // %2$02d becomes %02d. The range from start to end is half-open: %1$d covers units 0 to 3, so
    // end is 4.
    const auto found = ParseIndexedFormat(u"%1$d:%2$02d %% %d %3$-5.2ls%4$");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].conversion, u"%d");
    EXPECT_EQ(found[0].argument, 1);
    EXPECT_EQ(found[0].start, 0);
    EXPECT_EQ(found[0].end, 4);
    EXPECT_EQ(found[1].conversion, u"%02d");
    EXPECT_EQ(found[1].argument, 2);
    EXPECT_EQ(found[2].conversion, u"%-5.2ls");
    EXPECT_EQ(found[2].argument, 3);
    EXPECT_TRUE(ParseIndexedFormatNarrow("%5").empty());
    EXPECT_EQ(ParseIndexedFormatNarrow("a%12$sb").at(0).argument, 12);
}

TEST(IndexedFormatTest, BuildsReorderedAndOmittedArguments) {
    const FORMAT_ARG args[] = {FORMAT_ARG::Int(1), FORMAT_ARG::Int(5), FORMAT_ARG::Text(u"hr")};
    struct CASE {
        const char16_t* pattern;
        const char16_t* expected;
    };
    const CASE cases[] = {
        {u"%1$d:%2$02d %3$s", u"1:05 hr"},
        {u"%2$02d h %1$d", u"05 h 1"},
        {u"%11$d|%0$d|%4$d", u"||"},
        {u"%1$s %3$d", u" "},        // wrong kinds write nothing
        {u"%d %% %1$d", u"%d %% 1"},  // text between conversions is kept
        {u"%1$*d", u""},
    };
    // The parsed ranges are offsets into the pattern, so both calls need the same one. Text
    // outside them is copied unchanged, which is why %% stays doubled here while FormatChecked
    // reduces it to a single %.
    for (const CASE& c : cases) {
        EXPECT_EQ(BuildIndexedFormat(c.pattern, ParseIndexedFormat(c.pattern), args, 3), c.expected);
    }
    // Argument 2 is the number 5, which %s refuses, so only the dash and argument 1 remain.
    EXPECT_EQ(BuildIndexedFormat("%2$s-%1$d", ParseIndexedFormatNarrow("%2$s-%1$d"), args, 3), "-1");
}

}  // namespace
