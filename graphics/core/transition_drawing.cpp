// The composition of the screen transitions' frames, shared by every
// surface: the old picture A and the new picture B (two sprites' bitmaps of
// exactly the draw rectangle's W x H pixels) mixed by progress p in percent
// into the target. Pictures of another size draw nothing.
#include <algorithm>
#include <cstring>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/pixel_blend.h"
#include "graphics/core/render_context.h"
#include "graphics/core/surface_base.h"

namespace {

// The two pictures and the target of one frame.
struct TRANSITION_FRAME {
    const uint16_t* a;
    const uint16_t* b;
    int32_t width;
    int32_t height;
    uint8_t* target;
    // Both steps are in bytes and signed, so Target can walk a buffer whose neighbouring pixels do
    // not lie side by side or whose rows run backwards.
    intptr_t rowBytes;
    intptr_t pixelBytes;

    uint16_t* Target(int32_t x, int32_t y) const {
        return reinterpret_cast<uint16_t*>(target + y * rowBytes + x * pixelBytes);
    }
    // Source rows follow each other without a gap; PictureOf turns down a bitmap whose pitch
    // differs from its width, which would break this step.
    const uint16_t* RowA(int32_t y) const { return a + static_cast<size_t>(y) * width; }
    const uint16_t* RowB(int32_t y) const { return b + static_cast<size_t>(y) * width; }
    // count pixels of a source row from column `from` to target columns
    // from `to` of row y.
    void Copy(int32_t y, int32_t to, const uint16_t* row, int32_t from, int32_t count) const {
        // The run is cut to the room left in both the target row and the source row: 60 pixels
        // from column 0 sent to column 200 of a 240 wide frame become 40. A negative start drops
        // the whole run instead of clipping it.
        count = std::min(count, std::min(width - to, width - from));
        if (count <= 0 || to < 0 || from < 0) return;
        if (pixelBytes == 2) {
            std::memcpy(Target(to, y), row + from, static_cast<size_t>(count) * 2);
            return;
        }
        for (int32_t i = 0; i < count; ++i) *Target(to + i, y) = row[from + i];
    }
};

const uint16_t* PictureOf(const LAYER_SPRITE* sprite, int32_t width, int32_t height) {
    const KVBITMAP* bitmap = sprite ? sprite->GetBitmap() : nullptr;
    if (bitmap == nullptr || bitmap->GetWidth() != width || bitmap->GetHeight() != height ||
        bitmap->GetPitch() != width) {
        return nullptr;
    }
    return bitmap->GetColorPlane();
}

// The right and bottom edges of the draw rectangle serve as width and height. On false the frame
// may be only partly filled, so the caller must draw nothing.
bool StartFrame(const RENDER_CONTEXT* context, const LAYER_SPRITE* from, const LAYER_SPRITE* to,
                TRANSITION_FRAME* frame) {
    if (context == nullptr || context->view.pixels == nullptr) return false;
    frame->width = context->draw.right;
    frame->height = context->draw.bottom;
    if (frame->width <= 0 || frame->height <= 0) return false;
    frame->a = PictureOf(from, frame->width, frame->height);
    frame->b = PictureOf(to, frame->width, frame->height);
    frame->target = context->view.pixels;
    // Clearing the lowest bit keeps the row step a whole number of 16-bit pixels: 481 becomes 480.
    frame->rowBytes = context->view.yPitch & ~intptr_t(1);
    frame->pixelBytes = context->view.xPitch;
    return frame->a && frame->b;
}

// Every pixel of row y blended from X toward Y by alpha.
void BlendRow(const TRANSITION_FRAME& frame, int32_t y, const uint16_t* x, const uint16_t* toward, uint32_t alpha) {
    for (int32_t column = 0; column < frame.width; ++column) {
        *frame.Target(column, y) = pixel_blend::TransitionBlend(x[column], toward[column], alpha);
    }
}

}  // namespace

// B pushes A down from the top. With height 320 at 25 percent k is 80: rows 0 to 79 show B's rows
// 240 to 319, and row 80 shows A's row 0.
void SURFACE_BASE::DrawVertScroll(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const int32_t k = std::min(frame.height * percent / 100, frame.height);
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint16_t* row = y < k ? frame.RowB(frame.height - k + y) : frame.RowA(y - k);
        frame.Copy(y, 0, row, 0, frame.width);
    }
}

// B pushes A to the right. With width 240 at 25 percent k is 60: B's columns 180 to 239 land at 0,
// then A's columns 0 to 179 land at 60.
void SURFACE_BASE::DrawHorzScroll(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const int32_t k = std::min(frame.width * percent / 100, frame.width);
    for (int32_t y = 0; y < frame.height; ++y) {
        frame.Copy(y, 0, frame.RowB(y), frame.width - k, k);
        frame.Copy(y, k, frame.RowA(y), 0, frame.width - k);
    }
}

void SURFACE_BASE::DrawHorzSlide(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const int32_t k = std::min(frame.width * percent / 100, frame.width);
    const int32_t x0 = static_cast<int32_t>((100 - percent) * (frame.rowBytes / 2) / 100);
    for (int32_t y = 0; y < frame.height; ++y) {
        // A stays in place and is drawn whole first; B's leading k columns then cover it, so the
        // two copies cannot change places.
        frame.Copy(y, 0, frame.RowA(y), 0, frame.width);
        frame.Copy(y, x0, frame.RowB(y), 0, k);
    }
}

// A parts at the middle row and its halves move up and down over a still B. With height 320 at 50
// percent k is 80: row 0 shows A's row 80, rows 80 to 240 show B's own rows, and row 241 shows A's
// row 161.
void SURFACE_BASE::DrawHorzSplit(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const int32_t k = (frame.height * percent / 100) / 2;
    const int32_t middle = frame.height / 2;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint16_t* row = frame.RowB(y);
        if (y < middle - k) row = frame.RowA(y + k);
        if (y > middle + k) row = frame.RowA(y - k);
        frame.Copy(y, 0, row, 0, frame.width);
    }
}

// The same parting sideways. With width 240 at 50 percent k is 60: A's columns 60 to 119 land at
// 0, B keeps columns 60 to 179, and A's columns 120 to 179 land at 180.
void SURFACE_BASE::DrawVertSplit(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const int32_t middle = frame.width / 2;
    // The cap at middle keeps middle - k from going negative, which would make Copy drop B's run.
    const int32_t k = std::min((frame.width * percent / 100) / 2, middle);
    for (int32_t y = 0; y < frame.height; ++y) {
        frame.Copy(y, 0, frame.RowA(y), k, middle - k);
        frame.Copy(y, middle - k, frame.RowB(y), middle - k, 2 * k);
        frame.Copy(y, middle + k, frame.RowA(y), middle, frame.width - middle - k);
    }
}

// B opens from the top of each band. Height 320 gives bands of 16 rows, and at 50 percent the
// first 8 rows of each show B.
void SURFACE_BASE::DrawBlinds(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const int32_t band = frame.height / 20;
    const int32_t shown = band * percent / 100;
    for (int32_t y = 0; y < frame.height; ++y) {
        // A picture under 20 rows high has a band of 0; the test comes before the modulo to avoid
        // a division by zero, and A stays.
        const bool fromB = band > 0 && y % band < shown;
        frame.Copy(y, 0, fromB ? frame.RowB(y) : frame.RowA(y), 0, frame.width);
    }
}

// Like the blinds, but bands lower down open sooner, because the limit grows by up to 9 rows
// toward the bottom. With height 320 at 50 percent base is 16, so the limit is 6 at the top row
// and 15 at the last.
void SURFACE_BASE::DrawFlowBlinds(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const int32_t band = frame.height / 20;
    const int32_t base = band * percent * 2 / 100;
    for (int32_t y = 0; y < frame.height; ++y) {
        const bool fromB = band > 0 && y % band < base + (10 * y) / frame.height - 10;
        frame.Copy(y, 0, fromB ? frame.RowB(y) : frame.RowA(y), 0, frame.width);
    }
}

void SURFACE_BASE::DrawFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    // Alpha has 32 as its top value: 50 percent gives 16, 96 percent gives 32, and 100 percent
    // would give 33 without the cap.
    const uint32_t alpha = static_cast<uint32_t>(std::min(std::max(percent / 3, 0), 32));
    for (int32_t y = 0; y < frame.height; ++y) BlendRow(frame, y, frame.RowA(y), frame.RowB(y), alpha);
}

void SURFACE_BASE::DrawFlowFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    for (int32_t y = 0; y < frame.height; ++y) {
        // The top leads the fade by up to 16 steps. With height 320 at 24 percent row 0 gets 16
        // and the last row 0. The sum can be negative, so it is clamped before the cast to
        // unsigned.
        const int32_t alpha = 2 * percent / 3 + (16 * (frame.height - y)) / frame.height - 16;
        BlendRow(frame, y, frame.RowA(y), frame.RowB(y), static_cast<uint32_t>(std::min(std::max(alpha, 0), 32)));
    }
}

// The fade passes through a solid colour: A turns into it below 50 percent, then it turns into B.
// Alpha is 16 at 24 percent, 32 at 49, back to 0 at 50 and 32 again at 98.
void SURFACE_BASE::DrawWhiteFade(RENDER_CONTEXT* context, int32_t percent, LAYER_SPRITE* from, LAYER_SPRITE* to,
                                 bool night) {
    TRANSITION_FRAME frame;
    if (!StartFrame(context, from, to, &frame)) return;
    const uint16_t colour = night ? 0x0000 : 0xFFFF;
    for (int32_t y = 0; y < frame.height; ++y) {
        const uint16_t* a = frame.RowA(y);
        const uint16_t* b = frame.RowB(y);
        for (int32_t x = 0; x < frame.width; ++x) {
            uint16_t pixel;
            if (percent < 50) {
                const uint32_t alpha = static_cast<uint32_t>(std::min(std::max(2 * percent / 3, 0), 32));
                pixel = pixel_blend::TransitionBlend(a[x], colour, alpha);
            } else {
                // Percent is at least 50 here, so the difference cannot be negative and only the
                // upper cap is needed.
                const uint32_t alpha = static_cast<uint32_t>(std::min((2 * percent - 100) / 3, 32));
                pixel = pixel_blend::TransitionBlend(colour, b[x], alpha);
            }
            *frame.Target(x, y) = pixel;
        }
    }
}
