// WHEEL's script interface: its names, the property table, the value and
// player read back, and "scroll_by".
#include "ui/lists/containers/wheel.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/model_path.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/pixel_scale.h"
#include "ui/elements/property_table.h"

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr int32_t DEFAULT_FLING_TIME_LIMIT = 300;
constexpr int32_t DEFAULT_MINIMUM_MOVE = 8;
constexpr int32_t DEFAULT_NOTCH = 20;
constexpr double DEFAULT_SCROLL_RATE = 2.0;
// Inches per millimetre, 1 / 25.4; turns a speed in millimetres into pixels together with the
// resolution.
constexpr double MM_PER_INCH_INVERSE = 0.0393700786;

const NAMED_ATOM g_valueModel("VALUEMODEL");
const NAMED_ATOM g_scrollBy("scroll_by");

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT; }
bool IsNarrowText(const VARIANT& value) { return value.GetType() == VT_TEXT && value.GetText() != nullptr; }
bool IsWideText(const VARIANT& value) { return value.GetType() == VT_WTEXT && value.GetWText() != nullptr; }
int32_t IntOr(const VARIANT& value, int32_t otherwise) { return IsInt(value) ? value.GetInt() : otherwise; }

// Narrow text, wide text converted, else empty.
std::string TextOf(const VARIANT& value) {
    if (IsNarrowText(value)) return value.GetText();
    if (IsWideText(value)) {
        // The converted string is kept in a local because the returned text is copied out of its
        // buffer.
        const CSTRING narrow = WSTRING::ConstructCopy(value.GetWText()).ToNarrow();
        return narrow.GetText() != nullptr ? narrow.GetText() : "";
    }
    return std::string();
}

std::string Lowered(std::string text) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The namespace of the element's own layer comes first; the current one stands in when there is no
// layer or the layer has none.
KVUI_NAMESPACE* NamespaceOf(const COMMON& element) {
    KVUI_LAYER* layer = element.GetOwnerLayer();
    if (layer != nullptr && layer->GetNamespace() != nullptr) return layer->GetNamespace();
    return GetCurrentUiNamespace();
}

}  // namespace

uint32_t WheelValueModelAtom() { return g_valueModel.Get(); }

void EnterWheelAtoms() {
    // The table covers the property names. "scroll_by" is a method and not in the table, so it is
    // asked for separately.
    WHEEL::Properties().Link();
    (void)g_scrollBy.Get();
}

bool WHEEL::GetProperty(uint32_t member, VARIANT& out) {
    // Gives whichever player the wheel uses, its own or a shared one. A wheel whose ROLLINGENGINE
    // names this one thus joins the same player, also along a chain of wheels. The caller gets a
    // bare pointer and no ownership.
    if (member == PLAYER_PROPERTY) {
        out.SetRawPointer(player_);
        return true;
    }
    // The table answers first, and COMMON is asked just for what the table does not handle.
    return Properties().Get(*this, member, out) || COMMON::GetProperty(member, out);
}

bool WHEEL::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

// Built on the first call and shared by all wheels, which is why each entry gets its wheel as an
// argument. The entries are written inside a member function and so may set private fields
// directly. A setter that returns true has dealt with the write, even if it ignored the value, and
// COMMON does not see it.
const PROPERTY_TABLE<WHEEL>& WHEEL::Properties() {
    using W = WHEEL;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // Goes through the virtual GetValue, so a derived wheel's own value is what scripts read.
    constexpr auto getValue = [](W& e, VARIANT& out) { out.SetInt(e.GetValue()); };

    static const PROPERTY<W> entries[] = {
        {"value", ATOM_VALUE, T::INT, getValue,
         [](W& e, uint32_t, V v) {
             // Anything but an integer leaves the position alone, yet still counts as handled.
             if (IsInt(v)) e.SetValue(v.GetInt());
             return true;
         },
         nullptr},
        // Read only: a write goes to COMMON.
        {"VALUE", ATOM_VALUE_UPPER, T::INT, getValue, nullptr, nullptr},
        {"MIN", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             // A value that is not an integer takes the limit away; MAX does the same at the other
             // end.
             e.SetMinimum(IntOr(v, NO_MINIMUM));
             return true;
         },
         nullptr},
        {"MAX", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetMaximum(IntOr(v, NO_MAXIMUM));
             return true;
         },
         nullptr},
        {"BMP", ATOM_EL_BMP, T::IMAGE, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetSpriteByName(TextOf(v).c_str());
             return true;
         },
         nullptr},
        {"CIRCULAR", 0, T::BOOL, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetFlag(CIRCULAR, v.ToBool());
             return true;
         },
         nullptr},
        {"HORIZONTAL", 0, T::BOOL, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetFlag(HORIZONTAL, v.ToBool());
             return true;
         },
         nullptr},
        {"OPAQUE", 0, T::BOOL, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetFlag(OPAQUE, SwitchedOn(v));
             return true;
         },
         nullptr},
        {"ROLLINGENGINE", 0, T::OBJECT, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetRollingEngine(v);
             return true;
         },
         nullptr},
        {"ONRELEASECLICK", 0, T::BOOL, nullptr,
         [](W& e, uint32_t, V v) {
             // Shares its field with DELAY_CLICK, so the one written last wins: switching this off
             // also clears a delay set before.
             e.clickDelay_ = v.ToBool() ? -1 : 0;
             return true;
         },
         nullptr},
        {"DELAY_CLICK", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             // Milliseconds when positive. 0 lets a resting wheel that is not opaque refuse the
             // press at once, and a negative number acts like ONRELEASECLICK.
             e.clickDelay_ = IntOr(v, 0);
             return true;
         },
         nullptr},
        {"VALUEMODEL", 0, T::MODEL, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetValueModel(v);
             return true;
         },
         nullptr},
        {"POWERLESSNESS", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             e.SetPowerlessness(IntOr(v, DEFAULT_POWERLESSNESS));
             return true;
         },
         nullptr},
        // "infinite", "default" (either case) or millimetres per second.
        {"MAX_SPEED_AFTER_RELEASE", 0, T::TEXT, nullptr,
         [](W& e, uint32_t, V v) {
             // An integer gives an empty word here and so falls through to the last branch. Zero,
             // negative numbers and unknown words keep the limit as it was.
             const std::string word = Lowered(TextOf(v));
             if (word == "infinite") {
                 // OnRelease takes the larger of the measured rate and this one, so 0 leaves each
                 // fling at its measured speed.
                 e.slowestFling_ = 0.0;
             } else if (word == "default") {
                 e.slowestFling_ = 1.0;
             } else if (IsInt(v) && v.GetInt() > 0) {
                 // Turns a speed into milliseconds per position. 100 mm per second at 254 dpi is
                 // about 1000 pixels per second, which gives about 1 ms. The resolution is read
                 // now, so a later change of it does not alter the limit.
                 e.slowestFling_ = 1000.0 / (double(v.GetInt()) * e.DisplayResolution() * MM_PER_INCH_INVERSE);
             }
             return true;
         },
         nullptr},
        {"AUTOROLL_TIMELIMIT", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             e.flingTimeLimit_ = IntOr(v, DEFAULT_FLING_TIME_LIMIT);
             return true;
         },
         nullptr},
        {"MINMOVETOSCROLL", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             // The default is scaled as well, since OnDrag compares the result with pointer
             // coordinates.
             e.minMove_ = ToDisplayPixels(IntOr(v, DEFAULT_MINIMUM_MOVE));
             return true;
         },
         nullptr},
        // No value or an odd number.
        {"OPPOSITE", 0, T::FLAG, nullptr,
         [](W& e, uint32_t, V v) {
             // Just the lowest bit counts: 3 switches it on, 2 switches it off.
             e.SetFlag(OPPOSITE, v.GetType() == VT_NIL || (v.AsInt() & 1) != 0);
             return true;
         },
         nullptr},
        {"FIXEDVALUE", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             // Anything that is not an integer gives a grid of 1, and the setter raises numbers
             // below 1 to 1.
             e.SetFixedValue(IntOr(v, 1));
             return true;
         },
         nullptr},
        // "move" or "direction" (either case); no value: "move".
        {"FIXINGMETHOD", 0, T::TEXT, nullptr,
         [](W& e, uint32_t, V v) {
             if (v.GetType() == VT_NIL) {
                 e.fixingMethod_ = 0;
             } else {
                 const std::string word = Lowered(TextOf(v));
                 // An unknown word matches neither test and keeps the present method.
                 if (word == "move") e.fixingMethod_ = 0;
                 if (word == "direction") e.fixingMethod_ = 1;
             }
             return true;
         },
         nullptr},
        {"SOUNDVALUE", 0, T::INT, nullptr,
         [](W& e, uint32_t, V v) {
             e.notch_ = IntOr(v, DEFAULT_NOTCH);
             return true;
         },
         nullptr},
        // The handler the wheel runs on each change.
        {"ONCHANGE", 0, T::HANDLER, nullptr,
         [](W& e, uint32_t member, V v) {
             // Kept as an attribute under the property's own atom, not in a field of the wheel.
             e.SetAttr(member, v);
             return true;
         },
         nullptr},
    };
    // The entries are static too, so they last as long as the table made from them.
    static const PROPERTY_TABLE<W> table(entries);
    return table;
}

// Each way to fail (no such name, no namespace, an object that offers no player) ends with a null
// pointer, which makes UsePlayer fall back on an own player. A wide text is not taken as a name.
void WHEEL::SetRollingEngine(const VARIANT& value) {
    DYNAMIC_OBJECT* object = nullptr;
    if (value.GetType() == VT_OBJECT) {
        object = value.GetObject();
    } else if (value.GetType() == VT_ATOM || IsNarrowText(value)) {
        const char* name = value.GetType() == VT_ATOM ? GetGlobalAtomTable()->GetName(value.GetAtom()) : value.GetText();
        KVUI_NAMESPACE* space = NamespaceOf(*this);
        if (name != nullptr && space != nullptr) object = space->ResolvePath(name, int32_t(std::strlen(name)), false);
    }
    ANIMATION_PLAYER* shared = nullptr;
    // The wheel itself is left out: it would answer with its own player, which would then be taken
    // for a shared one.
    if (object != nullptr && object != this) {
        VARIANT answer;
        // The type is checked before the cast, because another object may answer this property
        // with something that is not a pointer.
        if (object->GetProperty(PLAYER_PROPERTY, answer) && answer.GetType() == VT_RAW_POINTER) {
            shared = reinterpret_cast<ANIMATION_PLAYER*>(answer.GetPayload());
        }
        answer.Clear();
    }
    UsePlayer(shared);
}

void WHEEL::SetValueModel(const VARIANT& value) {
    // The old binding goes before the new value is looked at, so a value that names no model
    // simply unbinds the wheel.
    RemoveBinding(g_valueModel.Get());
    IMODEL* model = nullptr;
    if (IsNarrowText(value) || IsWideText(value)) {
        model = FindModelByPath(TextOf(value).c_str(), MODEL_KIND_INT, 0);
    } else if (value.GetType() == VT_MODEL || value.GetType() == VT_MODEL_PATH) {
        model = value.GetModel();
    }
    // A model that is not an INT_MODEL, or none at all, gives null here and leaves the wheel
    // unbound.
    auto* typed = dynamic_cast<INT_MODEL*>(model);
    if (typed == nullptr) return;
    SetBinding(std::make_unique<WHEEL_VALUE_VIEWER>(*this, typed), g_valueModel.Get());
}

int32_t WHEEL::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != g_scrollBy.Get()) return COMMON::CallMethod(member, frame);
    // Without an integer distance the call does nothing, but still counts as answered and is not
    // passed to COMMON.
    if (frame.count < 1 || !IsInt(frame.GetArg(0))) return 0;
    double rate = DEFAULT_SCROLL_RATE;
    if (frame.count >= 2) {
        const VARIANT& second = frame.GetArg(1);
        // The rate may be an integer or a double; any other type keeps the default of 2 ms per
        // position.
        if (IsInt(second)) rate = second.GetInt();
        if (second.GetType() == VT_DOUBLE) rate = second.AsDouble();
    }
    // Whether a kind was given is passed on separately, because 0 is itself a kind, the immediate
    // jump. Without the flag scroll_by(30) could not be told from scroll_by(30, 2, 0).
    const bool hasKind = frame.count >= 3 && IsInt(frame.GetArg(2));
    ScrollBy(frame.GetArg(0).GetInt(), rate, hasKind, hasKind ? frame.GetArg(2).GetInt() : 0);
    return 0;
}
