/*
 * Tells the current surface which screen areas have changed, and paints plain rectangles into a
 * pixel buffer. Setters compare with the stored value first, and those that change what is seen go
 * through Invalidate, which reports the layer's rectangle and then passes the call to the
 * children. Opacity is worked out on demand along the chain of clip parents. Painting is separate:
 * Draw receives a context whose view describes the buffer and whose draw rectangle limits the
 * work, and the solid layer picks one way of filling it.
 */
#include "graphics/core/kvlayer.h"

#include <algorithm>
#include <cstring>

#include "graphics/core/isurface.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvbitmap_cache.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_drawer.h"

const KIND_NAME KVLAYER::KIND = {7, "KVLAYER"};

namespace {

// The solid fill prepares this many pixels of a row at a time.
constexpr int32_t FILL_ROW_PIXELS = 1024;

// Both pitches count bytes, so with xPitch 2 and yPitch 480 pixel (10, 3) lies 20 + 1440 = 1460
// bytes in. Nothing is checked here; callers must clip first.
uint16_t* PixelAt(const RENDER_CONTEXT& context, int32_t x, int32_t y) {
    return reinterpret_cast<uint16_t*>(context.view.pixels + static_cast<intptr_t>(x) * context.view.xPitch +
                                       static_cast<intptr_t>(y) * context.view.yPitch);
}

}  // namespace

const KIND_NAME& KVLAYER::GetTypeName() const { return KIND; }

bool KVLAYER::IsKindOf(const KIND_NAME& kind) const {
    return KindNamesMatch(KIND, kind) || KVNODE_WITH_CHILDREN::IsKindOf(kind);
}

void KVLAYER::Invalidate() {
    if (GetParent() == nullptr || !IsVisible()) return;
    platform::RECT rect = GetRect();
    // Only the direct clip parent counts, not its own ancestors. A layer at {0, 0, 100, 50} under
    // a parent at {20, 10, 80, 200} reports {20, 10, 80, 50}.
    if ((flags_ & FLAG_CLIP_TO_PARENT) != 0 && clipParent_ != nullptr) {
        const platform::RECT parent = clipParent_->GetRect();
        rect.left = std::max(rect.left, parent.left);
        rect.top = std::max(rect.top, parent.top);
        rect.right = std::min(rect.right, parent.right);
        rect.bottom = std::min(rect.bottom, parent.bottom);
    }
    if (rect.left < rect.right && rect.top < rect.bottom) {
        ISURFACE* surface = GetTheSurface();
        if (surface) surface->InvalidateRect(&rect);
    }
    // Reached even when the clipped rectangle is empty, because children have rectangles of their
    // own that may still be on view.
    dirty_ = 1;
    KVNODE_WITH_CHILDREN::Invalidate();
}

void KVLAYER::SetPosition(int32_t x, int32_t y) {
    if (x == x_ && y == y_) return;
    // Must come before the assignments: Invalidate reads x_ and y_, so the area being left could
    // not be reported afterwards.
    Invalidate();
    x_ = x;
    y_ = y;
    Invalidate();
}

void KVLAYER::SetOffset(int32_t x, int32_t y) {
    if (x == offsetX_ && y == offsetY_) return;
    offsetX_ = x;
    offsetY_ = y;
    // The offset is not part of GetRect, so one call after the change covers the whole area.
    if ((flags_ & FLAG_INVALIDATE_ON_OFFSET) != 0) Invalidate();
}

void KVLAYER::SetSize(int32_t width, int32_t height) {
    if (width == width_ && height == height_) return;
    Invalidate();
    width_ = width;
    height_ = height;
    Invalidate();
}

void KVLAYER::DrawWith(RENDER_CONTEXT* context, intptr_t) { Draw(context); }
void KVLAYER::SetScale(int32_t scale) { scale_ = scale; }
void KVLAYER::SetSpriteScale(int32_t) {}
int32_t KVLAYER::GetSpriteScale() const { return 1024; }
int32_t KVLAYER::GetSurfaceMode() const { return 0; }
void KVLAYER::InvalidateContent() { Invalidate(); }
bool KVLAYER::NeedsWholeRedraw() const { return false; }
const char* KVLAYER::GetKindName() const { return "(empty)"; }

// Multiplies two opacities of 0 to 32 and divides by 32, rounding to nearest: 10 under 15 gives
// (150 + 16) >> 5 = 5, and 32 under 32 stays 32. The parent's value includes its own parents, so
// clip parents must not form a loop.
uint8_t KVLAYER::CombineWithParent(uint8_t alpha) const {
    if (clipParent_ == nullptr || (flags_ & FLAG_PARENT_ALPHA) == 0) return alpha;
    return static_cast<uint8_t>((clipParent_->GetEffectiveAlpha() * alpha + 16) >> 5);
}

uint8_t KVLAYER::GetEffectiveAlpha() const { return CombineWithParent(alpha_); }

void KVLAYER::SetAlpha(int32_t alpha) {
    const uint8_t clamped = static_cast<uint8_t>(std::min(32, std::max(0, alpha)));
    if (clamped == alpha_) return;
    const uint8_t before = CombineWithParent(alpha_);
    alpha_ = clamped;
    // Under a parent of 8, going from 10 to 11 gives 3 both times, so nothing is redrawn.
    if (CombineWithParent(alpha_) != before) InvalidateContent();
}

void KVLAYER::SetZOrder(int32_t z) {
    if (z == zOrder_) return;
    // Stored before the re-sort, which asks GetZOrder for the new place.
    zOrder_ = z;
    if (GetParent()) GetParent()->ReSortChild(this);
}

void KVLAYER::SetGrayscale(bool on) {
    if (on) {
        state_ |= STATE_GRAYSCALE;
    } else {
        state_ &= ~STATE_GRAYSCALE;
    }
}

// Changes the bit and reports nothing. As Invalidate ignores a hidden layer, a caller has to
// invalidate before hiding and after showing.
void KVLAYER::SetVisibleBit(bool visible) {
    if (visible) {
        state_ |= STATE_VISIBLE;
    } else {
        state_ &= ~STATE_VISIBLE;
    }
}

SOLID_LAYER::SOLID_LAYER() : KVLAYER(KIND_CODE, FLAGS) {}

SOLID_LAYER::~SOLID_LAYER() {
    if (background_ != nullptr) {
        if (KVBITMAP_CACHE_TYPE* cacheType = GetBitmapCacheType()) {
            cacheType->Release(background_);
        } else {
            delete background_;
            background_ = nullptr;
        }
    }
    sprite_.reset();
}

void SOLID_LAYER::SetSprite(std::unique_ptr<LAYER_SPRITE> sprite) { sprite_ = std::move(sprite); }

const char* SOLID_LAYER::GetKindName() const { return "solid"; }

void SOLID_LAYER::SetColor(uint16_t colour) {
    colour_ = colour;
    Invalidate();
}

void SOLID_LAYER::Draw(RENDER_CONTEXT* context) {
    ISURFACE* surface = GetTheSurface();
    if (surface && surface->IsOverlay()) {
        if (sprite_) {
            context->currentLayer = this;
            if (ISPRITE_DRAWER* drawer = GetSpriteDrawer()) drawer->Draw(context, sprite_.get(), nullptr);
        } else {
            surface->Spare60(colour_);
        }
        return;
    }
    // The view and the draw rectangle are read only after this call, so that whatever it sets in
    // the context takes effect.
    if (surface) surface->PrepareBlitTarget(context);
    if (context->view.pixels == nullptr) return;
    const platform::RECT area = context->draw;
    if (background_ != nullptr) {
        CopyBackground(*context, area);
    } else if (colour_ != 0) {
        Fill(*context, area);
    } else {
        Clear(*context, area);
    }
}

void SOLID_LAYER::CopyBackground(const RENDER_CONTEXT& context, platform::RECT area) const {
    const uint16_t* plane = background_->GetColorPlane();
    if (plane == nullptr) return;  // a compressed bitmap has no plane to copy
    const int32_t width = background_->GetWidth();
    const int32_t height = background_->GetHeight();
    const int32_t pitch = background_->GetPitch();
    // Screen and bitmap coordinates are the same here, so clipping to the bitmap keeps the reads
    // inside its plane. Pixels of the area beyond the bitmap are left untouched.
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, width);
    area.bottom = std::min(area.bottom, height);
    if (area.left >= area.right || area.top >= area.bottom) return;
    const bool wholeBitmap = area.left == 0 && area.top == 0 && area.right == width && area.bottom == height;
    // One block only when the buffer's rows are exactly the bitmap's.
    if (wholeBitmap && width == GetSize().width && pitch == width && context.view.xPitch == 2 &&
        context.view.yPitch == width * 2) {
        std::memcpy(PixelAt(context, 0, 0), plane, static_cast<size_t>(width) * height * 2);
        return;
    }
    const size_t rowBytes = static_cast<size_t>(area.right - area.left) * 2;
    for (int32_t row = area.top; row < area.bottom; ++row) {
        const uint16_t* source = plane + static_cast<ptrdiff_t>(row) * pitch + area.left;
        if (context.view.xPitch == 2) {
            std::memcpy(PixelAt(context, area.left, row), source, rowBytes);
        } else {
            for (int32_t x = area.left; x < area.right; ++x) *PixelAt(context, x, row) = source[x - area.left];
        }
    }
}

void SOLID_LAYER::Fill(const RENDER_CONTEXT& context, const platform::RECT& area) const {
    if (area.left >= area.right || area.top >= area.bottom) return;
    uint16_t rowBuffer[FILL_ROW_PIXELS];
    const int32_t prepared = std::min(FILL_ROW_PIXELS, area.right - area.left);
    // The first piece is the widest, so filling this many entries is enough for all later ones. A
    // row of 2500 pixels is written as 1024, 1024 and 452.
    std::fill(rowBuffer, rowBuffer + prepared, colour_);
    for (int32_t row = area.top; row < area.bottom; ++row) {
        // Rows wider than the buffer are filled in pieces.
        for (int32_t x = area.left; x < area.right; x += FILL_ROW_PIXELS) {
            const int32_t count = std::min(FILL_ROW_PIXELS, area.right - x);
            if (context.view.xPitch == 2) {
                std::memcpy(PixelAt(context, x, row), rowBuffer, static_cast<size_t>(count) * 2);
            } else {
                for (int32_t i = 0; i < count; ++i) *PixelAt(context, x + i, row) = rowBuffer[i];
            }
        }
    }
}

void SOLID_LAYER::Clear(const RENDER_CONTEXT& context, const platform::RECT& area) const {
    if (area.left >= area.right || area.top >= area.bottom) return;
    // When the area spans whole buffer rows they lie back to back, and one memset covers them all.
    if (area.left == 0 && context.view.xPitch == 2 && area.right == context.view.yPitch / 2) {
        std::memset(PixelAt(context, 0, area.top), 0,
                    static_cast<size_t>(area.bottom - area.top) * static_cast<size_t>(context.view.yPitch));
        return;
    }
    for (int32_t row = area.top; row < area.bottom; ++row) {
        if (context.view.xPitch == 2) {
            std::memset(PixelAt(context, area.left, row), 0, static_cast<size_t>(area.right - area.left) * 2);
        } else {
            for (int32_t x = area.left; x < area.right; ++x) *PixelAt(context, x, row) = 0;
        }
    }
}
