// The blitters of transformed sprites: zoom, smooth zoom, rotation and the
// free transform.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/fixed_math.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/pixel_blend.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_blit_area.h"
#include "graphics/core/sprite_blitters.h"
#include "graphics/core/sprite_pixel_mode.h"

namespace {

// 16.16 product keeping the middle 32 bits.
int32_t Mul(int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b) >> 16); }

// The sprite's position scaled by the layer (unless asked not to), minus
// the origin.
int32_t Scaled(int32_t value, int32_t scale, bool unscaled) {
    // A scale of 1024 is 1:1, and 1536 turns 100 into 150. Callers subtract the clip origin from
    // the result, after the scaling.
    return unscaled ? value : static_cast<int32_t>(static_cast<int64_t>(scale) * value / 1024);
}

// The current frame of the sprite's bitmap: the rows and columns a blitter
// may read.
struct FRAME {
    // Both planes share one index, so pitch counts pixels, not bytes. alphas is null for a bitmap
    // without an alpha plane; right and bottom lie one past the last readable column and row.
    const uint16_t* colours;
    const uint8_t* alphas;
    int32_t pitch;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool Inside(int32_t column, int32_t row) const {
        return column >= left && column < right && row >= top && row < bottom;
    }
    size_t At(int32_t column, int32_t row) const {
        return static_cast<size_t>(row) * static_cast<size_t>(pitch) + static_cast<size_t>(column);
    }
    // The source pixel (column, row), when inside the frame, onto the target.
    void Put(const SPRITE_PIXEL_MODE& mode, uint16_t* target, int32_t column, int32_t row) const {
        if (!Inside(column, row)) return;
        const size_t at = At(column, row);
        mode.Put(target, colours[at], alphas ? alphas[at] : 32);
    }
};

// Expands the bitmap and drops a missing alpha plane's bit; false when
// there is nothing to read.
bool StartTransformed(LAYER_SPRITE* sprite, FRAME* frame) {
    // Both calls come before anything is read from the sprite, since they can change its bitmap
    // and flags; the blitters therefore fetch the flags only after this function.
    sprite->PrepareForDraw();
    DropMissingAlpha(sprite);
    KVBITMAP* bitmap = sprite->GetBitmap();
    if (bitmap == nullptr || bitmap->GetColorPlane() == nullptr) return false;
    const SOURCE_RECT& source = sprite->GetSourceRect();
    frame->colours = bitmap->GetColorPlane();
    frame->alphas = bitmap->GetAlphaPlane();
    frame->pitch = bitmap->GetPitch();
    frame->left = std::max(0, source.x);
    frame->top = std::max(0, source.y);
    // The end is counted from the uncut source.x: x = -4 and width 20 give columns 0 to 15. A
    // negative width counts as 0 and leaves the frame empty.
    frame->right = std::min<int32_t>(bitmap->GetWidth(), source.x + std::max(source.width, 0));
    frame->bottom = std::min<int32_t>(bitmap->GetHeight(), source.y + std::max(source.height, 0));
    return frame->left < frame->right && frame->top < frame->bottom;
}

// The zoom and rotation blitters take modes 0 to 3 with the key and the
// combine bits.
bool ResolveTransformedMode(const RENDER_CONTEXT& context, LAYER_SPRITE* sprite, const BLIT_AREA& area,
                            SPRITE_PIXEL_MODE* mode) {
    // The brightness choice needs the clipped area, so callers place the sprite first. Modes 4 and
    // 6 resolve but are turned down here, and nothing is drawn.
    const uint32_t flags = WithBrightnessChoice(context, sprite->GetFlags(), area);
    return mode->Resolve(flags, sprite->GetAlpha()) && mode->mode <= 3;
}

struct ROTATION {
    int32_t sine;
    int32_t cosine;
};

ROTATION RotationOf(int16_t angle) {
    // A circle is 4096 units, so adding a quarter, 1024, makes the sine a cosine. Both end up in
    // 16.16.
    const int32_t turns = SpriteAngleToTurns(angle);
    return ROTATION{FixedSin(turns) >> 14, FixedSin(turns + 1024) >> 14};
}

// The extent of a rectangle of 16.16 half sizes hw, hh, zoomed by zx, zy
// (16.16) and rotated, about its centre: {least x, least y, greatest x,
// greatest y} in 16.16.
platform::RECT RotatedExtent(int32_t hw, int32_t hh, int32_t zx, int32_t zy, const ROTATION& turn) {
    // Each corner is zoomed first and then turned; the drawing loops go back in the reverse order.
    // At a quarter turn a 20 x 10 rectangle spans 10 x 20.
    platform::RECT extent{0, 0, 0, 0};
    bool first = true;
    for (int32_t sx : {-1, 1}) {
        for (int32_t sy : {-1, 1}) {
            const int32_t u = Mul(sx * hw, zx);
            const int32_t v = Mul(sy * hh, zy);
            const int32_t x = Mul(turn.cosine, u) + Mul(turn.sine, v);
            const int32_t y = Mul(turn.cosine, v) - Mul(turn.sine, u);
            if (first || x < extent.left) extent.left = x;
            if (first || x > extent.right) extent.right = x;
            if (first || y < extent.top) extent.top = y;
            if (first || y > extent.bottom) extent.bottom = y;
            first = false;
        }
    }
    return extent;
}

// The first four values keep the uncut bounds, the last four are cut to the clip. The cut ends can
// cross, so callers test Empty() before drawing.
BLIT_AREA ClipBounds(const platform::RECT& bounds, const SPRITE_CLIP& clip) {
    return BLIT_AREA{bounds.left,
                     bounds.top,
                     bounds.right - bounds.left,
                     bounds.bottom - bounds.top,
                     std::max(clip.left, bounds.left),
                     std::max(clip.top, bounds.top),
                     std::min(clip.right, bounds.right),
                     std::min(clip.bottom, bounds.bottom)};
}

// Quotients rounded down and up, for a positive divisor.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The steps k in [first, end) of 0 .. span for which start + k x step lies
// in [low, high).
struct RUN {
    int64_t first;
    int64_t end;
};
// Solves for k instead of testing each step. Start -5, step 3, low 0, high 10 and span 8 give
// first = 2 (value 1) and last = 4 (value 7), so the run is {2, 5}; a run with first >= end holds
// no step.
RUN RunWithin(int64_t start, int64_t step, int64_t low, int64_t high, int64_t span) {
    int64_t first = 0;
    int64_t last = span - 1;
    if (step > 0) {
        first = CeilDiv(low - start, step);
        last = FloorDiv(high - 1 - start, step);
    } else if (step < 0) {
        // With a falling value high - 1 sets the first step and low the last; the signs are turned
        // because the divisor must be positive.
        first = CeilDiv(start - (high - 1), -step);
        last = FloorDiv(start - low, -step);
    } else if (start < low || start >= high) {
        return RUN{0, 0};
    }
    return RUN{std::max<int64_t>(first, 0), std::min(last, span - 1) + 1};
}

// DrawZoomed's loop in copy or alpha-plane mode: the source columns of the
// area's span worked out once, and the rows and columns past the frame's
// right and bottom edges (the offsets only grow) not visited at all.
void DrawZoomedCopyOrAlpha(const RENDER_CONTEXT& context, const BLIT_AREA& area, const FRAME& frame,
                           bool throughAlpha, uint32_t stepX, uint32_t stepY) {
    // The rows share these columns, so they are computed once. The list can be shorter than the
    // span; target pixels beyond it keep their content.
    std::vector<int32_t> columns;
    columns.reserve(static_cast<size_t>(area.right - area.left));
    for (int32_t tx = area.left; tx < area.right; ++tx) {
        const int32_t column = frame.left + static_cast<int32_t>((static_cast<uint64_t>(tx - area.x) * stepX) >> 10);
        if (column >= frame.right) break;
        columns.push_back(column);
    }
    const intptr_t step = context.view.xPitch;
    const size_t count = columns.size();
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        const int32_t row = frame.top + static_cast<int32_t>((static_cast<uint64_t>(ty - area.y) * stepY) >> 10);
        if (row >= frame.bottom) break;
        const uint16_t* colours = frame.colours + frame.At(0, row);
        uint8_t* to = reinterpret_cast<uint8_t*>(TargetPixel(context, area.left, ty));
        if (!throughAlpha) {
            for (size_t i = 0; i < count; ++i) *reinterpret_cast<uint16_t*>(to + i * step) = colours[columns[i]];
        } else {
            const uint8_t* alphas = frame.alphas + frame.At(0, row);
            for (size_t i = 0; i < count; ++i) {
                SPRITE_PIXEL_MODE::PutThroughAlpha(reinterpret_cast<uint16_t*>(to + i * step), colours[columns[i]],
                                                   alphas[columns[i]]);
            }
        }
    }
}

}  // namespace

// The angle counts 1/64 degree and 4096 units make a circle: 90 degrees is 5760, 5760 x 1024 / 180
// = 32768, and the shift by 5 gives 1024. Negative angles stay negative, -5760 giving -1024.
int32_t SpriteAngleToTurns(int16_t angle) {
    const int32_t q = static_cast<int32_t>(angle) * 1024 / 180;
    return q >> 5;
}

// Nearest-pixel zoom. The order is fixed: the frame is started, then the area placed, then the
// mode resolved over that area.
void DrawZoomed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                bool unscaledPosition) {
    FRAME frame;
    if (!StartTransformed(sprite, &frame)) return;
    const uint32_t s = static_cast<uint32_t>(scale);
    // 1024 stands for 1:1. The zoom is kept at 1 or more because stepX and stepY below divide by
    // it.
    const uint32_t zx = s * sprite->GetZoomX() < 1024 ? 1 : (s * sprite->GetZoomX()) >> 10;
    const uint32_t zy = s * sprite->GetZoomY() < 1024 ? 1 : (s * sprite->GetZoomY()) >> 10;
    const int32_t width = static_cast<int32_t>((zx * static_cast<uint32_t>(sprite->GetDrawnWidth()) + 512) >> 10);
    const int32_t height = static_cast<int32_t>((zy * static_cast<uint32_t>(sprite->GetDrawnHeight()) + 512) >> 10);
    const BLIT_AREA area = PlaceSprite(Scaled(sprite->GetX(), scale, unscaledPosition) - clip.originX,
                                       Scaled(sprite->GetY(), scale, unscaledPosition) - clip.originY, width, height,
                                       sprite->GetFlags(), clip);
    if (area.Empty()) return;
    SPRITE_PIXEL_MODE mode;
    if (!ResolveTransformedMode(*context, sprite, area, &mode)) return;
    // Source pixels per target pixel in 1/1024. Zoom 1536 makes a drawn width of 10 into 15 and
    // gives step 682, so target offset 14 reads source column 14 x 682 >> 10 = 9, the last one.
    const uint32_t stepX = 0x100000u / zx;
    const uint32_t stepY = 0x100000u / zy;
    if (mode.IsCopyOrAlpha() && (mode.mode == 0 || frame.alphas != nullptr)) {
        DrawZoomedCopyOrAlpha(*context, area, frame, mode.mode == 2, stepX, stepY);
        return;
    }
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        // Offsets count from area.x and area.y, the uncut corner, so clipping at the left or top
        // does not shift the picture.
        const int32_t row = frame.top + static_cast<int32_t>((static_cast<uint64_t>(ty - area.y) * stepY) >> 10);
        for (int32_t tx = area.left; tx < area.right; ++tx) {
            const int32_t column =
                frame.left + static_cast<int32_t>((static_cast<uint64_t>(tx - area.x) * stepX) >> 10);
            frame.Put(mode, TargetPixel(*context, tx, ty), column, row);
        }
    }
}

// Like DrawZoomed, but the colour can be the average of four source pixels: the one at the
// position and its neighbours to the right and below. Alpha is not averaged; it comes from the
// first pixel alone.
void DrawSmoothZoomed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                      bool unscaledPosition) {
    FRAME frame;
    if (!StartTransformed(sprite, &frame)) return;
    const uint32_t s = static_cast<uint32_t>(scale);
    // Here 1024 x 1024 is 1:1. A product below 1024 makes the size 0, where DrawZoomed would keep
    // a zoom of 1.
    const uint32_t cx = s * sprite->GetZoomX();
    const uint32_t cy = s * sprite->GetZoomY();
    const int32_t width =
        static_cast<int32_t>(((cx / 1024) * static_cast<uint32_t>(sprite->GetDrawnWidth()) + 512) >> 10);
    const int32_t height =
        static_cast<int32_t>(((cy / 1024) * static_cast<uint32_t>(sprite->GetDrawnHeight()) + 512) >> 10);
    const BLIT_AREA area = PlaceSprite(Scaled(sprite->GetX(), scale, unscaledPosition) - clip.originX,
                                       Scaled(sprite->GetY(), scale, unscaledPosition) - clip.originY, width, height,
                                       sprite->GetFlags(), clip);
    if (area.Empty()) return;
    SPRITE_PIXEL_MODE mode;
    if (!ResolveTransformedMode(*context, sprite, area, &mode)) return;
    uint32_t stepX = 1024;
    uint32_t stepY = 1024;
    // Both products must reach 1024, or a divisor would be 0; otherwise the steps stay at one
    // source pixel per target pixel.
    if (cx >= 1024 && cy >= 1024) {
        stepX = 0x100000u / (cx / 1024);
        stepY = 0x100000u / (cy / 1024);
    }
    const int32_t down = static_cast<int32_t>(stepX >> 11);
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        const int32_t row0 = frame.top + static_cast<int32_t>((static_cast<uint64_t>(ty - area.y) * stepY) >> 10);
        // At the lower edge the frame's last row stands in for the neighbour, so the reads below
        // need no test of their own once (column0, row0) is inside.
        const int32_t row1 = std::min(row0 + down, frame.bottom - 1);
        for (int32_t tx = area.left; tx < area.right; ++tx) {
            const uint64_t position = static_cast<uint64_t>(tx - area.x) * stepX;
            const int32_t column0 = frame.left + static_cast<int32_t>(position >> 10);
            // Half a step ahead of column0. At half size stepX is 2048, so offset 3 gives position
            // 6144, column0 6 and column1 7; at 1:1 both are the same column.
            const int32_t column1 = std::min(frame.left + static_cast<int32_t>((position + stepX / 2) >> 10),
                                             frame.right - 1);
            if (!frame.Inside(column0, row0)) continue;
            const uint16_t first = frame.colours[frame.At(column0, row0)];
            const uint16_t others[3] = {frame.colours[frame.At(column1, row0)],
                                        frame.colours[frame.At(column0, row1)],
                                        frame.colours[frame.At(column1, row1)]};
            uint16_t colour = first;
            // A neighbour of the key colour stops the mixing, as its colour would otherwise bleed
            // into the sprite's edge. The test does not ask whether the mode uses the key.
            if (others[0] != SPRITE_PIXEL_MODE::KEY_COLOUR && others[1] != SPRITE_PIXEL_MODE::KEY_COLOUR &&
                others[2] != SPRITE_PIXEL_MODE::KEY_COLOUR) {
                // Spread sets the channels apart, so four pixels add up in one word; the shift
                // divides by 4 and the mask clears the bits that slide out of their channel.
                const uint32_t sum = pixel_blend::Spread(first) + pixel_blend::Spread(others[0]) +
                                     pixel_blend::Spread(others[1]) + pixel_blend::Spread(others[2]);
                colour = pixel_blend::Fold(((sum + 0x601002u) >> 2) & pixel_blend::SPREAD_MASK);
            }
            const uint8_t alpha = frame.alphas ? frame.alphas[frame.At(column0, row0)] : 32;
            mode.Put(TargetPixel(*context, tx, ty), colour, alpha);
        }
    }
}

// Takes the sprite's position as its centre, whatever the align flags say. For each row it solves
// for the run of target pixels whose source lies within the sprite, then walks that run with
// constant steps.
void DrawRotated(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                 bool unscaledPosition) {
    FRAME frame;
    if (!StartTransformed(sprite, &frame)) return;
    const int32_t zx = static_cast<int32_t>((static_cast<uint32_t>(scale) * sprite->GetZoomX()) >> 10);
    const int32_t zy = static_cast<int32_t>((static_cast<uint32_t>(scale) * sprite->GetZoomY()) >> 10);
    if (zx <= 0 || zy <= 0) return;
    // The inverse zoom in 16.16, 65536 x 1024 / zoom: zoom 2048 gives 32768, one half. The test
    // above keeps the divisor positive.
    const int32_t inverseX = 0x4000000 / zx;
    const int32_t inverseY = 0x4000000 / zy;
    const int32_t centreX = Scaled(sprite->GetX(), scale, unscaledPosition) - clip.originX;
    const int32_t centreY = Scaled(sprite->GetY(), scale, unscaledPosition) - clip.originY;
    const int32_t width = sprite->GetDrawnWidth();
    const int32_t height = sprite->GetDrawnHeight();
    const ROTATION turn = RotationOf(sprite->GetAngle());
    const platform::RECT extent = RotatedExtent(width * 65536 / 2, height * 65536 / 2, zx * 64, zy * 64, turn);
    const platform::RECT bounds{centreX + extent.left / 65536, centreY + extent.top / 65536,
                                centreX + extent.right / 65536, centreY + extent.bottom / 65536};
    const BLIT_AREA area = ClipBounds(bounds, clip);
    if (area.Empty()) return;
    SPRITE_PIXEL_MODE mode;
    if (!ResolveTransformedMode(*context, sprite, area, &mode)) return;
    const int32_t halfW = width >> 1;
    const int32_t halfH = height >> 1;
    const bool copyOrAlpha = mode.IsCopyOrAlpha() && (mode.mode == 0 || frame.alphas != nullptr);
    // u and v are the 16.16 values Mul(inverseX, cos dx - sin dy) and
    // Mul(inverseY, sin dx + cos dy), the full products shifted down by 16.
    // Along a row the full products grow by a constant, and a pixel is
    // inside when -halfW < u < halfW and -halfH < v < halfH, so the pixels
    // inside form one run whose ends follow from the products directly.
    const int64_t stepU = static_cast<int64_t>(inverseX) * turn.cosine;
    const int64_t stepV = static_cast<int64_t>(inverseY) * turn.sine;
    // The + 1 leaves out -halfW itself. As u is the product shifted down by 16, the limit on u
    // holds exactly when the product reaches that limit times 65536, so the run can be solved on
    // full products.
    const int64_t lowU = static_cast<int64_t>(-halfW * 65536 + 1) * 65536;
    const int64_t highU = static_cast<int64_t>(halfW) * 65536 * 65536;
    const int64_t lowV = static_cast<int64_t>(-halfH * 65536 + 1) * 65536;
    const int64_t highV = static_cast<int64_t>(halfH) * 65536 * 65536;
    const int64_t span = area.right - area.left;
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        const int32_t dy = ty - centreY;
        const int32_t dx0 = area.left - centreX;
        // Products for the row's leftmost pixel, area.left; the loop adds whole steps to them, so
        // no rounding error builds up along the row.
        const int64_t productU = static_cast<int64_t>(inverseX) * (turn.cosine * dx0 - turn.sine * dy);
        const int64_t productV = static_cast<int64_t>(inverseY) * (turn.sine * dx0 + turn.cosine * dy);
        const RUN runU = RunWithin(productU, stepU, lowU, highU, span);
        const RUN runV = RunWithin(productV, stepV, lowV, highV, span);
        const int64_t first = std::max(runU.first, runV.first);
        const int64_t end = std::min(runU.end, runV.end);
        if (first >= end) continue;
        int64_t atU = productU + first * stepU;
        int64_t atV = productV + first * stepV;
        uint8_t* to = reinterpret_cast<uint8_t*>(TargetPixel(*context, area.left + static_cast<int32_t>(first), ty));
        for (int64_t k = first; k < end; ++k, atU += stepU, atV += stepV, to += context->view.xPitch) {
            uint16_t* target = reinterpret_cast<uint16_t*>(to);
            const int32_t column = frame.left + static_cast<int32_t>(atU >> 16) / 65536 + halfW;
            const int32_t row = frame.top + static_cast<int32_t>(atV >> 16) / 65536 + halfH;
            // The run keeps to the drawn size, while the frame may be cut shorter at the bitmap's
            // edge, so the inside test is still needed.
            if (!copyOrAlpha) {
                frame.Put(mode, target, column, row);
            } else if (frame.Inside(column, row)) {
                const size_t at = frame.At(column, row);
                if (mode.mode == 0) {
                    *target = frame.colours[at];
                } else {
                    SPRITE_PIXEL_MODE::PutThroughAlpha(target, frame.colours[at], frame.alphas[at]);
                }
            }
        }
    }
}

// Places the sprite to a fraction of a pixel, turns it about the anchor its align flags name, and
// reads the source through four weighted neighbours. Both axes use the horizontal zoom, and the
// mode is worked out here, not by Resolve.
void DrawTransformed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                     bool unscaledPosition) {
    FRAME frame;
    if (!StartTransformed(sprite, &frame)) return;
    const uint32_t flags = sprite->GetFlags();
    const int32_t zoom = static_cast<int32_t>((static_cast<uint32_t>(scale) * sprite->GetZoomX()) >> 10);
    if (zoom <= 0) return;
    const int32_t factor = zoom * 64;
    const int32_t inverse = 0x4000000 / zoom;
    const uint32_t opacity = (flags & LAYER_SPRITE::FLAG_TRANSLUCENT) ? sprite->GetAlpha() : 32;

    // The opacity bit only chooses the opacity, except on its own.
    const uint32_t modeBits = (flags & SPRITE_PIXEL_MODE::MODE_BITS) | (flags & SPRITE_PIXEL_MODE::KEY_BIT);
    uint32_t value = modeBits & ~LAYER_SPRITE::FLAG_TRANSLUCENT;
    if (modeBits == LAYER_SPRITE::FLAG_TRANSLUCENT) value = LAYER_SPRITE::FLAG_TRANSLUCENT;
    // These bits are taken up again as combine once the area is known. Left in, the choice bit
    // together with the key would make 0x4010 and fail the test below, where 0x10 passes.
    value &= ~(SPRITE_PIXEL_MODE::ADD_BIT | SPRITE_PIXEL_MODE::SUBTRACT_BIT | SPRITE_PIXEL_MODE::CHOOSE_BIT);
    const bool alphaMode = value == 2 || value == 18;
    if (value != 0 && value != 16 && !alphaMode) {
        LOG(gui, 3, "Blitter not found");
        return;
    }

    const int32_t width = sprite->GetDrawnWidth();
    const int32_t height = sprite->GetDrawnHeight();
    const ROTATION turn = RotationOf(sprite->GetAngle());
    // The anchor: left, right or centre; top, bottom or centre.
    const uint32_t horizontal = flags & (LAYER_SPRITE::FLAG_ALIGN_RIGHT | LAYER_SPRITE::FLAG_ALIGN_CENTRE_X);
    const uint32_t vertical = flags & (LAYER_SPRITE::FLAG_ALIGN_BOTTOM | LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y);
    // The way from the anchor to the centre in 16.16, before the zoom: for width 40 it is +20
    // pixels from the left edge, -20 from the right edge and 0 from the centre.
    const int32_t toCentreX = horizontal == 0 ? width * 65536 / 2
                              : horizontal == LAYER_SPRITE::FLAG_ALIGN_RIGHT ? -width * 65536 / 2
                                                                             : 0;
    const int32_t toCentreY = vertical == 0 ? height * 65536 / 2
                              : vertical == LAYER_SPRITE::FLAG_ALIGN_BOTTOM ? -height * 65536 / 2
                                                                            : 0;
    const int32_t zoomedX = Mul(toCentreX, factor);
    const int32_t zoomedY = Mul(toCentreY, factor);
    // The zoomed way to the centre is turned with the formula of RotatedExtent, so the anchor
    // stays in place at any angle. The sub-position counts 1/256 pixel, hence the factor 256.
    const int64_t centreX = (static_cast<int64_t>(Scaled(sprite->GetX(), scale, unscaledPosition) - clip.originX)
                             << 16) +
                            sprite->GetSubX() * 256 + Mul(turn.cosine, zoomedX) + Mul(turn.sine, zoomedY);
    const int64_t centreY = (static_cast<int64_t>(Scaled(sprite->GetY(), scale, unscaledPosition) - clip.originY)
                             << 16) +
                            sprite->GetSubY() * 256 + Mul(turn.cosine, zoomedY) - Mul(turn.sine, zoomedX);
    // Taken from the sub-pixel centre, the first and last pixel touched
    // (and one more on the right and bottom).
    const platform::RECT extent = RotatedExtent(width * 65536 / 2, height * 65536 / 2, factor, factor, turn);
    const platform::RECT bounds{static_cast<int32_t>((centreX + extent.left) >> 16),
                                static_cast<int32_t>((centreY + extent.top) >> 16),
                                static_cast<int32_t>((centreX + extent.right) >> 16) + 1,
                                static_cast<int32_t>((centreY + extent.bottom) >> 16) + 1};
    const BLIT_AREA area = ClipBounds(bounds, clip);
    if (area.Empty()) return;
    // Chosen once, before the loop, so the pixels drawn below cannot sway the brightness choice.
    const uint32_t combine = WithBrightnessChoice(*context, flags, area) &
                             (SPRITE_PIXEL_MODE::ADD_BIT | SPRITE_PIXEL_MODE::SUBTRACT_BIT);

    // Source positions are taken about the centre of the current frame.
    const int64_t frameCentreX = (static_cast<int64_t>(frame.left) << 16) + (static_cast<int64_t>(width) << 15);
    const int64_t frameCentreY = (static_cast<int64_t>(frame.top) << 16) + (static_cast<int64_t>(height) << 15);
    for (int32_t ty = area.top; ty < area.bottom; ++ty) {
        for (int32_t tx = area.left; tx < area.right; ++tx) {
            // The pixel centre relative to the sprite centre, 16.16.
            const int32_t dx = static_cast<int32_t>((static_cast<int64_t>(tx) << 16) + 0x8000 - centreX);
            const int32_t dy = static_cast<int32_t>((static_cast<int64_t>(ty) << 16) + 0x8000 - centreY);
            const int32_t u = Mul(inverse, Mul(turn.cosine, dx) - Mul(turn.sine, dy));
            const int32_t v = Mul(inverse, Mul(turn.sine, dx) + Mul(turn.cosine, dy));
            // The source pixel whose centre is at or before the position.
            const int64_t sx = frameCentreX + u - 0x8000;
            const int64_t sy = frameCentreY + v - 0x8000;
            // The shift rounds down: with the frame at 0, position -0.25 gives column -1, which
            // Inside rejects, while its right neighbour, column 0, still counts.
            const int32_t column = static_cast<int32_t>(sx >> 16);
            const int32_t row = static_cast<int32_t>(sy >> 16);
            const uint32_t fx = static_cast<uint32_t>(sx & 0xFFFF) >> 11;
            const uint32_t fy = static_cast<uint32_t>(sy & 0xFFFF) >> 11;
            const int32_t columns[4] = {column, column + 1, column, column + 1};
            const int32_t rows[4] = {row, row, row + 1, row + 1};
            // The products are rounded down, so the last weight takes what is left and the sum is
            // exactly 32. With fx = 10 and fy = 20 the weights are 8, 3, 13 and 8.
            uint32_t weights[4] = {((32 - fx) * (32 - fy)) >> 5, (fx * (32 - fy)) >> 5, ((32 - fx) * fy) >> 5, 0};
            weights[3] = 32 - weights[0] - weights[1] - weights[2];
            uint32_t colourSum = 0;
            uint32_t colourWeight = 0;
            // coverWeight counts the weighted neighbours inside the frame, colourWeight only those
            // not skipped as key colour. A keyed pixel thus thins the result without tinting it.
            uint32_t coverSum = 0;
            uint32_t coverWeight = 0;
            for (int i = 0; i < 4; ++i) {
                // A neighbour outside the frame enters neither total, so the sprite's border is
                // not faded; the remaining neighbours share the average.
                if (weights[i] == 0 || !frame.Inside(columns[i], rows[i])) continue;
                const size_t at = frame.At(columns[i], rows[i]);
                const uint16_t pixel = frame.colours[at];
                // The key counts only when value is 16; with 18 the alpha plane alone sets the
                // cover.
                const bool keyed = value == 16 && pixel == SPRITE_PIXEL_MODE::KEY_COLOUR;
                uint32_t cover = 32;
                if (alphaMode && frame.alphas) cover = (frame.alphas[at] & 0x20) ? 32 : frame.alphas[at];
                if (keyed) cover = 0;
                coverSum += cover * weights[i];
                coverWeight += weights[i];
                if (keyed) continue;
                colourSum += pixel_blend::Spread(pixel) * weights[i];
                colourWeight += weights[i];
            }
            // Also guards the divisions: coverWeight is at least colourWeight, so past this line
            // neither is 0.
            if (colourWeight == 0) continue;
            // 1024 is opaque: opacity 32 times cover 32. With two neighbours of weight 16, one of
            // them keyed, and opacity 32, coverSum is 512 and coverWeight 32, so q = 512 and q /
            // 32 = 16, an even blend.
            const uint32_t q = value == 0 ? 32 * opacity : opacity * coverSum / coverWeight;
            if (q <= 31) continue;
            const uint16_t colour = pixel_blend::Fold((colourSum / colourWeight) & pixel_blend::SPREAD_MASK);
            uint16_t* target = TargetPixel(*context, tx, ty);
            if (combine != 0) {
                const uint16_t contribution = q >= 1024 ? colour : pixel_blend::Scale(colour, q / 32);
                *target = combine == SPRITE_PIXEL_MODE::ADD_BIT ? pixel_blend::AddSaturated(*target, contribution)
                                                                : pixel_blend::SubtractSaturated(*target, contribution);
            } else {
                *target = q >= 1024 ? colour : pixel_blend::Blend(*target, colour, q / 32);
            }
        }
    }
}
