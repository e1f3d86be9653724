// The TrueType font over the DejaVu faces: engine settings, sizes and
// align heights, faux bold and slant, glyph records in the object cache,
// and the small helpers of the drawing code.
#include "services/fonts/freetype_font.h"

#include <string>

#include "basic/memory.h"
#include "filesys/file_cache.h"
#include "filesys/memory_image_stream.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "services/fonts/font_helpers.h"
#include "services/fonts/glyph_entry.h"
#include "tests/services/fonts/font_test_support.h"

#include <cstring>

namespace services_test {
namespace {

// A memory stream that asks to be read as one block.
class BLOCK_ONLY_STREAM : public MEMORY_IMAGE_STREAM {
public:
    using MEMORY_IMAGE_STREAM::MEMORY_IMAGE_STREAM;
    // This answer is the one difference from the base stream, so two fonts over the same bytes
    // differ just in how the file is loaded.
    bool IsSeekable() override { return false; }
};

// The buffer comes from AllocMemory and is not freed here; callers hand it to a stream. Each
// stream needs a copy of its own.
uint8_t* CopyToMemory(const std::string& bytes) {
    auto* data = static_cast<uint8_t*>(AllocMemory(bytes.size()));
    std::memcpy(data, bytes.data(), bytes.size());
    return data;
}

class FreeTypeFontTest : public FontManagerTest {
protected:
    // Starts the manager itself, so a test calls it instead of Start, and calls Restart before
    // using it again. The bold file is copied as well for tests that ask for sansbd. A failure is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value;
    // callers check for null.
    FREETYPE_FONT* Sans(const std::string& config = "") {
        CopyFont("DejaVuSans.ttf", "skin/fonts/sans.ttf");
        CopyFont("DejaVuSans-Bold.ttf", "skin/fonts/sansbd.ttf");
        Start(config);
        FREETYPE_FONT* font = Font("sans");
        EXPECT_NE(font, nullptr);
        return font;
    }
};

// The settings are taken over when the font is loaded, so each case needs a restart and a new
// font.
TEST_F(FreeTypeFontTest, EngineSettingsAreReadAtLoad) {
    struct CASE {
        const char* config;
        uint16_t alignStyle;
        int32_t alignHeight;
        uint16_t quality;
    };
    // An unknown align style is not the same as a missing one: "bogus" gives style 0 and an align
    // height of -1, while no setting gives style 2. For the quality both give 0. An alignHeight of
    // 1 here just means that some positive height is expected.
    const CASE cases[] = {
        {"align_style=CAPHEIGHT\nfont_quality=mono\n", 3, 1, 4},
        {"align_style=Full\nfont_quality=LCD_V\n", 1, 1, 2},
        {"align_style=bogus\nfont_quality=bogus\n", 0, -1, 0},
        {"", 2, 1, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.config);
        Restart();
        FREETYPE_FONT* font = Sans(std::string("[interface]\n") + c.config);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetAlignStyle(), c.alignStyle);
        if (c.alignHeight < 0) {
            EXPECT_EQ(font->GetAlignHeight(), -1);
        } else {
            EXPECT_GT(font->GetAlignHeight(), 0);
        }
        // The quality sits in bits 4 to 6 of the style: quality 4 is stored as 0x40, and shifting
        // by 4 and masking with 7 gives 4 again.
        EXPECT_EQ((font->GetStyle() >> 4) & 7, c.quality);
    }
}

// Also checks when a font counts as changed: Prepare clears the mark, setting the same size leaves
// it clear, and a new size sets it.
TEST_F(FreeTypeFontTest, SizesGiveTheFacesMetrics) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    font->SetSize(20);
    EXPECT_EQ(font->GetLineHeight(), 23);
    EXPECT_EQ(font->GetAlignHeight(), 19);
    font->Prepare();
    font->SetSize(20);
    EXPECT_FALSE(font->IsDirty());
    font->SetSize(100);
    EXPECT_TRUE(font->IsDirty());
    // The value is negative because the underline lies below the baseline.
    EXPECT_EQ(font->GetUnderlinePosition(), -4);
    EXPECT_FALSE(font->IsBoldFace());
    EXPECT_TRUE(Font("sansbd")->IsBoldFace());

    // The cap height and the style are set before the size, because the align height is worked out
    // when the size changes. The size was 100 until now, so 20 is a real change.
    font->SetCapHeight(1434);
    font->SetAlignStyle(FREETYPE_FONT::ALIGN_CAPHEIGHT);
    font->SetSize(20);
    EXPECT_EQ(font->GetAlignHeight(), 14);

    // A font without a file must answer 0 instead of reaching for a face.
    FREETYPE_FONT unloaded(Wide("unloaded"));
    EXPECT_EQ(unloaded.GetLineHeight(), 0);
    EXPECT_EQ(unloaded.GetKindName(), std::string("FREETYPE"));
}

// The fonts are built by hand, yet Start is needed: the FreeType library they load with runs as
// long as the manager does.
TEST_F(FreeTypeFontTest, AStreamAndAMemoryBlockMeasureAlike) {
    Start();
    const std::string bytes = ReadFile(std::string(DEJAVU) + "DejaVuSans.ttf");
    FREETYPE_FONT streamed(Wide("streamed"));
    streamed.SetFile(new MEMORY_IMAGE_STREAM(CopyToMemory(bytes), static_cast<int64_t>(bytes.size())));
    FREETYPE_FONT block(Wide("block"));
    block.SetFile(new BLOCK_ONLY_STREAM(CopyToMemory(bytes), static_cast<int64_t>(bytes.size())));
    for (FREETYPE_FONT* font : {&streamed, &block}) {
        font->EnsureLoaded();
        ASSERT_NE(font->GetFace(), nullptr);
        font->SetSize(17);
    }
    EXPECT_EQ(streamed.GetLineHeight(), block.GetLineHeight());
    EXPECT_EQ(streamed.GetAlignHeight(), block.GetAlignHeight());
    EXPECT_GT(streamed.GetSpaceAdvance(0), 0.0);
    // The advances are doubles but compared exactly, since the same bytes at the same size must go
    // through the same arithmetic.
    EXPECT_EQ(streamed.GetSpaceAdvance(0), block.GetSpaceAdvance(0));
    EXPECT_EQ(streamed.GetEllipsisAdvance(), block.GetEllipsisAdvance());
    EXPECT_EQ(streamed.GetWidestDigitAdvance(), block.GetWidestDigitAdvance());
}

// A face is read in many small pieces: its file goes through the file
// cache, each chunk read once, and none of it is kept for "FILECACHE".
TEST_F(FreeTypeFontTest, AFontFileIsReadThroughTheFileCacheWithoutBeingSaved) {
    FILECACHE* cache = FILECACHE::GetOrCreate();
    ASSERT_NE(cache, nullptr);
    // The counts are noted before the font is opened, because the cache may already hold files and
    // just the difference matters.
    const uint32_t files = cache->GetFileCount();
    const int32_t changed = cache->GetChangedCount();
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    // Fonts load lazily by default, so this call makes sure that the file has been read before the
    // counts are compared.
    font->EnsureLoaded();
    ASSERT_NE(font->GetFace(), nullptr);
    font->SetSize(17);
    EXPECT_GT(font->GetLineHeight(), 0);
    EXPECT_GT(cache->GetFileCount(), files);
    EXPECT_EQ(cache->GetChangedCount(), changed);
}

// A scale below the floor is ignored, not raised to the floor: with a floor of 0.7, a request for
// 0.5 leaves the scale at 1.0 and the font unchanged. With the floor at 0 the same request takes
// effect.
TEST_F(FreeTypeFontTest, ScaleChangesRespectTheFloorAndMarkTheFont) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    font->Prepare();
    font->SetScaleFloor(0.7);
    font->SetScale(0.5);
    EXPECT_EQ(font->GetScale(), 1.0);
    EXPECT_FALSE(font->IsDirty());
    font->SetScaleFloor(0);
    font->SetScale(0.5);
    EXPECT_EQ(font->GetScale(), 0.5);
    EXPECT_TRUE(font->IsDirty());
    font->Prepare();
    // The transform is in 16.16 fixed point, where 1.0 is 0x10000, so a scale of 0.5 gives 0x8000.
    // It is read after Prepare, which brings it up to date.
    EXPECT_EQ(font->GetTransform().xx, 0x8000);
    font->SetScale(0.5);
    EXPECT_FALSE(font->IsDirty());
}

// A strength of -3 at size 20 gives 3 * 20 = 60, while the positive 5 gives 1. Arabic and Hebrew
// letters, written from right to left, slant the other way from Latin ones, and the Arabic vowel
// mark 0x064E takes no advance.
TEST(GlyphRulesTest, FauxBoldSlantAndMarks) {
    EXPECT_EQ(FauxBoldStrength(-3, 20), 60);
    EXPECT_EQ(FauxBoldStrength(5, 20), 1);
    EXPECT_EQ(SlantDirection(0x0627), -1);
    EXPECT_EQ(SlantDirection(0x05D0), -1);
    EXPECT_EQ(SlantDirection(u'A'), 1);
    EXPECT_TRUE(IsZeroAdvanceMark(0x064E));
    EXPECT_FALSE(IsZeroAdvanceMark(u'A'));
}

TEST_F(FreeTypeFontTest, GlyphsGetBoldSlantAndAdvances) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    font->SetSize(20);
    font->SetItalic(true);
    font->SetBold(true);
    font->Prepare();
    struct CASE {
        char16_t ch;
        FT_Fixed slant;
    };
    // The slant is 16.16 fixed point as well: 0x4000 is a quarter, negative for the two
    // right-to-left letters.
    for (const CASE& c : {CASE{0x0627, -0x4000}, CASE{0x05D0, -0x4000}, CASE{u'A', 0x4000}}) {
        GLYPH_ENTRY* glyph = font->GetGlyph(c.ch);
        ASSERT_NE(glyph, nullptr) << int(c.ch);
        // A record starts without its outline, and GetOutline loads it. It is asked for before the
        // values that depend on the loaded glyph are checked.
        ASSERT_NE(glyph->GetOutline(), nullptr);
        EXPECT_EQ(glyph->GetSlant(), c.slant) << int(c.ch);
        EXPECT_EQ(glyph->GetEmbolden(), 60);
        FREETYPE_FONT::ReleaseGlyph(glyph);
    }
    font->SetItalic(false);
    font->SetBold(false);
    // The letter A was fetched slanted and bold above. With both switched off, the font must not
    // hand out that earlier record again.
    GLYPH_ENTRY* mark = font->GetGlyph(0x064E);
    GLYPH_ENTRY* letter = font->GetGlyph(u'A');
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(letter, nullptr);
    ASSERT_NE(mark->GetOutline(), nullptr);
    ASSERT_NE(letter->GetOutline(), nullptr);
    EXPECT_EQ(mark->GetAdvanceX(), 0);
    EXPECT_GT(letter->GetAdvanceX(), 0);
    EXPECT_EQ(letter->GetSlant(), 0);
    EXPECT_EQ(letter->GetEmbolden(), 0);
    FREETYPE_FONT::ReleaseGlyph(mark);
    FREETYPE_FONT::ReleaseGlyph(letter);
}

// Follows one glyph record through its life: shared by equal requests, its size updated as data is
// loaded, kept after its release, and removed together with its font.
TEST_F(FreeTypeFontTest, GlyphRecordsAreSharedPerKeyAndAccounted) {
    FREETYPE_FONT* font = Sans();
    ASSERT_NE(font, nullptr);
    font->SetSize(20);
    GLYPH_ENTRY* first = font->GetGlyph(u'B');
    GLYPH_ENTRY* again = font->GetGlyph(u'B');
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, again);
    EXPECT_EQ(first->GetSize(), GLYPH_ENTRY::BASE_SIZE);

    FT_Glyph outline = first->GetOutline();
    ASSERT_NE(outline, nullptr);
    const FT_Outline& points = reinterpret_cast<FT_OutlineGlyph>(outline)->outline;
    // The outline is counted with 9 bytes per point, 2 per contour and 40 more. With 30 points and
    // 3 contours that makes 128 + 270 + 6 + 40 = 444.
    EXPECT_EQ(first->GetSize(), 128u + 9u * points.n_points + 2u * points.n_contours + 40u);
    FT_BitmapGlyph bitmap = first->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    // Once the bitmap exists, it takes the outline's place in the count: a pitch of 16 and 15 rows
    // give 128 + 240 + 52 = 420.
    EXPECT_EQ(first->GetSize(), 128u + static_cast<uint32_t>(bitmap->bitmap.pitch) * bitmap->bitmap.rows + 52u);
    EXPECT_GT(bitmap->bitmap.rows, 0u);

    font->SetSize(30);
    GLYPH_ENTRY* larger = font->GetGlyph(u'B');
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger, first);
    // The id is copied while the record is still held, because the record must not be read after
    // its release. The top 8 bits of the high half carry the font's provider index.
    const uint32_t low = first->GetIdLow();
    const uint32_t high = first->GetIdHigh();
    EXPECT_EQ(high >> 24, static_cast<uint32_t>(font->GetProviderIndex()));
    // Both pointers name the same record, but each GetGlyph took a reference, so each needs its
    // own release.
    FREETYPE_FONT::ReleaseGlyph(first);
    FREETYPE_FONT::ReleaseGlyph(again);
    FREETYPE_FONT::ReleaseGlyph(larger);

    CACHE_IMP* cache = GetGlobalCache();
    ASSERT_NE(cache, nullptr);
    // The record outlives its last release, so a later request can find it. It goes when the
    // manager releases the font it belongs to.
    EXPECT_EQ(cache->Contains(low, high), 1);
    manager_->ReleaseFont(font);
    EXPECT_EQ(cache->Contains(low, high), 0);
}

TEST(FontHelpersTest, RoundingClippingAndUnion) {
    struct ROUNDING {
        double value;
        int32_t rounded;
    };
    // The value is rounded by adding 0.5 and cutting off the fraction: -2.7 becomes -2.2 and then
    // -2, where rounding to the nearest would give -3.
    for (const ROUNDING& c : {ROUNDING{2.5, 3}, ROUNDING{2.4, 2}, ROUNDING{-2.7, -2}, ROUNDING{0.0, 0}}) {
        EXPECT_EQ(RoundMetric(c.value), c.rounded) << c.value;
    }

    struct UNION {
        FONT_RECT a;
        FONT_RECT b;
        FONT_RECT expected;
    };
    // Each axis is joined on its own, and a side of zero length does not count. In the last row x
    // runs from 2 to 15 and y from 10 to 32, which gives the width 13 and the height 22.
    const UNION unions[] = {
        {{10, 10, 5, 5}, {0, 20, 0, 10}, {10, 10, 5, 20}},  // b has no width: x stays
        {{0, 0, 0, 0}, {3, 4, 5, 6}, {3, 4, 5, 6}},
        {{10, 10, 5, 5}, {2, 12, 4, 20}, {2, 10, 13, 22}},
    };
    for (const UNION& c : unions) {
        FONT_RECT a = c.a;
        RectUnion(a, c.b);
        EXPECT_EQ(a.x, c.expected.x);
        EXPECT_EQ(a.y, c.expected.y);
        EXPECT_EQ(a.width, c.expected.width);
        EXPECT_EQ(a.height, c.expected.height);
    }
    // Here d has no width and the other rectangle no height, so x and width come from the second
    // one while the height of 2 stays.
    FONT_RECT_D d{1.5, 0, 0, 2};
    RectUnionD(d, {0.5, 1, 2, 0});
    EXPECT_EQ(d.x, 0.5);
    EXPECT_EQ(d.width, 2.0);
    EXPECT_EQ(d.height, 2.0);

    FONT_RECT clipped{0, 0, 10, 10};
    // The rectangles overlap in height but not in width. The result must be empty on both axes,
    // with x left where it was instead of moved to 20.
    ClipRect(clipped, {20, 0, 5, 5});
    EXPECT_EQ(clipped.x, 0);
    EXPECT_EQ(clipped.width, 0);
    EXPECT_EQ(clipped.height, 0);
    FONT_RECT inside{0, 0, 10, 10};
    ClipRect(inside, {5, 2, 10, 3});
    EXPECT_EQ(inside.x, 5);
    EXPECT_EQ(inside.width, 5);
    EXPECT_EQ(inside.height, 3);
}

// The calls to ThaiMarkAdjust depend on their order, since the object remembers the top of the
// last upper vowel between them. The scale is set first because the pair offsets are given in it:
// a tone mark after the tall consonant 0x0E1B moves by -128, after 0x0E01 not at all.
TEST(FontHelpersTest, ThaiMarksMoveOverTallConsonantsAndUpperVowels) {
    THAI_SUPPORT thai;
    thai.SetScale(128);
    EXPECT_EQ(thai.ThaiPairOffset(0x0E1B, 0x0E48).dx, -128);
    EXPECT_EQ(thai.ThaiPairOffset(0x0E01, 0x0E48).dx, 0);
    EXPECT_EQ(thai.ThaiMarkAdjust(0x0E34, 100, 900), 0);  // upper vowel: its top is remembered
    EXPECT_EQ(thai.ThaiMarkAdjust(0x0E38, -300, -50), 0);  // below-vowel: nothing changes
    // The vowel's top of 900 is still remembered, as the vowel below did not replace it. The tone
    // mark begins at 700, which is 200 too low, and a gap of 64 is added, so the result is -264.
    EXPECT_EQ(thai.ThaiMarkAdjust(0x0E48, 700, 1100), 700 - 900 - 64);
    EXPECT_EQ(thai.ThaiMarkAdjust(0x0E48, 900, 1100), 0);
    EXPECT_TRUE(IsNonPrintingChar(0x20FF));
    EXPECT_FALSE(IsNonPrintingChar(u'A'));
}

}  // namespace
}  // namespace services_test
