// COMMON_TEXT: an element's text settings: its own font settings (FONT,
// FONTSIZE, FONTASPECT), its text layout options and the font type object
// (FONTTYPE) it takes defaults from. The records are made on first need.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class DYNAMIC_OBJECT;
class FONTTYPE_OBJECT;
class VARIANT;
struct LAYER_FONT_RECORD;

// The element's font settings: made by the first FONT, FONTSIZE or
// FONTASPECT.
struct ELEMENT_FONT_SETTINGS {
    uint32_t font = 0;
    int32_t size = 0;
    int32_t aspect = 0;   // 1/65536
};

// Text layout options: made by the first text-layout property.
struct ELEMENT_TEXT_OPTIONS {
    static constexpr uint16_t TWOLINESMALL_MASK = 0x3;
    static constexpr uint16_t CLIPSTYLE_SHIFT = 4;
    static constexpr uint16_t CLIPSTYLE_MASK = 0x30;
    static constexpr uint16_t FONTITALIC = 0x100;
    static constexpr uint16_t FONTBOLD = 0x200;

    uint16_t minAspect = 50;
    uint16_t flags = 2 << CLIPSTYLE_SHIFT;
    float leading = 1.0f;
    int32_t twoLineSize = 0;
};

class COMMON_TEXT {
public:
    ELEMENT_FONT_SETTINGS& GetOrMakeFontSettings();
    ELEMENT_TEXT_OPTIONS& GetOrMakeTextOptions();
    // Null until made.
    const ELEMENT_FONT_SETTINGS* GetFontSettings() const { return font_.get(); }
    const ELEMENT_TEXT_OPTIONS* GetTextOptions() const { return options_.get(); }
    void Clear();

    // The FONTTYPE object (borrowed), null when none.
    DYNAMIC_OBJECT* GetFontType() const { return fontType_; }
    // Nil forgets the font type; a font type object is taken; any other
    // value leaves it as it is.
    void SetFontType(const VARIANT& value);
    // The font type when it is a FONTTYPE_OBJECT, else null.
    const FONTTYPE_OBJECT* FontTypeObject() const;

    // The font size in display pixels: the element's own when ownSize
    // (and it has settings), else the font type's, else the layer
    // record's, else 0.
    int32_t EffectiveFontSize(bool ownSize, const LAYER_FONT_RECORD* record) const;
    // The colour (1, 2 or 3) the font type sets under ownBit; false when
    // it sets none.
    bool FontTypeColor(int32_t which, uint32_t ownBit, uint16_t* colour) const;

    // The text layout properties TWOLINESIZE, FONTBOLD, FONTITALIC,
    // TWOLINESMALL, MINASPECT, CLIPSTYLE and LEADING, written into the
    // options (made when needed); false for any other atom.
    bool SetLayoutOption(uint32_t member, const VARIANT& value);

private:
    DYNAMIC_OBJECT* fontType_ = nullptr;   // borrowed
    std::unique_ptr<ELEMENT_FONT_SETTINGS> font_;
    std::unique_ptr<ELEMENT_TEXT_OPTIONS> options_;
};
