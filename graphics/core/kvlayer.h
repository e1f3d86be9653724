// KVLAYER: the drawable node of the scene: a screen rectangle with a content
// offset, a scale, an opacity of 0 to 32, a z order among its siblings and
// an optional clip-and-alpha parent. It keeps the current surface's dirty
// region informed whenever something visible changes; it draws nothing
// itself. SOLID_LAYER fills its rectangle with a colour or copies a
// background bitmap.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/core/kvnode.h"
#include "platform/window_types.h"

class KVBITMAP;
class LAYER_SPRITE;

class KVLAYER : public KVNODE_WITH_CHILDREN {
public:
    static const KIND_NAME KIND;

    // Flag bits read by the graphics code.
    static constexpr uint32_t FLAG_INVALIDATE_ON_OFFSET = 0x8;
    static constexpr uint32_t FLAG_CLIP_TO_PARENT = 0x80;
    static constexpr uint32_t FLAG_PARENT_ALPHA = 0x100;
    // State bits.
    static constexpr uint32_t STATE_VISIBLE = 0x1;
    static constexpr uint32_t STATE_GRAYSCALE = 0x80;

    KVLAYER() = default;

    const KIND_NAME& GetTypeName() const override;
    bool IsKindOf(const KIND_NAME& kind) const override;
    // Adds the layer's rectangle (clipped to the clip-and-alpha parent with
    // FLAG_CLIP_TO_PARENT) to the current surface's dirty region, marks the
    // layer dirty and invalidates the children. Nothing while the layer is
    // unparented or invisible.
    void Invalidate() override;
    int32_t GetZOrder() const override { return zOrder_; }
    bool IsVisible() const override { return (state_ & STATE_VISIBLE) != 0; }
    NODE_POSITION GetPosition() const override { return NODE_POSITION{x_, y_, zOrder_}; }
    NODE_SIZE GetSize() const override { return NODE_SIZE{width_, height_}; }

    // Moving or resizing invalidates the old and the new rectangle.
    virtual void SetPosition(int32_t x, int32_t y);
    // Invalidates only with FLAG_INVALIDATE_ON_OFFSET.
    virtual void SetOffset(int32_t x, int32_t y);
    virtual void SetSize(int32_t width, int32_t height);
    virtual void DrawWith(RENDER_CONTEXT* context, intptr_t extra);
    // Stores the scale (1024 = 1.0) without invalidating.
    virtual void SetScale(int32_t scale);
    virtual void SetSpriteScale(int32_t scale);
    virtual int32_t GetSpriteScale() const;
    virtual int32_t GetSurfaceMode() const;
    virtual void InvalidateContent();
    virtual bool NeedsWholeRedraw() const;
    virtual const char* GetKindName() const;

    // Clamped to 0..32; invalidates the content when the effective opacity
    // changes.
    void SetAlpha(int32_t alpha);
    // The opacity, multiplied along the clip-and-alpha parents with
    // FLAG_PARENT_ALPHA.
    uint8_t GetEffectiveAlpha() const;
    // Re-sorts the layer among its siblings, which invalidates it.
    void SetZOrder(int32_t z);
    // A mark for the owner; nothing is redrawn.
    void SetGrayscale(bool on);

    int32_t GetKindCode() const { return kindCode_; }
    uint32_t GetFlags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    uint32_t GetStateBits() const { return state_; }
    void SetVisibleBit(bool visible);
    int32_t GetDirty() const { return dirty_; }
    void SetDirty(int32_t dirty) { dirty_ = dirty; }
    int32_t GetOffsetX() const { return offsetX_; }
    int32_t GetOffsetY() const { return offsetY_; }
    int32_t GetScale() const { return scale_; }
    uint8_t GetAlpha() const { return alpha_; }
    KVLAYER* GetClipParent() const { return clipParent_; }
    void SetClipParent(KVLAYER* parent) { clipParent_ = parent; }
    // {x, y, x + width, y + height}.
    platform::RECT GetRect() const { return platform::RECT{x_, y_, x_ + width_, y_ + height_}; }

protected:
    KVLAYER(int32_t kindCode, uint32_t flags) : kindCode_(kindCode), flags_(flags) {}

private:
    // The opacity alpha would have with this layer's parent applied.
    uint8_t CombineWithParent(uint8_t alpha) const;

    int32_t kindCode_ = 0;
    uint32_t flags_ = 0;
    int32_t dirty_ = 1;
    uint32_t state_ = STATE_VISIBLE;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t offsetX_ = 0;
    int32_t offsetY_ = 0;
    int32_t scale_ = 1024;
    KVLAYER* clipParent_ = nullptr;  // not owned
    uint8_t alpha_ = 32;
    int32_t zOrder_ = 0;
};

class SOLID_LAYER : public KVLAYER {
public:
    static constexpr int32_t KIND_CODE = 14;
    static constexpr uint32_t FLAGS = 0x78;

    SOLID_LAYER();
    // Gives the background bitmap back to the bitmap cache and deletes the
    // sprite.
    ~SOLID_LAYER() override;

    // Fills the draw rectangle with the colour, copies the background
    // bitmap placed at the screen origin, or clears (colour 0). On an
    // overlay surface only the sprite is drawn (without clip record), or,
    // without one, the surface is told the colour.
    void Draw(RENDER_CONTEXT* context) override;
    const char* GetKindName() const override;

    // RGB565; invalidates the layer.
    void SetColor(uint16_t colour);
    uint16_t GetColor() const { return colour_; }
    // The layer takes over one reference of the bitmap cache (or the
    // bitmap, when no cache holds it) and gives it back when destroyed.
    void SetBackground(KVBITMAP* bitmap) { background_ = bitmap; }
    KVBITMAP* GetBackground() const { return background_; }
    // The sprite an overlay surface shows; the layer owns it.
    void SetSprite(std::unique_ptr<LAYER_SPRITE> sprite);
    LAYER_SPRITE* GetSprite() const { return sprite_.get(); }

private:
    void CopyBackground(const RENDER_CONTEXT& context, platform::RECT area) const;
    void Fill(const RENDER_CONTEXT& context, const platform::RECT& area) const;
    void Clear(const RENDER_CONTEXT& context, const platform::RECT& area) const;

    uint16_t colour_ = 0;
    KVBITMAP* background_ = nullptr;
    std::unique_ptr<LAYER_SPRITE> sprite_;
};
