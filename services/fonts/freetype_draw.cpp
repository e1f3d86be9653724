// Drawing a text with the TrueType font into a 16-bit RGB 5-6-5 buffer,
// with a halo or a drop shadow, through glyph records the caller keeps.
#include <algorithm>
#include <cmath>

#include "config/config_getters.h"
#include "graphics/core/pixel_blend.h"
#include "services/fonts/font_helpers.h"
#include "services/fonts/freetype_font.h"

#include FT_OUTLINE_H
#include "services/fonts/glyph_entry.h"

namespace {

constexpr int32_t OUTLINE_HALO = 1;
constexpr int32_t OUTLINE_SHADOW = 2;

using pixel_blend::Mix256;
using pixel_blend::RGB8;
using pixel_blend::Widen;

// Adds the channels unweighted, with 382 about half of the full 765: pure green stays below it and
// counts as dark, yellow reaches it and counts as light.
bool IsLight(uint16_t colour) {
    const RGB8 c = Widen(colour);
    return c.r + c.g + c.b >= 382;
}

// The colour of a halo or shadow: the second colour with flag bit 7, else
// black around a light text and white around a dark one.
uint16_t EffectColour(uint32_t flags, uint16_t colour, uint16_t second) {
    if (flags & DRAW_PLAIN_EFFECT_COLOUR) return second;
    return IsLight(colour) ? 0x0000 : 0xFFFF;
}

// A rectangle of buffer pixels; empty (width or height 0) when nothing of
// what was clipped lies in the buffer.
struct CLIP {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct BUFFER {
    uint16_t* pixels;
    int32_t width;
    int32_t height;
    uint16_t* At(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return nullptr;
        return pixels + static_cast<ptrdiff_t>(y) * width + x;
    }
    // The part of the w x h rectangle at (x, y) that lies in the buffer, worked
    // out in 64 bits so that far-off glyph positions cannot overflow.
    CLIP Clip(int64_t x, int64_t y, int64_t w, int64_t h) const {
        const int64_t left = std::max<int64_t>(x, 0);
        const int64_t top = std::max<int64_t>(y, 0);
        // A buffer 100 wide and a rectangle at x = -3 of width 10 give left 0 and right 7. A
        // negative buffer size counts as 0 and yields the empty clip.
        const int64_t right = std::min<int64_t>(x + w, std::max(width, 0));
        const int64_t bottom = std::min<int64_t>(y + h, std::max(height, 0));
        if (right <= left || bottom <= top) return CLIP{0, 0, 0, 0};
        return CLIP{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left),
                    static_cast<int32_t>(bottom - top)};
    }
};

// v within 0 .. limit.
int32_t ClampTo(int64_t v, int32_t limit) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, limit)); }

// The square halo kernel of radius r eighths: 32 within r / 8 pixels, a
// ramp over the next pixel, 0 beyond.
std::vector<int32_t> HaloKernel(int32_t r, int32_t m) {
    const int32_t side = 2 * m + 1;
    // With r = 8 and m = 1 the reach is one pixel: the centre and its direct neighbours get 32,
    // and a corner at distance 1.41 gets 32 * 0.586, cut to 18.
    const double reach = r / 8.0;
    std::vector<int32_t> kernel(static_cast<size_t>(side * side));
    for (int32_t y = -m; y <= m; ++y) {
        for (int32_t x = -m; x <= m; ++x) {
            const double distance = std::sqrt(static_cast<double>(x * x + y * y));
            int32_t value = 0;
            if (distance <= reach) {
                value = 32;
            } else if (distance < reach + 1) {
                value = static_cast<int32_t>(32 * (reach + 1 - distance));
            }
            kernel[static_cast<size_t>((y + m) * side + x + m)] = value;
        }
    }
    return kernel;
}

}  // namespace

bool FREETYPE_FONT::LoadGlyphRecord(uint32_t index, FONT_POINT pen, GLYPH_RECORD& record) {
    // Cleared up front so that a failed load leaves an empty record with zero advance, and nothing
    // from the record's former glyph is painted.
    record.width = record.rows = record.top = record.left = 0;
    record.advanceX = record.advanceY = 0;
    record.coverage.clear();
    if (face_ == nullptr || index == 0) return false;
    FT_Matrix matrix = transform_;
    if ((style_ & STYLE_ITALIC) && angle_ == 0.0) {
        // Slants an unrotated font by a quarter of its height, on a copy of the font's own
        // transform.
        matrix.xx += matrix.yx / 4;
        matrix.xy += matrix.yy / 4;
    }
    // The low six bits are the pen's fraction of a pixel; DrawText adds the whole pixels. Without
    // kerning, a pen x of 100 gives 36 here and 1 there. y is negated because FreeType counts it
    // upwards and the buffer downwards.
    FT_Vector delta{pen.x & 63, -(pen.y & 63)};
    FT_Set_Transform(face_, &matrix, &delta);
    FT_Int32 flags = FT_LOAD_NO_HINTING;
    if (style_ & STYLE_AUTOHINT) flags = FT_LOAD_FORCE_AUTOHINT;
    if (!(style_ & STYLE_EMBEDDED_BITMAPS) || angle_ != 0.0) flags |= FT_LOAD_NO_BITMAP;
    bool loaded = FT_Load_Glyph(face_, index, flags) == 0;
    FT_GlyphSlot slot = face_->glyph;
    if (loaded && (style_ & STYLE_BOLD) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Must happen before rendering, since a rendered slot holds pixels and no longer an
        // outline to thicken. A glyph that came as an embedded bitmap stays as it is.
        FT_Outline_Embolden(&slot->outline, FauxBoldStrength(GetConfigInt("interface", "faux_bold_weight", -3), size_));
    }
    if (loaded && slot->format != FT_GLYPH_FORMAT_BITMAP) loaded = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0;
    // The transform is state kept in the face, so the plain one is put back ahead of the failure
    // return too; otherwise the slant and pen offset would leak into later loads.
    FT_Set_Transform(face_, &transform_, nullptr);
    if (!loaded) return false;

    const FT_Bitmap& bitmap = slot->bitmap;
    record.advanceX = static_cast<int32_t>(slot->advance.x);
    record.advanceY = static_cast<int32_t>(slot->advance.y);
    record.width = static_cast<int32_t>(bitmap.width);
    record.rows = static_cast<int32_t>(bitmap.rows);
    record.top = slot->bitmap_top;
    record.left = slot->bitmap_left;
    record.coverage.assign(static_cast<size_t>(record.width) * record.rows, 0);
    for (int32_t r = 0; r < record.rows; ++r) {
        const uint8_t* line = bitmap.buffer + static_cast<ptrdiff_t>(r) * bitmap.pitch;
        for (int32_t c = 0; c < record.width; ++c) {
            uint8_t v = 0;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
                // One bit per pixel, leftmost in the top bit: column 10 is byte 1 shifted right by
                // 5. A set bit becomes full coverage, 255.
                v = ((line[c >> 3] >> (7 - (c & 7))) & 1) ? 255 : 0;
            } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                v = line[c];
            }
            record.coverage[static_cast<size_t>(r) * record.width + c] = v;
        }
    }
    return true;
}

// Walks the text once with a 26.6 pen. Loading fills the caller's records; without it the stored
// ones are painted again, so they must come from an earlier loading call for the same text.
// DRAW_PREPARE_ONLY loads and measures without painting. A glyph is placed by its kerning, painted
// with its effect, and then moves the pen by its advance.
void FREETYPE_FONT::DrawText(TEXT_LAYOUT& text, FONT_POINT origin, uint32_t flags, uint16_t colour,
                             uint16_t secondColour, int32_t width, int32_t count, std::vector<GLYPH_RECORD>& glyphs) {
    Prepare();
    const int32_t length = text.text.GetLength();
    count = std::min(count, length);
    const bool load = (flags & (DRAW_LOAD_GLYPHS | DRAW_PREPARE_ONLY)) != 0;
    const bool paint = !(flags & DRAW_PREPARE_ONLY) && text.buffer != nullptr;
    const int32_t effect = (flags & DRAW_OUTLINE_EFFECT) ? outlineType_ : 0;
    const uint16_t effectColour = EffectColour(flags, colour, secondColour);
    const BUFFER buffer{static_cast<uint16_t*>(text.buffer), text.bufferWidth, text.bufferHeight};

    text.left = origin.x >> 6;
    text.top = origin.y >> 6;
    FONT_POINT pen = origin;
    uint32_t previous = 0;
    // Ink of an earlier call must not shape the halo of the first glyph here.
    previousCoverage_.clear();
    previousBox_ = FONT_RECT{0, 0, 0, 0};

    size_t slot = 0;
    for (int32_t k = 0; k < count && slot < glyphs.size(); ++k) {
        const char16_t ch = text.text.GetText()[k];
        // Skipped before a record is taken, so records are numbered by printing characters: in
        // "a", soft hyphen, "b" the b uses glyphs[1].
        if (IsNonPrintingChar(ch)) continue;
        GLYPH_RECORD& record = glyphs[slot++];
        if (load) {
            record.kerningX = record.kerningY = 0;
            const uint32_t index = GlyphIndex(ch);
            // Index 0 means no glyph; such a character gets no kerning and breaks the pair for the
            // one after it.
            if (index != 0 && previous != 0) {
                const FONT_POINT kern = KerningOf(previous, index);
                record.kerningX = kern.x;
                record.kerningY = kern.y;
            }
            previous = index;
            LoadGlyphRecord(index, pen, record);
        }
        pen.x += record.kerningX;
        pen.y += record.kerningY;
        // The pen is cut down to whole pixels. top counts rows upwards from the baseline, so it is
        // subtracted to reach the first row.
        const int32_t x0 = (pen.x >> 6) + record.left;
        const int32_t y0 = (pen.y >> 6) - record.top;
        // Records belong to the caller, so the coverage size is checked before it is indexed by
        // width and rows.
        const bool hasCoverage =
            record.coverage.size() == static_cast<size_t>(record.width) * static_cast<size_t>(record.rows);

        if (paint && hasCoverage && record.width > 0 && record.rows > 0) {
            if (effect == OUTLINE_HALO) {
                // Widths are in eighths of a pixel, and below 1 the halo is one pixel wide. Width
                // 12 means 1.5 pixels: m rounds up to 2 and the kernel is 5 x 5.
                const int32_t r = width < 1 ? 8 : width;
                const int32_t m = (r + 7) / 8;
                const int32_t side = 2 * m + 1;
                const std::vector<int32_t> kernel = HaloKernel(r, m);
                // Only the part of the halo that lands in the buffer is
                // worked out: a glyph may be far larger than the buffer.
                const CLIP window = buffer.Clip(x0 - m, y0 - m, record.width + 2 * m, record.rows + 2 * m);
                halo_.assign(static_cast<size_t>(window.width) * window.height, 0);
                // The glyph pixels within m of the window reach into it.
                const int32_t gxBegin = ClampTo(int64_t{window.x} - m - x0, record.width);
                // For a 10-wide glyph at x0 = -5 with m = 1 in a wide enough buffer, the window
                // starts at 0 and is 6 wide, so columns 4 to 9 are visited. Column 4 lies at
                // buffer x = -1, from where its halo still reaches column 0.
                const int32_t gxEnd = ClampTo(int64_t{window.x} + window.width + m - x0, record.width);
                const int32_t gyBegin = ClampTo(int64_t{window.y} - m - y0, record.rows);
                const int32_t gyEnd = ClampTo(int64_t{window.y} + window.height + m - y0, record.rows);
                for (int32_t gy = gyBegin; gy < gyEnd; ++gy) {
                    for (int32_t gx = gxBegin; gx < gxEnd; ++gx) {
                        const int32_t v = record.coverage[static_cast<size_t>(gy) * record.width + gx];
                        if (v == 0) continue;
                        for (int32_t ky = 0; ky < side; ++ky) {
                            const int32_t wy = y0 + gy - m + ky - window.y;
                            if (wy < 0 || wy >= window.height) continue;
                            for (int32_t kx = 0; kx < side; ++kx) {
                                const int32_t wx = x0 + gx - m + kx - window.x;
                                if (wx < 0 || wx >= window.width) continue;
                                const int32_t h = kernel[static_cast<size_t>(ky * side + kx)] * v / 32;
                                uint8_t& cell = halo_[static_cast<size_t>(wy) * window.width + wx];
                                // The strongest contribution wins; adding overlaps could overflow
                                // the byte. With v = 255 a kernel value of 18 gives 143, and 32
                                // gives 255, the largest possible.
                                cell = static_cast<uint8_t>(std::max<int32_t>(cell, h));
                            }
                        }
                    }
                }
                for (int32_t wy = 0; wy < window.height; ++wy) {
                    for (int32_t wx = 0; wx < window.width; ++wx) {
                        const int32_t h = halo_[static_cast<size_t>(wy) * window.width + wx];
                        if (h == 0) continue;
                        const int32_t bx = window.x + wx;
                        const int32_t by = window.y + wy;
                        uint16_t* dst = buffer.At(bx, by);
                        // Where the previous glyph has ink, its ink stays in front.
                        const int32_t px = bx - previousBox_.x;
                        const int32_t py = by - previousBox_.y;
                        // q is the previous glyph's coverage at this pixel, 0 outside its box.
                        // Where it is above 0, the pixel is mixed anew from the effect and text
                        // colours and the halo strength h is ignored; q = 255 passes a weight of
                        // 1.
                        int32_t q = 0;
                        if (px >= 0 && py >= 0 && px < previousBox_.width && py < previousBox_.height) {
                            q = previousCoverage_[static_cast<size_t>(py) * previousBox_.width + px];
                        }
                        *dst = q > 0 ? Mix256(effectColour, colour, 256 - q) : Mix256(effectColour, *dst, h);
                    }
                }
            }
            // The halo is complete before the ink goes on, so a glyph is not dimmed by its own
            // halo.
            if (effect != OUTLINE_SHADOW) {
                // The glyph's pixels in the buffer, row by row, the ink
                // widened once.
                const CLIP visible = buffer.Clip(x0, y0, record.width, record.rows);
                const RGB8 ink = Widen(colour);
                for (int32_t by = visible.y; by < visible.y + visible.height; ++by) {
                    // The offsets skip the rows and columns cut off by the clip: a glyph at x0 =
                    // -3 starts reading at column 3.
                    const uint8_t* coverage =
                        record.coverage.data() + static_cast<size_t>(by - y0) * record.width + (visible.x - x0);
                    uint16_t* dst = buffer.pixels + static_cast<ptrdiff_t>(by) * buffer.width + visible.x;
                    for (int32_t i = 0; i < visible.width; ++i) {
                        if (coverage[i] != 0) dst[i] = Mix256(ink, dst[i], coverage[i]);
                    }
                }
            } else {
                // The glyph's pixels in the buffer, and those whose shadow
                // falls one pixel down and right into it.
                const CLIP visible = buffer.Clip(x0 - 1, y0 - 1, record.width + 1, record.rows + 1);
                const int32_t gxEnd = std::min(record.width, visible.x + visible.width - x0);
                const int32_t gyEnd = std::min(record.rows, visible.y + visible.height - y0);
                for (int32_t gy = std::max(0, visible.y - y0); gy < gyEnd; ++gy) {
                    for (int32_t gx = std::max(0, visible.x - x0); gx < gxEnd; ++gx) {
                        const int32_t v = record.coverage[static_cast<size_t>(gy) * record.width + gx];
                        if (v == 0) continue;
                        uint16_t* dst = buffer.At(x0 + gx, y0 + gy);
                        const uint16_t before = dst ? *dst : 0;
                        if (dst) *dst = Mix256(colour, *dst, v);
                        // Rows are walked top down, so the shadow is written before the glyph's
                        // own ink reaches that pixel and covers it. A bottom-up walk would lay
                        // shadow over ink.
                        if (uint16_t* shadow = buffer.At(x0 + gx + 1, y0 + gy + 1)) {
                            *shadow = Mix256(effectColour, dst ? before : *shadow, v);
                        }
                    }
                }
            }
            // Only the halo of the next glyph looks at this one's ink.
            if (effect == OUTLINE_HALO) {
                // Stored after painting, because the halo loop above still needs the glyph before.
                // Box and coverage must change together, as one is used to index the other. A
                // glyph without pixels does not get here, so the last painted one stays.
                previousCoverage_ = record.coverage;
                previousBox_ = FONT_RECT{x0, y0, record.width, record.rows};
            }
        }
        // Outside the painting test, so measuring moves the pen as well. advanceY counts upwards
        // and is therefore subtracted.
        pen.x += record.advanceX;
        pen.y -= record.advanceY;
    }
    text.penXAfter = text.right = pen.x >> 6;
    text.alignHeight = text.bottom = pen.y >> 6;
    // previous changes only while loading, so painting from stored records reports 0 here.
    text.lastGlyph = static_cast<int32_t>(previous);
}
