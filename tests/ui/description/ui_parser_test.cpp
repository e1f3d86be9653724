/*
 * Drives the reading methods of UI_PARSER over short texts and checks, for each, the value read
 * and the exact place where the position stops. PARSER_ON_TEXT keeps a text alive beside the
 * parser that borrows it and turns the position into an offset or a remainder. The tests of quoted
 * and raw text also capture the log, to see that a missing end is reported once while the text
 * read so far is still returned. The last test follows the share count of one text through the
 * parser's clean-up.
 */
#include "ui/description/ui_parser.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_parser_test {
namespace {

const char* const UNTERMINATED_LINE = "Parser error '8' reading 'Unterminated string or script at'";
const char* const UNCLOSED_LINE = "Parser error '8' reading 'Unclosed tag'";

// A parser over a copy of the text, which it borrows.
class PARSER_ON_TEXT {
public:
    // The text is moved into the member before it is handed over, because the parser keeps
    // pointers to the member's characters. For the same reason an object of this class has to stay
    // where it was made.
    explicit PARSER_ON_TEXT(std::string text) : text_(std::move(text)), parser_(nullptr) {
        parser_.UseText(text_.data(), int32_t(text_.size()));
    }
    UI_PARSER& operator*() { return parser_; }
    // Through this, parser->X() in the tests reaches the UI_PARSER, while parser.X() calls the
    // wrapper.
    UI_PARSER* operator->() { return &parser_; }
    // How far the position is from the start.
    size_t Offset() const { return size_t(parser_.GetCurrent() - text_.data()); }
    // What is left to read.
    std::string Rest() const { return text_.substr(Offset()); }
    // Lets a test tell a view into the text itself from one into the scratch.
    const char* Data() const { return text_.data(); }

private:
    // Declared before the parser, so that it is destroyed after it.
    std::string text_;
    UI_PARSER parser_;
};

// Goes by the length, since a view may end in the middle of the text with no 0 behind it.
std::string ToString(const CSTRING_REF& view) { return std::string(view.text, size_t(view.length)); }

TEST(UIParserTest, SkipSpacePassesBlanksAndCommentsAndTellsOfLineEnds) {
    struct CASE {
        const char* what;
        // A std::string and not a char pointer, because one row has a 0 byte inside.
        std::string text;
        uint32_t flags;
        bool lineEnd;
        size_t stop;
    };
    const CASE cases[] = {
        {"blanks, a line feed, a comment with a line feed", " \t\r\n/* a\n b */  x", 0x14, true, 16},
        {"a line feed only inside a comment", " /* a\n b */ x", 0x14, false, 12},
        {"';' comment with line comments on", "; note\nx", 0x14, true, 7},
        {"';' with line comments off", "; note\nx", 0x10, false, 0},
        {"an unclosed comment ends at the end", "  /* never closed", 0x14, true, 17},
        {"a slash without a star stops", "/x", 0x14, false, 0},
        {"the empty text", "", 0x14, true, 0},
        {"a 0 byte ends the text", std::string("  \0 x", 5), 0x14, true, 2},
        {"a star alone at the end of a comment", "/* a *", 0x14, true, 6},
    };
    for (const CASE& c : cases) {
        PARSER_ON_TEXT parser(c.text);
        parser->SetFlags(c.flags);
        EXPECT_EQ(parser->SkipSpace(), c.lineEnd) << c.what;
        EXPECT_EQ(parser.Offset(), c.stop) << c.what;
    }
}

TEST(UIParserTest, SkipToCharConsumesThroughTheCharacterOrStopsAtTheEnd) {
    struct CASE {
        const char* text;
        bool found;
        const char* rest;
    };
    // A "<" inside a comment does not count: the third row passes it and stops behind the later
    // one.
    const CASE cases[] = {
        {"<x", true, "x"},
        {"abc <d", true, "d"},
        {"  /* < */ text <y", true, "y"},
        {"no tag here", false, ""},
    };
    for (const CASE& c : cases) {
        PARSER_ON_TEXT parser(c.text);
        EXPECT_EQ(parser->SkipToChar('<'), c.found) << c.text;
        EXPECT_EQ(parser.Rest(), c.rest) << c.text;
        EXPECT_TRUE(c.found || parser->AtEnd()) << c.text;
    }
}

TEST(UIParserTest, IdentifiersAndWordsTakeTheirOwnCharacters) {
    struct CASE {
        const char* text;
        bool word;
        const char* read;
        const char* rest;
    };
    // Identifiers take letters, digits, "_" and "$"; words also take ".", ":", "*" and "@". With
    // nothing to take, the result is empty and the position does not move, so a caller that loops
    // has to advance by itself.
    const CASE cases[] = {
        {"a_b$1-c", false, "a_b$1", "-c"},
        {"x.y:z*@w(", true, "x.y:z*@w", "("},
        {"x.y", false, "x", ".y"},
        {"-c", false, "", "-c"},
        {"", true, "", ""},
    };
    for (const CASE& c : cases) {
        PARSER_ON_TEXT parser(c.text);
        const CSTRING_REF read = c.word ? parser->ReadWord() : parser->ReadIdentifier();
        EXPECT_EQ(ToString(read), c.read) << c.text;
        EXPECT_EQ(parser.Rest(), c.rest) << c.text;
    }
}

TEST(UIParserTest, QuotedTextResolvesItsEscapesAndReportsAMissingQuoteOnce) {
    struct CASE {
        const char* what;
        std::string text;   // after the opening quote
        char quote;
        std::string read;
        std::string rest;
        int reports;
    };
    // A backslash is resolved before the closing character, n or f, while "\q" stays as two
    // characters. In the doubled row the first backslash has another one behind it and stays, and
    // the second escapes the quote, so the text runs on to the next quote. The closing character
    // can be any given one, as the "]" row shows.
    const CASE cases[] = {
        {"plain", "ab\"cd", '"', "ab", "cd", 0},
        {"escaped quote", "a\\\"b\"c", '"', "a\"b", "c", 0},
        {"line feed", "a\\nb\"", '"', "a\nb", "", 0},
        {"form feed", "a\\fb\"", '"', "a\fb", "", 0},
        {"other escapes stay", "a\\qb\"", '"', "a\\qb", "", 0},
        {"doubled backslash before the quote", "a\\\\\"b\"", '"', "a\\\"b", "", 0},
        {"selector brackets", "x\\]y]z", ']', "x]y", "z", 0},
        {"unterminated", "abc", '"', "abc", "", 1},
        {"unterminated after an escape", "a\\\"bc", '"', "a\"bc", "", 1},
        {"a backslash at the end", "ab\\", '"', "ab\\", "", 1},
    };
    for (const CASE& c : cases) {
        test_support::LOG_CAPTURE log("main");
        PARSER_ON_TEXT parser(c.text);
        QUOTED_TEXT_SCRATCH scratch;
        EXPECT_EQ(ToString(parser->ReadQuotedText(c.quote, scratch)), c.read) << c.what;
        EXPECT_EQ(parser.Rest(), c.rest) << c.what;
        EXPECT_EQ(log.Count("main", 2, UNTERMINATED_LINE), c.reports) << c.what << "\n" << log.Dump();
        // Counting all lines as well rules out a further message with other words.
        EXPECT_EQ(log.Lines().size(), size_t(c.reports)) << c.what << "\n" << log.Dump();
    }
}

TEST(UIParserTest, QuotedTextWithoutEscapesIsReadInPlaceAndLongTextsMoveToTheHeap) {
    PARSER_ON_TEXT plain("in place\" after");
    QUOTED_TEXT_SCRATCH scratch;
    const CSTRING_REF view = plain->ReadQuotedText('"', scratch);
    // The same address means nothing was copied, so this view is good only as long as the parsed
    // text.
    EXPECT_EQ(view.text, plain.Data());
    EXPECT_FALSE(scratch.IsOnHeap());

    std::string expected;
    std::string text;
    // 700 pieces of 4 characters make 2800 once the escapes are resolved. The escapes rule out
    // reading in place, and the length makes the scratch go to the heap.
    for (int i = 0; i < 700; ++i) {
        text += "ab\\nc";
        expected += "ab\nc";
    }
    text += "\"tail";
    PARSER_ON_TEXT parser(text);
    EXPECT_EQ(ToString(parser->ReadQuotedText('"', scratch)), expected);
    EXPECT_TRUE(scratch.IsOnHeap());
    EXPECT_EQ(parser.Rest(), "tail");
}

TEST(UIParserTest, RawTextEndsAtItsClosingTagInAnyCase) {
    struct CASE {
        const char* text;
        const char* read;
        const char* rest;
        int reports;
    };
    // The closing tag is "</", the name and ">" with nothing between them, so "</x>",
    // "</lscriptx>" and "</ lscript>" are ordinary text. Without it everything up to the end is
    // returned and one report is logged.
    const CASE cases[] = {
        {"f(a < b) </x> </LSCRIPT>rest", "f(a < b) </x> ", "rest", 0},
        {"x</lscriptx></lscript>", "x</lscriptx>", "", 0},
        {"x</ lscript>y", "x</ lscript>y", "", 1},
        {"x</lscript", "x</lscript", "", 1},
    };
    for (const CASE& c : cases) {
        test_support::LOG_CAPTURE log("main");
        PARSER_ON_TEXT parser(c.text);
        EXPECT_EQ(ToString(parser->ReadRawUntilClosingTag("lscript")), c.read) << c.text;
        EXPECT_EQ(parser.Rest(), c.rest) << c.text;
        EXPECT_EQ(log.Count("main", 2, UNCLOSED_LINE), c.reports) << c.text << "\n" << log.Dump();
    }
}

TEST(UIParserTest, NumbersReadAsIntsLongsAndDoubles) {
    struct CASE {
        const char* text;
        bool force64;
        uint8_t type;
        int64_t integer;
        double real;
        const char* rest;
    };
    // 10^30 - 1 modulo 2^64, and its low 32 bits.
    const int64_t thirtyNines = 5076944270305263615LL;
    // An int keeps the low 32 bits: 4294967297 is 2^32 + 1 and gives 1. For the thirty nines,
    // 10^30 is 2^30 times 5^30, and 5^30 leaves 1 when divided by 4, so the low 32 bits of 10^30
    // are 2^30, and one less is 1073741823. 33%, 66% and 99% come out as 1/3, 2/3 and 1, while 25%
    // and 12.5% are plain hundredths.
    const CASE cases[] = {
        {"12", false, VT_INT, 12, 0, ""},
        {"1_000", false, VT_INT, 1000, 0, ""},
        {"12L", false, VT_INT64, 12, 0, ""},
        {"12l;", false, VT_INT64, 12, 0, ";"},
        {"7", true, VT_INT64, 7, 0, ""},
        {"1.25", false, VT_DOUBLE, 0, 1.25, ""},
        {"-3", false, VT_INT, -3, 0, ""},
        {"_5", false, VT_DOUBLE, 0, 5.0, ""},
        {"25%", false, VT_DOUBLE, 0, 0.25, ""},
        {"50%", false, VT_DOUBLE, 0, 0.5, ""},
        {"12.5%", false, VT_DOUBLE, 0, 0.125, ""},
        {"33%", false, VT_DOUBLE, 0, 200.0 / 600.0, ""},
        {"66%", false, VT_DOUBLE, 0, 400.0 / 600.0, ""},
        {"99%", false, VT_DOUBLE, 0, 1.0, ""},
        {"132%", false, VT_DOUBLE, 0, 800.0 / 600.0, ""},
        {"544%", false, VT_DOUBLE, 0, 5.5, ""},
        {"-66%", false, VT_DOUBLE, 0, -400.0 / 600.0, ""},
        {"1.2.3", false, VT_DOUBLE, 0, 1.2, ".3"},
        {"4294967297", false, VT_INT, 1, 0, ""},
        {"999999999999999999999999999999", false, VT_INT, 1073741823, 0, ""},
        {"999999999999999999999999999999L", false, VT_INT64, thirtyNines, 0, ""},
        {"12px", false, VT_INT, 12, 0, "px"},
    };
    for (const CASE& c : cases) {
        PARSER_ON_TEXT parser(c.text);
        VARIANT cell;
        parser->ReadNumber(cell, c.force64);
        ASSERT_EQ(cell.GetType(), c.type) << c.text;
        if (c.type == VT_DOUBLE) {
            EXPECT_EQ(cell.AsDouble(), c.real) << c.text;   // exact: the thirds are exact quotients
        } else {
            // AsInt64 reads both int types, so one column serves them; the type check above tells
            // them apart.
            EXPECT_EQ(cell.AsInt64(), c.integer) << c.text;
        }
        EXPECT_EQ(parser.Rest(), c.rest) << c.text;
        cell.Clear();
    }
}

TEST(UIParserTest, QwordLiteralsGiveLongsOrLeaveTheNameForACall) {
    const uint32_t qword = 0x1234;
    struct CASE {
        const char* text;   // from the "(" on
        bool isNumber;
        int64_t value;
        const char* rest;
    };
    // A literal is one number in parentheses, with an optional minus, "_" between digits and a
    // blank before the ")". For anything else the cell gets the atom passed in and the position is
    // back at the "(", so the caller can read the arguments of a call from there.
    const CASE cases[] = {
        {"(-12)", true, -12, ""},
        {"(-7 )", true, -7, ""},
        {"(1_000)+1", true, 1000, "+1"},
        {"(9999999999)", true, 9999999999LL, ""},
        {"(x)", false, 0, "(x)"},
        {"(1 2)", false, 0, "(1 2)"},
        {"(1", false, 0, "(1"},
        {"(--1)", false, 0, "(--1)"},
    };
    for (const CASE& c : cases) {
        PARSER_ON_TEXT parser(c.text);
        VARIANT cell;
        parser->ReadQwordLiteral(cell, qword);
        if (c.isNumber) {
            ASSERT_EQ(cell.GetType(), VT_INT64) << c.text;
            EXPECT_EQ(cell.AsInt64(), c.value) << c.text;
        } else {
            ASSERT_EQ(cell.GetType(), VT_ATOM) << c.text;
            EXPECT_EQ(cell.GetAtom(), qword) << c.text;
        }
        EXPECT_EQ(parser.Rest(), c.rest) << c.text;
        cell.Clear();
    }
}

TEST(UIParserTest, ANewParserStartsWithItsFlagsAndDestructReleasesEveryHeldValue) {
    VARIANT text;
    text.InitString("shared text");
    ASSERT_EQ(VARIANT::GetTextShares(text.GetText()), 1u);
    {
        UI_PARSER parser(nullptr);
        EXPECT_EQ(parser.GetFlags(), 0x14u);
        // No text has been given yet, which counts as being at the end.
        EXPECT_TRUE(parser.AtEnd());
        ATTRIBUTE_CELL* attribute = parser.GetAttributeStack().AppendZeroed();
        ASSERT_NE(attribute, nullptr);
        attribute->value.InitCopy(text);
        PARSE_NODE* node = parser.GetNodes().Append();
        ASSERT_NE(node, nullptr);
        ParseNode_AddCell(*node, 1)->value.InitCopy(text);
        parser.GetValueList().AddCopy(text);
        parser.GetExpressionState().tokens.AddCopy(text);
        // One share for the local variant and one each for the attribute stack, the node's cell,
        // the value list and the expression tokens: 1 + 4 = 5.
        EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 5u);
    }
    // Leaving the block destroyed the parser, which has to give back its four shares; a container
    // left out of the clean-up would keep the count above 1.
    EXPECT_EQ(VARIANT::GetTextShares(text.GetText()), 1u);
    text.Clear();
}

}  // namespace
}  // namespace ui_parser_test
