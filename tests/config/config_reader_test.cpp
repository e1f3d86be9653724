// The configuration text reader: headers, key lines, escapes, includes,
// versions and encodings, through CONFIG_TEXT_NODE::Load over memory
// streams.
#include "config/config_reader.h"
#include "config/config_text_node.h"
#include "tests/support/log_capture.h"
#include "tests/config/config_test_support.h"

#include <gtest/gtest.h>

#include <string>

using namespace config_test;

namespace {

// Each test or table row makes its own LoadedText, so entries and log lines of one case can't leak
// into the next. The opener is not wired in by itself: a text with includes needs &t.opener passed
// to the load call, or nothing can be opened.
struct LoadedText {
    explicit LoadedText(bool caseSensitive = false) : root(WSTRING(), caseSensitive) {}
    CONFIG_TEXT_NODE root;
    MAP_OPENER opener;
    test_support::LOG_CAPTURE log;
};

TEST(ConfigReaderHeaders, NameSectionsOneLevelDeep) {
    struct Case {
        const char* text;
        std::u16string sections;
        std::u16string section;
        std::u16string key;
        std::u16string value;
    };
    // The name runs to the last bracket and loses its outer blanks, so "[a]b]" names "a]b" and "[
    // sec ]" names "sec". Names are folded to lower case here because the tree ignores case. The
    // rows that repeat a text check different keys of the same load.
    const Case cases[] = {
        {"[Sec]\nk=1\n[sec]\nj=2\n", u"sec", u"sec", u"k", u"1"},
        {"[Sec]\nk=1\n[sec]\nj=2\n", u"sec", u"sec", u"j", u"2"},
        {"[ sec ]\nk=1\n", u"sec", u"sec", u"k", u"1"},
        {"[a]b]\nk=1\n", u"a]b", u"a]b", u"k", u"1"},
        {"[sec] ; note\nk=1\n", u"sec", u"sec", u"k", u"1"},
        {"  [sec]\t\nk=1\n", u"sec", u"sec", u"k", u"1"},
        {"k=0\n[sec]\nk=1\n", u"sec", u"", u"k", u"0"},
        {"k=0\n[sec]\nk=1\n", u"sec", u"sec", u"k", u"1"},
        {"[a]\nk=1\n[b]\nk=2\n[a]\nj=3\n", u"a,b", u"a", u"j", u"3"},
    };
    for (const Case& c : cases) {
        LoadedText t;
        EXPECT_TRUE(LoadText(t.root, c.text)) << c.text;
        // The joined list holds the name of each child, so a repeated header that made a second
        // section would show up as an extra name.
        EXPECT_EQ(Sections(t.root), c.sections) << c.text;
        EXPECT_EQ(Value(t.root, c.section, c.key), c.value) << c.text;
    }
}

TEST(ConfigReaderHeaders, RepeatedHeaderAppendsToItsSection) {
    LoadedText t;
    LoadText(t.root, "[a]\nk=1\n[b]\nx=1\n[A]\nk=2\nj=3\n");
    // A key that comes again is kept as a second entry and not merged, hence "k,k,j". The header
    // [A] finds the section made by [a] since case is ignored.
    EXPECT_EQ(Keys(*t.root.GetChild(W(u"a"))), u"k,k,j");
}

TEST(ConfigReaderHeaders, CaseSensitiveTreeKeepsNamesAndKeys) {
    // With case kept, [Sec] and [sec] are two sections and Key and key two keys, where the default
    // tree would fold both pairs into one.
    LoadedText t(true);
    LoadText(t.root, "[Sec]\nKey=1\n[sec]\nkey=2\n");
    EXPECT_EQ(Sections(t.root), u"Sec,sec");
    EXPECT_EQ(Value(t.root, u"Sec", u"Key"), u"1");
    EXPECT_EQ(Value(t.root, u"sec", u"key"), u"2");
}

TEST(ConfigReaderHeaders, HeaderWithTextAfterBracketIsRejectedKeyLine) {
    LoadedText t;
    // The false result reports the bad line but does not end the reading. As "[sec]x" opened no
    // section, the k=1 after it lands in the root.
    EXPECT_FALSE(LoadText(t.root, "\n\r\n[sec]x\nk=1\n"));
    EXPECT_EQ(Sections(t.root), u"");
    EXPECT_EQ(Value(t.root, u"", u"k"), u"1");
    const auto lines = t.log.Lines();
    // One bad line gives three log lines in this order: the reason, the file with the line number,
    // and the line itself between plus signs. The number is 1 because the blank lines before it
    // are not counted.
    ASSERT_EQ(lines.size(), 3u) << t.log.Dump();
    EXPECT_EQ(lines[0].text, "config line missing '=': [sec]x");
    EXPECT_EQ(lines[1].text, "Parse attribute failed! File: main.ini Line: 1");
    EXPECT_EQ(lines[2].text, " +[sec]x+");
    for (const auto& line : lines) {
        EXPECT_EQ(line.channel, "releasecheck");
        EXPECT_EQ(line.level, 1);
    }
}

TEST(ConfigReaderHeaders, LineNumbersCountNonEmptyLinesOnly) {
    LoadedText t;
    LoadText(t.root, "a=1\r\n\r\n\n\rb=2\n\n\nbroken\n");
    EXPECT_EQ(t.log.Count("Parse attribute failed! File: main.ini Line: 3"), 1) << t.log.Dump();
}

TEST(ConfigReaderHeaders, EmptyHeaderEndsAllReadingAndChecksOpenIncludes) {
    // Both headers have no name left once the blanks are trimmed, so they act the same.
    for (const char* header : {"[]", "[  ]"}) {
        LoadedText t;
        // The header sits inside the included text but stops the including one as well: x was read
        // before it and stays, while y after it and b in the outer text are lost. The version
        // check of inc.ini still takes place, which is why the missing version is logged.
        t.opener.Add(u"inc.ini", std::string("x=1\n") + header + "\ny=2\n");
        LoadText(t.root, "a=1\n!include:inc.ini,2\nb=2\n", &t.opener);
        EXPECT_EQ(Value(t.root, u"", u"a"), u"1");
        EXPECT_EQ(Value(t.root, u"", u"x"), u"1");
        EXPECT_EQ(Value(t.root, u"", u"y"), u"<none>");
        EXPECT_EQ(Value(t.root, u"", u"b"), u"<none>");
        EXPECT_EQ(Sections(t.root), u"");
        EXPECT_EQ(t.log.Count(" Since there's no version info in inc.ini, which is included by another ini "
                              "file, please fix it by adding the following line:'!version:0'"),
                  1)
            << t.log.Dump();
    }
}

TEST(ConfigReaderKeyLines, SplitKeyAndValue) {
    struct Case {
        const char* line;
        std::u16string key;
        std::u16string value;
    };
    // A comment sign counts only after the '=' and outside quotes: "a#b = c ; d" keeps the key
    // "a#b" and cuts the value to "c", while "a;b" in quotes stays whole. Quotes are taken off
    // only as a pair around the whole value, so a lone quote and "\"a\" b" are left as they are,
    // and inner quotes survive.
    const Case cases[] = {
        {"Key = Value", u"key", u"Value"},
        {"my key=1", u"my key", u"1"},
        {"key = \"a;b\" # note", u"key", u"a;b"},
        {"a;b=c", u"a;b", u"c"},
        {"a#b = c ; d", u"a#b", u"c"},
        {"k=\"\"", u"k", u""},
        {"k=\"", u"k", u"\""},
        {"k=x\"y", u"k", u"x\"y"},
        {"k=\"a\" b", u"k", u"\"a\" b"},
        {"k= \"in \"\" side\" ", u"k", u"in \"\" side"},
        {"\tk\t=\tv v\t", u"k", u"v v"},
    };
    // The rows have no line feed at their end, so each one also shows that the end of the text
    // closes a line.
    for (const Case& c : cases) {
        LoadedText t;
        EXPECT_TRUE(LoadText(t.root, c.line)) << c.line << "\n" << t.log.Dump();
        EXPECT_EQ(Keys(t.root), c.key) << c.line;
        EXPECT_EQ(Value(t.root, u"", c.key), c.value) << c.line;
    }
}

TEST(ConfigReaderKeyLines, CommentLinesAreIgnored) {
    // Blanks may stand before the comment sign. Two of the lines contain an '=' and must still
    // give no entry, so the comment test has to come before the split into key and value.
    for (const char* line : {"; note", "# note", "   ; note", "\t# note = x", ";a=1"}) {
        LoadedText t;
        EXPECT_TRUE(LoadText(t.root, line)) << line;
        EXPECT_EQ(t.root.GetEntryCount(), 0) << line;
        EXPECT_TRUE(t.log.Lines().empty()) << line << "\n" << t.log.Dump();
    }
}

TEST(ConfigReaderKeyLines, BadLinesAreRejectedWithTheirReason) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The message shows the line after its comment and trailing blanks are cut, so "key=   ; note"
    // is reported as "key=". An include is recognised only in lower case and at the very start of
    // the line; the last two rows miss that and are treated as key lines without '='.
    const Case cases[] = {
        {"=x", "config line missing key: =x"},
        {"key=", "missing value after '=' in config line: key="},
        {"key=   ; note", "missing value after '=' in config line: key="},
        {"no equals here", "config line missing '=': no equals here"},
        {"!INCLUDE:x.ini,1", "config line missing '=': !INCLUDE:x.ini,1"},
        {" !include:x.ini,1", "config line missing '=': !include:x.ini,1"},
    };
    for (const Case& c : cases) {
        LoadedText t;
        // The good lines on both sides prove that a rejected line costs only itself. The opener is
        // passed so that the empty list of asked paths really shows that the include look-alikes
        // opened nothing.
        EXPECT_FALSE(LoadText(t.root, std::string("good=1\n") + c.line + "\nlater=2\n", &t.opener)) << c.line;
        EXPECT_EQ(Keys(t.root), u"good,later") << c.line;
        EXPECT_TRUE(t.opener.asked.empty()) << c.line;
        const auto lines = t.log.Lines();
        ASSERT_EQ(lines.size(), 3u) << c.line << "\n" << t.log.Dump();
        EXPECT_EQ(lines[0].text, c.message);
        EXPECT_EQ(lines[1].text, "Parse attribute failed! File: main.ini Line: 2");
    }
}

TEST(ConfigReaderKeyLines, MessagesCutUnitsToLowBytesButShowTheLineInUtf8) {
    LoadedText t;
    // U+4E2D cuts to '-' (0x2D), U+00E9 stays é.
    LoadBytes(t.root, Encode(u"\u4E2D\u00E9\n", ENCODING::UTF16LE_MARK));
    const auto lines = t.log.Lines();
    ASSERT_EQ(lines.size(), 3u) << t.log.Dump();
    // The cut happens per unit, but the resulting text is still logged as UTF-8: the low byte 0xE9
    // appears as the two bytes C3 A9.
    EXPECT_EQ(lines[0].text, "config line missing '=': -\xC3\xA9");
    // Here the units are converted whole, so U+4E2D appears as its three bytes E4 B8 AD.
    EXPECT_EQ(lines[2].text, " +\xE4\xB8\xAD\xC3\xA9+");
}

TEST(ConfigReaderEscapes, UndoneInValues) {
    struct Case {
        std::u16string value;
        std::u16string read;
    };
    // Pairs are undone from left to right, each character used once. In the last row the first two
    // signs become one sign and the third joins the n to make a line feed. A sign before an
    // unknown character swallows that character, so the x is lost, and a sign at the very end
    // stays.
    const Case cases[] = {
        {u"\u00A4n", u"\n"},
        {u"\u00A4\u00A4", u"\u00A4"},
        {u"\u00A4\u00A4n", u"\u00A4n"},
        {u"\u00A4n\u00A4n", u"\n\n"},
        {u"\u00A4x", u"\u00A4"},
        {u"a\u00A4", u"a\u00A4"},
        {u"\"a\u00A4nb\"", u"a\nb"},
        {u"\u00A4\u00A4\u00A4n", u"\u00A4\n"},
    };
    for (const Case& c : cases) {
        LoadedText t;
        // Latin-1 stores U+00A4 as one byte, and without a mark the text is read back as 8-bit, so
        // the sign reaches the reader unchanged.
        LoadBytes(t.root, Encode(u"k=" + c.value + u"\n", ENCODING::LATIN1));
        EXPECT_EQ(Value(t.root, u"", u"k"), c.read) << Narrow(c.value);
    }
}

TEST(ConfigReaderEscapes, KeysAndSectionNamesStayEscaped) {
    LoadedText t;
    LoadBytes(t.root, Encode(u"[s\u00A4n]\nk\u00A4n=1\n", ENCODING::LATIN1));
    // Only values are unescaped. Code that looks up a section or key must use the raw spelling,
    // sign and n included.
    EXPECT_EQ(Sections(t.root), u"s\u00A4n");
    EXPECT_EQ(Value(t.root, u"s\u00A4n", u"k\u00A4n"), u"1");
}

TEST(ConfigReaderIncludes, PathAndVersionComeFromTheLastComma) {
    LoadedText t;
    t.opener.Add(u"a,b.ini", "!version:3\ninc=1\n");
    // Splitting at the first comma would ask for "a" instead. The included text declares version 3
    // as well, so the log must stay empty.
    LoadText(t.root, "!include:a,b.ini,3\n", &t.opener);
    ASSERT_EQ(t.opener.asked.size(), 1u);
    EXPECT_EQ(t.opener.asked[0], u"a,b.ini");
    EXPECT_EQ(Value(t.root, u"", u"inc"), u"1");
    EXPECT_TRUE(t.log.Lines().empty()) << t.log.Dump();
}

TEST(ConfigReaderIncludes, WithoutVersionIsIncludedUnchecked) {
    LoadedText t;
    t.opener.Add(u"x.ini", "inc=1\n");
    // The comment is cut before the path is taken, and without a comma there is no expected
    // version. The single log line is about that; the absent version line in x.ini gets no message
    // of its own, as there is nothing to compare it with.
    LoadText(t.root, "!include:x.ini ; comment\n", &t.opener);
    EXPECT_EQ(Value(t.root, u"", u"inc"), u"1");
    const auto lines = t.log.Lines();
    ASSERT_EQ(lines.size(), 1u) << t.log.Dump();
    EXPECT_EQ(lines[0].text, "Include of x.ini does not contain expected version number.");
}

TEST(ConfigReaderIncludes, PathKeepsItsBlanks) {
    LoadedText t;
    // Only the path handed to the opener matters here. It is everything between the colon and the
    // last comma, so a blank typed after the colon becomes part of the file name.
    LoadText(t.root, "!include: x.ini , 2\n", &t.opener);
    ASSERT_EQ(t.opener.asked.size(), 1u);
    EXPECT_EQ(t.opener.asked[0], u" x.ini ");
}

TEST(ConfigReaderIncludes, MissingFileIsSkipped) {
    LoadedText t;
    EXPECT_TRUE(LoadText(t.root, "a=1\n\n\n!include:nope.ini,1\nb=2\n", &t.opener));
    EXPECT_EQ(Keys(t.root), u"a,b");
    EXPECT_EQ(t.log.Count("File 'nope.ini' does not exists. Tried to include at line 2"), 1) << t.log.Dump();
}

TEST(ConfigReaderIncludes, NoOpenerOpensNothing) {
    LoadedText t;
    // A null opener is allowed and gives the same message as a file that is not found; reading
    // goes on with the next line.
    LoadText(t.root, "!include:x.ini,1\nb=2\n", nullptr);
    EXPECT_EQ(Keys(t.root), u"b");
    EXPECT_EQ(t.log.Count("File 'x.ini' does not exists. Tried to include at line 1"), 1) << t.log.Dump();
}

TEST(ConfigReaderIncludes, SectionContextIsSharedAcrossTexts) {
    LoadedText t;
    t.opener.Add(u"inc.ini", "!version:1\nin1=1\n[s2]\nin2=2\n");
    // The current section is carried into the included text and back out. So in1 goes to s1, which
    // was open at the include, and after goes to s2, which the included text opened last.
    LoadText(t.root, "[s1]\nbefore=0\n!include:inc.ini,1\nafter=3\n", &t.opener);
    EXPECT_EQ(Sections(t.root), u"s1,s2");
    EXPECT_EQ(Keys(*t.root.GetChild(W(u"s1"))), u"before,in1");
    EXPECT_EQ(Keys(*t.root.GetChild(W(u"s2"))), u"in2,after");
    EXPECT_EQ(Value(t.root, u"s2", u"after"), u"3");
}

TEST(ConfigReaderIncludes, IncludedTextsMayHaveOtherEncodings) {
    LoadedText t;
    t.opener.Add(u"wide.ini", Encode(u"!version:1\nw=\u00E9\u4E2D\n", ENCODING::UTF16LE_MARK));
    t.opener.Add(u"utf8.ini", Encode(u"!version:1\nu=\u00E9\u4E2D\n", ENCODING::UTF8_MARK));
    // The encoding is detected for each included stream on its own. The last key shows that the
    // outer 8-bit text is continued in its own encoding afterwards.
    LoadText(t.root, "!include:wide.ini,1\n!include:utf8.ini,1\nlast=1\n", &t.opener);
    EXPECT_EQ(Value(t.root, u"", u"w"), u"\u00E9\u4E2D");
    EXPECT_EQ(Value(t.root, u"", u"u"), u"\u00E9\u4E2D");
    EXPECT_EQ(Value(t.root, u"", u"last"), u"1");
}

TEST(ConfigReaderVersions, MismatchIsReportedTwiceAndKeysStay) {
    LoadedText t;
    t.opener.Add(u"inc.ini", "!version:2\nk=1\n");
    EXPECT_TRUE(LoadText(t.root, "!include:inc.ini,3\n", &t.opener));
    EXPECT_EQ(Value(t.root, u"", u"k"), u"1");
    // The count is part of the expected behaviour: one mismatch logs this same message two times.
    // It neither fails the load nor removes the included keys.
    EXPECT_EQ(t.log.Count("inc.ini is included by another ini file, but it's version (2) does not match expected "
                          "version (3)."),
              2)
        << t.log.Dump();
}

TEST(ConfigReaderVersions, MissingVersionIsReportedOnce) {
    LoadedText t;
    t.opener.Add(u"inc.ini", "k=1\n");
    LoadText(t.root, "!include:inc.ini,1\n", &t.opener);
    const auto lines = t.log.Lines();
    ASSERT_EQ(lines.size(), 1u) << t.log.Dump();
    EXPECT_EQ(lines[0].text, " Since there's no version info in inc.ini, which is included by another ini file, "
                             "please fix it by adding the following line:'!version:0'");
}

TEST(ConfigReaderVersions, VersionLineValues) {
    struct Case {
        const char* line;
        int expected;
    };
    // The number is read as far as it goes: leading blanks and a minus sign are accepted, "7abc"
    // gives 7, and a value without digits gives 0.
    const Case cases[] = {{"!version:", 0}, {"!version:7abc", 7}, {"!version:  -4", -4}, {"!version:12", 12},
                          {"!version:x", 0}};
    for (const Case& c : cases) {
        LoadedText t;
        t.opener.Add(u"inc.ini", std::string(c.line) + "\nk=1\n");
        // The expected number goes into the include line, so a silent log proves that the version
        // was parsed to exactly that value. For "!version:" it also shows that an empty version
        // counts as a version 0 and not as a missing one.
        LoadText(t.root, "!include:inc.ini," + std::to_string(c.expected) + "\n", &t.opener);
        EXPECT_TRUE(t.log.Lines().empty()) << c.line << "\n" << t.log.Dump();
        EXPECT_EQ(Value(t.root, u"", u"k"), u"1");
    }
}

TEST(ConfigReaderVersions, TopLevelTextWithoutPathIsNamedAnIniFile) {
    CONFIG_TEXT_NODE root(WSTRING(), false);
    test_support::LOG_CAPTURE log;
    FILE_STREAM* stream = MakeStream("k=1\n");
    EXPECT_TRUE(root.Load(*stream, 0, nullptr, 5, WSTRING()));
    delete stream;
    EXPECT_EQ(log.Count(" Since there's no version info in An ini file, which"), 1) << log.Dump();
}

TEST(ConfigReaderHostileIncludes, SelfIncludeIsReadOnce) {
    LoadedText t;
    t.opener.Add(u"self.ini", "!version:1\n!include:self.ini,1\nk=1\n");
    t.opener.Add(u"main.ini", "m=1\n");
    LoadText(t.root, "!include:self.ini,1\n!include:MAIN.INI,1\nlast=1\n", &t.opener);
    EXPECT_EQ(t.opener.opened, 1);
    EXPECT_EQ(Keys(t.root), u"k,last");
    EXPECT_EQ(t.log.Count("Include of self.ini skipped at line 2"), 1) << t.log.Dump();
    EXPECT_EQ(t.log.Count("Include of MAIN.INI skipped at line 2"), 1) << t.log.Dump();
}

TEST(ConfigReaderHostileIncludes, DeepChainStopsAtTheDepthLimit) {
    LoadedText t;
    for (int i = 1; i <= 20; ++i) {
        const std::string next = "f" + std::to_string(i + 1) + ".ini";
        const std::string name = "f" + std::to_string(i) + ".ini";
        t.opener.Add(std::u16string(name.begin(), name.end()),
                     "!version:1\nk" + std::to_string(i) + "=1\n!include:" + next + ",1\n");
    }
    LoadText(t.root, "!include:f1.ini,1\ntop=1\n", &t.opener);
    // The chain is longer than the limit: f16.ini is still read, its include of f17.ini is
    // refused, and the rest are never asked for. The key top shows that reading finds its way back
    // through all levels to the outer text.
    EXPECT_EQ(t.opener.opened, CONFIG_MAX_INCLUDE_DEPTH);
    EXPECT_EQ(Value(t.root, u"", u"k16"), u"1");
    EXPECT_EQ(Value(t.root, u"", u"k17"), u"<none>");
    EXPECT_EQ(Value(t.root, u"", u"top"), u"1");
    EXPECT_EQ(t.log.Count("Include of f17.ini skipped at line 3"), 1) << t.log.Dump();
}

TEST(ConfigReaderEncodings, SameTreeInEveryEncoding) {
    const std::u16string text = u"top=\u00E9\r\n[Sec]\r\nkey = Value ; c\r\n";
    // UTF8_PLAIN is left out on purpose: without a mark its two bytes for U+00E9 would be read as
    // two characters, and top would differ.
    for (ENCODING encoding : {ENCODING::LATIN1, ENCODING::UTF8_MARK, ENCODING::UTF16LE_MARK,
                              ENCODING::UTF16LE_PLAIN, ENCODING::UTF16BE_MARK}) {
        LoadedText t;
        EXPECT_TRUE(LoadBytes(t.root, Encode(text, encoding))) << int(encoding);
        EXPECT_EQ(Value(t.root, u"", u"top"), u"\u00E9") << int(encoding);
        EXPECT_EQ(Sections(t.root), u"sec") << int(encoding);
        EXPECT_EQ(Value(t.root, u"sec", u"key"), u"Value") << int(encoding);
    }
}

TEST(ConfigReaderEncodings, Utf8WithoutMarkIsReadAsEightBit) {
    LoadedText t;
    LoadBytes(t.root, "k=\xC3\xA9\n");
    // Each byte becomes one unit, C3 to U+00C3 and A9 to U+00A9. Nothing tries to guess UTF-8 from
    // the content.
    EXPECT_EQ(Value(t.root, u"", u"k"), u"\u00C3\u00A9");
}

TEST(ConfigReaderEncodings, ZeroUnitEndsTheText) {
    for (ENCODING encoding : {ENCODING::LATIN1, ENCODING::UTF8_MARK, ENCODING::UTF16LE_MARK}) {
        LoadedText t;
        // The zero stands in the middle of the second line. What came before it is still a full
        // line, so b is read as "2", while the x behind it and the whole line of c are dropped.
        LoadBytes(t.root, Encode(std::u16string(u"a=1\nb=2", 7) + u'\0' + u"x\nc=3\n", encoding));
        EXPECT_EQ(Keys(t.root), u"a,b") << int(encoding);
        EXPECT_EQ(Value(t.root, u"", u"b"), u"2") << int(encoding);
    }
}

TEST(ConfigReaderEncodings, OddLastByteOfUtf16IsIgnored) {
    LoadedText t;
    // Three units make six bytes; the added "A" is a seventh without a partner and must not become
    // part of the value.
    LoadBytes(t.root, Encode(u"a=1", ENCODING::UTF16LE_PLAIN) + "A");
    EXPECT_EQ(Value(t.root, u"", u"a"), u"1");
}

TEST(ConfigReaderEncodings, Utf16BigEndianWithoutMarkIsDecoded) {
    LoadedText t;
    // The first two bytes are the mark. Without them the byte order can only be found from the
    // content.
    std::string bytes = Encode(u"a=\u4E2D\n", ENCODING::UTF16BE_MARK).substr(2);
    LoadBytes(t.root, bytes);
    EXPECT_EQ(Value(t.root, u"", u"a"), u"\u4E2D");
}

TEST(ConfigReaderLongText, LinesOfAnyLengthAreReadWhole) {
    // The lengths are far beyond a usual line, so a fixed-size line buffer would cut or split the
    // name or the value.
    const std::u16string longValue(20000, u'v');
    const std::u16string longName(6000, u's');
    LoadedText t;
    LoadBytes(t.root, Encode(u"[" + longName + u"]\nk=" + longValue + u"\n", ENCODING::UTF8_MARK));
    EXPECT_EQ(Sections(t.root), longName);
    EXPECT_EQ(Value(t.root, longName, u"k"), longValue);
}

TEST(ConfigReaderLongText, ManyLinesStayReadable) {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    LoadedText t;
    LoadText(t.root, text);
    EXPECT_EQ(t.root.GetEntryCount(), 5000);
    // The last key is looked up before the first, so both ends of the 5000 entries must still be
    // found after all of them were added.
    EXPECT_EQ(Value(t.root, u"", u"key4999"), u"4999");
    EXPECT_EQ(Value(t.root, u"", u"key0"), u"0");
}

}  // namespace
