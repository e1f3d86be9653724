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
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"

#include <cstring>
#include <new>

namespace {

// Used when SCROLLSPACE or SCROLLSPEED is given something other than an integer.
constexpr int16_t DEFAULT_SCROLL_SPACE = 50;
constexpr int32_t DEFAULT_SCROLL_SPEED = 10;
// The read-only text width model's name (an id of no fixed number).
constexpr char TEXT_WIDTH_NAME[] = "textW";

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }

// Does not convert: a text "5" or a double gives the fallback.
int32_t IntOr(const VARIANT& value, int32_t fallback) { return IsInt(value) ? value.AsInt() : fallback; }

// The kind check is what makes the cast valid, as the font type arrives as a plain DYNAMIC_OBJECT.
// Null means "no style", and the lookups then go on to the layer.
const FONTTYPE_OBJECT* StyleOf(const COMMON& element) {
    DYNAMIC_OBJECT* type = element.GetFontType();
    if (type == nullptr || type->GetKind() != FONTTYPE_OBJECT::KIND) return nullptr;
    return static_cast<const FONTTYPE_OBJECT*>(type);
}

const LAYER_FONT_RECORD* LayerStyleOf(KVUI_LAYER* layer) { return layer != nullptr ? layer->GetFontRecord() : nullptr; }

// Equal up to and including the first zero unit of either text.
bool SameText(const char16_t* a, const char16_t* b) {
    // Neither text is read past its end: for "ab" and "abc" the third units are 0 and "c", which
    // differ. Both pointers must be non-null and zero-terminated.
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == 0) return true;
    }
}

// The text of a narrow or wide text value, else false.
bool TextOfValue(const VARIANT& value, CSTRING& out) {
    // A text value with a null pointer counts as no text, so callers get false and keep what they
    // had.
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
    // A missing service and a missing translation both give null and fall through to the widened
    // key.
    const char16_t* text = localization.Acquire() ? localization->Translate(key, ILOCALIZATION::TYPE_LANGUAGE) : nullptr;
    if (text != nullptr) return WSTRING::ConstructCopy(text);
    return WSTRING::ConstructFromNarrow(key, int32_t(std::strlen(key)));
}

}  // namespace

// --- Construction ---

TEXT::TEXT(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) {
    // Runs after COMMON's constructor, so the bit is off whatever the base set.
    ClearDisplayBits(USEFOCUS);
}

TEXT::~TEXT() {
    // An element released earlier must not release twice. It is done here, not left to the base,
    // because TEXT's own members still exist at this point.
    if (!IsReleased()) ReleaseResources();
}

const char* TEXT::GetClassName() { return "TEXT"; }

// --- Text ---

void TEXT::SetText(const WSTRING& text) {
    // Upper-casing works on a copy, so the caller's text keeps its case.
    WSTRING copy = WSTRING::CloneText(text);
    if (upper) copy.MakeUpper();
    // Compared after upper-casing: with upper set, "ok" over a stored "OK" is no change. Viewers
    // write through here on each update, and this return spares them a new layout and redraw for
    // the same text.
    if (SameText(copy.GetText(), text_.GetText())) return;
    text_ = copy;
    MarkLayoutDirty();
    Invalidate();
}

void TEXT::SetTranslatedText(const char* text) { SetText(Translated(text != nullptr ? text : "")); }

void TEXT::SetShortIfChanged(int16_t& field, int32_t value) {
    // Narrowed before the comparison, since the field holds 16 bits: 65541 is stored as 5, and
    // comparing the full number with the field would report a change each time.
    const int16_t stored = int16_t(value);
    if (field == stored) return;
    field = stored;
    Invalidate();
}

bool TEXT::GetAttributeText(uint32_t atom, WSTRING& out) {
    // Cleared first, so a false result comes with an empty text.
    out.Clear();
    const VARIANT* cell = FindAttr(atom);
    if (cell == nullptr) return false;
    if (cell->GetType() == VT_TEXT && cell->GetText() != nullptr) {
        // Narrow attribute text is a dictionary key; wide text below is final and shown as it is.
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

// The element's own bit, its style and its layer's record are asked in turn, and one of them
// having the colour is enough.
bool TEXT::HasColor3() {
    if ((GetState() & OWN_COLOR3) != 0) return true;
    const FONTTYPE_OBJECT* style = StyleOf(*this);
    if (style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_COLOR3) != 0) return true;
    const LAYER_FONT_RECORD* layerStyle = LayerStyleOf(GetOwnerLayer());
    return layerStyle != nullptr && (layerStyle->setBits & LAYER_FONT_RECORD::HAS_COLOR3) != 0;
}

// Without a glow colour of its own the element glows in its second colour.
uint16_t TEXT::GetGlowColor() { return (GetState() & OWN_GLOWCOLOR) != 0 ? glowColor : GetColor(2); }

void TEXT::SetColor(uint16_t value) {
    color = value;
    // The bit marks the colour as the element's own; the value alone could not tell a set 0 from
    // an unset one.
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
    // TEXT's table comes first, so a row in it hides a COMMON property with the same atom.
    return Properties().Get(*this, member, out) || COMMON::GetProperty(member, out);
}

bool TEXT::SetProperty(uint32_t member, const VARIANT& value) {
    if (Properties().Set(*this, member, value)) return true;
    // Tried after the table and before COMMON, so the model and format properties get here only if
    // no table row took them.
    if (SetElementTextViewerProperty(*this, member, value)) return true;
    return COMMON::SetProperty(member, value);
}

// Shares TEXT_WIDTH_NAME with the table row, so the two cannot drift apart; the row itself has 0
// for its atom.
uint32_t TextWidthAtom() {
    static const NAMED_ATOM atom(TEXT_WIDTH_NAME);
    return atom.Get();
}

// One table serves all TEXT elements: its functions capture nothing and get the element as an
// argument. A null in the getter or setter place marks a property that has no such side.
const PROPERTY_TABLE<TEXT>& TEXT::Properties() {
    using E = TEXT;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    constexpr auto getText = [](E& e, VARIANT& out) { out.SetWString(e.text_.GetText()); };
    constexpr auto setText = [](E& e, uint32_t, V v) {
        // Narrow text is a dictionary key and gets translated. Wide text and other types are
        // converted and shown untranslated.
        if (v.GetType() == VT_TEXT && v.GetText() != nullptr) {
            e.SetTranslatedText(v.GetText());
        } else {
            WSTRING text;
            // A failed conversion gives an empty text, not whatever the conversion left behind.
            if (!v.ToWString(text)) text.Clear();
            e.SetText(text);
        }
        return true;
    };
    constexpr auto setAlignment = [](E& e, uint32_t member, V v) {
        e.SetAlignment(member, v);
        return true;
    };
    constexpr auto setPadding = [](E& e, uint32_t member, V v) {
        e.SetPadding(member, v);
        return true;
    };
    // A length in UI pixels, 0 for anything but an integer.
    static constexpr auto pixels = [](V v) { return int16_t(IsInt(v) ? ToDisplayPixels(v.AsInt()) : 0); };
    // Goes into the last place of the TWOLINEOFFSET and GLOWSIZE rows, whose setters only write a
    // field. The padding and alignment setters call Invalidate themselves.
    constexpr auto invalidate = [](E& e) { e.Invalidate(); };

    static const PROPERTY<E> entries[] = {
        {"value", ATOM_VALUE, T::TEXT, getText, setText, nullptr},
        {"TEXT", ATOM_TX_TEXT, T::TEXT, getText, setText, nullptr},
        // The width the text takes, as a model a binding can read.
        {TEXT_WIDTH_NAME, 0, T::MODEL,
         [](E& e, VARIANT& out) {
             // Made on the first read, so elements whose width nobody asks for carry no model;
             // other code must expect null here.
             if (e.textWidthModel_ == nullptr) e.textWidthModel_ = std::make_unique<INT_VALUE_MODEL>();
             // The pointer is borrowed: the element owns the model, so it is good only while the
             // element lives.
             out.SetPointer(e.textWidthModel_.get());
         },
         nullptr, nullptr},
        {"ALIGN", ATOM_EL_ALIGN, T::TEXT, nullptr, setAlignment, nullptr},
        {"VALIGN", ATOM_EL_VALIGN, T::TEXT, nullptr, setAlignment, nullptr},
        {"PADDINGLEFT", ATOM_TX_PADDINGLEFT, T::INT, nullptr, setPadding, nullptr},
        {"PADDINGRIGHT", ATOM_TX_PADDINGRIGHT, T::INT, nullptr, setPadding, nullptr},
        {"PADDING", ATOM_TX_PADDING, T::INT, nullptr, setPadding, nullptr},
        {"FORCEBASELINE", ATOM_TX_FORCEBASELINE, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             e.SetForcedBaseline(v);
             return true;
         },
         nullptr},
        {"TWOLINEOFFSET", ATOM_TX_TWOLINEOFFSET, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             e.twoLineOffset = pixels(v);
             return true;
         },
         invalidate},
        {"WORDWRAP", ATOM_TX_WORDWRAP, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             // Only the bits of the mask are kept, and a value that is no integer gives 0.
             e.lineLimit = uint8_t(IntOr(v, 0) & LINE_LIMIT_MASK);
             return true;
         },
         nullptr},
        {"L2R", ATOM_TX_L2R, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             e.l2r = uint8_t(v.AsInt() & L2R_MASK);
             return true;
         },
         nullptr},
        {"UPPER", ATOM_TX_UPPER, T::BOOL, nullptr,
         [](E& e, uint32_t, V v) {
             // Read by SetText when a text comes in, so changing it does not convert the text
             // already stored.
             e.upper = v.ToBool();
             return true;
         },
         nullptr},
        // Tag replacement leaves the text as it is: setting it again
        // changes nothing.
        {"REPLACETAGS", ATOM_TX_REPLACETAGS, T::FLAG, nullptr,
         [](E& e, uint32_t, V) {
             if (!e.text_.IsEmpty()) e.SetText(WSTRING(e.text_));
             return true;
         },
         nullptr},
        {"LINE_BREAK_METHOD", ATOM_TX_LINE_BREAK_METHOD, T::TEXT, nullptr,
         [](E& e, uint32_t, V v) {
             e.SetLineBreakMethod(v);
             return true;
         },
         nullptr},
        {"ANIMATE", ATOM_TX_ANIMATE, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             // A positive integer starts scrolling; 0, a negative number or another type drops the
             // scroll state.
             if (IsInt(v) && v.AsInt() > 0) {
                 auto state = std::make_unique<SCROLL_STATE>();
                 state->mode = uint8_t(v.AsInt() & SCROLL_STATE::MODE_MASK);
                 // The state is replaced as a whole, so setting ANIMATE again puts speed and space
                 // back to their starting values.
                 e.scroll_ = std::move(state);
             } else {
                 e.scroll_.reset();
             }
             return true;
         },
         nullptr},
        {"SCROLLSPEED", ATOM_TX_SCROLLSPEED, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             // The speed lives in the scroll state, so it takes hold only after ANIMATE has made
             // one; SCROLLSPACE follows the same order.
             if (e.scroll_ != nullptr) e.scroll_->speed = IntOr(v, DEFAULT_SCROLL_SPEED);
             return true;
         },
         nullptr},
        {"SCROLLSPACE", ATOM_TX_SCROLLSPACE, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             if (e.scroll_ != nullptr) e.scroll_->space = int16_t(IntOr(v, DEFAULT_SCROLL_SPACE));
             return true;
         },
         nullptr},
        {"KEYBOARDELEMENTREF_ALT", ATOM_TX_KEYBOARDELEMENTREF_ALT, T::INT, nullptr,
         [](E& e, uint32_t member, V v) {
             // Kept as an attribute, not a field; anything but an integer is stored as an empty
             // value.
             e.SetAttr(member, IsInt(v) ? v : VARIANT());
             return true;
         },
         nullptr},
        {"USECOLOR3ASBACKGROUND", ATOM_TX_USECOLOR3ASBACKGROUND, T::BOOL, nullptr,
         [](E& e, uint32_t, V v) {
             e.useColor3AsBackground = v.ToBool();
             return true;
         },
         nullptr},
        {"CLICKED_DX", ATOM_TX_CLICKED_DX, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             // Stored already converted to display pixels, so code that reads the field must not
             // scale it again.
             e.clickedDx = pixels(v);
             return true;
         },
         nullptr},
        {"CLICKED_DY", ATOM_TX_CLICKED_DY, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             e.clickedDy = pixels(v);
             return true;
         },
         nullptr},
        {"FONTTEXTURE", ATOM_TX_FONTTEXTURE, T::IMAGE, nullptr,
         [](E& e, uint32_t, V v) {
             e.SetTexture(v);
             return true;
         },
         nullptr},
        {"GLOWSIZE", ATOM_TX_GLOWSIZE, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             e.glowSize = pixels(v);
             return true;
         },
         invalidate},
        {"GLOWALPHA", ATOM_TX_GLOWALPHA, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             // Eight bits are kept: 255 is the highest value that survives, and 256 would become
             // 0.
             e.glowAlpha = uint8_t(IntOr(v, DEFAULT_GLOW_ALPHA));
             return true;
         },
         nullptr},
        {"GLOWTYPE", ATOM_TX_GLOWTYPE, T::INT, nullptr,
         [](E& e, uint32_t, V v) {
             e.glowType = uint8_t(IntOr(v, 0) & GLOWTYPE_MASK);
             return true;
         },
         nullptr},
        {"NO_HIGHLIGHT_WHEN_PRESSED", ATOM_TX_NO_HIGHLIGHT_WHEN_PRESSED, T::BOOL, nullptr,
         [](E& e, uint32_t, V v) {
             e.noHighlightWhenPressed = v.ToBool();
             return true;
         },
         nullptr},
    };
    // The table is built over entries, which is static as well so that the rows live as long as
    // the table.
    static const PROPERTY_TABLE<E> table(entries);
    return table;
}

void TEXT::SetAlignment(uint32_t member, const VARIANT& value) {
    // Serves both alignment properties: any atom other than ALIGN is handled as the vertical one.
    const bool horizontal = member == ATOM_EL_ALIGN;
    // Starts at 0, so a keyword without an offset does not keep the one set before.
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
        // The old code must go first because SetStateBits only adds bits: code 2 set over code 1
        // would read back as 3.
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
        // A double is a share of the element's width: with w = 200, 0.1 gives 20. It is worked out
        // once from the width at this moment, so a later change of w does not alter the padding.
        padding = int32_t(w * value.AsDouble());
    }
    // Each test rules out only the opposite side, so PADDING passes both and sets left and right
    // together.
    if (member != ATOM_TX_PADDINGRIGHT) SetShortIfChanged(paddingLeft, padding);
    if (member != ATOM_TX_PADDINGLEFT) SetShortIfChanged(paddingRight, padding);
}

void TEXT::SetForcedBaseline(const VARIANT& value) {
    if (IsInt(value)) {
        forcedBaseline = int16_t(value.AsInt());
        // The flag is what tells a forced baseline of 0 from no forced baseline.
        GetOrMakeTextOptions().flags |= FORCED_BASELINE;
        return;
    }
    forcedBaseline = 0;
    // Asks first, so that clearing the flag does not create an options record for an element that
    // has none.
    if (HasForcedBaseline()) GetOrMakeTextOptions().flags &= uint16_t(~FORCED_BASELINE);
}

bool TEXT::HasForcedBaseline() const {
    const ELEMENT_TEXT_OPTIONS* options = GetTextOptions();
    return options != nullptr && (options->flags & FORCED_BASELINE) != 0;
}

void TEXT::SetLineBreakMethod(const VARIANT& value) {
    CSTRING text;
    if (!TextOfValue(value, text)) return;
    // The keywords are matched exactly, and an unknown one leaves the method as it was.
    if (text.Compare("full") == 0) lineBreakMethod = BREAK_BOTH;
    if (text.Compare("hard") == 0) lineBreakMethod = BREAK_HARD;
    if (text.Compare("auto") == 0) lineBreakMethod = BREAK_AUTO;
}

void TEXT::SetTexture(const VARIANT& value) {
    CSTRING name;
    if (!TextOfValue(value, name)) return;
    // The same name keeps the loaded sprite, so restyling with an unchanged texture does not load
    // the bitmap again.
    if (textureSprite_ != nullptr && textureSprite_->GetName().Compare(name.GetText()) == 0) return;
    // Dropped before the test for an empty name, which makes an empty name the way to remove the
    // texture.
    textureSprite_.reset();
    if (name.IsEmpty()) return;
    textureSprite_ = std::make_unique<LAYER_SPRITE>(name.GetText());
    textureSprite_->LoadBitmap();
    Invalidate();
}

// --- Methods ---

int32_t TEXT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != ATOM_EL_REDRAW) return COMMON::CallMethod(member, frame);
    // Bindings are updated first so that the new layout is made from the current model text. The
    // two calls below are still needed, because SetText skips them when the text did not change.
    if (PROPERTY_BINDINGS* bindings = FindPropertyBindings()) bindings->UpdateAll(this);
    MarkLayoutDirty();
    Invalidate();
    return 0;
}

// --- UNKNOWN_ELEMENT ---

UNKNOWN_ELEMENT::UNKNOWN_ELEMENT(KVUI_LAYER* ownerLayer, const char* tagName) : TEXT(ownerLayer) {
    const char* name = tagName != nullptr ? tagName : "";
    // Widened because the format string is UTF-16 and its %s takes a wide text here.
    const WSTRING tag = WSTRING::ConstructFromNarrow(name, int32_t(std::strlen(name)));
    WSTRING text;
    text.Format(u"Unknown object type: %s", tag.GetText());
    SetText(text);
}

// Goes straight to COMMON, past TEXT's table, so a TEXT property in the description cannot
// overwrite the notice with the tag name. True is returned whatever COMMON answered, so properties
// of the unknown tag count as accepted.
bool UNKNOWN_ELEMENT::SetProperty(uint32_t member, const VARIANT& value) {
    COMMON::SetProperty(member, value);
    return true;
}

int32_t UNKNOWN_ELEMENT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const int32_t answer = COMMON::CallMethod(member, frame);
    // A negative answer becomes 0, so a method COMMON does not know passes as done; other answers
    // go through unchanged.
    return answer < 0 ? 0 : answer;
}

// --- Creators ---

DYNAMIC_OBJECT* CreateTextElement(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) TEXT(&layer); }

DYNAMIC_OBJECT* CreateUnknownElement(KVUI_LAYER& layer, uint32_t tagAtom) {
    // The atom is turned back into the tag's name so that the notice can show it.
    return new UNKNOWN_ELEMENT(&layer, GetGlobalAtomTable()->GetName(tagAtom));
}

// --- Fonts ---

I_FONT* GetFontByAtom(uint32_t atom) {
    SERVICE_REF<I_FONTMANAGER> fonts;
    // Atom 0 means no font name and returns before the service is acquired.
    if (atom == 0 || !fonts.Acquire()) return nullptr;
    return fonts->GetFont(GetGlobalAtomTable()->GetName(atom));
}

int32_t GetLayerDefaultFontSize(KVUI_LAYER* layer) {
    const LAYER_FONT_RECORD* style = LayerStyleOf(layer);
    // The record counts only if it has a size set; without one the default font's own size is
    // used, and 0 when there is no font manager or no font.
    if (style != nullptr && (style->setBits & LAYER_FONT_RECORD::HAS_FONTSIZE) != 0) return style->fontSize;
    SERVICE_REF<I_FONTMANAGER> fonts;
    if (!fonts.Acquire()) return 0;
    I_FONT* font = fonts->GetFont(fonts->GetDefaultFontName(false));
    return font != nullptr ? font->GetSize() : 0;
}

uint32_t GetLayerDefaultFontStyle(KVUI_LAYER* layer) {
    // Unlike the size, the style needs no set bit: a record with no style bits gives 0 and the
    // default font is not asked.
    if (const LAYER_FONT_RECORD* style = LayerStyleOf(layer)) return style->style;
    SERVICE_REF<I_FONTMANAGER> fonts;
    if (!fonts.Acquire()) return 0;
    I_FONT* font = fonts->GetFont(fonts->GetDefaultFontName(false));
    if (font == nullptr) return 0;
    return (font->IsItalic() ? ELEMENT_TEXT_OPTIONS::FONTITALIC : 0u) |
           (font->IsBold() ? ELEMENT_TEXT_OPTIONS::FONTBOLD : 0u);
}

// Resolves each font setting from the nearest level that has it: the element itself, its font
// type, its layer, then the default font. The caller has to set the state's rightToLeft and
// manager beforehand, as both are read here.
void ConstructForElement(TEXT_FONT_STATE& state, COMMON& element) {
    const uint32_t elementState = element.GetState();
    const FONTTYPE_OBJECT* style = StyleOf(element);
    const LAYER_FONT_RECORD* layerStyle = LayerStyleOf(element.GetOwnerLayer());
    const ELEMENT_FONT_SETTINGS* own = element.GetFontSettings();

    state.boxWidth = element.contentW;
    state.boxHeight = element.contentH;
    // Undoes the packing of SetAlignment: the mask picks the two bits and the shift brings the
    // code back to 0 and up.
    state.alignment = int32_t((elementState & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT);
    state.verticalAlignment = int32_t((elementState & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT);
    // The line limit is the full width w, while the box above uses the content size.
    state.maxLineWidth = element.w;
    state.normalColour = element.GetColor(1);
    state.highlightColour = element.GetColor(3);
    state.tabularDigits = (element.GetDisplay() & COMMON::FIXEDWIDTHNUMBERS) != 0;

    // Both tests matter: with the bit set but no settings record, the size falls through to the
    // style.
    if ((elementState & COMMON::OWN_FONTSIZE) != 0 && own != nullptr) {
        state.fontSize = own->size;
    } else if (style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_SIZE) != 0) {
        state.fontSize = style->fontSize;
    } else {
        state.fontSize = GetLayerDefaultFontSize(element.GetOwnerLayer());
    }
    // 16.16 fixed point, so 0x10000 is 1.0 and 0x8000 gives a scale of 0.5 below. The layer has no
    // say in the aspect.
    int32_t aspect = 0x10000;
    if ((elementState & COMMON::OWN_FONTASPECT) != 0 && own != nullptr) {
        aspect = own->aspect;
    } else if (style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_ASPECT) != 0) {
        aspect = style->aspect;
    }
    state.scale = aspect / 65536.0;

    ELEMENT_TEXT_OPTIONS options;
    // A default clip style by reading direction, 1 for right-to-left and 2 otherwise. It holds
    // only for elements without options of their own, as the next line replaces the whole record.
    options.flags = uint16_t((state.rightToLeft ? 1 : 2) << ELEMENT_TEXT_OPTIONS::CLIPSTYLE_SHIFT);
    if (const ELEMENT_TEXT_OPTIONS* ownOptions = element.GetTextOptions()) options = *ownOptions;
    // A font type replaces the layer's style even when its own bits are 0; the two are not merged.
    uint32_t styleBits = style != nullptr ? style->style : GetLayerDefaultFontStyle(element.GetOwnerLayer());
    state.minAspect = int16_t(options.minAspect);
    // Only italic and bold are let in from the style, so its other bits cannot disturb the option
    // flags. Being or-ed, an element's options can add bold but not take it away.
    state.flags = uint32_t(options.flags) | (styleBits & (ELEMENT_TEXT_OPTIONS::FONTITALIC | ELEMENT_TEXT_OPTIONS::FONTBOLD));
    state.lineSpacing = options.leading;
    state.secondSize = options.twoLineSize;

    I_FONT* font = nullptr;
    // Each step runs while no font was found, so a name the font manager cannot resolve falls to
    // the next level instead of ending the search.
    if ((elementState & COMMON::OWN_FONT) != 0 && own != nullptr) font = GetFontByAtom(own->font);
    if (font == nullptr && style != nullptr && (style->flags & FONTTYPE_OBJECT::HAS_FONT) != 0) {
        font = GetFontByAtom(style->fontName);
    }
    if (font == nullptr && layerStyle != nullptr && (layerStyle->setBits & LAYER_FONT_RECORD::HAS_FONT) != 0) {
        font = GetFontByAtom(layerStyle->font);
    }
    // Without a manager or a default font the font stays null, and SetFont is called with that.
    if (font == nullptr && state.manager != nullptr) font = state.manager->GetFont(state.manager->GetDefaultFontName(false));
    state.SetFont(font);
}

namespace {

// The tag of the class.
ELEMENT_TYPE_ENTRY g_textEntry("TEXT", CreateTextElement);

}  // namespace
