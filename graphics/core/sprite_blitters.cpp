/*
 * Draws one sprite that needs no zoom or rotation into the 16-bit pixels of a render context.
 * DrawPlain passes compressed bitmaps on to DrawCompressed; for others it places the sprite inside
 * the clip, resolves a pixel mode and takes either the quick row copy or a loop that asks the mode
 * for each pixel. Target positions are mapped back to bitmap positions, so cutting the target area
 * also cuts what is read.
 */
#include "graphics/core/sprite_blitters.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/pixel_blend.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_blit_area.h"
#include "graphics/core/sprite_pixel_mode.h"

namespace {

// Marks the transparent codes of a decoded compressed row.
constexpr uint8_t SKIP = 0xFF;

// A resized axis: offsets before the axis as they are, then the axis
// pixel repeated (drawn larger) or pixels skipped (drawn smaller), then the
// rest.
int32_t ResizedOffset(int32_t offset, int32_t axis, int32_t drawn, int32_t natural) {
    // With axis 3, natural 10 and drawn 14, extra is 4: offsets 0 to 2 stay, 3 to 7 give 3, and 13
    // gives 9, the last natural pixel. Drawn at 7, extra is -3, so offset 3 gives 6 and pixels 3
    // to 5 are left out.
    if (offset < axis) return offset;
    const int32_t extra = drawn - natural;
    if (extra > 0) return offset < axis + extra ? axis : offset - extra;
    return offset - extra;
}

// The rows of an unresized sprite in copy or alpha-plane mode (see
// SPRITE_PIXEL_MODE::IsCopyOrAlpha): the part of the area the bitmap
// covers, row by row, without a per-pixel mode dispatch or bounds check.
void DrawCopyOrAlphaRows(const RENDER_CONTEXT& context, const BLIT_AREA& area, bool throughAlpha,
                         const uint16_t* colours, const uint8_t* alphas, const KVBITMAP& bitmap,
                         const SOURCE_RECT& source) {
    // Target (tx, ty) reads bitmap column tx - dx and row ty - dy.
    const int32_t dx = area.x - source.x;
    const int32_t dy = area.y - source.y;
    // Cutting to the bitmap here replaces a test per pixel. With area.x 100 and source.x 4, dx is
    // 96: target column 100 reads bitmap column 4, and columns left of 96 are dropped.
    const int32_t left = std::max(area.left, dx);
    const int32_t right = std::min(area.right, dx + bitmap.GetWidth());
    const int32_t top = std::max(area.top, dy);
    const int32_t bottom = std::min(area.bottom, dy + bitmap.GetHeight());
    // A negative count would become a huge size in the memcpy. An empty height needs no test, as
    // the row loop then does not run.
    if (left >= right) return;
    const size_t pitch = static_cast<size_t>(bitmap.GetPitch());
    const int32_t count = right - left;
    const intptr_t step = context.view.xPitch;
    for (int32_t ty = top; ty < bottom; ++ty) {
        const size_t at = static_cast<size_t>(ty - dy) * pitch + static_cast<size_t>(left - dx);
        const uint16_t* from = colours + at;
        uint8_t* to = reinterpret_cast<uint8_t*>(TargetPixel(context, left, ty));
        // A step of 2 bytes means the target pixels lie side by side, so a row can go over in one
        // block.
        if (!throughAlpha && step == 2) {
            std::memcpy(to, from, static_cast<size_t>(count) * 2);
        } else if (!throughAlpha) {
            for (int32_t i = 0; i < count; ++i) *reinterpret_cast<uint16_t*>(to + i * step) = from[i];
        } else {
            const uint8_t* weights = alphas + at;
            for (int32_t i = 0; i < count; ++i) {
                SPRITE_PIXEL_MODE::PutThroughAlpha(reinterpret_cast<uint16_t*>(to + i * step), from[i], weights[i]);
            }
        }
    }
}

}  // namespace

void DrawPlain(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip) {
    KVBITMAP* bitmap = sprite->GetBitmap();
    if (bitmap == nullptr) return;
    if (bitmap->IsCompressed()) {
        DrawCompressed(context, sprite, clip);
        return;
    }
    sprite->PrepareForDraw();
    DropMissingAlpha(sprite);
    const uint32_t flags = sprite->GetFlags();
    const BLIT_AREA area = PlaceSprite(sprite->GetX() - clip.originX, sprite->GetY() - clip.originY,
                                       sprite->GetDrawnWidth(), sprite->GetDrawnHeight(), flags, clip);
    if (area.Empty()) return;
    const uint32_t drawFlags = WithBrightnessChoice(*context, flags, area);
    SPRITE_PIXEL_MODE mode;
    if (!mode.Resolve(drawFlags, sprite->GetAlpha())) return;
    const bool resized = (drawFlags & SPRITE_PIXEL_MODE::RESIZED) != 0;
    // A resized sprite is drawn only in modes 0 to 3 without colour key or combining; otherwise
    // nothing appears.
    if (resized && (mode.mode > 3 || mode.key || mode.combine != SPRITE_PIXEL_MODE::NONE)) return;

    const uint16_t* colours = bitmap->GetColorPlane();
    const uint8_t* alphas = mode.UsesAlpha() ? bitmap->GetAlphaPlane() : nullptr;
    if (colours == nullptr) return;
    const int32_t pitch = bitmap->GetPitch();
    const SOURCE_RECT& source = sprite->GetSourceRect();
    // Mode 2 without an alpha plane must stay out of the row copy, which reads the weights
    // unchecked. It goes to the loop below, where a missing plane counts as weight 32.
    if (!resized && mode.IsCopyOrAlpha() && (mode.mode == 0 || alphas != nullptr)) {
        DrawCopyOrAlphaRows(*context, area, mode.mode == 2, colours, alphas, *bitmap, source);
        return;
    }
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        // Offsets count from the sprite's placed corner and not from the clipped edge, so a sprite
        // cut at the top or left keeps its remaining pixels in place.
        int32_t row = ty - area.y;
        if (resized) row = ResizedOffset(row, sprite->GetAxisY(), area.height, sprite->GetFrameHeight());
        row += source.y;
        if (row < 0 || row >= bitmap->GetHeight()) continue;
        for (int32_t tx = area.left; tx < area.right; ++tx) {
            int32_t column = tx - area.x;
            if (resized) column = ResizedOffset(column, sprite->GetAxisX(), area.width, bitmap->GetWidth());
            column += source.x;
            if (column < 0 || column >= bitmap->GetWidth()) continue;
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(pitch) + static_cast<size_t>(column);
            mode.Put(TargetPixel(*context, tx, ty), colours[at], alphas ? alphas[at] : 32);
        }
    }
}

void DrawCompressed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip) {
    KVBITMAP* bitmap = sprite->GetBitmap();
    if (bitmap == nullptr) return;
    // The flag is stored on the sprite before GetFlags is read again, so that placement and mode
    // selection both see it.
    if (bitmap->GetFlags() & KVBITMAP::FLAG_ALPHA) {
        sprite->SetFlagsQuietly(sprite->GetFlags() | LAYER_SPRITE::FLAG_ALPHA_PLANE);
    }
    const uint32_t flags = sprite->GetFlags();
    const BLIT_AREA area = PlaceSprite(sprite->GetX() - clip.originX, sprite->GetY() - clip.originY,
                                       sprite->GetDrawnWidth(), sprite->GetDrawnHeight(), flags, clip);
    if (area.Empty()) return;
    const uint32_t drawFlags = WithBrightnessChoice(*context, flags, area);
    const uint8_t opacity = sprite->GetAlpha();
    // The mask drops the transform bits 5 to 8, bit 3 and bits 24 and up. At opacity 32 bit 0 has
    // no effect and is cleared, so 1 becomes 0 and 3 becomes 2. Any remaining bit that the switch
    // does not name ends in its default, which draws nothing.
    uint32_t value = drawFlags & 0xFFFE17;
    if (opacity >= 32) value &= ~1u;
    SPRITE_PIXEL_MODE mode;
    mode.opacity = opacity;
    mode.key = (value & SPRITE_PIXEL_MODE::KEY_BIT) != 0;
    switch (value & ~SPRITE_PIXEL_MODE::KEY_BIT) {
        case 0:
        case 1:
        case 2:
        case 3:
            mode.mode = value & 3;
            if (mode.mode == 1 && opacity == 0) return;
            break;
        case SPRITE_PIXEL_MODE::ADD_BIT:
            if (mode.key) return;
            mode.combine = SPRITE_PIXEL_MODE::ADD;
            break;
        case SPRITE_PIXEL_MODE::SUBTRACT_BIT:
            if (mode.key) return;
            mode.combine = SPRITE_PIXEL_MODE::SUBTRACT;
            break;
        default:
            return;
    }
    const int32_t width = bitmap->GetWidth();
    // One row buffer is reused for all rows. A whole bitmap row is decoded even when the clip
    // shows only part of it, so both buffers need the full bitmap width.
    std::vector<uint16_t> colours(static_cast<size_t>(std::max(width, 0)));
    std::vector<uint8_t> alphas(colours.size());
    const SOURCE_RECT& source = sprite->GetSourceRect();
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        if (!bitmap->DecodeRow(ty - area.y + source.y, colours.data(), alphas.data(), SKIP)) continue;
        for (int32_t tx = area.left; tx < area.right; ++tx) {
            const int32_t column = tx - area.x + source.x;
            if (column < 0 || column >= width || alphas[column] == SKIP) continue;
            mode.Put(TargetPixel(*context, tx, ty), colours[column], alphas[column]);
        }
    }
}
