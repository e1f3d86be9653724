// Measuring a text with the TrueType font: the glyph walk with inline style
// codes, superscript, markers, kerning, Thai marks and tabular digits, and
// the merge of the glyphs into an 8-bit coverage buffer.
#include <algorithm>

#include "services/fonts/font_helpers.h"
#include "services/fonts/freetype_font.h"
#include "services/fonts/glyph_entry.h"

namespace {

// A marker code is remembered and recorded by the next glyph that has an outline, so two in a row
// before one glyph leave a single record, and one at the end of the text leaves none.
constexpr char16_t MARKER = 0x20FF;
constexpr char16_t SUPERSCRIPT = 0x00A4;
constexpr char16_t ITALIC_ON = 0x0C49;
constexpr char16_t BOLD_ON = 0x0C62;
constexpr char16_t BOLD_ON_2 = 0x0C42;
constexpr char16_t STYLE_OFF = 0x0C6E;
constexpr char16_t WHITE_SMALL_SQUARE = 0x25AB;
constexpr char16_t BLACK_SMALL_SQUARE = 0x25AA;

// Rounds 1/64 pixel up to whole pixels: 64 gives 1, 65 gives 2. The shift floors, so negative
// values round towards zero: -65 gives -1.
int32_t RoundUpToPixel(int32_t value) { return (value + 63) >> 6; }

bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

// The value a glyph pixel contributes: one-bit pixels are full, grey ones
// go through the manager's gamma tables (A for 0..32, B for 0..255).
uint8_t CoverageValue(const FT_Bitmap& bitmap, int32_t row, int32_t column, bool alphaLevels,
                      const uint8_t* gamma) {
    const uint8_t* line = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
        const bool set = (line[column >> 3] >> (7 - (column & 7))) & 1;
        return set ? (alphaLevels ? 32 : 255) : 0;
    }
    const uint8_t v = line[column];
    // Both tables lie in one array, A in the first 256 entries and B behind it, so gamma must hold
    // 512 bytes.
    if (gamma) return alphaLevels ? gamma[v] : gamma[256 + v];
    // Without tables the grey value is rounded to 0..32: 128 gives (4096 + 127) / 255 = 16.
    return alphaLevels ? static_cast<uint8_t>((v * 32 + 127) / 255) : v;
}

// Keeps the larger value of each pixel inside the buffer and inside the
// limit rectangle from (x, y).
void MergeGlyph(TEXT_LAYOUT& text, FONT_SIZE limit, const FT_Bitmap& bitmap, int32_t x, int32_t y,
                const uint8_t* gamma) {
    auto* pixels = static_cast<uint8_t*>(text.buffer);
    const bool alphaLevels = text.bufferMode == TEXT_LAYOUT::ALPHA_LEVELS;
    // An empty limit merges nothing, which is how MeasureGlyphs leaves a buffer in the layout
    // untouched.
    const int32_t rows = std::min<int32_t>(static_cast<int32_t>(bitmap.rows), limit.height);
    const int32_t columns = std::min<int32_t>(static_cast<int32_t>(bitmap.width), limit.width);
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t by = y + r;
        if (by < 0 || by >= text.bufferHeight) continue;
        for (int32_t c = 0; c < columns; ++c) {
            const int32_t bx = x + c;
            if (bx < 0 || bx >= text.bufferWidth) continue;
            uint8_t& pixel = pixels[static_cast<ptrdiff_t>(by) * text.bufferWidth + bx];
            // Taking the maximum rather than the sum keeps overlapping glyphs, such as kerned
            // pairs or marks over a base, from overflowing the byte or wiping each other out.
            pixel = std::max(pixel, CoverageValue(bitmap, r, c, alphaLevels, gamma));
        }
    }
}

}  // namespace

FONT_POINT FREETYPE_FONT::KerningOf(uint32_t previous, uint32_t index) {
    if (face_ == nullptr || !FT_HAS_KERNING(face_)) return FONT_POINT{0, 0};
    FT_Vector delta{0, 0};
    // Without autohinting the glyphs are loaded unhinted, so their kerning stays fractional
    // instead of being rounded to whole pixels.
    const FT_UInt mode = (style_ & STYLE_AUTOHINT) ? FT_KERNING_DEFAULT : FT_KERNING_UNFITTED;
    if (FT_Get_Kerning(face_, previous, index, mode, &delta) != 0) return FONT_POINT{0, 0};
    const int64_t dx = delta.x;
    const int64_t dy = delta.y;
    return FONT_POINT{static_cast<int32_t>((dx * transform_.xx - dy * transform_.yx) >> 16),
                      static_cast<int32_t>((dx * transform_.xy - dy * transform_.yy) >> 16)};
}

void FREETYPE_FONT::SetCharacterSize(int32_t pixels) {
    size_ = pixels;
    // At 72 dpi a point is a pixel, so the size in 1/64 points is the pixel size x 64. size_
    // changes even without a face.
    if (face_) FT_Set_Char_Size(face_, pixels * 64, pixels * 64, 72, 72);
}

FONT_SIZE FREETYPE_FONT::MeasureGlyphs(TEXT_LAYOUT& text, std::vector<int32_t>* widths,
                                       std::vector<int32_t>* advances, int32_t x) {
    return MeasureText(text, FONT_SIZE{0, 0}, FONT_POINT{x, 0}, widths, advances);
}

void FONT_BASE::MeasureString(FONT_SIZE& result, const WSTRING& string, std::vector<int32_t>* widths,
                                  std::vector<int32_t>* advances, int32_t x) {
    TEXT_LAYOUT text;
    text.text = string;
    result = MeasureGlyphs(text, widths, advances, x);
}

FONT_SIZE FREETYPE_FONT::Measure(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin) {
    return MeasureText(text, limit, origin, nullptr, nullptr);
}

// Walks the text once with a pen in 1/64 pixel, y downwards, and gathers box, arrays, markers and,
// given a buffer, the pixels on the way. Style codes change style_ and size_ of the font itself
// during the walk, so an exit from inside the loop would have to restore both.
FONT_SIZE FREETYPE_FONT::MeasureText(TEXT_LAYOUT& text, FONT_SIZE limit, FONT_POINT origin,
                                     std::vector<int32_t>* widths, std::vector<int32_t>* advances) {
    Prepare();
    const int32_t length = text.text.GetLength();
    // Sized by characters but filled by slot, which counts printing characters only: for A, a bold
    // code, B the values stand at 0 and 1 and entry 2 stays 0.
    if (widths) widths->assign(static_cast<size_t>(length), 0);
    if (advances) advances->assign(static_cast<size_t>(length), 0);
    if (length == 0) return FONT_SIZE{0, 0};

    const bool cell = (text.flags & TEXT_LAYOUT::CELL_MODE) != 0;
    const bool draw = text.buffer != nullptr && text.bufferWidth > 0 && text.bufferHeight > 0;
    const int32_t spacing = text.spacing;
    int32_t penX = origin.x * 64;
    int32_t penY = origin.y * 64;
    if (cell) {
        // Half the spacing goes before the first cell and half after the last: at spacing 4, cells
        // 10 pixels wide start 2 and 16 pixels from the origin.
        penX += spacing * 32;
        penY += spacing * 32;
    }
    const int32_t startSize = size_;
    const uint16_t startStyle = style_;
    int32_t raise = 0;
    bool markerPending = false;
    bool markerWritten = false;
    bool firstDrawn = false;
    bool thaiSeen = false;
    char16_t lastThai = 0;
    uint32_t previous = 0;
    FONT_RECT box{0, 0, 0, 0};
    size_t i = 0;

    for (int32_t k = 0; k < length; ++k) {
        char16_t ch = text.text.GetText()[k];
        if (IsNonPrintingChar(ch)) {
            if (ch == BOLD_ON || ch == BOLD_ON_2) style_ |= STYLE_BOLD;
            if (ch == ITALIC_ON) style_ |= STYLE_ITALIC;
            if (ch == STYLE_OFF) style_ &= static_cast<uint16_t>(~(STYLE_BOLD | STYLE_ITALIC));
            if (ch == MARKER) markerPending = true;
            if (ch == SUPERSCRIPT) {
                // At size 20 the raise is 20 x 0.3 x 64 = 384, or 6 pixels, and the size drops to
                // 11. A size differing from startSize is what marks the superscript as active, so
                // the next mark ends it.
                if (size_ == startSize) {
                    raise = static_cast<int32_t>(size_ * 0.3 * 64);
                    SetCharacterSize(static_cast<int32_t>(size_ * 0.58));
                } else {
                    raise = 0;
                    SetCharacterSize(startSize);
                }
            }
            continue;
        }
        const size_t slot = i++;
        if (!draw && ch == WHITE_SMALL_SQUARE) ch = BLACK_SMALL_SQUARE;

        const uint32_t index = GlyphIndex(ch);
        int32_t kernX = 0;
        if (index != 0 && previous != 0) {
            const FONT_POINT kern = KerningOf(previous, index);
            kernX = kern.x;
            if (!cell) {
                penX += kern.x;
                penY += kern.y;
            }
        }
        previous = index;

        GLYPH_ENTRY* glyph = index != 0 ? GetGlyph(ch) : nullptr;
        // GetOutline must run before the getters below, since it fills in box, advances and
        // bearing. A glyph without an outline keeps its slot, with 0 in the arrays.
        if (glyph == nullptr || glyph->GetOutline() == nullptr) {
            ReleaseGlyph(glyph);
            continue;
        }

        int32_t thaiX = 0;
        int32_t thaiY = 0;
        if (thai_ && THAI_SUPPORT::IsThai(ch)) {
            const FT_BBox& glyphBox = glyph->GetBox();
            thaiY = thai_->ThaiMarkAdjust(ch, static_cast<int32_t>(glyphBox.yMin), static_cast<int32_t>(glyphBox.yMax));
            if (k > 0 && text.text.GetText()[k - 1] == lastThai) {
                const THAI_SUPPORT::OFFSET pair = thai_->ThaiPairOffset(lastThai, ch);
                thaiX = pair.dx;
                thaiY += pair.dy;
            }
            lastThai = ch;
            thaiSeen = true;
        }

        const int32_t bearing = glyph->GetLeft();
        const int32_t glyphX = penX + thaiX + (cell ? 0 : bearing);
        const int32_t baseY = penY - raise + thaiY;
        const int32_t glyphTop = baseY - glyph->GetTop();
        if (!firstDrawn) {
            firstDrawn = true;
            text.firstX = penX >> 6;
            text.firstY = penY >> 6;
        }
        if (draw) {
            if (FT_BitmapGlyph bitmap = glyph->GetBitmap()) {
                // bitmap->left already contains the bearing, so the one in glyphX is taken off
                // again; in cell mode, where glyphX has none, this moves the ink back to the pen.
                const int32_t x = (glyphX >> 6) + bitmap->left - (bearing >> 6);
                MergeGlyph(text, limit, bitmap->bitmap, x, (baseY >> 6) - bitmap->top, gamma_);
            }
        }
        if (markerPending) {
            markerPending = false;
            markerWritten = true;
            const int32_t x = glyphX >> 6;
            // Two values per marked glyph, in 1/256 pixel: the ink start with the lowest bit set,
            // then the pen. An ink start of 12 gives 3073; one left of pixel 1 gives 1.
            text.markers.push_back(x < 1 ? 1 : x * 256 + 1);
            text.markers.push_back((penX >> 6) * 256);
        }

        int32_t boxWidth = glyph->GetWidth();
        const int32_t advanceX = glyph->GetAdvanceX();
        const bool tabular = GetTabularDigits() && IsDigit(ch);
        // A space has no ink, so its advance stands in; otherwise trailing spaces would not widen
        // the box.
        if (ch == u' ' && boxWidth == 0) boxWidth = advanceX;
        if (tabular) boxWidth = widestDigitAdvance_;
        RectUnion(box, FONT_RECT{glyphX, glyphTop, boxWidth, glyph->GetHeight()});

        if (tabular) {
            penX += widestDigitAdvance_;
            penY -= widestDigitVertical_;
            if (widths) (*widths)[slot] = widestDigitAdvance_;
            if (advances) (*advances)[slot] = widestDigitAdvance_;
        } else if (cell) {
            const int32_t step = glyph->GetWidth() == 0 ? 0 : glyph->GetWidth() + spacing * 64;
            penX += step;
            if (widths) (*widths)[slot] = glyph->GetWidth();
            if (advances) (*advances)[slot] = step;
        } else {
            // Italic text takes the bearing out of the step: bearing -64 and advance 640 step 704.
            // Once a Thai character was placed, a negative bearing no longer does this.
            const int32_t correction = (style_ & STYLE_ITALIC) && !(thaiSeen && bearing < 0) ? -bearing : 0;
            penX += advanceX + thaiX + correction;
            penY -= glyph->GetAdvanceY();
            if (widths) (*widths)[slot] = glyph->GetWidth();
            if (advances) (*advances)[slot] = correction + thaiX + advanceX + kernX;
        }
        ReleaseGlyph(glyph);
    }

    // Rounds outwards so that no partly covered pixel is lost: a box from 70 to 130 becomes 1 to
    // 3.
    text.left = box.x >> 6;
    text.right = RoundUpToPixel(box.x + box.width);
    text.top = box.y >> 6;
    text.bottom = RoundUpToPixel(box.y + box.height);
    if (cell) {
        text.right += spacing / 2;
        text.bottom += spacing / 2;
    }
    if (markerWritten) text.markers.push_back(text.right * 256);
    text.penXAfter = penX >> 6;
    text.alignHeight = alignHeight_;
    text.lastGlyph = static_cast<int32_t>(previous);
    // One unbalanced superscript mark must not shrink every later text.
    style_ = startStyle;
    if (size_ != startSize) SetCharacterSize(startSize);
    return FONT_SIZE{text.right - text.left, text.bottom - text.top};
}
