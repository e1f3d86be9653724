// SPRITE_LAYER: the layer kind "sprites": a KVLAYER holding LAYER_SPRITEs
// sorted by z, drawn back to front through the sprite drawer. A sprite's
// change adds its old area to the dirty region at once and its new area
// when the layer is flushed (Update) before the next frame; while the whole
// layer is dirty no sprite area is added. The layer owns its sprites.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/core/kvlayer.h"
#include "graphics/core/sprite_drawer.h"

class LAYER_SPRITE;

class SPRITE_LAYER : public KVLAYER {
public:
    static constexpr int32_t KIND_CODE = 14;
    static constexpr uint32_t FLAGS = 0x1E8;

    SPRITE_LAYER();
    // Deletes every sprite of the list.
    ~SPRITE_LAYER() override;

    // Places the sprite at (x, y) with z; a frame other than 0 is selected
    // (-1: a random one); the flags become (flags | setBits) & ~clearBits.
    // A sprite listed by another layer leaves that one first. Null is
    // ignored.
    void AddSprite(LAYER_SPRITE* sprite, int16_t x, int16_t y, int16_t z, int32_t frame, uint32_t setBits,
                   uint32_t clearBits);
    // Takes the sprite out of the list and deletes it.
    void DeleteSprite(LAYER_SPRITE* sprite);
    // Takes the sprite out of the list; the caller keeps it.
    void DetachSprite(LAYER_SPRITE* sprite);
    // Adds the sprite's area, unless the layer is dirty or unparented.
    void InvalidateSprite(LAYER_SPRITE* sprite);
    // Adds the rectangle (cut to the clip-and-alpha parent with flag bit 7)
    // to the current surface's dirty region.
    virtual void InvalidateRect(const platform::RECT& rect);

    // Flushes the sprite changes: the new areas of the changed sprites.
    void Update() override;
    // Draws the visible sprites in list order, the layer's opacity folded
    // into each sprite's for the call.
    void Draw(RENDER_CONTEXT* context) override;
    // Every sprite's area, hidden ones included.
    void InvalidateContent() override;
    void SetSpriteScale(int32_t scale) override { spriteScale_ = scale; }
    int32_t GetSpriteScale() const override { return spriteScale_; }
    int32_t GetSurfaceMode() const override;
    const char* GetKindName() const override;

    // The sprite's screen area {x, y, x + w, y + h}.
    platform::RECT SpriteArea(const LAYER_SPRITE* sprite) const;
    // The clip record for a draw into the context: false when nothing of the
    // layer can be drawn.
    bool BuildClip(const RENDER_CONTEXT& context, SPRITE_CLIP* clip) const;
    int32_t GetSpriteCount() const { return static_cast<int32_t>(entries_.size()); }
    LAYER_SPRITE* GetSprite(int32_t index) const { return entries_[static_cast<size_t>(index)].sprite; }

private:
    friend class LAYER_SPRITE;

    struct ENTRY {
        LAYER_SPRITE* sprite;
        int32_t z;
    };

    // After the entries of equal z (z compared as unsigned 32-bit values).
    void InsertEntry(LAYER_SPRITE* sprite, int32_t z);
    // The first entry holding the sprite; false when there is none.
    bool RemoveEntry(LAYER_SPRITE* sprite);
    bool CanInvalidateSprites() const { return GetDirty() == 0 && GetParent() != nullptr; }

    std::vector<ENTRY> entries_;
    int32_t spriteScale_ = 1024;
};
