// Composite fonts from ".vfont" files over the DejaVu faces: reading the
// file, range items, failures, metrics, members for characters, runs, and
// the font manager's composite pass.
#include "services/fonts/vfont_font.h"

#include <memory>
#include <string>
#include <vector>

#include "services/fonts/font_ranges.h"
#include "tests/services/fonts/font_test_support.h"
#include "tests/support/log_capture.h"

namespace services_test {
namespace vfont_font_test {
namespace {

WSTRING Text(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.c_str(), static_cast<int32_t>(text.size()));
}

// Copies by length, not up to a terminator, into a type that the test macros can compare and
// print.
std::u16string Units(const WSTRING& text) { return std::u16string(text.GetText(), text.GetText() + text.GetLength()); }

// Turns the ranges into plain pairs that can be compared with ==. Both ends are inclusive, and the
// font's own order is kept, so a comparison also checks the sorting.
std::vector<std::pair<int32_t, int32_t>> RangesOf(const FONT_BASE& font) {
    std::vector<std::pair<int32_t, int32_t>> ranges;
    for (const FONT_BASE::RANGE& range : font.GetRanges()) ranges.emplace_back(range.first, range.last);
    return ranges;
}

// Tests either call Open, which reads one ".vfont" file directly, or ask the manager, which looks
// at such files when its switch is on.
class VfontTest : public FontManagerTest {
protected:
    // Fonts "latin" (DejaVu Serif, no Arabic), "arabic" and "sans" (DejaVu
    // Sans) in the font folder, and the ".vfont" files given.
    void StartWith(const std::vector<std::pair<std::string, std::string>>& vfonts, const std::string& config = "") {
        // All files are in the folder before Start. "arabic", "sans" and "tahoma" are the same
        // face under different names, so the tests tell members apart by name and not by shape.
        CopyFont("DejaVuSerif.ttf", "skin/fonts/latin.ttf");
        CopyFont("DejaVuSans.ttf", "skin/fonts/arabic.ttf");
        CopyFont("DejaVuSans.ttf", "skin/fonts/sans.ttf");
        CopyFont("DejaVuSans.ttf", "skin/fonts/tahoma.ttf");
        CopyFont("DejaVuMathTeXGyre.ttf", "skin/fonts/tall.ttf");
        for (const auto& vfont : vfonts) WriteApp("skin/fonts/" + vfont.first + ".vfont", vfont.second);
        Start(config);
    }
    // Works without the manager's switch for composite fonts. The caller owns the result, and a
    // null result means that the file gave no usable composite.
    std::unique_ptr<VFONT_FONT> Open(const std::string& name) {
        return std::unique_ptr<VFONT_FONT>(OpenCompositeFont(Wide(name), manager_));
    }
    static std::vector<int32_t> Orders(const VFONT_FONT& font) {
        std::vector<int32_t> orders;
        for (const auto& member : font.GetMembers()) orders.push_back(member.first);
        return orders;
    }
    // Accepts null, so that a failed lookup shows up as a readable difference and not as a crash.
    static std::string NameOf(const FREETYPE_FONT* font) { return font ? Narrow(font->GetFontName()) : "(none)"; }
};

TEST(FontRangeTest, RangeItemsAndNumbers) {
    struct CASE {
        const char16_t* item;
        std::vector<std::pair<int32_t, int32_t>> ranges;
    };
    // A leading "!" gives everything outside the item up to the largest 32-bit value; starting at
    // 0 leaves no lower part. Ends in the wrong order are swapped and spaces are ignored. "1-2-3"
    // has one dash too many and falls back to the single character 0.
    const CASE cases[] = {
        {u"!0x0-0x7F", {{128, 2147483647}}},
        {u"!0x41-0x5A", {{0, 64}, {91, 2147483647}}},
        {u"!0x0600-0x06FF", {{0, 0x5FF}, {0x700, 2147483647}}},
        {u"0x41-0x40", {{0x40, 0x41}}},
        {u" 0x41 - 0x40 ", {{0x40, 0x41}}},
        {u"1-2-3", {{0, 0}}},
        {u"0x20", {{0x20, 0x20}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(Narrow(Text(c.item)));
        // The range functions work on any font; this one needs no file, since no glyph is loaded.
        // The pointer owns it through the base type.
        FONT_BASE* font = new FREETYPE_FONT(Text(u"x"));
        std::unique_ptr<FONT_BASE> owner(font);
        ParseRangeItem(*font, c.item);
        EXPECT_EQ(RangesOf(*font), c.ranges);
    }
    // A leading 0 means octal, so "010" is 8 and "0101" is 64 + 1 = 65. "09" is no octal number
    // and "12x" has a tail, and both give 0 as a whole rather than the part that could be read.
    // Too large a number stops at the 32-bit maximum.
    EXPECT_EQ(ParseRangeNumber(u"010"), 8);
    EXPECT_EQ(ParseRangeNumber(u"0101"), 65);
    EXPECT_EQ(ParseRangeNumber(u"0X1F"), 31);
    EXPECT_EQ(ParseRangeNumber(u"0x41"), 65);
    EXPECT_EQ(ParseRangeNumber(u"12x"), 0);
    EXPECT_EQ(ParseRangeNumber(u"09"), 0);
    EXPECT_EQ(ParseRangeNumber(u"99999999999"), 2147483647);
}

TEST(FontRangeTest, RangesStayOrderedAndTheSearchFollowsTheCursor) {
    std::unique_ptr<FONT_BASE> font(new FREETYPE_FONT(Text(u"x")));
    // Added out of order on purpose; the list has to come out sorted by first character.
    font->AddFontRange(100, 110);
    font->AddFontRange(10, 20);
    font->AddFontRange(50, 60);
    EXPECT_EQ(RangesOf(*font), (std::vector<std::pair<int32_t, int32_t>>{{10, 20}, {50, 60}, {100, 110}}));
    // The order jumps between the last, first and middle range, so a search that starts from the
    // last hit must be able to go both ways. 110, 10 and 60 are range ends and count as inside.
    for (int32_t ch : {105, 15, 55, 110, 10, 60}) EXPECT_TRUE(font->FontHasChar(ch)) << ch;
    // The values just outside each range.
    for (int32_t ch : {9, 21, 61, 111, 0}) EXPECT_FALSE(font->FontHasChar(ch)) << ch;
    // Inserted in front after searches have run, which moves the other ranges up by one place.
    // Both the new range and an old one must still be found.
    font->AddFontRange(0, 5);
    EXPECT_TRUE(font->FontHasChar(3));
    EXPECT_TRUE(font->FontHasChar(58));
}

TEST_F(VfontTest, MembersAreReadInKeyOrderWithSetsScalesAndOrders) {
    // An entry holds the ranges, then an optional scale in percent, then an optional order.
    // "@name" stands for a list in the "ranges" section, and "|" separates items.
    StartWith({{"mixed",
                "[fonts]\nlatin = 0x20-0x7F|0xA0-0xFF\narabic = @arabic 90\n"
                "[ranges]\narabic = 0x0600-0x06FF|0xFB50-0xFDFF\n"},
               {"thai", "[fonts]\nlatin = 0x20-0x24F\nsans = 0xE00-0xE7F 100\n"},
               {"ordered", "[fonts]\nlatin = 0x20-0x24F\nsans = 0xE00-0xE7F 100 7\n"},
               {"digits", "[fonts]\nsans = @digits|@loop\n[ranges]\ndigits = 0x30-0x39|0x660-0x669\n"
                          "loop = @loop|@digits|0x41\n"},
               {"plain", "[fonts]\nsans = @digits\n"}});
    std::unique_ptr<VFONT_FONT> mixed = Open("mixed");
    ASSERT_NE(mixed, nullptr);
    // "arabic" becomes member 1 although "latin" is written first: the keys are taken in sorted
    // order and numbered from 1.
    EXPECT_EQ(Orders(*mixed), (std::vector<int32_t>{1, 2}));
    const FREETYPE_FONT* first = mixed->GetMembers().at(1).get();
    EXPECT_EQ(NameOf(first), "arabic");
    EXPECT_EQ(RangesOf(*first), (std::vector<std::pair<int32_t, int32_t>>{{0x600, 0x6FF}, {0xFB50, 0xFDFF}}));
    EXPECT_EQ(NameOf(mixed->GetMembers().at(2).get()), "latin");
    // The scale floor of 90 %: 0.8 is refused, 0.95 taken.
    FREETYPE_FONT* arabic = mixed->GetMembers().at(1).get();
    arabic->SetScale(0.8);
    // After the refused value the scale reads 1.0, so the member is used at full size.
    EXPECT_EQ(arabic->GetScale(), 1.0);
    arabic->SetScale(0.95);
    EXPECT_EQ(arabic->GetScale(), 0.95);
    EXPECT_EQ(mixed->GetSize(), arabic->GetSize());
    // Scaling a member leaves the composite's own scale alone.
    EXPECT_EQ(mixed->GetScale(), 1.0);

    std::unique_ptr<VFONT_FONT> thai = Open("thai");
    ASSERT_NE(thai, nullptr);
    EXPECT_EQ(Orders(*thai), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(NameOf(thai->GetMembers().at(2).get()), "sans");
    std::unique_ptr<VFONT_FONT> ordered = Open("ordered");
    ASSERT_NE(ordered, nullptr);
    // The written order 7 replaces the number 2 that "sans" gets in the file before.
    EXPECT_EQ(Orders(*ordered), (std::vector<int32_t>{1, 7}));

    std::unique_ptr<VFONT_FONT> digits = Open("digits");
    ASSERT_NE(digits, nullptr);
    // "loop" names itself and also "digits", which is already in the list. The reading must still
    // end, and each range appears once, sorted, with 0x41 between the two digit blocks.
    EXPECT_EQ(RangesOf(*digits->GetMembers().at(1)),
              (std::vector<std::pair<int32_t, int32_t>>{{0x30, 0x39}, {0x41, 0x41}, {0x660, 0x669}}));
    // Without a "ranges" section "@digits" is an ordinary item.
    std::unique_ptr<VFONT_FONT> plain = Open("plain");
    ASSERT_NE(plain, nullptr);
    // The item is then read as a number, which fails and gives 0, so the member covers just
    // character 0.
    EXPECT_EQ(RangesOf(*plain->GetMembers().at(1)), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
}

TEST_F(VfontTest, BadFilesGiveNoCompositeOrKeepTheMembersReadBefore) {
    StartWith({{"norange", "[fonts]\narabic = 0x600-0x6FF\nlatin = |\n"},
               {"missing", "[fonts]\narabic = 0x600-0x6FF\nbogus = 0x20-0x7F\nlatin = 0x20-0x7F\n"},
               {"escape", "[fonts]\n..\\latin = 0x20-0x7F\nlatin = 0x20-0x7F\n"},
               {"nofonts", "[ranges]\na = 0x20\n"}});
    test_support::LOG_CAPTURE log("fontsys");
    // An entry without any range discards the whole composite, even though "arabic" before it was
    // good, and nothing is logged.
    EXPECT_EQ(Open("norange"), nullptr);
    EXPECT_EQ(log.Count("Bad vfont file"), 0);

    std::unique_ptr<VFONT_FONT> missing = Open("missing");
    ASSERT_NE(missing, nullptr);
    // Reading stops at the font that cannot be found: "arabic" comes before it and is kept, while
    // "latin" comes after it and is not read.
    EXPECT_EQ(Orders(*missing), (std::vector<int32_t>{1}));
    EXPECT_EQ(log.Count("fontsys", 1, "Bad vfont file, font (bogus) missing"), 1) << log.Dump();

    log.Clear();
    // "..\latin" sorts before "latin" and is not accepted as a font name. It fails as the first
    // entry, so there is no member to keep and no composite.
    EXPECT_EQ(Open("escape"), nullptr);
    EXPECT_EQ(log.Count("fontsys", 1, "Bad vfont file, font (..\\latin) missing"), 1) << log.Dump();

    // Cleared so that the count below covers these three calls alone. A file without a "fonts"
    // section, an absent file and a name with a path all give null without a log line.
    log.Clear();
    EXPECT_EQ(Open("nofonts"), nullptr);
    EXPECT_EQ(Open("absent"), nullptr);
    EXPECT_EQ(Open("../skin/fonts/missing"), nullptr);
    EXPECT_EQ(log.Count("vfont"), 0);
}

TEST_F(VfontTest, MetricsComeFromTheMembersBelowOrderOneHundred) {
    StartWith({{"metrics", "[fonts]\nlatin = 0x20-0x7F\nsans = 0x600-0x6FF\ntall = 0x400-0x4FF 100 100\n"}});
    std::unique_ptr<VFONT_FONT> font = Open("metrics");
    ASSERT_NE(font, nullptr);
    // Members are loaded before the size is set, since the heights compared below come from the
    // loaded faces.
    font->EnsureLoaded();
    font->SetSize(20);
    int32_t line = 0;
    int32_t align = 0;
    // Orders 1 and 2 supply the expected heights; the tall face has order 100 and must not count.
    for (int32_t order : {1, 2}) {
        line = std::max(line, font->GetMembers().at(order)->GetLineHeight());
        align = std::max(align, font->GetMembers().at(order)->GetAlignHeight());
    }
    // Makes the next check meaningful: if the tall face were no taller, the composite's height
    // would be the same with or without it.
    ASSERT_GT(font->GetMembers().at(100)->GetLineHeight(), line);
    EXPECT_EQ(font->GetLineHeight(), line);
    EXPECT_EQ(font->GetAlignHeight(), align);
    // The size still reaches the member at order 100, which is left out of the line metrics but
    // not of the settings.
    EXPECT_EQ(font->GetMembers().at(100)->GetSize(), 20);

    EXPECT_EQ(font->GetStyle(), 0);
    font->SetItalic(true);
    // Italic is bit 0 and bold is bit 1: 1 for italic, 3 for both, and 2 once italic is cleared
    // without touching bold.
    EXPECT_EQ(font->GetStyle(), 1);
    font->SetBold(true);
    EXPECT_EQ(font->GetStyle(), 3);
    font->SetItalic(false);
    EXPECT_EQ(font->GetStyle(), 2);
    EXPECT_TRUE(font->GetMembers().at(2)->IsBold());
    EXPECT_STREQ(font->GetKindName(), "VFONT");
    // This stays false although bold has been set as a style above.
    EXPECT_FALSE(font->IsBoldFace());
    // A cap height has no effect on a composite, whose line height still comes from its members.
    font->SetCapHeight(1000);
    EXPECT_EQ(font->GetLineHeight(), line);
    font->GetMembers().at(1)->SetTabularDigits(true);
    // One member with tabular digits is enough for the composite to report them.
    EXPECT_EQ(font->GetTabularDigits(), 1);
    font->SetTabularDigits(false);
    EXPECT_EQ(font->GetMembers().at(100)->GetTabularDigits(), 0);
    // Unlike the line height, the underline takes the largest value of all members, including the
    // one at order 100.
    int32_t lowest = 0;
    for (const auto& member : font->GetMembers()) lowest = std::max(lowest, member.second->GetUnderlinePosition());
    EXPECT_EQ(font->GetUnderlinePosition(), lowest);
}

TEST_F(VfontTest, ATextLoadsOnlyTheMembersItNeeds) {
    StartWith({{"lazy", "[fonts]\nlatin = 0x20-0x7F\nsans = 0x600-0x6FF\n"}});
    std::unique_ptr<VFONT_FONT> font = Open("lazy");
    ASSERT_NE(font, nullptr);
    // Opening the file reads the entries but loads no face, which is the starting point this test
    // needs.
    ASSERT_TRUE(font->GetMembers().at(1)->IsLazy());
    // The three letters belong to "latin", and the marker between them must not cause another
    // member to load.
    font->EnsureLoadedFor(Text(u"a\u20FFbc"));
    EXPECT_EQ(font->GetMembers().at(1)->GetLoadState(), 1);
    EXPECT_EQ(font->GetMembers().at(2)->GetLoadState(), 0);
}

TEST_F(VfontTest, CharactersGoToTheirMemberOrToOneThatHasTheGlyph) {
    StartWith({{"pair", "[fonts]\nlatin = 0x20-0x7F|0x600-0x6FF\nsans = 0x600-0x6FF\n"}});
    std::unique_ptr<VFONT_FONT> font = Open("pair");
    ASSERT_NE(font, nullptr);
    font->EnsureLoaded();
    // The capture starts after loading, so the lines counted here come from the character lookups.
    test_support::LOG_CAPTURE log("fontsys");
    EXPECT_EQ(NameOf(font->FontForChar(u'A')), "latin");
    EXPECT_EQ(log.Lines().size(), 0u);
    // U+0628 is the Serif's range but it has no Arabic.
    EXPECT_EQ(NameOf(font->FontForChar(0x0628)), "sans");
    EXPECT_TRUE(font->HasGlyph(0x0628));
    // Two lines, one from FontForChar and one from HasGlyph, because each makes the same failed
    // try with "latin" first. The two bytes are U+0628 in UTF-8.
    EXPECT_EQ(log.Count("fontsys", 1, "Glyph not found in its assigned font (latin) for: '\xD8\xA8'"), 2) << log.Dump();
    // U+4E00 is in no member's range and neither face has a glyph for it, so there is nothing to
    // fall back to.
    EXPECT_EQ(font->FontForChar(0x4E00), nullptr);
    EXPECT_EQ(log.Count("fontsys", 1, "Font not found for: '\xE4\xB8\x80'"), 1) << log.Dump();
}

TEST_F(VfontTest, TextsSplitIntoRunsWithBalancedHighlightMarks) {
    StartWith({{"runs", "[fonts]\nlatin = 0x61-0x62\nsans = 0x63-0x64\n"}});
    std::unique_ptr<VFONT_FONT> font = Open("runs");
    ASSERT_NE(font, nullptr);
    font->EnsureLoaded();
    struct CASE {
        std::u16string text;
        std::vector<std::pair<std::u16string, std::string>> runs;
    };
    // A highlight still open at a border is closed in the first run and opened again in the next.
    // The character after "\f" stays with it, so "c" remains in the "latin" run. A character
    // without a font joins the run that follows it; at the end of the text there is none, and it
    // is dropped.
    const CASE cases[] = {
        {u"ab\u20FFcd", {{u"ab\u20FF\u20FF", "latin"}, {u"\u20FFcd\u20FF", "sans"}}},
        {u"a\fcd", {{u"a\fc", "latin"}, {u"d", "sans"}}},
        {u"\u4E00ab", {{u"\u4E00ab", "latin"}}},
        {u"a\u4E00c", {{u"a", "latin"}, {u"\u4E00c", "sans"}}},
        {u"ac\u4E00", {{u"a", "latin"}, {u"c", "sans"}}},
        {u"", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(Narrow(Text(c.text)));
        std::vector<FONT_RUN> runs = font->SplitRuns(Text(c.text));
        std::vector<std::pair<std::u16string, std::string>> got;
        // Text and font name are copied out before FreeRuns, which empties the list.
        for (const FONT_RUN& run : runs) got.emplace_back(Units(run.text), NameOf(run.font));
        EXPECT_EQ(got, c.runs);
        VFONT_FONT::FreeRuns(runs);
        EXPECT_TRUE(runs.empty());
    }
}

class VfontRunsTest : public VfontTest {
protected:
    // The base set-up runs first because it provides what StartWith uses. Keys are sorted, so
    // "arabic" is member 1 and "latin" member 2, although the file lists them the other way round.
    void SetUp() override {
        VfontTest::SetUp();
        StartWith({{"mix", "[fonts]\nlatin = 0x20-0x7F\narabic = 0x600-0x6FF\n"}});
        font_ = Open("mix");
        ASSERT_NE(font_, nullptr);
        font_->EnsureLoaded();
        font_->SetSize(20);
        latin_ = font_->GetMembers().at(2).get();
        arabic_ = font_->GetMembers().at(1).get();
    }
    // The members' glyphs go before the FreeType library does.
    void Shutdown() override {
        font_.reset();
        VfontTest::Shutdown();
    }
    std::unique_ptr<VFONT_FONT> font_;
    // Borrowed from the composite in font_, so both pointers are invalid once Shutdown has reset
    // it.
    FREETYPE_FONT* latin_ = nullptr;
    FREETYPE_FONT* arabic_ = nullptr;
};

TEST_F(VfontRunsTest, RunsAreMeasuredOneAfterTheOther) {
    TEXT_LAYOUT alone;
    alone.text = Text(u"A");
    std::vector<int32_t> aloneAdvances;
    // Starts at pen 5 rather than 0, so that a start position lost on the way would change the
    // result. The widths are not wanted, and null is accepted for them.
    latin_->MeasureGlyphs(alone, nullptr, &aloneAdvances, 5);
    TEXT_LAYOUT second;
    second.text = Text(u"\u0628");
    std::vector<int32_t> secondAdvances;
    // The second reference starts where the first ended, which is what the composite has to do
    // between its runs.
    arabic_->MeasureGlyphs(second, nullptr, &secondAdvances, alone.penXAfter);

    TEXT_LAYOUT both;
    both.text = Text(u"A\u20FF\u0628");
    std::vector<int32_t> widths;
    std::vector<int32_t> advances;
    const FONT_SIZE size = font_->MeasureGlyphs(both, &widths, &advances, 5);
    // The text is split for measuring, but the caller's layout must still hold it whole
    // afterwards.
    EXPECT_EQ(Units(both.text), u"A\u20FF\u0628");
    // One slot per text unit, filled by glyph: the marker takes none, so the Arabic letter is in
    // slot 1 and slot 2 stays 0.
    ASSERT_EQ(advances.size(), 3u);
    EXPECT_EQ(advances[0], aloneAdvances[0]);
    EXPECT_EQ(advances[1], secondAdvances[0]);
    EXPECT_EQ(advances[2], 0);
    EXPECT_EQ(both.penXAfter, second.penXAfter);
    // The bounds are the union of both runs, not those of the last one measured.
    EXPECT_EQ(both.left, std::min(alone.left, second.left));
    EXPECT_EQ(both.right, std::max(alone.right, second.right));
    EXPECT_EQ(both.top, std::min(alone.top, second.top));
    EXPECT_EQ(size.width, both.right - both.left);
    // The first-glyph position comes from the first run; later runs must not overwrite it.
    EXPECT_EQ(both.firstX, alone.firstX);

    // Slot 4 alike, and a text of one run gives the member's own results.
    TEXT_LAYOUT measured;
    measured.text = Text(u"A\u0628");
    const FONT_SIZE measuredSize = font_->Measure(measured, FONT_SIZE{0, 0}, FONT_POINT{5, 0});
    EXPECT_EQ(measuredSize.width, size.width);
    TEXT_LAYOUT one;
    one.text = Text(u"Ab");
    TEXT_LAYOUT own;
    own.text = Text(u"Ab");
    // Compared at another start, 3,4, to show that the position is passed on to the member
    // unchanged.
    EXPECT_EQ(font_->Measure(one, FONT_SIZE{0, 0}, FONT_POINT{3, 4}).width,
              latin_->Measure(own, FONT_SIZE{0, 0}, FONT_POINT{3, 4}).width);
    EXPECT_EQ(one.penXAfter, own.penXAfter);
}

TEST_F(VfontRunsTest, EachMemberDrawsItsRunWithItsPartOfTheRecords) {
    std::vector<uint16_t> pixels(80 * 40, 0);
    // One record more than there are glyphs, to show that the last one is left alone.
    std::vector<GLYPH_RECORD> records(3);
    TEXT_LAYOUT text;
    text.text = Text(u"A\u0628");
    text.buffer = pixels.data();
    text.bufferWidth = 80;
    text.bufferHeight = 40;
    font_->DrawText(text, FONT_POINT{2 * 64, 30 * 64}, DRAW_LOAD_GLYPHS, 0xFFFF, 0, 0, 2, records);
    EXPECT_GT(records[0].width, 0);
    EXPECT_GT(records[1].width, 0);
    EXPECT_TRUE(records[2].coverage.empty());
    std::vector<GLYPH_RECORD> own(1);
    TEXT_LAYOUT beh;
    beh.text = Text(u"\u0628");
    // The letter prepared by its own font alone gives the reference: record 1 must hold that
    // coverage, so the second run did not start again at record 0.
    arabic_->DrawText(beh, FONT_POINT{0, 0}, DRAW_PREPARE_ONLY, 0, 0, 0, 1, own);
    EXPECT_EQ(records[1].coverage, own[0].coverage);
    // The pen drops its fraction between runs. With advances of 876 and 1200, 128 + 876 = 1004 is
    // cut to 960, and (960 + 1200) >> 6 is 33; carrying the fraction over would give 34.
    EXPECT_EQ(text.penXAfter, ((((2 * 64 + records[0].advanceX) >> 6) << 6) + records[1].advanceX) >> 6);

    // A count of one leaves the second run undrawn.
    std::vector<GLYPH_RECORD> limited(2);
    std::vector<uint16_t> more(80 * 40, 0);
    text.buffer = more.data();
    // The count covers the whole text and not each run, so the first run uses it up.
    font_->DrawText(text, FONT_POINT{2 * 64, 30 * 64}, DRAW_LOAD_GLYPHS, 0xFFFF, 0, 0, 1, limited);
    EXPECT_GT(limited[0].width, 0);
    EXPECT_TRUE(limited[1].coverage.empty());
}

TEST_F(VfontRunsTest, OutlinesOfRunsStandSideBySide) {
    TEXT_LAYOUT text;
    text.text = Text(u"A\u0628");
    std::vector<GLYPH_OUTLINE> paths;
    FONT_SIZE_D size{0, 0};
    font_->GetOutline(size, text, 2, paths);
    ASSERT_EQ(paths.size(), 2u);
    TEXT_LAYOUT a;
    a.text = Text(u"A");
    std::vector<GLYPH_OUTLINE> aPaths;
    FONT_SIZE_D aSize{0, 0};
    latin_->GetOutline(aSize, a, 1, aPaths);
    TEXT_LAYOUT b;
    b.text = Text(u"\u0628");
    std::vector<GLYPH_OUTLINE> bPaths;
    FONT_SIZE_D bSize{0, 0};
    arabic_->GetOutline(bSize, b, 1, bPaths);
    // Widths add up because the runs stand on one line, while the height is that of the tallest
    // run.
    EXPECT_DOUBLE_EQ(size.width, aSize.width + bSize.width);
    EXPECT_DOUBLE_EQ(size.height, std::max(aSize.height, bSize.height));
}

TEST_F(VfontTest, TheManagersCompositePassOpensVfontFilesFirst) {
    StartWith({{"mixed", "[fonts]\nlatin = 0x20-0x7F\narabic = 0x600-0x6FF\n"}},
              "[interface]\nvfont_enabled=1\n");
    test_support::LOG_CAPTURE log("fontsys");
    I_FONT* mixed = manager_->GetFont(Wide("mixed"));
    ASSERT_NE(mixed, nullptr);
    EXPECT_STREQ(mixed->GetKindName(), "VFONT");
    I_FONT* sans = manager_->GetFont(Wide("sans"));
    ASSERT_NE(sans, nullptr);
    // There is no "sans.vfont", so the composite pass finds nothing and the plain font file is
    // used.
    EXPECT_STREQ(sans->GetKindName(), "FREETYPE");
    // Neither kind of file exists for "x". The manager logs this once and still returns a font, so
    // callers do not get null.
    I_FONT* x = manager_->GetFont(Wide("x"));
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(log.Count("fontsys", 2, "FONTMANAGER: Cannot find vfont x, using default vfont tahoma."), 1)
        << log.Dump();
}

TEST_F(VfontTest, WithoutTheSwitchVfontFilesAreNotRead) {
    // Both "sans.vfont" and "sans.ttf" are in the folder, so the kind of font returned tells which
    // one was read.
    StartWith({{"sans", "[fonts]\nlatin = 0x20-0x7F\n"}});
    I_FONT* sans = manager_->GetFont(Wide("sans"));
    ASSERT_NE(sans, nullptr);
    EXPECT_STREQ(sans->GetKindName(), "FREETYPE");
}

}  // namespace
}  // namespace vfont_font_test
}  // namespace services_test
