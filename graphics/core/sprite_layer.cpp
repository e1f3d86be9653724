/*
 * Keeps sprites in drawing order and turns their changes into redraw areas on the surface. Sprites
 * enter through AddSprite, sorted by z, and point back to the layer until they are detached or
 * deleted. Update invalidates the areas of sprites marked as changed, while Draw walks the list
 * from first to last and hands the visible ones to the sprite drawer. Sprites still listed when
 * the layer is destroyed are deleted with it.
 */
#include "graphics/core/sprite_layer.h"

#include <algorithm>

#include "graphics/core/isurface.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"

namespace {

// Narrows rect in place, also when the answer is false. Areas that merely touch count as empty: 0
// to 10 against 10 to 20 gives left 10 and right 10.
bool ClipTo(platform::RECT* rect, const platform::RECT& bounds) {
    rect->left = std::max(rect->left, bounds.left);
    rect->top = std::max(rect->top, bounds.top);
    rect->right = std::min(rect->right, bounds.right);
    rect->bottom = std::min(rect->bottom, bounds.bottom);
    return rect->left < rect->right && rect->top < rect->bottom;
}

}  // namespace

SPRITE_LAYER::SPRITE_LAYER() : KVLAYER(KIND_CODE, FLAGS) {}

SPRITE_LAYER::~SPRITE_LAYER() {
    // Each sprite takes itself out of the list as it is destroyed.
    while (!entries_.empty()) {
        LAYER_SPRITE* sprite = entries_.front().sprite;
        delete sprite;
        // Compares the pointer only, without reading the deleted sprite. An entry still in front
        // is removed here, so the loop comes to an end.
        if (!entries_.empty() && entries_.front().sprite == sprite) entries_.erase(entries_.begin());
    }
}

const char* SPRITE_LAYER::GetKindName() const { return "sprites"; }

int32_t SPRITE_LAYER::GetSurfaceMode() const {
    ISURFACE* surface = GetTheSurface();
    return surface && surface->IsFullRedrawForced() ? 1 : 0;
}

// Uses the same origin as BuildClip, so invalidated and drawn areas agree.
platform::RECT SPRITE_LAYER::SpriteArea(const LAYER_SPRITE* sprite) const {
    const platform::RECT layer = GetRect();
    return sprite->GetRect(GetOffsetX() - layer.left, GetOffsetY() - layer.top);
}

void SPRITE_LAYER::InsertEntry(LAYER_SPRITE* sprite, int32_t z) {
    // A sprite goes after those of equal z, so the later one is drawn on top. The unsigned
    // comparison puts negative z last: 0, 5, -1 is the order from bottom to top.
    const auto after = std::upper_bound(entries_.begin(), entries_.end(), static_cast<uint32_t>(z),
                                        [](uint32_t key, const ENTRY& entry) { return key < static_cast<uint32_t>(entry.z); });
    entries_.insert(after, ENTRY{sprite, z});
}

bool SPRITE_LAYER::RemoveEntry(LAYER_SPRITE* sprite) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [sprite](const ENTRY& entry) { return entry.sprite == sprite; });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    return true;
}

void SPRITE_LAYER::InvalidateRect(const platform::RECT& rect) {
    platform::RECT area = rect;
    if ((GetFlags() & FLAG_CLIP_TO_PARENT) != 0 && GetClipParent() != nullptr) {
        if (!ClipTo(&area, GetClipParent()->GetRect())) return;
    }
    if (area.left >= area.right || area.top >= area.bottom) return;
    if (ISURFACE* surface = GetTheSurface()) surface->InvalidateRect(&area);
}

void SPRITE_LAYER::InvalidateSprite(LAYER_SPRITE* sprite) {
    if (sprite == nullptr || !CanInvalidateSprites()) return;
    InvalidateRect(SpriteArea(sprite));
}

// A sprite already listed, even by this layer, is detached first, which prevents a second entry
// and invalidates its old area before it moves. Frame 0 leaves the frame as it is; a bit in both
// setBits and clearBits ends up clear.
void SPRITE_LAYER::AddSprite(LAYER_SPRITE* sprite, int16_t x, int16_t y, int16_t z, int32_t frame, uint32_t setBits,
                             uint32_t clearBits) {
    if (sprite == nullptr) return;
    // A sprite is listed by one layer at a time.
    if (sprite->layer_ != nullptr) sprite->layer_->DetachSprite(sprite);
    sprite->x_ = x;
    sprite->y_ = y;
    sprite->z_ = z;
    if (frame != 0) sprite->SetFrame(frame);
    sprite->flags_ = (sprite->flags_ | setBits) & ~clearBits;
    sprite->layer_ = this;
    InsertEntry(sprite, z);
    if (!sprite->IsHidden()) InvalidateSprite(sprite);
}

void SPRITE_LAYER::DeleteSprite(LAYER_SPRITE* sprite) {
    if (sprite == nullptr) return;
    InvalidateSprite(sprite);
    // The back pointer is cleared before the delete, so the sprite's destructor finds no layer to
    // leave.
    if (RemoveEntry(sprite)) sprite->layer_ = nullptr;
    delete sprite;
}

void SPRITE_LAYER::DetachSprite(LAYER_SPRITE* sprite) {
    if (sprite == nullptr) return;
    InvalidateSprite(sprite);
    RemoveEntry(sprite);
    if (sprite->layer_ == this) sprite->layer_ = nullptr;
}

void SPRITE_LAYER::InvalidateContent() {
    for (const ENTRY& entry : entries_) {
        if (CanInvalidateSprites()) InvalidateRect(SpriteArea(entry.sprite));
    }
}

void SPRITE_LAYER::Update() {
    // When the layer itself is dirty, single sprites are not invalidated; their marks are only
    // cleared, so the next Update does not report them again.
    if (GetDirty() != 0) {
        SetDirty(0);
        for (const ENTRY& entry : entries_) entry.sprite->state_ &= static_cast<uint8_t>(~LAYER_SPRITE::STATE_CHANGED);
        return;
    }
    for (const ENTRY& entry : entries_) {
        LAYER_SPRITE* sprite = entry.sprite;
        if (!sprite->IsChanged()) continue;
        if (GetParent() != nullptr) InvalidateRect(SpriteArea(sprite));
        sprite->state_ &= static_cast<uint8_t>(~LAYER_SPRITE::STATE_CHANGED);
    }
}

bool SPRITE_LAYER::BuildClip(const RENDER_CONTEXT& context, SPRITE_CLIP* clip) const {
    const platform::RECT layer = GetRect();
    const uint32_t scale = static_cast<uint32_t>(GetScale());
    clip->originX = GetOffsetX() - layer.left;
    clip->originY = GetOffsetY() - layer.top;
    // The scale counts in 1024ths and is applied from the layer's top left: a layer 200 wide at
    // scale 512 reaches to left + 100.
    platform::RECT area{std::max(context.draw.left, layer.left), std::max(context.draw.top, layer.top),
                        std::min(context.draw.right,
                                 layer.left + static_cast<int32_t>((scale * static_cast<uint32_t>(layer.right - layer.left)) >> 10)),
                        std::min(context.draw.bottom,
                                 layer.top + static_cast<int32_t>((scale * static_cast<uint32_t>(layer.bottom - layer.top)) >> 10))};
    if ((GetFlags() & FLAG_CLIP_TO_PARENT) != 0 && GetClipParent() != nullptr) {
        if (!ClipTo(&area, GetClipParent()->GetRect())) return false;
    }
    clip->left = area.left;
    clip->top = area.top;
    clip->right = area.right;
    clip->bottom = area.bottom;
    return true;
}

void SPRITE_LAYER::Draw(RENDER_CONTEXT* context) {
    const uint8_t alpha = GetEffectiveAlpha();
    if (entries_.empty() || alpha == 0) return;
    SPRITE_CLIP clip;
    if (!BuildClip(*context, &clip)) return;
    if (ISURFACE* surface = GetTheSurface()) surface->PrepareBlitTarget(context);
    context->currentLayer = this;
    ISPRITE_DRAWER* drawer = GetSpriteDrawer();
    if (drawer) drawer->BeginLayer(context, &clip);
    for (size_t i = 0; i < entries_.size(); ++i) {
        LAYER_SPRITE* sprite = entries_[i].sprite;
        sprite->state_ &= static_cast<uint8_t>(~LAYER_SPRITE::STATE_CHANGED);
        const uint32_t flags = sprite->flags_;
        const uint8_t state = sprite->state_;
        const uint8_t opacity = state & LAYER_SPRITE::STATE_OPACITY;
        const bool translucent = (flags & LAYER_SPRITE::FLAG_TRANSLUCENT) != 0;
        if ((flags & LAYER_SPRITE::FLAG_HIDDEN) || (translucent && opacity == 0)) continue;
        uint8_t drawing = opacity;
        // A layer alpha other than 32 is folded into the sprite. A translucent one has its opacity
        // scaled and rounded, 20 at alpha 16 giving (320 + 16) >> 5 = 10; an opaque one becomes
        // translucent for this call, with the layer's alpha as its opacity.
        if (alpha != 32) {
            if (translucent) {
                drawing = static_cast<uint8_t>((opacity * alpha + 16) >> 5);
                if (drawing == 0) continue;
            } else {
                sprite->flags_ |= LAYER_SPRITE::FLAG_TRANSLUCENT;
                drawing = alpha;
            }
        }
        sprite->state_ = static_cast<uint8_t>((state & ~LAYER_SPRITE::STATE_OPACITY) | (drawing & LAYER_SPRITE::STATE_OPACITY));
        if (drawer) drawer->DrawSprite(context, sprite, &clip);
        // Only the opacity bits are put back, into the present state_, so other bits changed
        // during drawing survive. A translucent flag lent above is cleared next, or the sprite
        // would stay translucent after the layer's fade.
        sprite->state_ = static_cast<uint8_t>((sprite->state_ & ~LAYER_SPRITE::STATE_OPACITY) | opacity);
        if (!translucent) sprite->flags_ &= ~LAYER_SPRITE::FLAG_TRANSLUCENT;
    }
    // The loop only skips sprites and does not return, so a BeginLayer is followed by its
    // EndLayer.
    if (drawer) drawer->EndLayer(context);
}
