/*
 * Turns one glyph of a FreeType face into an outline, a rendered bitmap and a vector path, each
 * kept with the cache entry once made. The key words carry the glyph index, pixel size and style,
 * and GetOutline unpacks them again to choose load flags, faux bold and slant. It has to succeed
 * before the box, bearing and advance fields mean anything; GetBitmap calls it and renders a copy
 * of its result. Failed outline loads are remembered, and the accounted size is updated as data is
 * added.
 */
#include "services/fonts/glyph_entry.h"

#include FT_OUTLINE_H

#include <cstdlib>

#include "config/config_getters.h"

namespace {

// Style bits of the key's style byte.
constexpr uint32_t STYLE_ITALIC = 0x01;
constexpr uint32_t STYLE_BOLD = 0x02;
constexpr uint32_t STYLE_AUTOHINT = 0x08;
constexpr uint32_t STYLE_EMBEDDED_BITMAPS = 0x80;

constexpr FT_Int32 LOAD_PEDANTIC = 0x80;
constexpr FT_Int32 LOAD_NO_BITMAP = 0x8;
constexpr FT_Int32 LOAD_FORCE_AUTOHINT = 0x20;
constexpr FT_Int32 LOAD_NO_HINTING = 0x2;

// Read once per process; a configured 0 is read again each time.
int32_t FauxBoldWeight() {
    static int32_t weight = 0;
    if (weight == 0) weight = GetConfigInt("interface", "faux_bold_weight", -3);
    return weight;
}

struct RANGE {
    char16_t first;
    char16_t last;
};

const RANGE ZERO_ADVANCE_MARKS[] = {
    {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670}, {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8},
    {0x06EA, 0x06ED}, {0x0590, 0x05B8}, {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C5},
    {0x05C7, 0x05C7},
};

const RANGE RIGHT_TO_LEFT[] = {{0x0590, 0x06FF}, {0x0750, 0x077F}, {0xFB00, 0xFDFF}, {0xFE70, 0xFEFF}};

template <size_t N>
bool InRanges(const RANGE (&ranges)[N], char16_t ch) {
    for (const RANGE& range : ranges) {
        if (ch >= range.first && ch <= range.last) return true;
    }
    return false;
}

}  // namespace

uint32_t MakeGlyphKeyLow(uint32_t glyphIndex, double scale, int32_t pixelSize) {
    // Glyph 36 at scale 1.0 and size 20 gives 0x0024FF14. The masks keep an outsized scale or size
    // from spilling into the neighbouring field.
    return (glyphIndex << 16) | ((static_cast<uint32_t>(static_cast<int32_t>(scale * 255.0)) & 0xFF) << 8) |
           (static_cast<uint32_t>(pixelSize) & 0xFF);
}

uint32_t MakeGlyphKeyHigh(int32_t provider, uint16_t style, double angle) {
    // The angle goes through a signed integer, as converting a negative double straight to
    // unsigned is undefined: -0.5 becomes -511, stored as 0xFE01.
    return (static_cast<uint32_t>(provider) << 24) | ((static_cast<uint32_t>(style) & 0xFF) << 16) |
           (static_cast<uint32_t>(static_cast<int32_t>(angle * 1023.0)) & 0xFFFF);
}

int32_t FauxBoldStrength(int32_t weight, int32_t pixelSize) {
    // Weight -3 at size 20 gives 60, almost a pixel; weight 50 gives 10.
    if (weight < 0) return -weight * pixelSize;
    return static_cast<int32_t>(static_cast<float>(weight * 0.01 * pixelSize));
}

int32_t SlantDirection(char16_t ch) { return InRanges(RIGHT_TO_LEFT, ch) ? -1 : 1; }

bool IsZeroAdvanceMark(char16_t ch) { return InRanges(ZERO_ADVANCE_MARKS, ch); }

// face is kept as a pointer to the font's field and read at each outline attempt, so a face loaded
// after this entry was made is still found.
GLYPH_ENTRY::GLYPH_ENTRY(uint32_t keyLow, uint32_t keyHigh, FT_Face* face, char16_t ch)
    : CACHEOBJ(BASE_SIZE), face_(face), char_(ch) {
    SetId(keyLow, keyHigh);
}

GLYPH_ENTRY::~GLYPH_ENTRY() {
    if (bitmap_) FT_Done_Glyph(bitmap_);
    if (outline_) FT_Done_Glyph(outline_);
}

FT_Glyph GLYPH_ENTRY::GetOutline() {
    if (outline_ || failed_) return outline_;
    FT_Face face = face_ ? *face_ : nullptr;
    if (face == nullptr) return nullptr;
    const uint32_t glyphIndex = GetIdLow() >> 16;
    const int32_t pixelSize = static_cast<int32_t>(GetIdLow() & 0xFF);
    const uint32_t style = (GetIdHigh() >> 16) & 0xFF;

    FT_Int32 flags = LOAD_PEDANTIC;
    if (!(style & STYLE_EMBEDDED_BITMAPS)) flags |= LOAD_NO_BITMAP;
    flags |= (style & STYLE_AUTOHINT) ? LOAD_FORCE_AUTOHINT : LOAD_NO_HINTING;
    // Assumes failure until the glyph is copied out, so a broken glyph is not loaded again; a
    // missing face has returned earlier and may be retried.
    failed_ = true;
    if (FT_Load_Glyph(face, glyphIndex, flags) != 0) return nullptr;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        slot->outline.flags |= FT_OUTLINE_HIGH_PRECISION;
        // Emboldening comes before the slant, so the added width leans with the strokes.
        if (style & STYLE_BOLD) {
            embolden_ = FauxBoldStrength(FauxBoldWeight(), pixelSize);
            FT_Outline_Embolden(&slot->outline, embolden_);
        }
        if (style & STYLE_ITALIC) {
            // 0x4000 is a quarter in 16.16: a point 640 above the baseline moves 160 sideways.
            slant_ = SlantDirection(char_) * 0x4000;
            FT_Matrix shear{0x10000, slant_, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    advanceX_ = IsZeroAdvanceMark(char_) ? 0 : static_cast<int32_t>(slot->advance.x);
    advanceY_ = static_cast<int32_t>(slot->advance.y);
    lsbDelta_ = static_cast<int32_t>(slot->lsb_delta);
    rsbDelta_ = static_cast<int32_t>(slot->rsb_delta);
    if (FT_Get_Glyph(slot, &outline_) != 0) {
        outline_ = nullptr;
        return nullptr;
    }
    failed_ = false;
    FT_Glyph_Get_CBox(outline_, FT_GLYPH_BBOX_GRIDFIT, &box_);
    // Grows the box to whole pixels: -10 to 70 becomes -64 to 128, width 192. MeasureText relies
    // on left_ being a multiple of 64.
    box_.xMin &= ~63;
    box_.yMin &= ~63;
    box_.xMax = (box_.xMax + 63) & ~63;
    box_.yMax = (box_.yMax + 63) & ~63;
    width_ = static_cast<int32_t>(box_.xMax - box_.xMin);
    height_ = static_cast<int32_t>(box_.yMax - box_.yMin);
    left_ = static_cast<int32_t>(box_.xMin);
    top_ = static_cast<int32_t>(box_.yMax);
    if (outline_->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Outline& outline = reinterpret_cast<FT_OutlineGlyph>(outline_)->outline;
        AddSize(9 * outline.n_points + 2 * outline.n_contours + 40);
    }
    return outline_;
}

FT_BitmapGlyph GLYPH_ENTRY::GetBitmap() {
    if (bitmap_) return reinterpret_cast<FT_BitmapGlyph>(bitmap_);
    if (GetOutline() == nullptr) return nullptr;
    const int32_t pixelSize = static_cast<int32_t>(GetIdLow() & 0xFF);
    FT_Glyph glyph = nullptr;
    // FT_Glyph_To_Bitmap replaces and frees the glyph it is given, so it works on a copy and
    // outline_ stays usable, also after a failure.
    if (FT_Glyph_Copy(outline_, &glyph) != 0) return nullptr;
    FT_Vector origin{0, -((pixelSize * 3) >> 5)};
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_LIGHT, &origin, 1) != 0 ||
        glyph->format != FT_GLYPH_FORMAT_BITMAP) {
        FT_Done_Glyph(glyph);
        return nullptr;
    }
    bitmap_ = glyph;
    const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(bitmap_)->bitmap;
    SetSize(BASE_SIZE + static_cast<uint32_t>(std::abs(bitmap.pitch)) * bitmap.rows + 52);
    return reinterpret_cast<FT_BitmapGlyph>(bitmap_);
}

void GLYPH_ENTRY::SetPath(std::shared_ptr<const std::vector<PATH_POINT>> path, bool evenOdd) {
    pathTried_ = true;
    evenOdd_ = evenOdd;
    // Counted before the move, which empties path.
    if (path) AddSize(static_cast<uint32_t>(path->size() * sizeof(PATH_POINT)));
    path_ = std::move(path);
}
