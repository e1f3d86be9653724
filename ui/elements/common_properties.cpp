// The element base's script interface: the properties the mark-up, style
// sheets and scripts set and read, and the common methods.
#include "ui/elements/common.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/kvstring.h"
#include "basic/variant_array.h"
#include "databind/model_path.h"
#include "graphics/core/hue_shift.h"
#include "graphics/core/layer_sprite.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/model_binding.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/align_keyword.h"
#include "ui/elements/disabled_effect.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/element_row.h"
#include "ui/elements/key_names.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"
#include "ui/elements/slots.h"

#include <cstring>
#include <memory>

namespace {

constexpr uint32_t ATOM_VALUE = 26;   // "value": the subclass's value property
constexpr uint32_t VARIABLE_KIND = 3;
constexpr uint32_t LIST_KIND = 6;
constexpr int16_t DEFAULT_DEFFOCUS = 100;
constexpr uint16_t DEFAULT_MINASPECT = 50;

// The program-wide focus-index counter (main thread only).
uint16_t g_focusIndexCounter = 0;

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }

bool IsNarrowText(const VARIANT& value) {
    return (value.GetType() == VT_TEXT || value.GetType() == VT_MODEL_PATH) && value.GetText() != nullptr;
}

uint32_t Toggled(uint32_t word, uint32_t bit, bool on) { return on ? word | bit : word & ~bit; }

// Stores the integer unless the output holds it already.
void PutInt(VARIANT& out, int32_t value) {
    if (out.GetType() == VT_INT && out.AsInt() == value) return;
    out.SetInt(value);
}

// Writes the result into a variable object (kind 3); nothing for any other
// argument.
void StoreIntoVariable(const VARIANT& target, int32_t result) {
    if (target.GetType() != VT_OBJECT || target.GetObject() == nullptr) return;
    if (target.GetObject()->GetKind() != VARIABLE_KIND) return;
    VARIANT value;
    value.SetInt(result);
    target.GetObject()->SetProperty(ATOM_VALUE, value);
}

// True when the text spells the lower-case word in any case.
bool EqualsIgnoringCase(const char* text, const char* word) {
    for (; *text != 0 && *word != 0; ++text, ++word) {
        const char c = *text >= 'A' && *text <= 'Z' ? char(*text - 'A' + 'a') : *text;
        if (c != *word) return false;
    }
    return *text == 0 && *word == 0;
}

// The clip style of a CLIPSTYLE text, compared in lower case.
uint16_t ClipStyleOf(const VARIANT& value) {
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) return 0;
    if (EqualsIgnoringCase(value.GetText(), "left")) return 1;
    if (EqualsIgnoringCase(value.GetText(), "right")) return 2;
    if (EqualsIgnoringCase(value.GetText(), "ellipse")) return 3;
    return 0;
}

// Any value read as a number: 64-bit ints and doubles as they are, texts
// through their numeric reading, other types 0.
double NumberOf(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_INT:
    case VT_INT64:
    case VT_DOUBLE:
    case VT_TEXT:
    case VT_WTEXT: return value.AsDouble();
    default: return 0.0;
    }
}

// True when the element hears the source's state changes, directly or
// through the elements it is attached to.
bool HearsFrom(const COMMON* element, const COMMON* source) {
    for (const COMMON* at = element; at != nullptr; at = at->GetAttached()) {
        if (at == source) return true;
    }
    return false;
}

bool IsChildPropertyAtom(uint32_t member) { return member >= ATOM_EL_DESIRED_W && member <= ATOM_EL_CAN_SHRINK; }

}  // namespace

void SetFocusIndexCounter(uint16_t value) { g_focusIndexCounter = value; }
uint16_t GetFocusIndexCounter() { return g_focusIndexCounter; }

// --- Setting properties ---

bool COMMON::SetProperty(uint32_t member, const VARIANT& value) {
    if (member == ATOM_EL_SET) {
        SetProperty(ATOM_VALUE, value);
        return true;
    }
    if (SetSwitchProperty(member, value) || SetGeometryProperty(member, value) || SetLookProperty(member, value) ||
        SetTextProperty(member, value)) {
        return true;
    }
    // ONFOCUSCHANGED: the handler OnFocusChanged runs (nil removes it).
    static const uint32_t focusChangedAtom = GetGlobalAtomTable()->Intern("ONFOCUSCHANGED", false);
    if (member == focusChangedAtom) {
        SetAttr(member, value);
        return true;
    }
    return KVUI_OBJECT::SetProperty(member, value);
}

bool COMMON::SetSwitchProperty(uint32_t member, const VARIANT& value) {
    switch (member) {
    case ATOM_EL_VISIBLE: SetVisible(value.ToBool()); break;
    case ATOM_EL_ENABLE: SetEnabled(value.ToBool()); break;
    case ATOM_EL_DISABLE: Disable(); break;
    case ATOM_EL_USEFOCUS: display_ = Toggled(display_, USEFOCUS, value.ToBool()); break;
    case ATOM_EL_NONCYCLICFOCUS: display_ = Toggled(display_, NONCYCLICFOCUS, SwitchedOn(value)); break;
    case ATOM_EL_SHOWFOCUS:
    case ATOM_EL_DONTSHOWFOCUS:
        state_ = Toggled(state_, DONTSHOWFOCUS, member == ATOM_EL_DONTSHOWFOCUS);
        MarkLayoutDirty();
        break;
    case ATOM_EL_DEFFOCUS: defFocus = IsInt(value) ? int16_t(value.AsInt()) : DEFAULT_DEFFOCUS; break;
    case ATOM_EL_FOCUSLEFT:
    case ATOM_EL_FOCUSRIGHT:
    case ATOM_EL_FOCUSUP:
    case ATOM_EL_FOCUSDOWN: {
        const bool reference = value.GetType() == VT_ATOM || value.GetType() == VT_OBJECT;
        SetAttr(member, reference ? value : VARIANT());
        break;
    }
    case ATOM_EL_FOCUSINDEX: SetFocusIndex(value); break;
    case ATOM_EL_FOCUS_GROUP: return SetFocusGroupAttr(value);
    case ATOM_EL_WATCHSTATE: {
        DYNAMIC_OBJECT* object = value.GetType() == VT_OBJECT ? value.GetObject() : nullptr;
        COMMON* target = object != nullptr && object->GetKind() == KIND ? static_cast<COMMON*>(object) : nullptr;
        // A target that already hears this element would pass every state
        // change round in a loop without end: it counts as no element.
        if (target != nullptr && !HearsFrom(target, this)) {
            AttachTo(target);
        } else {
            DetachFromAttached();
        }
        break;
    }
    case ATOM_EL_DRAGABLE: SetDraggable(value.ToBool()); break;
    case ATOM_EL_VRCAPABLE: state_ = Toggled(state_, VRCAPABLE, value.ToBool()); break;
    case ATOM_EL_VRTEXT:
        SetAttr(member, value);
        state_ = Toggled(state_, VRCAPABLE, value.GetType() != VT_NIL);
        break;
    case ATOM_EL_ENABLEKEYS: state_ = Toggled(state_, KEYS_DISABLED, !SwitchedOn(value)); break;
    case ATOM_EL_NOSOUND: display_ = Toggled(display_, NOSOUND, SwitchedOn(value)); break;
    case ATOM_EL_SELECTABLE:
    case ATOM_EL_NONSELECTABLE:
        SetSelectable(member == ATOM_EL_SELECTABLE && SwitchedOn(value));
        MarkLayoutDirty();
        break;
    case ATOM_EL_VISIBLEMODEL: BindPropertyToModel(this, value, ATOM_EL_VISIBLE, 1); break;
    case ATOM_EL_ENABLEDMODEL: BindPropertyToModel(this, value, ATOM_EL_ENABLE, 1); break;
    case ATOM_EL_OVERMAPLAYER:
        state_ |= OVERMAPLAYER;
        if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->UpdateMapExclusionArea(*this);
        break;
    case ATOM_EL_NOSTRESS: state_ = Toggled(state_, NOSTRESS, !(IsInt(value) && value.AsInt() <= 0)); break;
    case ATOM_EL_USE_SEPARATED_SAFETY_MODE:
        display_ = Toggled(display_, USE_SEPARATED_SAFETY_MODE, value.ToBool());
        break;
    default: return false;
    }
    return true;
}

void COMMON::SetFocusIndex(const VARIANT& value) {
    if (IsInt(value)) {
        g_focusIndexCounter = uint16_t(value.AsInt());
    } else if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        if (std::strcmp(value.GetText(), "next") == 0) ++g_focusIndexCounter;
        if (std::strcmp(value.GetText(), "prev") == 0) --g_focusIndexCounter;
    } else {
        SetAttr(ATOM_EL_FOCUSINDEX, VARIANT());
        return;
    }
    VARIANT index;
    index.SetInt(g_focusIndexCounter);
    SetAttr(ATOM_EL_FOCUSINDEX, index);
}

void COMMON::SetDraggable(bool on) {
    if (((state_ & DRAGABLE) != 0) == on) return;
    state_ = Toggled(state_, DRAGABLE, on);
    DropFocusIfUnavailable();
}

void COMMON::SetSelectable(bool on) {
    if (((state_ & SELECTABLE) != 0) == on) return;
    state_ = Toggled(state_, SELECTABLE, on);
    DropFocusIfUnavailable();
}

void COMMON::SetSelected(bool on) {
    if (((state_ & SELECTED) != 0) != on) {
        state_ = Toggled(state_, SELECTED, on);
        OnCheckedChanged();
        DropFocusIfUnavailable();
    }
    MarkLayoutDirty();
}

bool COMMON::SetGeometryProperty(uint32_t member, const VARIANT& value) {
    switch (member) {
    case ATOM_EL_X:
    case ATOM_EL_BX: SetAxisGeometry(value, MODE_START); break;
    case ATOM_EL_Y:
    case ATOM_EL_BY: SetAxisGeometry(value, MODE_START | MODE_VERTICAL); break;
    case ATOM_EL_W: SetAxisGeometry(value, MODE_SIZE); break;
    case ATOM_EL_H: SetAxisGeometry(value, MODE_SIZE | MODE_VERTICAL); break;
    case ATOM_EL_LEFT:
    case ATOM_EL_RIGHT: {
        bool far = member == ATOM_EL_RIGHT;
        if ((display_ & R2L_INVERT) != 0 && IsRightToLeftLanguage()) far = !far;
        SetAxisGeometry(value, far ? MODE_FAR_ANCHOR : MODE_NEAR_ANCHOR);
        break;
    }
    case ATOM_EL_TOP: SetAxisGeometry(value, MODE_NEAR_ANCHOR | MODE_VERTICAL); break;
    case ATOM_EL_BOTTOM: SetAxisGeometry(value, MODE_FAR_ANCHOR | MODE_VERTICAL); break;
    case ATOM_EL_Z: {
        const int16_t newZ = IsInt(value) ? int16_t(value.AsInt()) : int16_t(10);
        if (newZ != z) {
            z = newZ;
            OnMoved(0, 0, false);
        }
        break;
    }
    case ATOM_EL_PHASE:
        display_ = Toggled(display_, OWN_PHASE, IsInt(value));
        SetPhase(IsInt(value) ? value.AsInt() : 0);
        break;
    case ATOM_EL_R2L_INVERT: SetR2LInvert(SwitchedOn(value)); break;
    default:
        if (!IsChildPropertyAtom(member)) return false;
        SetChildProperty(member, value);
        break;
    }
    return true;
}

void COMMON::SetChildProperty(uint32_t member, const VARIANT& value) {
    DYNAMIC_OBJECT* parent = GetParent();
    if (parent == nullptr) return;
    DYNAMIC_OBJECT_REF keepParent(parent);
    VARIANT_ARRAY stack;
    stack.AddObject(this);
    stack.AddEmpty()->SetAtom(member);
    stack.AddCopy(value);
    CALL_ARGS frame(&stack, 0, 3, 0);
    parent->CallMethod(ATOM_EL_SET_CHILD_PROPERTY, frame);
}

void COMMON::GetChildProperty(uint32_t member, VARIANT& out) {
    DYNAMIC_OBJECT* parent = GetParent();
    if (parent == nullptr) return;
    DYNAMIC_OBJECT_REF keepParent(parent);
    VARIANT_ARRAY stack;
    stack.AddObject(this);
    stack.AddEmpty()->SetAtom(member);
    CALL_ARGS frame(&stack, 0, 2, -1);
    const int32_t results = parent->CallMethod(ATOM_EL_GET_CHILD_PROPERTY, frame);
    if (results == 1 && stack.GetCount() >= 3) out.Assign(stack[stack.GetCount() - 1]);
}

bool COMMON::SetLookProperty(uint32_t member, const VARIANT& value) {
    const bool isInt = IsInt(value);
    const uint16_t colour = uint16_t(value.AsInt());
    switch (member) {
    case ATOM_EL_ALPHA: SetAlphaProperty(value); break;
    case ATOM_EL_COLOR:
        color = isInt ? colour : 0;
        state_ = Toggled(state_, OWN_COLOR, isInt);
        Invalidate();
        break;
    case ATOM_EL_COLOR2:
    case ATOM_EL_VALUECOLOR:
        if (isInt) color2 = colour;
        state_ = Toggled(state_, OWN_COLOR2, isInt);
        Invalidate();
        break;
    case ATOM_EL_COLOR3:
    case ATOM_EL_EMPTYCOLOR:
        color3 = isInt ? colour : DEFAULT_COLOR3;
        state_ = Toggled(state_, OWN_COLOR3, isInt);
        Invalidate();
        break;
    case ATOM_EL_GLOWCOLOR:
        if (isInt) glowColor = colour;
        state_ = Toggled(state_, OWN_GLOWCOLOR, isInt);
        Invalidate();
        break;
    case ATOM_EL_DISABLEDCOLOR:
        if (isInt) disabledColor = colour;
        disabledColorSet = isInt ? 1 : 0;
        disabledEffect = isInt ? DISABLED_EFFECT_OVERLAY : DEFAULT_DISABLED_EFFECT;
        Invalidate();
        break;
    case ATOM_EL_DISABLED_COLOR_EFFECT:
        disabledEffect = ParseDisabledColorEffect(value);
        Invalidate();
        break;
    case ATOM_EL_DEFPHASEUSEDEFCOLOR: state_ |= DEFPHASEUSEDEFCOLOR; break;
    case ATOM_EL_HUEMODEL:
    case ATOM_EL_ALPHAMODEL: {
        const uint32_t bound = member == ATOM_EL_HUEMODEL ? ATOM_EL_HUESHIFT : ATOM_EL_ALPHA;
        BindModelProperty(value, 3, bound);
        break;
    }
    case ATOM_EL_HUESHIFT: {
        const int8_t shift = int8_t(NormalizeHue(isInt ? value.AsInt() : 0));
        if (shift != hueShift) {
            hueShift = shift;
            Invalidate();
        }
        break;
    }
    case ATOM_EL_FOCUSPHASE: focusPhase = isInt ? int16_t(value.AsInt()) : int16_t(0); break;
    case ATOM_EL_RESIZE_BMP: {
        const uint32_t before = display_;
        display_ = Toggled(display_, RESIZE_BMP, SwitchedOn(value));
        if (display_ != before) Invalidate();
        break;
    }
    default: return false;
    }
    return true;
}

void COMMON::SetAlphaProperty(const VARIANT& value) {
    if (value.GetType() == VT_ATOM && value.GetAtom() == ATOM_EL_INHERIT) {
        display_ |= ALPHA_INHERITED;
        if (COMMON* parent = GetParentElement()) {
            parent->display_ |= ALPHA_FOLLOWED;
            SetAlphaLevel(int32_t(parent->GetInheritedAlpha()));
        }
        return;
    }
    display_ &= ~ALPHA_INHERITED;
    int32_t level = 32;
    if (IsInt(value)) {
        level = value.AsInt();
    } else if (value.GetType() != VT_NIL) {
        level = int32_t(NumberOf(value) * 32.0);
    }
    SetAlphaLevel(level);
}

bool COMMON::SetTextProperty(uint32_t member, const VARIANT& value) {
    const bool isInt = IsInt(value);
    switch (member) {
    case ATOM_EL_FONT: {
        uint32_t flags = 0;
        const uint32_t font = ReadFontAttribute(value, flags);
        state_ = Toggled(state_, OWN_FONT, font != 0);
        if (font != 0 || font_ != nullptr) GetOrMakeFontSettings().font = font;
        Invalidate();
        break;
    }
    case ATOM_EL_ALIGN:
    case ATOM_EL_VALIGN: {
        const int32_t code = ParseAlignKeyword(value, nullptr);
        const uint32_t shift = member == ATOM_EL_ALIGN ? ALIGN_SHIFT : VALIGN_SHIFT;
        const uint32_t mask = member == ATOM_EL_ALIGN ? ALIGN_MASK : VALIGN_MASK;
        // "stretch" does not fit the two bits: the alignment stays.
        if (code <= ALIGN_CODE_BASELINE && ((state_ & mask) >> shift) != uint32_t(code)) {
            state_ = (state_ & ~mask) | (uint32_t(code) << shift);
        }
        Invalidate();
        break;
    }
    case ATOM_EL_FONTSIZE: {
        int32_t size = 0;
        if (isInt) size = value.AsInt() <= 0 ? -value.AsInt() : ToDisplayPixels(value.AsInt());
        GetOrMakeFontSettings().size = size;
        state_ = Toggled(state_, OWN_FONTSIZE, size > 0);
        Invalidate();
        break;
    }
    case ATOM_EL_FONTASPECT:
        if (isInt) GetOrMakeFontSettings().aspect = int32_t(float(value.AsInt()) * 0.01f * 65536.0f);
        state_ = Toggled(state_, OWN_FONTASPECT, isInt);
        Invalidate();
        break;
    case ATOM_EL_RAWKEY:
        if (isInt) {
            rawKey = int16_t(value.AsInt());
        } else if (value.GetType() == VT_TEXT) {
            rawKey = int16_t(KeyCodeFromName(value.GetText()));
        } else if (value.GetType() == VT_ATOM) {
            rawKey = int16_t(KeyCodeFromName(GetGlobalAtomTable()->GetName(value.GetAtom())));
        } else {
            rawKey = 0;
        }
        break;
    case ATOM_EL_FONTTYPE:
        if (value.GetType() == VT_NIL) {
            fontType_ = nullptr;
        } else if (value.GetType() == VT_OBJECT && value.GetObject() != nullptr &&
                   value.GetObject()->GetKind() == FONTTYPE_OBJECT::KIND) {
            fontType_ = value.GetObject();
        }
        Invalidate();
        break;
    case ATOM_EL_FIXEDWIDTHNUMBERS:
        display_ = Toggled(display_, FIXEDWIDTHNUMBERS, value.ToBool());
        Invalidate();
        break;
    case ATOM_EL_TWOLINESIZE:
    case ATOM_EL_FONTBOLD:
    case ATOM_EL_FONTITALIC:
    case ATOM_EL_TWOLINESMALL:
    case ATOM_EL_MINASPECT:
    case ATOM_EL_CLIPSTYLE:
    case ATOM_EL_LEADING: {
        ELEMENT_TEXT_OPTIONS& options = GetOrMakeTextOptions();
        if (member == ATOM_EL_TWOLINESIZE) {
            options.twoLineSize = isInt ? ToDisplayPixels(value.AsInt()) : 0;
        } else if (member == ATOM_EL_FONTBOLD || member == ATOM_EL_FONTITALIC) {
            const uint16_t bit = member == ATOM_EL_FONTBOLD ? ELEMENT_TEXT_OPTIONS::FONTBOLD : ELEMENT_TEXT_OPTIONS::FONTITALIC;
            options.flags = uint16_t(Toggled(options.flags, bit, SwitchedOn(value)));
        } else if (member == ATOM_EL_TWOLINESMALL) {
            const uint16_t bits = isInt ? uint16_t(value.AsInt() & ELEMENT_TEXT_OPTIONS::TWOLINESMALL_MASK) : 0;
            options.flags = uint16_t((options.flags & ~ELEMENT_TEXT_OPTIONS::TWOLINESMALL_MASK) | bits);
        } else if (member == ATOM_EL_MINASPECT) {
            options.minAspect = isInt ? uint16_t(value.AsInt()) : DEFAULT_MINASPECT;
            Invalidate();
        } else if (member == ATOM_EL_CLIPSTYLE) {
            const uint16_t style = uint16_t(ClipStyleOf(value) << ELEMENT_TEXT_OPTIONS::CLIPSTYLE_SHIFT);
            options.flags = uint16_t((options.flags & ~ELEMENT_TEXT_OPTIONS::CLIPSTYLE_MASK) | style);
        } else {
            options.leading = value.GetType() == VT_NIL ? 1.0f : float(NumberOf(value));
        }
        break;
    }
    default: return false;
    }
    return true;
}

// --- Reading properties ---

void COMMON::BindModelProperty(const VARIANT& path, int32_t kind, uint32_t property) {
    IMODEL* model = IsNarrowText(path) ? FindModelByPath(path.GetText(), kind, 0) : nullptr;
    if (model != nullptr) {
        SetBinding(std::make_unique<MODEL_BINDING>(model, this, property), property);
    } else {
        RemoveBinding(property);
    }
}

void COMMON::UpdateBinding(uint32_t property) {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    VIEWER* binding = bindings != nullptr ? bindings->Find(this, property) : nullptr;
    if (binding != nullptr) binding->Update();
}

bool COMMON::GetProperty(uint32_t member, VARIANT& out) {
    switch (member) {
    case ATOM_EL_USEFOCUS: PutInt(out, (display_ & USEFOCUS) != 0 ? 1 : 0); return true;
    case ATOM_EL_ISFOCUSED: PutInt(out, (state_ & FOCUSED) != 0 ? 1 : 0); return true;
    case ATOM_EL_FOCUS_GROUP: PutInt(out, GetFocusGroupId()); return true;
    case ATOM_EL_X: PutInt(out, ToLogicalPixels(x)); return true;
    case ATOM_EL_Y: PutInt(out, ToLogicalPixels(y)); return true;
    case ATOM_EL_W: PutInt(out, w < 0 ? -1 : ToLogicalPixels(w)); return true;
    case ATOM_EL_H: PutInt(out, h < 0 ? -1 : ToLogicalPixels(h)); return true;
    case ATOM_EL_VRCAPABLE: PutInt(out, (state_ & VRCAPABLE) != 0 ? 1 : 0); return true;
    case ATOM_EL_PHASE: PutInt(out, phase); return true;
    case ATOM_EL_FONTSIZE: PutInt(out, ToLogicalPixels(GetEffectiveFontSize())); return true;
    case ATOM_EL_BMP: {
        if (mainSprite_ != nullptr && mainSprite_->GetBitmap() != nullptr && !mainSprite_->GetName().IsEmpty()) {
            out.SetString(mainSprite_->GetName().GetText());
        } else {
            out.SetNil();
        }
        return true;
    }
    case ATOM_EL_LISTPOS: {
        VARIANT position;
        ELEMENT_ROW* group = attachment_ != nullptr ? attachment_->rowGroup : nullptr;
        const bool answered = group != nullptr && group->GetProperty(ATOM_EL_LISTPOS, position) && IsInt(position);
        PutInt(out, answered ? position.AsInt() : -1);
        position.Clear();
        return true;
    }
    case ATOM_EL_SCREENX:
    case ATOM_EL_SCREENY: {
        int32_t rect[4];
        GetScreenRect(rect);
        // X and Y moved into screen space as the drawn position is.
        const int32_t value = member == ATOM_EL_SCREENX ? x + rect[0] - drawX : y + rect[1] - drawY;
        PutInt(out, ToLogicalPixels(value));
        return true;
    }
    default:
        if (IsChildPropertyAtom(member) && member != ATOM_EL_BOX_ALIGN) {
            GetChildProperty(member, out);
            return true;
        }
        return KVUI_OBJECT::GetProperty(member, out);
    }
}

int32_t COMMON::GetEffectiveFontSize() {
    if ((state_ & OWN_FONTSIZE) != 0 && font_ != nullptr) return font_->size;
    if (fontType_ != nullptr && fontType_->GetKind() == FONTTYPE_OBJECT::KIND) {
        const auto* type = static_cast<const FONTTYPE_OBJECT*>(fontType_);
        if ((type->flags & FONTTYPE_OBJECT::HAS_SIZE) != 0) return type->fontSize;
    }
    const LAYER_FONT_RECORD* record = ownerLayer_ != nullptr ? ownerLayer_->GetFontRecord() : nullptr;
    if (record != nullptr && (record->setBits & LAYER_FONT_RECORD::HAS_FONTSIZE) != 0) return record->fontSize;
    return 0;
}

// --- Methods ---

int32_t COMMON::CallMethod(uint32_t member, CALL_ARGS& frame) {
    ELEMENT_SCREEN* screen = GetElementScreen();
    switch (member) {
    case ATOM_EL_SET:
        SetProperty(ATOM_VALUE, frame.count >= 1 ? frame.GetArg(0) : VARIANT());
        return 0;
    case ATOM_EL_GET: return CallGet(frame);
    case ATOM_EL_SHOW: Show(); return 0;
    case ATOM_EL_HIDE: Hide(); return 0;
    case ATOM_EL_ENABLE: Enable(); return 0;
    case ATOM_EL_DISABLE: Disable(); return 0;
    case ATOM_EL_SELECT:
    case ATOM_EL_DESELECT: SetSelected(member == ATOM_EL_SELECT); return 0;
    case ATOM_EL_SETFOCUS:
        if (ownerLayer_ != nullptr && screen != nullptr) screen->SetFocusTo(*this);
        return 0;
    case ATOM_EL_SIMULATEHIT:
        if (screen != nullptr) screen->SimulateHit(*this);
        return 0;
    case ATOM_EL_ISFOCUSED:
        if (frame.count >= 1) StoreIntoVariable(frame.GetArg(0), (state_ & FOCUSED) != 0 ? 1 : 0);
        return 0;
    case ATOM_EL_GETFONTSIZE:
        if (frame.count >= 1) StoreIntoVariable(frame.GetArg(0), ToLogicalPixels(GetEffectiveFontSize()));
        return 0;
    case ATOM_EL_ISENABLED:
        if (frame.count >= 1) StoreIntoVariable(frame.GetArg(0), IsEnabled() ? 1 : 0);
        return 0;
    case ATOM_EL_REFRESH:
    case ATOM_EL_REDRAW: Invalidate(); return 0;
    case ATOM_EL_DROPMODEL: RemoveAllBindings(); return 0;
    case ATOM_EL_MEASURE: return CallMeasure(frame);
    case ATOM_EL_GET_NODES_BY_TAG_NAME: return CallGetNodesByTagName(frame);
    default:
        if (CallBlend(member, frame)) return 0;
        return KVUI_OBJECT::CallMethod(member, frame);
    }
}

int32_t COMMON::CallGet(CALL_ARGS& frame) {
    // The target may go while the value property is read.
    DYNAMIC_OBJECT_REF keepSelf(this);
    VARIANT value;
    GetProperty(ATOM_VALUE, value);
    if (frame.count >= 1) {
        const VARIANT& target = frame.GetArg(0);
        DYNAMIC_OBJECT* receiver = nullptr;
        if (IsNarrowText(target) && ownerLayer_ != nullptr && ownerLayer_->GetNamespace() != nullptr) {
            const char* name = target.GetText();
            const uint32_t atom = GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), false, false);
            receiver = atom != 0 ? ownerLayer_->GetNamespace()->Resolve(atom, false) : nullptr;
        } else if (target.GetType() == VT_OBJECT) {
            receiver = target.GetObject();
        }
        if (receiver != nullptr) {
            DYNAMIC_OBJECT_REF keepReceiver(receiver);
            receiver->SetProperty(ATOM_VALUE, value);
        }
    }
    frame.stack->AddCopy(value);
    value.Clear();
    return 1;
}

int32_t COMMON::CallMeasure(CALL_ARGS& frame) {
    int32_t availableW = 0;
    int32_t availableH = 0;
    SERVICE_REF<IGUI> gui;
    if (gui.Acquire()) gui->GetScreenSize(&availableW, &availableH);
    if (frame.count >= 1 && IsInt(frame.GetArg(0))) availableW = frame.GetArg(0).AsInt();
    if (frame.count >= 2 && IsInt(frame.GetArg(1))) availableH = frame.GetArg(1).AsInt();
    int16_t result[5] = {0, 0, -1, 0, -1};
    Measure(result, availableW, availableH, -1, -1);
    frame.stack->PushInt(result[0]);
    frame.stack->PushInt(result[1]);
    return 2;
}

namespace {

// True when the object's parent chain reaches the element.
bool Descends(DYNAMIC_OBJECT* object, const COMMON* element) {
    auto* uiObject = dynamic_cast<KVUI_OBJECT*>(object);
    DYNAMIC_OBJECT* parent = uiObject != nullptr ? uiObject->GetParent() : nullptr;
    for (int32_t depth = 0; parent != nullptr && depth < 4096; ++depth) {
        if (parent == element) return true;
        auto* next = dynamic_cast<KVUI_OBJECT*>(parent);
        parent = next != nullptr ? next->GetParent() : nullptr;
    }
    return false;
}

// The layer's objects in layer order, its sub-layers' in their place.
void CollectDescendantsByTag(const KVUI_LAYER& layer, const COMMON* element, uint32_t tag, VARIANT_ARRAY& found) {
    for (int32_t i = 0; i < layer.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* child = layer.GetChild(i);
        auto* uiObject = dynamic_cast<KVUI_OBJECT*>(child);
        if (uiObject == nullptr) continue;
        const uint32_t* childTag = uiObject->GetTag();
        if (childTag != nullptr && *childTag == tag && Descends(child, element)) found.AddObject(child);
        if (child->GetKind() == KVUI_LAYER::KIND) {
            CollectDescendantsByTag(*static_cast<KVUI_LAYER*>(child), element, tag, found);
        }
    }
}

}  // namespace

int32_t COMMON::CallGetNodesByTagName(CALL_ARGS& frame) {
    auto* list = new ARRAY_OBJECT(LIST_KIND);
    if (frame.count == 1 && IsNarrowText(frame.GetArg(0)) && ownerLayer_ != nullptr) {
        const char* name = frame.GetArg(0).GetText();
        const uint32_t tag = GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), false, true);
        // Collecting runs no script code: the layer's list stays as it is.
        if (tag != 0) CollectDescendantsByTag(*ownerLayer_, this, tag, list->GetItems());
    }
    frame.stack->AddObject(list);
    list->Release();
    return 1;
}
