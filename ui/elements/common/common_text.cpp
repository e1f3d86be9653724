/*
 * Holds an element's text settings and works out the font size and colour to draw with. The font
 * and option records stay null until a setter first needs them, so a null record means nothing of
 * that group was set. Size lookups go from the element's own setting to the borrowed font type and
 * then to the layer's record. Layout properties are packed into one options record, with the flag
 * word shared by several of them.
 */
#include "ui/elements/common/common_text.h"

#include "basic/variant.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"

namespace {

// Matches the initial minAspect in ELEMENT_TEXT_OPTIONS, so a reset and a new record agree; change
// both together.
constexpr uint16_t DEFAULT_MINASPECT = 50;

// True when the text spells the lower-case word in any case.
bool SpellsIgnoringCase(const char* text, const char* word) {
    for (; *text != 0 && *word != 0; ++text, ++word) {
        // Only the text side is folded, and only A to Z, so the word passed in must already be
        // lower case.
        const char c = *text >= 'A' && *text <= 'Z' ? char(*text - 'A' + 'a') : *text;
        if (c != *word) return false;
    }
    // Both must end together: "lef" and "lefty" both fail against "left".
    return *text == 0 && *word == 0;
}

// The clip style of a CLIPSTYLE text, compared in lower case.
uint16_t ClipStyleOfText(const VARIANT& value) {
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) return 0;
    if (SpellsIgnoringCase(value.GetText(), "left")) return 1;
    if (SpellsIgnoringCase(value.GetText(), "right")) return 2;
    if (SpellsIgnoringCase(value.GetText(), "ellipse")) return 3;
    return 0;
}

uint16_t ToggledOption(uint16_t word, uint16_t bit, bool on) { return on ? uint16_t(word | bit) : uint16_t(word & ~bit); }

}  // namespace

ELEMENT_FONT_SETTINGS& COMMON_TEXT::GetOrMakeFontSettings() {
    if (font_ == nullptr) font_ = std::make_unique<ELEMENT_FONT_SETTINGS>();
    return *font_;
}

ELEMENT_TEXT_OPTIONS& COMMON_TEXT::GetOrMakeTextOptions() {
    if (options_ == nullptr) options_ = std::make_unique<ELEMENT_TEXT_OPTIONS>();
    return *options_;
}

// The font type stays set; only the two owned records go, and references handed out by the
// GetOrMake methods end with them.
void COMMON_TEXT::Clear() {
    font_.reset();
    options_.reset();
}

void COMMON_TEXT::SetFontType(const VARIANT& value) {
    if (value.GetType() == VT_NIL) {
        fontType_ = nullptr;
    } else if (value.GetType() == VT_OBJECT && value.GetObject() != nullptr &&
               value.GetObject()->GetKind() == FONTTYPE_OBJECT::KIND) {
        fontType_ = value.GetObject();
    }
}

const FONTTYPE_OBJECT* COMMON_TEXT::FontTypeObject() const {
    // The kind is checked before the cast because the field is held as a plain DYNAMIC_OBJECT.
    if (fontType_ == nullptr || fontType_->GetKind() != FONTTYPE_OBJECT::KIND) return nullptr;
    return static_cast<const FONTTYPE_OBJECT*>(fontType_);
}

int32_t COMMON_TEXT::EffectiveFontSize(bool ownSize, const LAYER_FONT_RECORD* record) const {
    // An own size wins even when it is 0; the fallbacks are not tried then.
    if (ownSize && font_ != nullptr) return font_->size;
    if (const FONTTYPE_OBJECT* type = FontTypeObject()) {
        if ((type->flags & FONTTYPE_OBJECT::HAS_SIZE) != 0) return type->fontSize;
    }
    if (record != nullptr && (record->setBits & LAYER_FONT_RECORD::HAS_FONTSIZE) != 0) return record->fontSize;
    return 0;
}

bool COMMON_TEXT::FontTypeColor(int32_t which, uint32_t ownBit, uint16_t* colour) const {
    const FONTTYPE_OBJECT* type = FontTypeObject();
    // On false the caller's colour is left unwritten.
    if (type == nullptr || (type->flags & ownBit) == 0) return false;
    *colour = which == 2 ? type->color2 : which == 3 ? type->color3 : type->color;
    return true;
}

// A value of the wrong type resets an integer or clip property to its fallback instead of being
// ignored, as SetFontType does.
bool COMMON_TEXT::SetLayoutOption(uint32_t member, const VARIANT& value) {
    const bool isInt = value.GetType() == VT_INT;
    switch (member) {
    case ATOM_EL_TWOLINESIZE:
        GetOrMakeTextOptions().twoLineSize = isInt ? ToDisplayPixels(value.AsInt()) : 0;
        return true;
    case ATOM_EL_FONTBOLD:
    case ATOM_EL_FONTITALIC: {
        ELEMENT_TEXT_OPTIONS& options = GetOrMakeTextOptions();
        const uint16_t bit = member == ATOM_EL_FONTBOLD ? ELEMENT_TEXT_OPTIONS::FONTBOLD : ELEMENT_TEXT_OPTIONS::FONTITALIC;
        options.flags = ToggledOption(options.flags, bit, SwitchedOn(value));
        return true;
    }
    case ATOM_EL_TWOLINESMALL: {
        ELEMENT_TEXT_OPTIONS& options = GetOrMakeTextOptions();
        const uint16_t bits = isInt ? uint16_t(value.AsInt() & ELEMENT_TEXT_OPTIONS::TWOLINESMALL_MASK) : 0;
        // The old bits are cleared first so the neighbours in the word survive: flags 0x20 with
        // value 3 become 0x23.
        options.flags = uint16_t((options.flags & ~ELEMENT_TEXT_OPTIONS::TWOLINESMALL_MASK) | bits);
        return true;
    }
    case ATOM_EL_MINASPECT:
        GetOrMakeTextOptions().minAspect = isInt ? uint16_t(value.AsInt()) : DEFAULT_MINASPECT;
        return true;
    case ATOM_EL_CLIPSTYLE: {
        ELEMENT_TEXT_OPTIONS& options = GetOrMakeTextOptions();
        // "Right" gives 2, shifted to 0x20, which is also a new record's style; an unknown word
        // gives 0 instead.
        const uint16_t style = uint16_t(ClipStyleOfText(value) << ELEMENT_TEXT_OPTIONS::CLIPSTYLE_SHIFT);
        options.flags = uint16_t((options.flags & ~ELEMENT_TEXT_OPTIONS::CLIPSTYLE_MASK) | style);
        return true;
    }
    case ATOM_EL_LEADING:
        GetOrMakeTextOptions().leading = value.GetType() == VT_NIL ? 1.0f : float(NumberOf(value));
        return true;
    default: return false;
    }
}
