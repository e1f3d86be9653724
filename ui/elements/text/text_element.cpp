// TEXT's record, script interface and text: construction, the property
// table, the getters, REDRAW, SetText and the colour and font lookups it
// shares with the classes built on it; UNKNOWN_ELEMENT.
#include "ui/elements/text/text_element.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "ui/elements/text/element_text_viewers.h"
#include "databind/value_models.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "kvcore/interface/ifont.h"
#include "kvcore/interface/ifontmanager.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"
#include "services/textdraw/text_font_state.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/text/text_atoms.h"

#include <cstring>
#include <new>

namespace {

constexpr int16_t DEFAULT_SCROLL_SPACE = 50;
constexpr int32_t DEFAULT_SCROLL_SPEED = 10;

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }

int32_t IntOr(const VARIANT& value, int32_t fallback) { return IsInt(value) ? value.AsInt() : fallback; }

const FONTTYPE_OBJECT* StyleOf(const COMMON& element) {
    DYNAMIC_OBJECT* type = element.GetFontType();
    if (type == nullptr || type->GetKind() != FONTTYPE_OBJECT::KIND) return nullptr;
    return static_cast<const FONTTYPE_OBJECT*>(type);
}

const LAYER_FONT_RECORD* LayerStyleOf(KVUI_LAYER* layer) { return layer != nullptr ? layer->GetFontRecord() : nullptr; }

// Equal up to and including the first zero unit of either text.
bool SameText(const char16_t* a, const char16_t* b) {
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
}

// The text of a narrow or wide text value, else false.
bool TextOfValue(const VARIANT& value, CSTRING& out) {
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        out = CSTRING::ConstructCopy(value.GetText());
        return true;
    }
    if (value.GetType() == VT_WTEXT && value.GetWText() != nullptr) {
        out = WSTRING::ConstructCopy(value.GetWText()).ToNarrow();
        return true;
    }
    return false;
}

// The translation of a narrow key through the language dictionary (the
// key itself, widened, without a localization).
WSTRING Translated(const char* key) {
    SERVICE_REF<ILOCALIZATION> localization;
    const char16_t* text = localization.Acquire() ? localization->Translate(key, ILOCALIZATION::TYPE_LANGUAGE) : nullptr;
    if (text != nullptr) return WSTRING::ConstructCopy(text);
    return WSTRING::ConstructFromNarrow(key, int32_t(std::strlen(key)));
}

}  // namespace

// --- Construction ---

TEXT::TEXT(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) {
    ClearDisplayBits(USEFOCUS);
}

TEXT::~TEXT() {
    if (!IsReleased()) ReleaseResources();
}

const char* TEXT::GetClassName() { return "TEXT"; }

// --- Text ---

void TEXT::SetText(const WSTRING& text) {
    WSTRING copy = WSTRING::CloneText(text);
    if (upper) copy.MakeUpper();
    if (SameText(copy.GetText(), text_.GetText())) return;
    text_ = copy;
    MarkLayoutDirty();
    Invalidate();
}

void TEXT::SetTranslatedText(const char* text) { SetText(Translated(text != nullptr ? text : "")); }

void TEXT::SetShortIfChanged(int16_t& field, int32_t value) {
    const int16_t stored = int16_t(value);
    if (field == stored) return;
    field = stored;
    Invalidate();
}

bool TEXT::GetAttributeText(uint32_t atom, WSTRING& out) {
    out.Clear();
    const VARIANT* cell = FindAttr(atom);
    if (cell == nullptr) return false;
    if (cell->GetType() == VT_TEXT && cell->GetText() != nullptr) {
        out = Translated(cell->GetText());
        return true;
    }
    if (cell->GetType() == VT_WTEXT && cell->GetWText() != nullptr) {
        out = WSTRING::ConstructCopy(cell->GetWText());
        return true;
    }
    return false;
}

// --- Colours ---

uint16_t TEXT::GetTextColor() { return GetColor(1); }

uint16_t TEXT::GetColor3() { return GetColor(3); }

bool TEXT::HasColor3() {
    if ((GetState() & OWN_COLOR3) != 0) return true;
    const FONTTYPE_OBJECT* style = StyleOf(*this);
    if (style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_COLOR3) != 0) return true;
    const LAYER_FONT_RECORD* layerStyle = LayerStyleOf(GetOwnerLayer());
    return layerStyle != nullptr && (layerStyle->setBits & LAYER_FONT_RECORD::HAS_COLOR3) != 0;
}

uint16_t TEXT::GetGlowColor() { return (GetState() & OWN_GLOWCOLOR) != 0 ? glowColor : GetColor(2); }

void TEXT::SetColor(uint16_t value) {
    color = value;
    SetStateBits(OWN_COLOR);
    Invalidate();
}

void TEXT::SetColor2(uint16_t value) {
    color2 = value;
    SetStateBits(OWN_COLOR2);
    Invalidate();
}

// --- Properties ---

bool TEXT::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_VALUE || member == ATOM_TX_TEXT) {
        out.SetWString(text_.GetText());
        return true;
    }
    if (member == TextWidthAtom()) {
        if (textWidthModel_ == nullptr) textWidthModel_ = std::make_unique<INT_VALUE_MODEL>();
        out.SetPointer(textWidthModel_.get());
        return true;
    }
    return COMMON::GetProperty(member, out);
}

bool TEXT::SetProperty(uint32_t member, const VARIANT& value) {
    if (SetLayoutProperty(member, value) || SetLookProperty(member, value)) return true;
    if (SetElementTextViewerProperty(*this, member, value)) return true;
    return COMMON::SetProperty(member, value);
}

bool TEXT::SetLayoutProperty(uint32_t member, const VARIANT& value) {
    switch (member) {
    case ATOM_VALUE:
    case ATOM_TX_TEXT:
        if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
            SetTranslatedText(value.GetText());
        } else {
            WSTRING text;
            if (!value.ToWString(text)) text.Clear();
            SetText(text);
        }
        return true;
    case ATOM_EL_ALIGN:
    case ATOM_EL_VALIGN: SetAlignment(member, value); return true;
    case ATOM_TX_PADDINGLEFT:
    case ATOM_TX_PADDINGRIGHT:
    case ATOM_TX_PADDING: SetPadding(member, value); return true;
    case ATOM_TX_FORCEBASELINE: SetForcedBaseline(value); return true;
    case ATOM_TX_TWOLINEOFFSET:
        twoLineOffset = int16_t(IsInt(value) ? ToDisplayPixels(value.AsInt()) : 0);
        Invalidate();
        return true;
    case ATOM_TX_WORDWRAP: lineLimit = uint8_t(IntOr(value, 0) & LINE_LIMIT_MASK); return true;
    case ATOM_TX_L2R: l2r = uint8_t(value.AsInt() & L2R_MASK); return true;
    case ATOM_TX_UPPER: upper = value.ToBool(); return true;
    case ATOM_TX_REPLACETAGS:
        // Tag replacement leaves the text as it is: setting it again
        // changes nothing.
        if (!text_.IsEmpty()) SetText(WSTRING(text_));
        return true;
    case ATOM_TX_LINE_BREAK_METHOD: SetLineBreakMethod(value); return true;
    case ATOM_TX_ANIMATE:
        if (IsInt(value) && value.AsInt() > 0) {
            auto state = std::make_unique<SCROLL_STATE>();
            state->mode = uint8_t(value.AsInt() & SCROLL_STATE::MODE_MASK);
            scroll_ = std::move(state);
        } else {
            scroll_.reset();
        }
        return true;
    case ATOM_TX_SCROLLSPEED:
        if (scroll_ != nullptr) scroll_->speed = IntOr(value, DEFAULT_SCROLL_SPEED);
        return true;
    case ATOM_TX_SCROLLSPACE:
        if (scroll_ != nullptr) scroll_->space = int16_t(IntOr(value, DEFAULT_SCROLL_SPACE));
        return true;
    case ATOM_TX_KEYBOARDELEMENTREF_ALT: SetAttr(member, IsInt(value) ? value : VARIANT()); return true;
    default: return false;
    }
}

bool TEXT::SetLookProperty(uint32_t member, const VARIANT& value) {
    switch (member) {
    case ATOM_TX_USECOLOR3ASBACKGROUND: useColor3AsBackground = value.ToBool(); return true;
    case ATOM_TX_CLICKED_DX: clickedDx = int16_t(IsInt(value) ? ToDisplayPixels(value.AsInt()) : 0); return true;
    case ATOM_TX_CLICKED_DY: clickedDy = int16_t(IsInt(value) ? ToDisplayPixels(value.AsInt()) : 0); return true;
    case ATOM_TX_FONTTEXTURE: SetTexture(value); return true;
    case ATOM_TX_GLOWSIZE:
        glowSize = int16_t(IsInt(value) ? ToDisplayPixels(value.AsInt()) : 0);
        Invalidate();
        return true;
    case ATOM_TX_GLOWALPHA: glowAlpha = uint8_t(IntOr(value, DEFAULT_GLOW_ALPHA)); return true;
    case ATOM_TX_GLOWTYPE: glowType = uint8_t(IntOr(value, 0) & GLOWTYPE_MASK); return true;
    case ATOM_TX_NO_HIGHLIGHT_WHEN_PRESSED: noHighlightWhenPressed = value.ToBool(); return true;
    default: return false;
    }
}

void TEXT::SetAlignment(uint32_t member, const VARIANT& value) {
    const bool horizontal = member == ATOM_EL_ALIGN;
    int16_t offset = 0;
    const int32_t code = ParseAlignKeyword(value, &offset);
    if (horizontal) {
        alignOffset = offset;
    } else {
        valignOffset = offset;
    }
    // "stretch" does not fit the two bits: the code stays as it was.
    if (code <= ALIGN_CODE_BASELINE) {
        const uint32_t shift = horizontal ? ALIGN_SHIFT : VALIGN_SHIFT;
        const uint32_t mask = horizontal ? ALIGN_MASK : VALIGN_MASK;
        ClearStateBits(mask);
        SetStateBits(uint32_t(code) << shift);
    }
    Invalidate();
}

void TEXT::SetPadding(uint32_t member, const VARIANT& value) {
    int32_t padding = 0;
    if (IsInt(value)) {
        padding = ToDisplayPixels(value.AsInt());
    } else if (value.GetType() == VT_DOUBLE) {
        padding = int32_t(w * value.AsDouble());
    }
    if (member != ATOM_TX_PADDINGRIGHT) SetShortIfChanged(paddingLeft, padding);
    if (member != ATOM_TX_PADDINGLEFT) SetShortIfChanged(paddingRight, padding);
}

void TEXT::SetForcedBaseline(const VARIANT& value) {
    if (IsInt(value)) {
        forcedBaseline = int16_t(value.AsInt());
        GetOrMakeTextOptions().flags |= FORCED_BASELINE;
        return;
    }
    forcedBaseline = 0;
    if (HasForcedBaseline()) GetOrMakeTextOptions().flags &= uint16_t(~FORCED_BASELINE);
}

bool TEXT::HasForcedBaseline() const {
    const ELEMENT_TEXT_OPTIONS* options = GetTextOptions();
    return options != nullptr && (options->flags & FORCED_BASELINE) != 0;
}

void TEXT::SetLineBreakMethod(const VARIANT& value) {
    CSTRING text;
    if (!TextOfValue(value, text)) return;
    if (text.Compare("full") == 0) lineBreakMethod = BREAK_BOTH;
    if (text.Compare("hard") == 0) lineBreakMethod = BREAK_HARD;
    if (text.Compare("auto") == 0) lineBreakMethod = BREAK_AUTO;
}

void TEXT::SetTexture(const VARIANT& value) {
    CSTRING name;
    if (!TextOfValue(value, name)) return;
    if (textureSprite_ != nullptr && textureSprite_->GetName().Compare(name.GetText()) == 0) return;
    textureSprite_.reset();
    if (name.IsEmpty()) return;
    textureSprite_ = std::make_unique<LAYER_SPRITE>(name.GetText());
    textureSprite_->LoadBitmap();
    Invalidate();
}

// --- Methods ---

int32_t TEXT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != ATOM_EL_REDRAW) return COMMON::CallMethod(member, frame);
    if (PROPERTY_BINDINGS* bindings = FindPropertyBindings()) bindings->UpdateAll(this);
    MarkLayoutDirty();
    Invalidate();
    return 0;
}

// --- UNKNOWN_ELEMENT ---

UNKNOWN_ELEMENT::UNKNOWN_ELEMENT(KVUI_LAYER* ownerLayer, const char* tagName) : TEXT(ownerLayer) {
    const char* name = tagName != nullptr ? tagName : "";
    const WSTRING tag = WSTRING::ConstructFromNarrow(name, int32_t(std::strlen(name)));
    WSTRING text;
    text.Format(u"Unknown object type: %s", tag.GetText());
    SetText(text);
}

bool UNKNOWN_ELEMENT::SetProperty(uint32_t member, const VARIANT& value) {
    COMMON::SetProperty(member, value);
    return true;
}

int32_t UNKNOWN_ELEMENT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const int32_t answer = COMMON::CallMethod(member, frame);
    return answer < 0 ? 0 : answer;
}

// --- Creators ---

DYNAMIC_OBJECT* CreateTextElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) TEXT(&layer); }

DYNAMIC_OBJECT* CreateUnknownElement(KVUI_LAYER& layer, uint32_t tagAtom) {
    return new UNKNOWN_ELEMENT(&layer, GetGlobalAtomTable()->GetName(tagAtom));
}

// --- Fonts ---

I_FONT* GetFontByAtom(uint32_t atom) {
    SERVICE_REF<I_FONTMANAGER> fonts;
    if (atom == 0 || !fonts.Acquire()) return nullptr;
    return fonts->GetFont(GetGlobalAtomTable()->GetName(atom));
}

int32_t GetLayerDefaultFontSize(KVUI_LAYER* layer) {
    const LAYER_FONT_RECORD* style = LayerStyleOf(layer);
    if (style != nullptr && (style->setBits & LAYER_FONT_RECORD::HAS_FONTSIZE) != 0) return style->fontSize;
    SERVICE_REF<I_FONTMANAGER> fonts;
    if (!fonts.Acquire()) return 0;
    I_FONT* font = fonts->GetFont(fonts->GetDefaultFontName(false));
    return font != nullptr ? font->GetSize() : 0;
}

uint32_t GetLayerDefaultFontStyle(KVUI_LAYER* layer) {
    if (const LAYER_FONT_RECORD* style = LayerStyleOf(layer)) return style->style;
    SERVICE_REF<I_FONTMANAGER> fonts;
    if (!fonts.Acquire()) return 0;
    I_FONT* font = fonts->GetFont(fonts->GetDefaultFontName(false));
    if (font == nullptr) return 0;
    return (font->IsItalic() ? ELEMENT_TEXT_OPTIONS::FONTITALIC : 0u) |
           (font->IsBold() ? ELEMENT_TEXT_OPTIONS::FONTBOLD : 0u);
}

void ConstructForElement(TEXT_FONT_STATE& state, COMMON& element) {
    const uint32_t elementState = element.GetState();
    const FONTTYPE_OBJECT* style = StyleOf(element);
    const LAYER_FONT_RECORD* layerStyle = LayerStyleOf(element.GetOwnerLayer());
    const ELEMENT_FONT_SETTINGS* own = element.GetFontSettings();

    state.boxWidth = element.contentW;
    state.boxHeight = element.contentH;
    state.alignment = int32_t((elementState & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT);
    state.verticalAlignment = int32_t((elementState & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT);
    state.maxLineWidth = element.w;
    state.normalColour = element.GetColor(1);
    state.highlightColour = element.GetColor(3);
    state.tabularDigits = (element.GetDisplay() & COMMON::FIXEDWIDTHNUMBERS) != 0;

    if ((elementState & COMMON::OWN_FONTSIZE) != 0 && own != nullptr) {
        state.fontSize = own->size;
    } else if (style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_SIZE) != 0) {
        state.fontSize = style->fontSize;
    } else {
        state.fontSize = GetLayerDefaultFontSize(element.GetOwnerLayer());
    }
    int32_t aspect = 0x10000;
    if ((elementState & COMMON::OWN_FONTASPECT) != 0 && own != nullptr) {
        aspect = own->aspect;
    } else if (style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_ASPECT) != 0) {
        aspect = style->aspect;
    }
    state.scale = aspect / 65536.0;

    ELEMENT_TEXT_OPTIONS options;
    options.flags = uint16_t((state.rightToLeft ? 1 : 2) << ELEMENT_TEXT_OPTIONS::CLIPSTYLE_SHIFT);
    if (const ELEMENT_TEXT_OPTIONS* ownOptions = element.GetTextOptions()) options = *ownOptions;
    uint32_t styleBits = style != nullptr ? style->style : GetLayerDefaultFontStyle(element.GetOwnerLayer());
    state.minAspect = int16_t(options.minAspect);
    state.flags = uint32_t(options.flags) | (styleBits & (ELEMENT_TEXT_OPTIONS::FONTITALIC | ELEMENT_TEXT_OPTIONS::FONTBOLD));
    state.lineSpacing = options.leading;
    state.secondSize = options.twoLineSize;

    I_FONT* font = nullptr;
    if ((elementState & COMMON::OWN_FONT) != 0 && own != nullptr) font = GetFontByAtom(own->font);
    if (font == nullptr && style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_FONT) != 0) {
        font = GetFontByAtom(style->fontName);
    }
    if (font == nullptr && layerStyle != nullptr && (layerStyle->setBits & LAYER_FONT_RECORD::HAS_FONT) != 0) {
        font = GetFontByAtom(layerStyle->font);
    }
    if (font == nullptr && state.manager != nullptr) font = state.manager->GetFont(state.manager->GetDefaultFontName(false));
    state.SetFont(font);
}

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_textEntry("TEXT", CreateTextElement);

}  // namespace
