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
// The kind of object StoreIntoVariable accepts as the place for a method's result.
constexpr uint32_t VARIABLE_KIND = 3;
constexpr uint32_t LIST_KIND = 6;
// What DEFFOCUS falls back to when it is given anything but an integer.
constexpr int16_t DEFAULT_DEFFOCUS = 100;

// The program-wide focus-index counter (main thread only).
uint16_t g_focusIndexCounter = 0;

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }

bool IsNarrowText(const VARIANT& value) {
    return (value.GetType() == VT_TEXT || value.GetType() == VT_MODEL_PATH) && value.GetText() != nullptr;
}

// Returns the changed word and leaves the argument alone; the caller has to store the result back
// into state_ or display_.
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

// True when the element hears the source's state changes, directly or
// through the elements it is attached to.
bool HearsFrom(const COMMON* element, const COMMON* source) {
    // The walk starts at the element itself, so an element counts as hearing itself and cannot be
    // made to watch itself through WATCHSTATE.
    for (const COMMON* at = element; at != nullptr; at = at->GetAttached()) {
        if (at == source) return true;
    }
    return false;
}

}  // namespace

void SetFocusIndexCounter(uint16_t value) { g_focusIndexCounter = value; }
uint16_t GetFocusIndexCounter() { return g_focusIndexCounter; }

// --- The property table ---

bool COMMON::SetProperty(uint32_t member, const VARIANT& value) {
    // The "set" member is an alias that writes the value property. It reports success whether or
    // not the element has such a property.
    if (member == ATOM_EL_SET) {
        SetProperty(ATOM_VALUE, value);
        return true;
    }
    // The shared table is asked first; the base class gets the members the table does not accept.
    return Properties().Set(*this, member, value) || KVUI_OBJECT::SetProperty(member, value);
}

bool COMMON::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || KVUI_OBJECT::GetProperty(member, out);
}

// Builds the property table on the first call and shares it among the elements. The functions in
// it therefore capture nothing and get the element as an argument. An entry gives name, atom,
// type, getter, setter and an extra hook, used here for Invalidate; nullptr marks a direction that
// is not offered.
const PROPERTY_TABLE<COMMON>& COMMON::Properties() {
    using C = COMMON;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;

    // --- Setters shared by several names ---
    constexpr auto setFocusNeighbour = [](C& e, uint32_t member, V v) {
        // A neighbour is named by an atom or given as an object. Other values store an empty
        // VARIANT, which clears the neighbour.
        const bool reference = v.GetType() == VT_ATOM || v.GetType() == VT_OBJECT;
        e.SetAttr(member, reference ? v : VARIANT());
        return true;
    };
    constexpr auto setShowFocus = [](C& e, uint32_t member, V) {
        // The name decides and the value is ignored: SHOWFOCUS clears the bit and DONTSHOWFOCUS
        // sets it, whatever is assigned.
        e.state_ = Toggled(e.state_, DONTSHOWFOCUS, member == ATOM_EL_DONTSHOWFOCUS);
        e.MarkLayoutDirty();
        return true;
    };
    constexpr auto setSelectable = [](C& e, uint32_t member, V v) {
        // NONSELECTABLE switches selection off whatever its value is; SELECTABLE follows its
        // value.
        e.SetSelectable(member == ATOM_EL_SELECTABLE && SwitchedOn(v));
        e.MarkLayoutDirty();
        return true;
    };
    constexpr auto setHorizontalStart = [](C& e, uint32_t, V v) {
        e.SetAxisGeometry(v, MODE_START);
        return true;
    };
    constexpr auto setVerticalStart = [](C& e, uint32_t, V v) {
        e.SetAxisGeometry(v, MODE_START | MODE_VERTICAL);
        return true;
    };
    constexpr auto setHorizontalEdge = [](C& e, uint32_t member, V v) {
        bool far = member == ATOM_EL_RIGHT;
        // For a mirrored element in a right-to-left language the sides trade places: RIGHT sets
        // the near anchor and LEFT the far one. The element's R2L_INVERT is read at this moment,
        // so it matters whether it is set before or after the edges.
        if ((e.display_ & R2L_INVERT) != 0 && IsRightToLeftLanguage()) far = !far;
        e.SetAxisGeometry(v, far ? MODE_FAR_ANCHOR : MODE_NEAR_ANCHOR);
        return true;
    };
    constexpr auto setChild = [](C& e, uint32_t member, V v) {
        e.SetChildProperty(member, v);
        return true;
    };
    constexpr auto setColor2 = [](C& e, uint32_t, V v) {
        // Without an integer the old number stays in color2, but the cleared bit makes GetColor
        // look further, to the font type and the layer.
        if (IsInt(v)) e.color2 = uint16_t(v.AsInt());
        e.state_ = Toggled(e.state_, OWN_COLOR2, IsInt(v));
        return true;
    };
    constexpr auto setColor3 = [](C& e, uint32_t, V v) {
        // Unlike color2, the field itself returns to a default when no integer is given.
        e.color3 = IsInt(v) ? uint16_t(v.AsInt()) : DEFAULT_COLOR3;
        e.state_ = Toggled(e.state_, OWN_COLOR3, IsInt(v));
        return true;
    };
    constexpr auto bindModel = [](C& e, uint32_t member, V v) {
        // HUEMODEL and ALPHAMODEL differ in the property they drive: the binding is attached to
        // HUESHIFT or ALPHA, so dropping one leaves the other.
        e.BindModelProperty(v, 3, member == ATOM_EL_HUEMODEL ? ATOM_EL_HUESHIFT : ATOM_EL_ALPHA);
        return true;
    };
    constexpr auto setAlign = [](C& e, uint32_t member, V v) {
        const int32_t code = ParseAlignKeyword(v, nullptr);
        const uint32_t shift = member == ATOM_EL_ALIGN ? ALIGN_SHIFT : VALIGN_SHIFT;
        const uint32_t mask = member == ATOM_EL_ALIGN ? ALIGN_MASK : VALIGN_MASK;
        // "stretch" does not fit the two bits: the alignment stays.
        if (code <= ALIGN_CODE_BASELINE && ((e.state_ & mask) >> shift) != uint32_t(code)) {
            e.state_ = (e.state_ & ~mask) | (uint32_t(code) << shift);
        }
        return true;
    };
    // The answer of SetLayoutOption is passed on, so an option it refuses is not reported as set
    // by this entry.
    constexpr auto setLayoutOption = [](C& e, uint32_t member, V v) { return e.text_.SetLayoutOption(member, v); };
    constexpr auto invalidate = [](C& e) { e.Invalidate(); };

    // Static like the table made from it below, so the entries live as long as the table does.
    static const PROPERTY<C> entries[] = {
        // --- Visibility, enabling, focus and state switches ---
        {"VISIBLE", ATOM_EL_VISIBLE, T::BOOL, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetVisible(v.ToBool());
             return true;
         },
         nullptr},
        {"ENABLE", ATOM_EL_ENABLE, T::BOOL, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetEnabled(v.ToBool());
             return true;
         },
         nullptr},
        {"DISABLE", ATOM_EL_DISABLE, T::FLAG, nullptr,
         [](C& e, uint32_t, V) {
             // Disables whatever value is assigned; ENABLE is the name whose value is read as a
             // yes or no.
             e.Disable();
             return true;
         },
         nullptr},
        {"USEFOCUS", ATOM_EL_USEFOCUS, T::BOOL,
         [](C& e, VARIANT& out) { PutInt(out, (e.display_ & USEFOCUS) != 0 ? 1 : 0); },
         [](C& e, uint32_t, V v) {
             e.display_ = Toggled(e.display_, USEFOCUS, v.ToBool());
             return true;
         },
         nullptr},
        {"NONCYCLICFOCUS", ATOM_EL_NONCYCLICFOCUS, T::FLAG, nullptr,
         [](C& e, uint32_t, V v) {
             e.display_ = Toggled(e.display_, NONCYCLICFOCUS, SwitchedOn(v));
             return true;
         },
         nullptr},
        {"SHOWFOCUS", ATOM_EL_SHOWFOCUS, T::FLAG, nullptr, setShowFocus, nullptr},
        {"DONTSHOWFOCUS", ATOM_EL_DONTSHOWFOCUS, T::FLAG, nullptr, setShowFocus, nullptr},
        {"DEFFOCUS", ATOM_EL_DEFFOCUS, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             e.defFocus = IsInt(v) ? int16_t(v.AsInt()) : DEFAULT_DEFFOCUS;
             return true;
         },
         nullptr},
        {"FOCUSLEFT", ATOM_EL_FOCUSLEFT, T::OBJECT, nullptr, setFocusNeighbour, nullptr},
        {"FOCUSRIGHT", ATOM_EL_FOCUSRIGHT, T::OBJECT, nullptr, setFocusNeighbour, nullptr},
        {"FOCUSUP", ATOM_EL_FOCUSUP, T::OBJECT, nullptr, setFocusNeighbour, nullptr},
        {"FOCUSDOWN", ATOM_EL_FOCUSDOWN, T::OBJECT, nullptr, setFocusNeighbour, nullptr},
        {"FOCUSINDEX", ATOM_EL_FOCUSINDEX, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetFocusIndex(v);
             return true;
         },
         nullptr},
        {"FOCUS_GROUP", ATOM_EL_FOCUS_GROUP, T::INT, [](C& e, VARIANT& out) { PutInt(out, e.GetFocusGroupId()); },
         [](C& e, uint32_t, V v) { return e.SetFocusGroupAttr(v); }, nullptr},
        {"ISFOCUSED", ATOM_EL_ISFOCUSED, T::BOOL,
         [](C& e, VARIANT& out) { PutInt(out, (e.state_ & FOCUSED) != 0 ? 1 : 0); }, nullptr, nullptr},
        // ONFOCUSCHANGED: the handler OnFocusChanged runs (nil removes it).
        {"ONFOCUSCHANGED", 0, T::HANDLER, nullptr,
         [](C& e, uint32_t member, V v) {
             // Stored under the member the script used, since this entry has no fixed atom of its
             // own.
             e.SetAttr(member, v);
             return true;
         },
         nullptr},
        {"WATCHSTATE", ATOM_EL_WATCHSTATE, T::OBJECT, nullptr,
         [](C& e, uint32_t, V v) {
             // Values that are not objects, and objects that are not elements, leave target null.
             // The element then stops watching, so nil is the way to end a watch.
             DYNAMIC_OBJECT* object = v.GetType() == VT_OBJECT ? v.GetObject() : nullptr;
             COMMON* target = object != nullptr && object->GetKind() == KIND ? static_cast<COMMON*>(object) : nullptr;
             // A target that already hears this element would pass every
             // state change round in a loop without end: it counts as no
             // element.
             if (target != nullptr && !HearsFrom(target, &e)) {
                 e.AttachTo(target);
             } else {
                 e.DetachFromAttached();
             }
             return true;
         },
         nullptr},
        {"DRAGABLE", ATOM_EL_DRAGABLE, T::BOOL, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetDraggable(v.ToBool());
             return true;
         },
         nullptr},
        {"VRCAPABLE", ATOM_EL_VRCAPABLE, T::BOOL,
         [](C& e, VARIANT& out) { PutInt(out, (e.state_ & VRCAPABLE) != 0 ? 1 : 0); },
         [](C& e, uint32_t, V v) {
             e.state_ = Toggled(e.state_, VRCAPABLE, v.ToBool());
             return true;
         },
         nullptr},
        {"VRTEXT", ATOM_EL_VRTEXT, T::TEXT, nullptr,
         [](C& e, uint32_t member, V v) {
             e.SetAttr(member, v);
             // Giving a text also makes the element VR capable, and nil takes that away. This
             // overrides an earlier VRCAPABLE, so the one assigned last wins.
             e.state_ = Toggled(e.state_, VRCAPABLE, v.GetType() != VT_NIL);
             return true;
         },
         nullptr},
        {"ENABLEKEYS", ATOM_EL_ENABLEKEYS, T::FLAG, nullptr,
         [](C& e, uint32_t, V v) {
             // The bit is stored the other way round from the property: ENABLEKEYS switched on
             // clears KEYS_DISABLED, so keys work by default as long as the bit is clear.
             e.state_ = Toggled(e.state_, KEYS_DISABLED, !SwitchedOn(v));
             return true;
         },
         nullptr},
        {"NOSOUND", ATOM_EL_NOSOUND, T::FLAG, nullptr,
         [](C& e, uint32_t, V v) {
             e.display_ = Toggled(e.display_, NOSOUND, SwitchedOn(v));
             return true;
         },
         nullptr},
        {"SELECTABLE", ATOM_EL_SELECTABLE, T::FLAG, nullptr, setSelectable, nullptr},
        {"NONSELECTABLE", ATOM_EL_NONSELECTABLE, T::FLAG, nullptr, setSelectable, nullptr},
        {"VISIBLEMODEL", ATOM_EL_VISIBLEMODEL, T::MODEL, nullptr,
         [](C& e, uint32_t, V v) {
             BindPropertyToModel(&e, v, ATOM_EL_VISIBLE, 1);
             return true;
         },
         nullptr},
        {"ENABLEDMODEL", ATOM_EL_ENABLEDMODEL, T::MODEL, nullptr,
         [](C& e, uint32_t, V v) {
             BindPropertyToModel(&e, v, ATOM_EL_ENABLE, 1);
             return true;
         },
         nullptr},
        {"OVERMAPLAYER", ATOM_EL_OVERMAPLAYER, T::FLAG, nullptr,
         [](C& e, uint32_t, V) {
             // Assigning the property sets the mark whatever the value. ReleaseResources later
             // reads the mark to take the element off the screen's exclusion list.
             e.state_ |= OVERMAPLAYER;
             if (ELEMENT_SCREEN* screen = GetElementScreen()) screen->UpdateMapExclusionArea(e);
             return true;
         },
         nullptr},
        {"NOSTRESS", ATOM_EL_NOSTRESS, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             // An integer of 0 or less clears the bit. Other values set it, nil and text included.
             e.state_ = Toggled(e.state_, NOSTRESS, !(IsInt(v) && v.AsInt() <= 0));
             return true;
         },
         nullptr},
        {"USE_SEPARATED_SAFETY_MODE", ATOM_EL_USE_SEPARATED_SAFETY_MODE, T::BOOL, nullptr,
         [](C& e, uint32_t, V v) {
             e.display_ = Toggled(e.display_, USE_SEPARATED_SAFETY_MODE, v.ToBool());
             return true;
         },
         nullptr},

        // --- Geometry ---
        {"X", ATOM_EL_X, T::INT, [](C& e, VARIANT& out) { PutInt(out, ToLogicalPixels(e.x)); }, setHorizontalStart,
         nullptr},
        {"BX", ATOM_EL_BX, T::INT, nullptr, setHorizontalStart, nullptr},
        {"Y", ATOM_EL_Y, T::INT, [](C& e, VARIANT& out) { PutInt(out, ToLogicalPixels(e.y)); }, setVerticalStart,
         nullptr},
        {"BY", ATOM_EL_BY, T::INT, nullptr, setVerticalStart, nullptr},
        {"W", ATOM_EL_W, T::INT, [](C& e, VARIANT& out) { PutInt(out, e.w < 0 ? -1 : ToLogicalPixels(e.w)); },
         [](C& e, uint32_t, V v) {
             e.SetAxisGeometry(v, MODE_SIZE);
             return true;
         },
         nullptr},
        {"H", ATOM_EL_H, T::INT, [](C& e, VARIANT& out) { PutInt(out, e.h < 0 ? -1 : ToLogicalPixels(e.h)); },
         [](C& e, uint32_t, V v) {
             e.SetAxisGeometry(v, MODE_SIZE | MODE_VERTICAL);
             return true;
         },
         nullptr},
        {"LEFT", ATOM_EL_LEFT, T::INT, nullptr, setHorizontalEdge, nullptr},
        {"RIGHT", ATOM_EL_RIGHT, T::INT, nullptr, setHorizontalEdge, nullptr},
        {"TOP", ATOM_EL_TOP, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetAxisGeometry(v, MODE_NEAR_ANCHOR | MODE_VERTICAL);
             return true;
         },
         nullptr},
        {"BOTTOM", ATOM_EL_BOTTOM, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetAxisGeometry(v, MODE_FAR_ANCHOR | MODE_VERTICAL);
             return true;
         },
         nullptr},
        {"Z", ATOM_EL_Z, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             // Depth is taken as it is, without pixel scaling, and falls back to 10 when no
             // integer is given.
             const int16_t newZ = IsInt(v) ? int16_t(v.AsInt()) : int16_t(10);
             if (newZ != e.z) {
                 e.z = newZ;
                 // Passing no distance refreshes the drawing and leaves followers alone, as a
                 // change of depth does not move them.
                 e.OnMoved(0, 0, false);
             }
             return true;
         },
         nullptr},
        {"PHASE", ATOM_EL_PHASE, T::INT, [](C& e, VARIANT& out) { PutInt(out, e.phase); },
         [](C& e, uint32_t, V v) {
             // OWN_PHASE records that the phase was assigned on this element. Clearing the
             // property drops the mark and sends the phase back to 0.
             e.display_ = Toggled(e.display_, OWN_PHASE, IsInt(v));
             e.SetPhase(IsInt(v) ? v.AsInt() : 0);
             return true;
         },
         nullptr},
        {"R2L_INVERT", ATOM_EL_R2L_INVERT, T::FLAG, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetR2LInvert(SwitchedOn(v));
             return true;
         },
         nullptr},
        {"screenX", ATOM_EL_SCREENX, T::INT,
         [](C& e, VARIANT& out) {
             int32_t rect[4];
             // This has to come before drawX is read, because it refreshes the drawn position. The
             // difference rect[0] - drawX is then the layer's position less its scroll: with x =
             // 50, drawX = 80 and a layer at 200, the result is 250 display pixels.
             e.GetScreenRect(rect);
             // X moved into screen space as the drawn position is.
             PutInt(out, ToLogicalPixels(e.x + rect[0] - e.drawX));
         },
         nullptr, nullptr},
        {"screenY", ATOM_EL_SCREENY, T::INT,
         [](C& e, VARIANT& out) {
             int32_t rect[4];
             e.GetScreenRect(rect);
             // The difference rect[1] - drawY holds the layer's position and scroll, and also the
             // vertical wrap if the layer has one.
             PutInt(out, ToLogicalPixels(e.y + rect[1] - e.drawY));
         },
         nullptr, nullptr},
        // The parent keeps these (SET_CHILD_PROPERTY, GET_CHILD_PROPERTY);
        // BOX_ALIGN is only written through it.
        {"DESIRED_W", ATOM_EL_DESIRED_W, T::INT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_DESIRED_W, out); }, setChild,
         nullptr},
        {"DESIRED_H", ATOM_EL_DESIRED_H, T::INT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_DESIRED_H, out); }, setChild,
         nullptr},
        {"MIN_W", ATOM_EL_MIN_W, T::INT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_MIN_W, out); }, setChild,
         nullptr},
        {"MAX_W", ATOM_EL_MAX_W, T::INT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_MAX_W, out); }, setChild,
         nullptr},
        {"MIN_H", ATOM_EL_MIN_H, T::INT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_MIN_H, out); }, setChild,
         nullptr},
        {"MAX_H", ATOM_EL_MAX_H, T::INT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_MAX_H, out); }, setChild,
         nullptr},
        {"FLEX", ATOM_EL_FLEX, T::INT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_FLEX, out); }, setChild,
         nullptr},
        {"BOX_ALIGN", ATOM_EL_BOX_ALIGN, T::TEXT, nullptr, setChild, nullptr},
        {"POSITION", ATOM_EL_POSITION, T::TEXT, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_POSITION, out); }, setChild,
         nullptr},
        {"CAN_SHRINK", ATOM_EL_CAN_SHRINK, T::BOOL, [](C& e, VARIANT& out) { e.GetChildProperty(ATOM_EL_CAN_SHRINK, out); }, setChild,
         nullptr},
        {"listpos", ATOM_EL_LISTPOS, T::INT,
         [](C& e, VARIANT& out) {
             VARIANT position;
             // The position is known to the row group the element is attached to. An element
             // outside such a group, or a group that gives no integer, reports -1.
             ELEMENT_ROW* group = e.GetAttachment() != nullptr ? e.GetAttachment()->rowGroup : nullptr;
             const bool answered =
                 group != nullptr && group->GetProperty(ATOM_EL_LISTPOS, position) && IsInt(position);
             PutInt(out, answered ? position.AsInt() : -1);
             position.Clear();
         },
         nullptr, nullptr},

        // --- Look ---
        {"ALPHA", ATOM_EL_ALPHA, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             e.SetAlphaProperty(v);
             return true;
         },
         nullptr},
        {"COLOR", ATOM_EL_COLOR, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             // A value that is no integer sets the colour to 0 and drops the own mark, after which
             // GetColor goes on to the font type and the layer.
             e.color = IsInt(v) ? uint16_t(v.AsInt()) : uint16_t(0);
             e.state_ = Toggled(e.state_, OWN_COLOR, IsInt(v));
             return true;
         },
         invalidate},
        {"COLOR2", ATOM_EL_COLOR2, T::INT, nullptr, setColor2, invalidate},
        {"VALUECOLOR", ATOM_EL_VALUECOLOR, T::INT, nullptr, setColor2, invalidate},
        {"COLOR3", ATOM_EL_COLOR3, T::INT, nullptr, setColor3, invalidate},
        {"EMPTYCOLOR", ATOM_EL_EMPTYCOLOR, T::INT, nullptr, setColor3, invalidate},
        {"GLOWCOLOR", ATOM_EL_GLOWCOLOR, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             if (IsInt(v)) e.glowColor = uint16_t(v.AsInt());
             e.state_ = Toggled(e.state_, OWN_GLOWCOLOR, IsInt(v));
             return true;
         },
         invalidate},
        {"DISABLEDCOLOR", ATOM_EL_DISABLEDCOLOR, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             if (IsInt(v)) e.disabledColor = uint16_t(v.AsInt());
             e.disabledColorSet = IsInt(v) ? 1 : 0;
             // Setting this colour also picks the effect, so it replaces an effect chosen earlier.
             // DISABLED_COLOR_EFFECT has to be assigned after DISABLEDCOLOR to take hold.
             e.disabledEffect = IsInt(v) ? DISABLED_EFFECT_OVERLAY : DEFAULT_DISABLED_EFFECT;
             return true;
         },
         invalidate},
        {"DISABLED_COLOR_EFFECT", ATOM_EL_DISABLED_COLOR_EFFECT, T::TEXT, nullptr,
         [](C& e, uint32_t, V v) {
             e.disabledEffect = ParseDisabledColorEffect(v);
             return true;
         },
         invalidate},
        {"DEFPHASEUSEDEFCOLOR", ATOM_EL_DEFPHASEUSEDEFCOLOR, T::FLAG, nullptr,
         [](C& e, uint32_t, V) {
             e.state_ |= DEFPHASEUSEDEFCOLOR;
             return true;
         },
         nullptr},
        {"HUEMODEL", ATOM_EL_HUEMODEL, T::MODEL, nullptr, bindModel, nullptr},
        {"ALPHAMODEL", ATOM_EL_ALPHAMODEL, T::MODEL, nullptr, bindModel, nullptr},
        {"HUESHIFT", ATOM_EL_HUESHIFT, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             // The shift is normalised before the comparison, so two numbers that normalise to the
             // same hue cause no repaint. A value that is no integer counts as 0.
             const int8_t shift = int8_t(NormalizeHue(IsInt(v) ? v.AsInt() : 0));
             if (shift != e.hueShift) {
                 e.hueShift = shift;
                 e.Invalidate();
             }
             return true;
         },
         nullptr},
        {"FOCUSPHASE", ATOM_EL_FOCUSPHASE, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             e.focusPhase = IsInt(v) ? int16_t(v.AsInt()) : int16_t(0);
             return true;
         },
         nullptr},
        {"RESIZE_BMP", ATOM_EL_RESIZE_BMP, T::FLAG, nullptr,
         [](C& e, uint32_t, V v) {
             const uint32_t before = e.display_;
             e.display_ = Toggled(e.display_, RESIZE_BMP, SwitchedOn(v));
             // Comparing the whole word shows whether the switch really changed; repeating the
             // same setting costs no repaint.
             if (e.display_ != before) e.Invalidate();
             return true;
         },
         nullptr},
        {"BMP", ATOM_EL_BMP, T::IMAGE,
         [](C& e, VARIANT& out) {
             const LAYER_SPRITE* sprite = e.look_.GetMainSprite();
             // A name is reported if the bitmap is loaded and the name is not empty. A sprite that
             // failed either test reads as nil.
             if (sprite != nullptr && sprite->GetBitmap() != nullptr && !sprite->GetName().IsEmpty()) {
                 out.SetString(sprite->GetName().GetText());
             } else {
                 out.SetNil();
             }
         },
         nullptr, nullptr},

        // --- Text ---
        {"FONT", ATOM_EL_FONT, T::TEXT, nullptr,
         [](C& e, uint32_t, V v) {
             uint32_t flags = 0;
             const uint32_t font = ReadFontAttribute(v, flags);
             e.state_ = Toggled(e.state_, OWN_FONT, font != 0);
             // The settings record is made on demand. Clearing the font on an element that has no
             // record does not create one, while an existing record has its font set to 0.
             if (font != 0 || e.text_.GetFontSettings() != nullptr) e.text_.GetOrMakeFontSettings().font = font;
             return true;
         },
         invalidate},
        {"ALIGN", ATOM_EL_ALIGN, T::TEXT, nullptr, setAlign, invalidate},
        {"VALIGN", ATOM_EL_VALIGN, T::TEXT, nullptr, setAlign, invalidate},
        {"FONTSIZE", ATOM_EL_FONTSIZE, T::INT,
         [](C& e, VARIANT& out) { PutInt(out, ToLogicalPixels(e.GetEffectiveFontSize())); },
         [](C& e, uint32_t, V v) {
             int32_t size = 0;
             // Positive sizes are logical pixels and get scaled. Zero or negative ones are already
             // display pixels: -18 means exactly 18 on any scale.
             if (IsInt(v)) size = v.AsInt() <= 0 ? -v.AsInt() : ToDisplayPixels(v.AsInt());
             e.text_.GetOrMakeFontSettings().size = size;
             // A resulting size of 0, from nil or a literal 0, does not count as an own size, so
             // the size is looked up elsewhere again.
             e.state_ = Toggled(e.state_, OWN_FONTSIZE, size > 0);
             return true;
         },
         invalidate},
        {"FONTASPECT", ATOM_EL_FONTASPECT, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             // Turns a percentage into fixed point with 65536 as one: 100 gives 65536 and 50 gives
             // 32768. Without an integer the old aspect stays stored, but its mark is cleared.
             if (IsInt(v)) e.text_.GetOrMakeFontSettings().aspect = int32_t(float(v.AsInt()) * 0.01f * 65536.0f);
             e.state_ = Toggled(e.state_, OWN_FONTASPECT, IsInt(v));
             return true;
         },
         invalidate},
        {"RAWKEY", ATOM_EL_RAWKEY, T::INT, nullptr,
         [](C& e, uint32_t, V v) {
             // A key can be given as a code, as a name in text, or as an atom whose name is looked
             // up. Other values clear the key to 0.
             if (IsInt(v)) {
                 e.rawKey = int16_t(v.AsInt());
             } else if (v.GetType() == VT_TEXT) {
                 e.rawKey = int16_t(KeyCodeFromName(v.GetText()));
             } else if (v.GetType() == VT_ATOM) {
                 e.rawKey = int16_t(KeyCodeFromName(GetGlobalAtomTable()->GetName(v.GetAtom())));
             } else {
                 e.rawKey = 0;
             }
             return true;
         },
         nullptr},
        {"FONTTYPE", ATOM_EL_FONTTYPE, T::OBJECT, nullptr,
         [](C& e, uint32_t, V v) {
             e.text_.SetFontType(v);
             return true;
         },
         invalidate},
        {"FIXEDWIDTHNUMBERS", ATOM_EL_FIXEDWIDTHNUMBERS, T::BOOL, nullptr,
         [](C& e, uint32_t, V v) {
             e.display_ = Toggled(e.display_, FIXEDWIDTHNUMBERS, v.ToBool());
             return true;
         },
         invalidate},
        {"TWOLINESIZE", ATOM_EL_TWOLINESIZE, T::INT, nullptr, setLayoutOption, nullptr},
        {"FONTBOLD", ATOM_EL_FONTBOLD, T::FLAG, nullptr, setLayoutOption, nullptr},
        {"FONTITALIC", ATOM_EL_FONTITALIC, T::FLAG, nullptr, setLayoutOption, nullptr},
        {"TWOLINESMALL", ATOM_EL_TWOLINESMALL, T::INT, nullptr, setLayoutOption, nullptr},
        {"MINASPECT", ATOM_EL_MINASPECT, T::INT, nullptr, setLayoutOption, invalidate},
        {"CLIPSTYLE", ATOM_EL_CLIPSTYLE, T::TEXT, nullptr, setLayoutOption, nullptr},
        {"LEADING", ATOM_EL_LEADING, T::INT, nullptr, setLayoutOption, nullptr},
    };
    // A function static, so it is built once, when the first element asks for its properties.
    static const PROPERTY_TABLE<C> table(entries);
    return table;
}

// --- Property helpers ---

void COMMON::SetFocusIndex(const VARIANT& value) {
    // Gives the element a focus index from the counter shared by the program. After an integer 5,
    // "next" on following elements gives 6, 7 and so on, so the order in which elements are set up
    // decides their indices.
    if (IsInt(value)) {
        g_focusIndexCounter = uint16_t(value.AsInt());
    } else if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        // Text other than "next" and "prev" leaves the counter alone, and the element takes its
        // present value. The counter has 16 bits, so "prev" at 0 wraps to 65535.
        if (std::strcmp(value.GetText(), "next") == 0) ++g_focusIndexCounter;
        if (std::strcmp(value.GetText(), "prev") == 0) --g_focusIndexCounter;
    } else {
        // Clears the element's index without moving the shared counter, so the numbering of later
        // elements is not disturbed.
        SetAttr(ATOM_EL_FOCUSINDEX, VARIANT());
        return;
    }
    VARIANT index;
    index.SetInt(g_focusIndexCounter);
    SetAttr(ATOM_EL_FOCUSINDEX, index);
}

void COMMON::SetDraggable(bool on) {
    // Returns when nothing changes, which spares the repaint that DropFocusIfUnavailable asks for.
    if (((state_ & DRAGABLE) != 0) == on) return;
    state_ = Toggled(state_, DRAGABLE, on);
    DropFocusIfUnavailable();
}

void COMMON::SetSelectable(bool on) {
    if (((state_ & SELECTABLE) != 0) == on) return;
    state_ = Toggled(state_, SELECTABLE, on);
    // The change may leave the element unable to hold focus, so a focused element is checked
    // again; the call also repaints it.
    DropFocusIfUnavailable();
}

void COMMON::SetSelected(bool on) {
    if (((state_ & SELECTED) != 0) != on) {
        state_ = Toggled(state_, SELECTED, on);
        // The bit is already switched, so code run by this call sees the new selection.
        OnCheckedChanged();
        DropFocusIfUnavailable();
    }
    // Runs even when the selection stays the same, so a repeated SELECT still marks the layout
    // dirty.
    MarkLayoutDirty();
}

// Layout values such as MIN_W and FLEX are not stored on the element. They are handed to the
// parent in a method call with three arguments: this element, the property's atom and the value.
// Without a parent the value is lost.
void COMMON::SetChildProperty(uint32_t member, const VARIANT& value) {
    DYNAMIC_OBJECT* parent = GetParent();
    if (parent == nullptr) return;
    // Holds the parent for the length of the call, since its method may run code that lets go of
    // it.
    DYNAMIC_OBJECT_REF keepParent(parent);
    VARIANT_ARRAY stack;
    stack.AddObject(this);
    stack.AddEmpty()->SetAtom(member);
    stack.AddCopy(value);
    CALL_ARGS frame(&stack, 0, 3, 0);
    parent->CallMethod(ATOM_EL_SET_CHILD_PROPERTY, frame);
}

// The reading side of SetChildProperty: the parent gets this element and the property's atom and
// leaves the answer on the stack.
void COMMON::GetChildProperty(uint32_t member, VARIANT& out) {
    DYNAMIC_OBJECT* parent = GetParent();
    if (parent == nullptr) return;
    DYNAMIC_OBJECT_REF keepParent(parent);
    VARIANT_ARRAY stack;
    stack.AddObject(this);
    stack.AddEmpty()->SetAtom(member);
    CALL_ARGS frame(&stack, 0, 2, -1);
    const int32_t results = parent->CallMethod(ATOM_EL_GET_CHILD_PROPERTY, frame);
    // The answer lies above the two arguments, so the stack must hold at least three entries.
    // Without exactly one result, out keeps what it held before.
    if (results == 1 && stack.GetCount() >= 3) out.Assign(stack[stack.GetCount() - 1]);
}

void COMMON::SetAlphaProperty(const VARIANT& value) {
    if (value.GetType() == VT_ATOM && value.GetAtom() == ATOM_EL_INHERIT) {
        // The mark is set even when there is no parent element yet; the level is then left
        // unchanged.
        display_ |= ALPHA_INHERITED;
        if (COMMON* parent = GetParentElement()) {
            // Marks the parent as having a child whose alpha depends on it. The line below takes
            // over the parent's present level at once.
            parent->display_ |= ALPHA_FOLLOWED;
            SetAlphaLevel(int32_t(parent->GetInheritedAlpha()));
        }
        return;
    }
    // An explicit value ends the inheritance. The mark left on the parent is not taken back here.
    display_ &= ~ALPHA_INHERITED;
    // Levels count in 32nds, and nil means 32, which is fully opaque.
    int32_t level = 32;
    if (IsInt(value)) {
        level = value.AsInt();
    } else if (value.GetType() != VT_NIL) {
        // Numbers that are not integers are fractions of full opacity: 0.5 gives 16, and 0.99 is
        // cut from 31.68 to 31. The integer 1, by contrast, is the level 1, not full opacity.
        level = int32_t(NumberOf(value) * 32.0);
    }
    SetAlphaLevel(level);
}

// --- Model bindings ---

void COMMON::BindModelProperty(const VARIANT& path, int32_t kind, uint32_t property) {
    // The path must be text and must lead to a model of the given kind. Nil, an unknown path or a
    // model of another kind removes the property's present binding instead.
    IMODEL* model = IsNarrowText(path) ? FindModelByPath(path.GetText(), kind, 0) : nullptr;
    if (model != nullptr) {
        // Bindings are kept by property, so this element can have its hue and its alpha bound to
        // different models.
        SetBinding(std::make_unique<MODEL_BINDING>(model, this, property), property);
    } else {
        RemoveBinding(property);
    }
}

void COMMON::UpdateBinding(uint32_t property) {
    PROPERTY_BINDINGS* bindings = FindPropertyBindings();
    // Neither the bindings nor this property's entry need to exist; the call then does nothing.
    VIEWER* binding = bindings != nullptr ? bindings->Find(this, property) : nullptr;
    if (binding != nullptr) binding->Update();
}

// The element's own size counts if OWN_FONTSIZE is set. The owner layer's font record is handed
// over for the other cases, or null without a layer. The result is in display pixels; callers
// convert it for scripts.
int32_t COMMON::GetEffectiveFontSize() {
    return text_.EffectiveFontSize((state_ & OWN_FONTSIZE) != 0,
                                   ownerLayer_ != nullptr ? ownerLayer_->GetFontRecord() : nullptr);
}

// --- Methods ---

int32_t COMMON::CallMethod(uint32_t member, CALL_ARGS& frame) {
    // The return value is the number of results left on the stack: 1 for GET, 2 for MEASURE, 0 for
    // the plain actions. The ISFOCUSED, GETFONTSIZE and ISENABLED methods answer through a
    // variable object passed as the first argument instead.
    ELEMENT_SCREEN* screen = GetElementScreen();
    switch (member) {
    case ATOM_EL_SET:
        // Calling without an argument writes an empty value, so it works as a reset instead of
        // being ignored.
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
        // Focus needs both an owning layer and a screen; on a detached element the call quietly
        // does nothing.
        if (ownerLayer_ != nullptr && screen != nullptr) screen->SetFocusTo(*this);
        return 0;
    case ATOM_EL_SIMULATEHIT:
        if (screen != nullptr) screen->SimulateHit(*this);
        return 0;
    case ATOM_EL_ISFOCUSED:
        // A missing argument, or one that is not a variable object, makes the query do nothing; no
        // result is pushed in its place.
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
        // Members not handled above are tried as blend methods first, and what remains goes to the
        // base class.
        if (CallBlend(member, frame)) return 0;
        return KVUI_OBJECT::CallMethod(member, frame);
    }
}

int32_t COMMON::CallGet(CALL_ARGS& frame) {
    // The target may go while the value property is read.
    DYNAMIC_OBJECT_REF keepSelf(this);
    VARIANT value;
    // Reads through the property table, so a subclass's own value property answers. If there is
    // none, value stays empty and is still passed on.
    GetProperty(ATOM_VALUE, value);
    if (frame.count >= 1) {
        const VARIANT& target = frame.GetArg(0);
        DYNAMIC_OBJECT* receiver = nullptr;
        // The receiver can be given by name, resolved in the owner layer's namespace, or directly
        // as an object. A name that leads to nothing is skipped without an error.
        if (IsNarrowText(target) && ownerLayer_ != nullptr && ownerLayer_->GetNamespace() != nullptr) {
            const char* name = target.GetText();
            const uint32_t atom = GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), false, false);
            receiver = atom != 0 ? ownerLayer_->GetNamespace()->Resolve(atom, false) : nullptr;
        } else if (target.GetType() == VT_OBJECT) {
            receiver = target.GetObject();
        }
        if (receiver != nullptr) {
            // Writing the value may run code that drops the receiver, so it is held until the
            // write is done.
            DYNAMIC_OBJECT_REF keepReceiver(receiver);
            receiver->SetProperty(ATOM_VALUE, value);
        }
    }
    // The value is also the method's result, with or without a receiver, so the call can be used
    // inside an expression.
    frame.stack->AddCopy(value);
    value.Clear();
    return 1;
}

int32_t COMMON::CallMeasure(CALL_ARGS& frame) {
    int32_t availableW = 0;
    int32_t availableH = 0;
    SERVICE_REF<IGUI> gui;
    // The screen size is the default for the available space. If the service cannot be had, both
    // sizes stay 0 until an argument replaces them.
    if (gui.Acquire()) gui->GetScreenSize(&availableW, &availableH);
    // The two arguments are checked separately, so a script can pass nil for the width and still
    // give a height.
    if (frame.count >= 1 && IsInt(frame.GetArg(0))) availableW = frame.GetArg(0).AsInt();
    if (frame.count >= 2 && IsInt(frame.GetArg(1))) availableH = frame.GetArg(1).AsInt();
    int16_t result[5] = {0, 0, -1, 0, -1};
    // The maxima of -1 become 0 in COMMON::Measure, so that version answers 0 by 0 whatever is
    // available.
    Measure(result, availableW, availableH, -1, -1);
    // Width is pushed first and height second; the other three entries of the result are not
    // handed to the script.
    frame.stack->PushInt(result[0]);
    frame.stack->PushInt(result[1]);
    return 2;
}

namespace {

// True when the object's parent chain reaches the element.
bool Descends(DYNAMIC_OBJECT* object, const COMMON* element) {
    auto* uiObject = dynamic_cast<KVUI_OBJECT*>(object);
    // The walk starts at the parent, so an element is not counted among its own descendants.
    DYNAMIC_OBJECT* parent = uiObject != nullptr ? uiObject->GetParent() : nullptr;
    // The limit of 4096 steps ends the walk should the parent chain ever run in a circle. The
    // object then counts as not descended from the element.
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
        // Objects that are not KVUI_OBJECTs have no tag or parent to look at, and they are skipped
        // together with whatever they may hold.
        if (uiObject == nullptr) continue;
        const uint32_t* childTag = uiObject->GetTag();
        // The tag is compared first because it is cheap; the climb up the parent chain is left to
        // the objects that match. Objects without a tag are passed over.
        if (childTag != nullptr && *childTag == tag && Descends(child, element)) found.AddObject(child);
        if (child->GetKind() == KVUI_LAYER::KIND) {
            // A sub-layer is tested itself before its contents, so a matching layer comes ahead of
            // the matches inside it. The recursion keeps the original element as the ancestor to
            // look for.
            CollectDescendantsByTag(*static_cast<KVUI_LAYER*>(child), element, tag, found);
        }
    }
}

}  // namespace

// Returns a list in each case. Wrong arguments, an element outside a layer or an unknown tag name
// give an empty list, so scripts can loop over the result without a check.
int32_t COMMON::CallGetNodesByTagName(CALL_ARGS& frame) {
    auto* list = new ARRAY_OBJECT(LIST_KIND);
    if (frame.count == 1 && IsNarrowText(frame.GetArg(0)) && ownerLayer_ != nullptr) {
        const char* name = frame.GetArg(0).GetText();
        const uint32_t tag = GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), false, true);
        // Collecting runs no script code: the layer's list stays as it is.
        if (tag != 0) CollectDescendantsByTag(*ownerLayer_, this, tag, list->GetItems());
    }
    frame.stack->AddObject(list);
    // Gives up the reference held since the list was created; the stack's entry keeps the list for
    // the caller. It must come after AddObject.
    list->Release();
    return 1;
}
