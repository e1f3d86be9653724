// Measuring, drawing and outlining texts with the TrueType font over
// DejaVu Sans at 20 pixels: inline codes, superscript, tabular digits,
// buffers, kerning, markers, glyph records, halo, shadow and outlines.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "services/fonts/font_helpers.h"
#include "services/fonts/freetype_font.h"
#include "services/fonts/glyph_entry.h"
#include "services/chartables/char_tables.h"
#include "tests/services/fonts/font_test_support.h"

namespace services_test {
namespace text_measure_test {
namespace {

// The length is passed on its own and counts UTF-16 units, so a style code or marker in a test
// text counts as one unit just as a letter does.
WSTRING Text(const std::u16string& text) {
    return WSTRING::ConstructFromChars(text.c_str(), static_cast<int32_t>(text.size()));
}

// Each test gets its own font through Sans and measures through Glyphs. Sizes are whole pixels,
// while advances, widths and kerning are in 1/64 pixel.
class TextMeasureTest : public FontManagerTest {
protected:
    // The font file is copied before Start so that it is in the folder when the manager comes up.
    // ASSERT_NE cannot be used in a function that returns a value, so a failed lookup is recorded
    // here, null is returned, and each caller asserts again before it uses the pointer.
    FREETYPE_FONT* Sans(const std::string& config = "") {
        CopyFont("DejaVuSans.ttf", "skin/fonts/sans.ttf");
        Start(config);
        FREETYPE_FONT* font = Font("sans");
        EXPECT_NE(font, nullptr);
        if (font) font->SetSize(20);
        return font;
    }

    // The layout is kept beside the results because measuring also writes to it: the bounds, the
    // markers and the pen end are read from there afterwards.
    struct MEASURED {
        FONT_SIZE size;
        TEXT_LAYOUT layout;
        std::vector<int32_t> widths;
        std::vector<int32_t> advances;
    };
    // Measures from pen position 0. The two vectors are filled by glyph position, not by text
    // unit: a code in the text takes no slot, and the slots left over at the end read 0.
    MEASURED Glyphs(I_FONT* font, const std::u16string& text, uint8_t flags = 0, int16_t spacing = 0) {
        MEASURED m;
        m.layout.text = Text(text);
        m.layout.flags = flags;
        m.layout.spacing = spacing;
        m.size = font->MeasureGlyphs(m.layout, &m.widths, &m.advances, 0);
        return m;
    }
};

TEST_F(TextMeasureTest, InlineStyleCodesTakeNoPositionAndLeaveTheStyleWordAsItWas) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    // Width of a plain "b", the yardstick for both bold checks below. It is taken first, while no
    // code has touched the font.
    const int32_t plainB = Glyphs(font, u"b").widths[0];
    const uint16_t style = font->GetStyle();

    // U+0C62 turns bold on in the middle of the text. "b" is the third unit but the second glyph,
    // so its width is in slot 1.
    const MEASURED bold = Glyphs(font, u"a\u0C62b");
    EXPECT_GT(bold.widths[1], plainB);
    EXPECT_EQ(bold.widths[2], 0);  // the code took no glyph position
    EXPECT_EQ(font->GetStyle(), style);
    FONT_SIZE viaString{0, 0};
    // MeasureString has to treat the code the same way, or the two ways of measuring would
    // disagree about the width of one text.
    font->MeasureString(viaString, Text(u"a\u0C62b"), nullptr, nullptr, 0);
    EXPECT_EQ(viaString.width, bold.size.width);

    // U+0C6E ends the bold part. Five units give three glyphs: "a" in slot 0, the bold "b" in slot
    // 1 and a "b" of plain width in slot 2.
    const MEASURED ended = Glyphs(font, u"a\u0C62b\u0C6Eb");
    EXPECT_GT(ended.widths[1], plainB);
    EXPECT_EQ(ended.widths[2], plainB);
    EXPECT_EQ(font->GetStyle(), style);
}

TEST_F(TextMeasureTest, SuperscriptIsSmallerAndRaisedAndTheSizeComesBack) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    const int32_t xWidth = Glyphs(font, u"x").widths[0];
    font->SetSize(11);  // (int)(20 x 0.58)
    // The reference for the raised digit: the same character set at the reduced size without any
    // code. The size goes back to 20 right after, so that the coded texts start from the full
    // size.
    const MEASURED small = Glyphs(font, u"2");
    font->SetSize(20);

    // U+00A4 opens and closes the superscript and takes no glyph position, so "2" is in slot 0 and
    // "x" in slot 1. The width of "x" shows that the full size is back within the same text.
    const MEASURED raised = Glyphs(font, u"\u00A42\u00A4x");
    EXPECT_EQ(raised.widths[0], small.widths[0]);
    EXPECT_EQ(raised.widths[1], xWidth);
    // The bounds cover the whole text, so the digit is measured without the taller neighbour that
    // would hide its own top and bottom.
    const MEASURED digitOnly = Glyphs(font, u"\u00A42\u00A4");
    // The raise is 384 units of 1/64 pixel, that is 6 pixels. Both edges get smaller by 6 because
    // y grows downwards; a digit that was merely stretched would move one edge only.
    EXPECT_EQ(digitOnly.layout.top, small.layout.top - 384 / 64);
    EXPECT_EQ(digitOnly.layout.bottom, small.layout.bottom - 384 / 64);

    // Here the superscript is never closed. The size must return to 20 at the end of the text too,
    // or the next text would be measured at 11.
    Glyphs(font, u"\u00A42");
    EXPECT_EQ(font->GetSize(), 20);
    EXPECT_EQ(Glyphs(font, u"x").widths[0], xWidth);
}

TEST_F(TextMeasureTest, TabularDigitsAdvanceByTheWidestDigit) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    // Taken before the switch is turned on, since the setting belongs to the font and changes each
    // later measurement.
    const MEASURED proportional = Glyphs(font, u"18");
    font->SetTabularDigits(true);
    const MEASURED tabular = Glyphs(font, u"18");
    font->Prepare();
    EXPECT_EQ(tabular.advances[0], font->GetWidestDigitAdvance());
    EXPECT_EQ(tabular.advances[1], font->GetWidestDigitAdvance());
    // The reported width is the shared advance as well, not the digit's own width, so columns of
    // numbers line up by either value.
    EXPECT_EQ(tabular.widths[0], tabular.advances[0]);
    // Not less, rather than greater: in a face whose digits already share one advance the two
    // values are equal.
    EXPECT_GE(font->GetWidestDigitAdvance(), proportional.advances[0]);
}

TEST_F(TextMeasureTest, CoverageBuffersKeepTheLargerValueAndStayInsideBufferAndLimit) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    struct CASE {
        uint8_t mode;
        uint8_t maximum;
    };
    // The mode sets the scale of the coverage: full coverage is written as 32 in mode 5 and as 255
    // in mode 0. The straight stems of "HIH" give pixels that are covered completely, so the
    // maximum reaches the top of each scale.
    for (const CASE& c : {CASE{5, 32}, CASE{0, 255}}) {
        SCOPED_TRACE(c.mode);
        std::vector<uint8_t> pixels(80 * 30, 0);
        TEXT_LAYOUT layout;
        layout.text = Text(u"HIH");
        layout.buffer = pixels.data();
        layout.bufferWidth = 80;
        layout.bufferHeight = 30;
        layout.bufferMode = c.mode;
        font->Measure(layout, FONT_SIZE{80, 30}, FONT_POINT{2, 22});
        EXPECT_EQ(*std::max_element(pixels.begin(), pixels.end()), c.maximum);
    }

    // Merging keeps the larger value.
    std::vector<uint8_t> pixels(80 * 30, 100);
    TEXT_LAYOUT layout;
    layout.text = Text(u"o");
    layout.buffer = pixels.data();
    layout.bufferWidth = 80;
    layout.bufferHeight = 30;
    font->Measure(layout, FONT_SIZE{80, 30}, FONT_POINT{2, 22});
    // Every pixel started at 100. The minimum shows that neither empty nor faint glyph pixels
    // lowered one, and the maximum that the letter was really written.
    EXPECT_EQ(*std::min_element(pixels.begin(), pixels.end()), 100);
    EXPECT_EQ(*std::max_element(pixels.begin(), pixels.end()), 255);

    // Guard bytes around a small buffer, glyphs partly outside it, and a
    // 3 x 3 limit from each glyph's corner.
    const size_t guard = 64;
    // 64 guard bytes, 12 x 10 = 120 bytes of buffer and 64 guard bytes again, 248 in all. Just the
    // middle part is cleared, and the buffer pointer is set past the first guard, so a write
    // before or after the buffer changes a 0xAB.
    std::vector<uint8_t> guarded(guard + 12 * 10 + guard, 0xAB);
    std::fill(guarded.begin() + guard, guarded.end() - guard, 0);
    TEXT_LAYOUT clipped;
    clipped.text = Text(u"WW");
    clipped.buffer = guarded.data() + guard;
    clipped.bufferWidth = 12;
    clipped.bufferHeight = 10;
    // The pen starts 5 pixels left of the buffer with the baseline below its 10 rows, and two wide
    // letters run past column 12. The 40 x 40 limit is larger than the buffer, so it is the
    // buffer's own size that has to stop the writes.
    font->Measure(clipped, FONT_SIZE{40, 40}, FONT_POINT{-5, 12});
    for (size_t i = 0; i < guard; ++i) {
        ASSERT_EQ(guarded[i], 0xAB);
        ASSERT_EQ(guarded[guarded.size() - 1 - i], 0xAB);
    }
    std::vector<uint8_t> small(40 * 40, 0);
    TEXT_LAYOUT limited;
    limited.text = Text(u"H");
    limited.buffer = small.data();
    limited.bufferWidth = 40;
    limited.bufferHeight = 40;
    font->Measure(limited, FONT_SIZE{3, 3}, FONT_POINT{5, 30});
    // The start values lie outside the buffer on the opposite side, so the first written pixel
    // replaces all four.
    int32_t minX = 40, maxX = -1, minY = 40, maxY = -1;
    for (int32_t y = 0; y < 40; ++y) {
        for (int32_t x = 0; x < 40; ++x) {
            if (small[static_cast<size_t>(y * 40 + x)] == 0) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    // Without this check an empty buffer would pass: maxX - minX would be -1 - 40 = -41, which is
    // also at most 2.
    ASSERT_GE(maxX, 0);
    EXPECT_LE(maxX - minX, 2);
    EXPECT_LE(maxY - minY, 2);
}

TEST_F(TextMeasureTest, KerningNarrowsPairsTurnsWithTheTextAndStaysOutOfCells) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    // The rest compares pair distances, which would all be 0 in a face without kerning data.
    ASSERT_TRUE(FT_HAS_KERNING(font->GetFace()));
    const MEASURED apart = Glyphs(font, u"V");
    const MEASURED pair = Glyphs(font, u"AV");
    // Kerning is charged to the second glyph of the pair: the advance of "V" shrinks when "A"
    // stands before it.
    EXPECT_LT(pair.advances[1], apart.advances[0]);
    // Negative, in 1/64 pixel. All the kerning checks that follow are made against this one
    // measured value.
    const int32_t dx = pair.advances[1] - apart.advances[0];

    const uint32_t a = font->GlyphIndex(u'A');
    const uint32_t v = font->GlyphIndex(u'V');
    // KerningOf takes glyph indexes, not characters, and gives a vector. On level text the vector
    // has no y part.
    const FONT_POINT flat = font->KerningOf(a, v);
    EXPECT_EQ(flat.x, dx);
    EXPECT_EQ(flat.y, 0);
    font->SetAngle(M_PI / 2);
    // The new angle is prepared before KerningOf is asked directly. A quarter turn takes (dx, 0)
    // to (0, dx); the tolerance of 1/64 pixel allows for rounding in the rotation.
    font->Prepare();
    const FONT_POINT turned = font->KerningOf(a, v);
    EXPECT_NEAR(turned.x, 0, 1);
    EXPECT_NEAR(turned.y, dx, 1);
    // Measure adds the turned vector: no x part in the advance any more.
    const MEASURED upright = Glyphs(font, u"AV");
    // Measured again at the new angle, because the value taken on level text is no fair comparison
    // for turned text.
    const MEASURED single = Glyphs(font, u"V");
    EXPECT_NEAR(upright.advances[1], single.advances[0], 1);
    std::vector<GLYPH_RECORD> records(2);
    TEXT_LAYOUT layout;
    layout.text = Text(u"AV");
    // Preparing needs no pixel buffer, so the layout has none. The records must carry the same
    // turned vector that KerningOf returned.
    font->DrawText(layout, FONT_POINT{0, 0}, DRAW_PREPARE_ONLY | DRAW_LOAD_GLYPHS, 0, 0, 0, 2, records);
    EXPECT_NEAR(records[1].kerningX, 0, 1);
    EXPECT_NEAR(records[1].kerningY, dx, 1);
    // Back to level text, so that the cell check differs from the first pair by the cell mode and
    // the spacing alone.
    font->SetAngle(0);

    // Spacing is given in whole pixels and added in 1/64 pixel, 2 * 64 = 128. The second advance
    // is exactly width plus spacing, which leaves no room for the negative kerning of "AV".
    const MEASURED cells = Glyphs(font, u"AV", TEXT_LAYOUT::CELL_MODE, 2);
    EXPECT_EQ(cells.advances[0], cells.widths[0] + 2 * 64);
    EXPECT_EQ(cells.advances[1], cells.widths[1] + 2 * 64);
}

TEST_F(TextMeasureTest, AMarkerWritesItsGlyphsStartAndPenAndTheRightEdgeEnds) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    const MEASURED plain = Glyphs(font, u"ab");
    const MEASURED marked = Glyphs(font, u"a\u20FFb");
    // One marker yields three numbers, each a pixel position times 256: the glyph's left edge, the
    // pen and the right end of the text.
    ASSERT_EQ(marked.layout.markers.size(), 3u);
    FREETYPE_FONT* f = font;
    GLYPH_ENTRY* b = f->GetGlyph(u'b');
    ASSERT_NE(b, nullptr);
    // The outline is requested before GetLeft is read; its return value is not needed here.
    b->GetOutline();
    const int32_t penB = plain.advances[0];  // the pen at "b"
    // Pen and left bearing are added before the shift, so the fraction is cut once. With a pen of
    // 785 and a left of 116, 901 >> 6 gives 14, while shifting each first would give 12 + 1 = 13.
    const int32_t glyphX = (penB + b->GetLeft()) >> 6;
    // The entry came from GetGlyph and is handed back as soon as its left bearing has been read.
    FREETYPE_FONT::ReleaseGlyph(b);
    // The first number has an extra 1 in its low part; the other two are plain multiples of 256.
    EXPECT_EQ(marked.layout.markers[0], glyphX * 256 + 1);
    EXPECT_EQ(marked.layout.markers[1], (penB >> 6) * 256);
    EXPECT_EQ(marked.layout.markers[2], marked.layout.right * 256);
    EXPECT_EQ(marked.size.width, plain.size.width);
}

TEST_F(TextMeasureTest, MissingGlyphsFallBackToTheSubstitutesOfTheNamesTable) {
    // The tables are dropped before the file is written, so that tables built earlier do not hide
    // the new entry, and again at the end, so that this small table does not reach later tests.
    DestroyTextLayoutTables();
    WriteApp("config/names.txt", "0E01\tTHAI CHARACTER KO KAI\n\tx (latin a - 0041)\n");
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GlyphIndex(0x0E01), font->GlyphIndex(u'A'));
    // Needed beside the comparison above: if both characters were missing, both would be index 0
    // and would still be equal.
    EXPECT_NE(font->GlyphIndex(0x0E01), 0u);
    EXPECT_TRUE(font->HasGlyph(0x0E01));
    // U+0E02 has no line in the table and no glyph in the face, so it stays at index 0, FreeType's
    // index for a missing glyph.
    EXPECT_EQ(font->GlyphIndex(0x0E02), 0u);
    EXPECT_FALSE(font->HasGlyph(0x0E02));
    DestroyTextLayoutTables();
}

// These tests mostly hand DrawText records made by hand, so the expected pixel values can be
// worked out without knowing a letter's shape.
class DrawTextTest : public TextMeasureTest {
protected:
    // A glyph of a single pixel with the given coverage. One byte is enough because coverage holds
    // width x rows bytes.
    static GLYPH_RECORD Dot(uint8_t coverage) {
        GLYPH_RECORD record;
        record.width = record.rows = 1;
        record.coverage = {coverage};
        return record;
    }
    // The text has one "x" for each record, so that each record has a glyph position. The flags
    // passed in do not include DRAW_LOAD_GLYPHS, so the given coverage is drawn and not the shape
    // of "x". The origin is in 1/64 pixel.
    void Draw(I_FONT* font, std::vector<uint16_t>& pixels, int32_t side, uint32_t flags, uint16_t colour,
              uint16_t second, std::vector<GLYPH_RECORD>& records, FONT_POINT origin) {
        TEXT_LAYOUT layout;
        layout.text = Text(std::u16string(records.size(), u'x'));
        layout.buffer = pixels.data();
        layout.bufferWidth = side;
        layout.bufferHeight = side;
        font->DrawText(layout, origin, flags, colour, second, 8, static_cast<int32_t>(records.size()), records);
    }
};

TEST_F(DrawTextTest, RecordsArePreparedWithoutDrawingAndDrawnAgainAlike) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    std::vector<GLYPH_RECORD> records(3);
    std::vector<uint16_t> untouched(60 * 60, 0x1234);
    TEXT_LAYOUT layout;
    layout.text = Text(u"H\u20FFg");  // two glyph positions, fewer than the records
    layout.buffer = untouched.data();
    layout.bufferWidth = layout.bufferHeight = 60;
    // The count of 5 is larger than both the 3 records and the 2 glyphs, so the work must stop at
    // the smallest of them. DRAW_PREPARE_ONLY fills the records but leaves the buffer alone.
    font->DrawText(layout, FONT_POINT{5 * 64, 30 * 64}, DRAW_PREPARE_ONLY, 0xFFFF, 0, 0, 5, records);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint16_t p) { return p == 0x1234; }));
    EXPECT_GT(records[0].width, 0);
    // Coverage is packed at one byte per pixel with no padding at the row ends.
    EXPECT_EQ(records[0].coverage.size(), static_cast<size_t>(records[0].width * records[0].rows));
    // "g" is in record 1, directly after "H": the marker between them takes no record.
    EXPECT_GT(records[1].rows, 0);
    EXPECT_TRUE(records[2].coverage.empty());

    std::vector<uint16_t> first(60 * 60, 0);
    layout.buffer = first.data();
    font->DrawText(layout, FONT_POINT{5 * 64, 30 * 64}, DRAW_LOAD_GLYPHS, 0xFFFF, 0, 0, 3, records);
    EXPECT_EQ(layout.right, layout.penXAfter);
    std::vector<uint16_t> again(60 * 60, 0);
    layout.buffer = again.data();
    // With no flags the records filled by the call before are drawn as they stand, which must give
    // the same pixels as loading them did.
    font->DrawText(layout, FONT_POINT{5 * 64, 30 * 64}, 0, 0xFFFF, 0, 0, 3, records);
    EXPECT_EQ(first, again);
    // Two blank buffers would also be equal, so one is checked for ink.
    EXPECT_NE(first, std::vector<uint16_t>(60 * 60, 0));
}

TEST_F(DrawTextTest, CoverageBlendsPerWidenedChannel) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    std::vector<uint16_t> pixels(9, 0);
    std::vector<GLYPH_RECORD> records{Dot(128)};
    Draw(font, pixels, 3, 0, 0xF800, 0, records, FONT_POINT{64, 64});
    // Origin 64,64 is pixel 1,1, index 1 * 3 + 1 = 4. The red channel 31 widens to 248, 248 x 128
    // / 256 = 124, and narrowing gives 124 >> 3 = 15, which is 0x7800 in place.
    EXPECT_EQ(pixels[4], 0x7800);
    EXPECT_EQ(pixels[0], 0);
}

TEST_F(DrawTextTest, HaloSurroundsTheGlyphByOnePixelInTheSecondColour) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    std::vector<uint16_t> pixels(7 * 7, 0);
    std::vector<GLYPH_RECORD> records{Dot(255)};
    Draw(font, pixels, 7, DRAW_OUTLINE_EFFECT | DRAW_PLAIN_EFFECT_COLOUR, 0xF800, 0x001F, records,
         FONT_POINT{3 * 64, 3 * 64});
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * 7 + x)]; };
    EXPECT_EQ(at(3, 3), 0xF800 - 0x0800);  // 248 x 255 / 256 narrowed
    // The direct neighbours take the second colour with the same rounding: blue 31 widens to 248,
    // becomes 247 and narrows to 30, or 0x1E.
    EXPECT_EQ(at(2, 3), 0x001E);
    EXPECT_EQ(at(3, 4), 0x001E);
    EXPECT_NE(at(2, 2), 0);  // the corner gets the ramp
    // Two pixels from the dot the halo has ended.
    EXPECT_EQ(at(1, 3), 0);
    EXPECT_EQ(at(5, 5), 0);

    // The next glyph's halo leaves this glyph's ink in front.
    std::vector<uint16_t> pair(7 * 7, 0);
    std::vector<GLYPH_RECORD> two{Dot(255), Dot(255)};
    // An advance of 64 is one pixel, so the second dot lands at 4,3, where the first dot's halo
    // falls, and its own halo falls on the first dot.
    two[0].advanceX = 64;
    Draw(font, pair, 7, DRAW_OUTLINE_EFFECT | DRAW_PLAIN_EFFECT_COLOUR, 0xF800, 0x001F, two, FONT_POINT{3 * 64, 3 * 64});
    // If each glyph were drawn complete before the next, this pixel would be covered by the second
    // halo and read 0x001E.
    EXPECT_EQ(pair[static_cast<size_t>(3 * 7 + 3)], 0xF000);
    EXPECT_EQ(pair[static_cast<size_t>(3 * 7 + 4)], 0xF000);
    EXPECT_EQ(pair[static_cast<size_t>(3 * 7 + 5)], 0x001E);

    // Without bit 7 a dark text gets a light halo.
    std::vector<uint16_t> plain(7 * 7, 0);
    Draw(font, plain, 7, DRAW_OUTLINE_EFFECT, 0x0000, 0x001F, records, FONT_POINT{3 * 64, 3 * 64});
    // The second colour passed in is not used here. 0xF7DE is white after the same rounding: the
    // channels 31, 63, 31 come out as 30, 62, 30.
    EXPECT_EQ(plain[static_cast<size_t>(3 * 7 + 2)], 0xF7DE);
}

// Outline type 2 in the configuration turns the same effect flag into a shadow instead of a halo.
TEST_F(DrawTextTest, ShadowWritesThePixelOneRightAndOneDown) {
    FREETYPE_FONT* font = Sans("[fonts]\nlegacy_2d_map_outline_type=2\n");
    ASSERT_NE(font, nullptr);
    std::vector<uint16_t> pixels(5 * 5, 0);
    std::vector<GLYPH_RECORD> records{Dot(255)};
    Draw(font, pixels, 5, DRAW_OUTLINE_EFFECT | DRAW_PLAIN_EFFECT_COLOUR, 0xF800, 0x07E0, records,
         FONT_POINT{2 * 64, 2 * 64});
    // All 25 pixels are checked, so a leftover halo around the dot would fail too. Index 12 is the
    // dot at 2,2 and index 18 its shadow at 3,3, where green 63 becomes 62, or 0x07C0.
    for (int32_t i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        if (i == 2 * 5 + 2) {
            EXPECT_EQ(pixels[static_cast<size_t>(i)], 0xF000);
        } else if (i == 3 * 5 + 3) {
            EXPECT_EQ(pixels[static_cast<size_t>(i)], 0x07C0);
        } else {
            EXPECT_EQ(pixels[static_cast<size_t>(i)], 0);
        }
    }
}

// A glyph that reaches past the buffer's edges is drawn, with its halo or
// shadow, as the same part of the glyph drawn whole into a larger buffer.
class CutGlyphTest : public DrawTextTest {
protected:
    // The top left corner of a 7 x 7 cut-out, in pixels of the large buffer.
    struct WINDOW {
        int32_t x, y;
    };
    // Draws the glyph once whole and once per window, with the origin moved back by the window's
    // corner, and compares pixel by pixel. For the window 14,6 the origin is -4,4, so the glyph
    // starts outside the small buffer.
    void ExpectCutAsWhole(FREETYPE_FONT* font, const std::vector<WINDOW>& windows) {
        GLYPH_RECORD glyph;
        glyph.width = glyph.rows = 9;
        // Each seventh pixel is empty in rows of nine, so the gaps shift from row to row and a cut
        // that is off by one row or column shows up. The largest value is 80 * 3 = 240, which
        // still fits a byte.
        for (int32_t i = 0; i < 81; ++i) glyph.coverage.push_back(static_cast<uint8_t>(i % 7 == 0 ? 0 : i * 3));
        const int32_t big = 30;
        std::vector<uint16_t> whole(big * big, 0);
        std::vector<GLYPH_RECORD> records{glyph};
        // The glyph covers pixels 10 to 18 and its halo 9 to 19, well inside the 30 x 30 buffer,
        // so this drawing is not cut anywhere.
        Draw(font, whole, big, DRAW_OUTLINE_EFFECT | DRAW_PLAIN_EFFECT_COLOUR, 0xF800, 0x07E0, records,
             FONT_POINT{10 * 64, 10 * 64});
        const int32_t side = 7;
        for (const auto& window : windows) {
            SCOPED_TRACE(testing::Message() << "window at " << window.x << "," << window.y);
            std::vector<uint16_t> part(side * side, 0);
            Draw(font, part, side, DRAW_OUTLINE_EFFECT | DRAW_PLAIN_EFFECT_COLOUR, 0xF800, 0x07E0, records,
                 FONT_POINT{(10 - window.x) * 64, (10 - window.y) * 64});
            for (int32_t y = 0; y < side; ++y) {
                for (int32_t x = 0; x < side; ++x) {
                    ASSERT_EQ(part[static_cast<size_t>(y * side + x)],
                              whole[static_cast<size_t>((window.y + y) * big + window.x + x)])
                        << "at " << x << "," << y;
                }
            }
        }
    }
};

// The glyph and halo fill 9 to 19 both ways. Window 4,4 sees just the upper left corner and 18,18
// the lower right one, while 0,9 and 9,0 miss both and must stay blank.
TEST_F(CutGlyphTest, HaloOfAGlyphCutByTheBufferEdges) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    // Windows of the large buffer cutting the glyph or its halo on each side.
    ExpectCutAsWhole(font, {{4, 4}, {8, 14}, {14, 6}, {13, 13}, {0, 9}, {9, 0}, {18, 18}});
}

TEST_F(CutGlyphTest, ShadowOfAGlyphCutByTheBufferEdges) {
    FREETYPE_FONT* font = Sans("[fonts]\nlegacy_2d_map_outline_type=2\n");
    ASSERT_NE(font, nullptr);
    // A shadow pixel takes the colour under its glyph pixel where that is in
    // the buffer, so only cuts through the right and lower part compare.
    ExpectCutAsWhole(font, {{4, 4}, {0, 9}, {9, 0}, {10, 10}});
}

// The contours of a path: each starts with a move point.
std::vector<std::vector<PATH_POINT>> Contours(const std::vector<PATH_POINT>& path) {
    std::vector<std::vector<PATH_POINT>> contours;
    for (const PATH_POINT& point : path) {
        if (point.kind == PATH_POINT::MOVE) contours.emplace_back();
        // Points in front of the first move belong to no contour and are dropped, so such a path
        // gives too few contours instead of a crash on back().
        if (!contours.empty()) contours.back().push_back(point);
    }
    return contours;
}

TEST_F(TextMeasureTest, OutlinesAreClosedContoursOfLinesAndQuadraticCurves) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    struct CASE {
        std::u16string text;
        size_t contours;
        bool curves;
    };
    // "o" has an outer and an inner contour, both round; "I" is one contour of straight lines.
    for (const CASE& c : {CASE{u"o", 2, true}, CASE{u"I", 1, false}}) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        TEXT_LAYOUT layout;
        layout.text = Text(c.text);
        std::vector<GLYPH_OUTLINE> paths;
        FONT_SIZE_D size{0, 0};
        font->GetOutline(size, layout, 1, paths);
        ASSERT_EQ(paths.size(), 1u);
        ASSERT_NE(paths[0].path, nullptr);
        const auto contours = Contours(*paths[0].path);
        ASSERT_EQ(contours.size(), c.contours);
        bool anyCurve = false;
        for (const auto& contour : contours) {
            ASSERT_GE(contour.size(), 3u);
            // Closing is written out as a point: the last one repeats the position of the first,
            // so a reader of the path need not add the closing line.
            EXPECT_DOUBLE_EQ(contour.back().x, contour.front().x);
            EXPECT_DOUBLE_EQ(contour.back().y, contour.front().y);
            for (const PATH_POINT& point : contour) {
                EXPECT_TRUE(point.kind == PATH_POINT::MOVE || point.kind == PATH_POINT::LINE ||
                            point.kind == PATH_POINT::CURVE);
                anyCurve = anyCurve || point.kind == PATH_POINT::CURVE;
            }
        }
        EXPECT_EQ(anyCurve, c.curves);
        EXPECT_GT(size.width, 0);
        EXPECT_GT(size.height, 0);
        EXPECT_GT(paths[0].advance, 0);
    }

    // Two glyphs, with the first one's left and top as the first-glyph origin.
    TEXT_LAYOUT layout;
    // Three units are allowed but the marker gives no outline, so two paths come back.
    layout.text = Text(u"o\u20FFI");
    std::vector<GLYPH_OUTLINE> paths;
    FONT_SIZE_D size{0, 0};
    font->GetOutline(size, layout, 3, paths);
    ASSERT_EQ(paths.size(), 2u);
    // The start values lie far beyond any point, so the first one replaces them. The smallest y is
    // the top because y grows downwards here as well.
    double left = 1e9, top = 1e9;
    for (const PATH_POINT& point : *paths[0].path) {
        left = std::min(left, point.x);
        top = std::min(top, point.y);
    }
    EXPECT_NEAR(layout.firstX, left, 1.0);
    EXPECT_NEAR(layout.firstY, top, 1.0);
    // The total must reach past the first glyph, or the second would not have been counted.
    EXPECT_GT(size.width, paths[0].advance);
}

}  // namespace
}  // namespace text_measure_test
}  // namespace services_test
