// KVUI_LAYER: the base of every UI layer, as far as its elements read it:
// the graphic layer that draws them (a sprite layer for most types), the
// show state, the default alignment byte, the relayout-pending mark that
// elements set when they change, the list of elements and sub-layers (one
// reference each, in insertion order), the namespace of its named elements
// and the text defaults (font record). The layer types complete it.
// Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/kvui_object.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVLAYER;
class KVUI_NAMESPACE;
class SPRITE_LAYER;

// The layer's text defaults; the set bits use the element's own-value bits.
struct LAYER_FONT_RECORD {
    static constexpr uint32_t HAS_COLOR = 0x100000;
    static constexpr uint32_t HAS_FONT = 0x200000;
    static constexpr uint32_t HAS_FONTSIZE = 0x400000;
    static constexpr uint32_t HAS_COLOR2 = 0x1000000;
    static constexpr uint32_t HAS_COLOR3 = 0x2000000;

    uint32_t setBits = 0;
    uint16_t color = 0;
    uint16_t color2 = 0;
    uint16_t color3 = 0;
    uint32_t font = 0;
    int32_t fontSize = 0;
    uint32_t style = 0;
};

class KVUI_LAYER : public KVUI_OBJECT {
public:
    static constexpr uint32_t KIND = 1;
    // Show flags.
    static constexpr uint8_t RELAYOUT_PENDING = 0x1;
    static constexpr uint8_t SHOW_STATE_SHIFT = 1;
    static constexpr uint8_t SHOW_STATE_MASK = 0x6;

    // graphic: the layer that draws the elements (may be null).
    explicit KVUI_LAYER(std::unique_ptr<KVLAYER> graphic);
    // Drops the reference of every child, last first.
    ~KVUI_LAYER() override;

    KVLAYER* GetGraphicLayer() const { return graphic_.get(); }
    // The graphic layer when it is a sprite layer, else null.
    SPRITE_LAYER* GetSpriteLayer() const;

    // The 2-bit show state: 0 hidden, 1 shown.
    uint32_t ShowState() const { return (showFlags_ & SHOW_STATE_MASK) >> SHOW_STATE_SHIFT; }
    void SetShowState(uint32_t state);
    bool IsRelayoutPending() const { return (showFlags_ & RELAYOUT_PENDING) != 0; }
    void SetRelayoutPending() { showFlags_ |= RELAYOUT_PENDING; }
    void ClearRelayoutPending() { showFlags_ &= uint8_t(~RELAYOUT_PENDING); }

    // Bits 3-4 give new elements their ALIGN.
    uint8_t GetDefaultAlignment() const { return defaultAlignment_; }
    void SetDefaultAlignment(uint8_t value) { defaultAlignment_ = value; }

    // --- Children: elements and sub-layers, one reference each ---
    // Takes over one reference of the object.
    void AddChild(DYNAMIC_OBJECT* object);
    int32_t GetChildCount() const { return int32_t(children_.size()); }
    DYNAMIC_OBJECT* GetChild(int32_t index) const { return children_[size_t(index)].Get(); }
    int32_t IndexOfChild(const DYNAMIC_OBJECT* object) const;
    // Takes the object out of the list; the caller receives its reference.
    // False when it is not listed.
    bool DetachChild(DYNAMIC_OBJECT* object);

    // Borrowed; outlives the layer's children.
    KVUI_NAMESPACE* GetNamespace() const { return namespace_; }
    void SetNamespace(KVUI_NAMESPACE* space) { namespace_ = space; }

    // The text defaults, or null before the first.
    LAYER_FONT_RECORD* GetFontRecord() const { return font_.get(); }
    LAYER_FONT_RECORD& GetOrMakeFontRecord();

    // Vertical wrapping of the layer's content: false in the base; the
    // wrapping types answer their wrap offset and fixed-wrap flag.
    virtual bool GetVerticalWrap(int32_t* offset, bool* fixed) const;

    // Layer z: 0 means not set.
    int32_t GetZ() const { return z_; }
    virtual void SetZ(int32_t z) { z_ = z; }
    // The range of z the layer covers: the base answers its own z in both.
    virtual void GetZRange(int32_t* low, int32_t* high) const;

private:
    std::unique_ptr<KVLAYER> graphic_;
    std::vector<DYNAMIC_OBJECT_REF> children_;
    KVUI_NAMESPACE* namespace_ = nullptr;
    std::unique_ptr<LAYER_FONT_RECORD> font_;
    int32_t z_ = 0;
    uint8_t showFlags_ = 0;
    uint8_t defaultAlignment_ = 0;
};
