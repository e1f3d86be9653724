// FONTTYPE_OBJECT: a named text style of a UI description (object kind 4):
// font name, size, aspect, bold and italic, and three colours, each with a
// flag telling whether the definition gave it. A later definition of the
// same name refreshes the object in place, so holders see the new values.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

class I_FONT;
class I_FONTMANAGER;
class KVUI_NAMESPACE;
class VARIANT;
struct PARSE_NODE;

class FONTTYPE_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 4;

    // Which values were given.
    static constexpr uint32_t HAS_COLOR = 0x100000;
    static constexpr uint32_t HAS_FONT = 0x200000;
    static constexpr uint32_t HAS_SIZE = 0x400000;
    static constexpr uint32_t HAS_ASPECT = 0x800000;
    static constexpr uint32_t HAS_COLOR2 = 0x1000000;
    static constexpr uint32_t HAS_COLOR3 = 0x2000000;
    // Style bits.
    static constexpr uint32_t ITALIC = 0x100;
    static constexpr uint32_t BOLD = 0x200;

    FONTTYPE_OBJECT() : DYNAMIC_OBJECT(KIND) {}

    // FONT, COLOR, COLOR2/EMPTYCOLOR, COLOR3/VALUECOLOR, FONTSIZE (doubled on
    // a double-size display), FONTASPECT (16.16), FONTBOLD and FONTITALIC
    // (set when written without a value or true); false for others.
    bool SetProperty(uint32_t member, const VARIANT& value) override;

    uint32_t flags = 0;
    int32_t aspect = 0;       // 16.16 fixed point
    uint16_t color = 0;       // 5-6-5
    uint16_t color2 = 0;
    uint16_t color3 = 0;
    uint32_t fontName = 0;    // atom
    int32_t fontSize = 0;
    uint32_t style = 0;       // BOLD, ITALIC
};

// Makes or refreshes the font type the FONTTYPE node names, in the
// namespace: every value counts as not given again, the style, size and
// aspect start from the default font, then the node's attributes apply.
// The font type (borrowed), or null for an unnamed node.
FONTTYPE_OBJECT* LoadFontTypeDefinition(KVUI_NAMESPACE& space, const PARSE_NODE& node);

// The font name atom of a FONT value: a text (interned, case kept) or an
// atom; 0 for other values. `flags` gets HAS_FONT when the atom is not 0
// and loses it otherwise.
uint32_t ReadFontAttribute(const VARIANT& value, uint32_t& flags);

// The font a layer's text draws with: the own font type's font when it
// names one, else the fallback's, else the default font. Either type may
// be null.
I_FONT* GetStyleFont(I_FONTMANAGER& fonts, const FONTTYPE_OBJECT* own, const FONTTYPE_OBJECT* fallback);
