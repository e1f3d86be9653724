/*
 * Checks how COMMAND_LINE cuts a text into arguments and answers option queries, and how
 * GetCommandLineLcid picks a language out of a list of such objects. The table tests build a fresh
 * COMMAND_LINE for each row, with "/-" as the option prefix characters, and compare its answers
 * with the row. Texts pass through Narrow first, so that failures print as readable UTF-8.
 */
#include "kvcore/implementation/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/text_convert.h"

namespace {

// A null text becomes "(null)", so an absent text can be compared and printed like any other
// instead of being converted.
std::string Narrow(const char16_t* text) { return text ? WideToUtf8(text).GetText() : std::string("(null)"); }

std::vector<std::string> Arguments(const COMMAND_LINE& line) {
    std::vector<std::string> arguments;
    for (int32_t i = 0; i < line.GetArgumentCount(); ++i) arguments.push_back(Narrow(line.GetArgument(i)));
    return arguments;
}

TEST(CommandLine, SplitsAtSpacesAndKeepsQuotedTextTogether) {
    struct Case {
        const char16_t* text;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {u"a \"b c\" d", {"a", "b c", "d"}},
        {u"   -x   y  ", {"-x", "y"}},
        {u"\"unterminated quote", {"unterminated quote"}},
        {u"\"\" x", {"", "x"}},
        {u"tab\tstays", {"tab\tstays"}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        const COMMAND_LINE line(c.text, u"/-");
        EXPECT_EQ(Arguments(line), c.arguments) << Narrow(c.text);
        EXPECT_EQ(Narrow(line.GetText().GetText()), Narrow(c.text)) << "the text is kept as received";
    }
    const COMMAND_LINE none(nullptr, u"/-");
    EXPECT_EQ(none.GetArgumentCount(), 0);
}

TEST(CommandLine, KeepsTheFirstHundredArguments) {
    std::u16string text;
    // Argument i is "a" followed by the last digit of i: number 99 is "a9", and number 100, "a0",
    // is the one beyond the limit.
    for (int i = 0; i < 101; ++i) text += u"a" + std::u16string(1, char16_t(u'0' + i % 10)) + u" ";
    const COMMAND_LINE line(text.c_str(), u"/-");
    ASSERT_EQ(line.GetArgumentCount(), COMMAND_LINE::MAX_ARGUMENTS);
    EXPECT_EQ(Narrow(line.GetArgument(99)), "a9");
    EXPECT_EQ(line.GetArgument(100), nullptr);
}

TEST(CommandLine, AnswersOptionQueries) {
    struct Case {
        const char16_t* text;
        const char16_t* name;
        bool caseSensitive;
        // Counted from 0 over all arguments, not just options, so "x -a:1:2 y" gives 1; -1 means
        // not found.
        int32_t index;      // FindOption
        const char* value;  // GetOptionValue with default "def"
    };
    const Case cases[] = {
        {u"-LCID:1033", u"LCID", false, 0, "1033"},
        {u"/lcid 1033", u"LCID", false, 0, "1033"},
        {u"-LCID -x", u"LCID", false, 0, "def"},
        {u"-LCID", u"LCID", false, 0, "def"},
        {u"-LCIDX:5", u"LCID", false, 0, "5"},  // an argument with ':' only has to begin with the name
        {u"-LCIDX 5", u"LCID", false, -1, "def"},
        {u"-lcid:7", u"LCID", true, -1, "def"},
        {u"-LCID:7", u"LCID", true, 0, "7"},
        {u"x -a:1:2 y", u"-a", false, 1, "1:2"},  // a prefix on the name is skipped; the first ':' counts
        {u"-updater_path", u"updater*", false, 0, "def"},
        {u"LCID 1033", u"LCID", false, -1, "def"},  // not an option: no prefix
        {u"-a -b -a:2", u"a", false, 0, "def"},     // the first match wins
        {u"- -:", u"", false, -1, "def"},            // an empty name is never found
        {u"-x -", u"-", false, -1, "def"},
    };
    for (const Case& c : cases) {
        const COMMAND_LINE line(c.text, u"/-");
        EXPECT_EQ(line.FindOption(c.name, c.caseSensitive), c.index) << Narrow(c.text) << " / " << Narrow(c.name);
        // The value is what follows the first ':' or else the next argument, unless that one is
        // itself an option: "-LCID -x" finds the option at 0 but still yields the default.
        EXPECT_EQ(Narrow(line.GetOptionValue(c.name, u"def", c.caseSensitive).GetText()), c.value)
            << Narrow(c.text) << " / " << Narrow(c.name);
    }
}

TEST(CommandLine, ReadsOptionsAsNumbers) {
    struct Case {
        const char16_t* text;
        int32_t value;
    };
    const Case cases[] = {
        {u"-LCID:1033", 1033}, {u"/lcid 1033", 1033}, {u"-LCID -x", -1},
        {u"-LCIDX:5", 5},      {u"-LCID:abc", 0},      {u"", -1},
    };
    for (const Case& c : cases) {
        const COMMAND_LINE line(c.text, u"/-");
        // The default -1 stands in only for a missing value. "-LCID:abc" has a value without
        // digits and reads as 0.
        EXPECT_EQ(line.GetOptionInt(u"LCID", -1, false), c.value) << Narrow(c.text);
    }
}

TEST(CommandLine, TheFirstCommandLineWithALanguageWins) {
    PTRARRAY lines(true);
    EXPECT_EQ(GetCommandLineLcid(&lines), -1);
    EXPECT_EQ(GetCommandLineLcid(nullptr), -1);
    lines.Add(static_cast<PTRARRAY_OBJECT*>(new COMMAND_LINE(u"-x", u"/-")));
    lines.Add(static_cast<PTRARRAY_OBJECT*>(new COMMAND_LINE(u"-LCID:-1", u"/-")));
    // An explicit -1 looks the same as no language, so the search passes over this line too and
    // can still reach the 1031 added next.
    EXPECT_EQ(GetCommandLineLcid(&lines), -1);
    lines.Add(static_cast<PTRARRAY_OBJECT*>(new COMMAND_LINE(u"/lcid 1031", u"/-")));
    lines.Add(static_cast<PTRARRAY_OBJECT*>(new COMMAND_LINE(u"-LCID:1033", u"/-")));
    EXPECT_EQ(GetCommandLineLcid(&lines), 1031);
    // The test keeps no pointers of its own to the objects made with new; they can be reached only
    // through the list.
    lines.DeleteAll();
}

TEST(CommandLine, SendingNeedsAnInstance) { EXPECT_FALSE(COMMAND_LINE::SendCommandLine(nullptr)); }

}  // namespace
