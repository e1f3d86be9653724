/*
 * Turns event names into kind numbers and lets scripts read and change the event being dispatched.
 * A script access enters through UI_EVENT_OBJECT, which passes it to the current event; the
 * virtual GetProperty then searches the property table of the event's own class before that of
 * UI_EVENT. Writes are answered by the UI_EVENT table alone. The handlers' verdicts end up as bits
 * in the event's flag word, where the sender can read them after the dispatch. An event has to be
 * made current with Exchange first, otherwise the script object answers nothing.
 */
#include "ui/elements/ui_event.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "graphics/gui.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"

#include <cstring>

namespace {

constexpr uint32_t ATOM_EV_RELATED_TARGET = 846;
constexpr uint32_t ATOM_EV_DIRECTION = 847;
constexpr uint32_t ATOM_EV_KEYCODE = 848;
constexpr uint32_t ATOM_EV_RAWKEYCODE = 849;
constexpr uint32_t ATOM_EV_ACTIVATION_TYPE = 850;
constexpr uint32_t ATOM_EV_TARGET = 836;
constexpr uint32_t ATOM_EV_EVENT_PHASE = 837;
constexpr uint32_t ATOM_EV_PROPAGATE = 838;
constexpr uint32_t ATOM_EV_CANCELED = 839;
constexpr uint32_t ATOM_EV_EVENT_PHASE_CAMEL = 851;

// The property names and the names of the kinds with fixed ids; linking
// writes the effective id back.
STATIC_ATOM g_eventAtoms[] = {
    {"target", ATOM_EV_TARGET},
    {"event_phase", ATOM_EV_EVENT_PHASE},
    {"propagate", ATOM_EV_PROPAGATE},
    {"canceled", ATOM_EV_CANCELED},
    {"related_target", ATOM_EV_RELATED_TARGET},
    {"direction", ATOM_EV_DIRECTION},
    {"keycode", ATOM_EV_KEYCODE},
    {"rawkeycode", ATOM_EV_RAWKEYCODE},
    {"activationType", ATOM_EV_ACTIVATION_TYPE},
    {"eventPhase", ATOM_EV_EVENT_PHASE_CAMEL},
    {"FOCUSOUT", UI_EVENT_FOCUSOUT},
    {"FOCUSIN", UI_EVENT_FOCUSIN},
    {"BLUR", UI_EVENT_BLUR},
    {"FOCUS", UI_EVENT_FOCUS},
    {"GESTURE_PINCH", UI_EVENT_GESTURE_PINCH},
    {"GESTURE_ROTATE", UI_EVENT_GESTURE_ROTATE},
    {"GESTURE_2FINGER_SWIPE", UI_EVENT_GESTURE_2FINGER_SWIPE},
    {"GESTURE_LONGCLICK", UI_EVENT_GESTURE_LONGCLICK},
    {"GESTURE_DOUBLETAP", UI_EVENT_GESTURE_DOUBLETAP},
    {"ORIENTATION_CHANGE_BEGIN", UI_EVENT_ORIENTATION_CHANGE_BEGIN},
    {"ORIENTATION_CHANGE_ENDED", UI_EVENT_ORIENTATION_CHANGE_ENDED},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_eventAtomList = {nullptr, g_eventAtoms};

// "activation_type", the other spelling the event object takes.
const NAMED_ATOM g_snakeActivationType("activation_type");

// The constructor runs during static initialization and registers the list by address. The object
// stands below the list in the same file, so the list is initialized by then.
struct EVENT_ATOM_REGISTRATION {
    EVENT_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_eventAtomList); }
} g_eventAtomRegistration;

// The names of the kinds 1-18 (kind 6 has none).
const char* const kPointerAndKeyKindNames[] = {
    nullptr,      "KEYDOWN",   "KEYUP",    "MOUSEMOVE", "MOUSEDOWN", "MOUSEUP",   nullptr,
    "KEYCANCEL",  "MOUSELONGCLICK", "MOUSECANCEL", "DRAGSTART", "DRAGEND", "DRAG",   "DRAGENTER",
    "DRAGLEAVE",  "DRAGOVER",  "DROP",     "KEYSIMULATED", "VR_RECOGNIZE",
};

void PutInt(VARIANT& out, int32_t value) { out.SetInt(value); }

// The index in the name array is the kind, so "DRAG" gives 12, and moving an entry would renumber
// the events. Slot 0 is skipped by starting at 1, and the null test keeps strcmp away from the
// empty slot 6. The result 0 means no match.
uint32_t PointerOrKeyKindOfText(const char* name) {
    if (name == nullptr) return 0;
    for (uint32_t kind = 1; kind < sizeof(kPointerAndKeyKindNames) / sizeof(kPointerAndKeyKindNames[0]); ++kind) {
        const char* known = kPointerAndKeyKindNames[kind];
        if (known != nullptr && std::strcmp(known, name) == 0) return kind;
    }
    return 0;
}

}  // namespace

// Knows just the names in the array: the atom of "FOCUSIN" gives UI_EVENT_OTHER here, although
// UiEventKindOfName answers 142 for it.
uint32_t EventAtomToCode(uint32_t atom) {
    const uint32_t kind = atom != 0 ? PointerOrKeyKindOfText(GetGlobalAtomTable()->GetName(atom)) : 0;
    return kind != 0 ? kind : UI_EVENT_OTHER;
}

uint32_t UiEventKindOfText(const char* name) {
    if (name == nullptr || *name == 0) return 0;
    if (const uint32_t kind = PointerOrKeyKindOfText(name)) return kind;
    for (const STATIC_ATOM* pair = g_eventAtoms; pair->name != nullptr; ++pair) {
        // The list also holds property names such as "target" with id 836. The range test lets
        // through only ids from 141 to 151, so a property name is not taken for an event kind.
        if (pair->id >= UI_EVENT_FOCUSOUT && pair->id <= UI_EVENT_ORIENTATION_CHANGE_ENDED &&
            std::strcmp(pair->name, name) == 0) {
            return pair->id;
        }
    }
    return 0;
}

uint32_t UiEventKindOfName(uint32_t atom) {
    if (atom == 0) return 0;
    const uint32_t code = EventAtomToCode(atom);
    // UI_EVENT_OTHER means only that the name is no pointer or key event, so the text is then
    // searched among the focus, gesture and orientation names. What is still unknown becomes 0,
    // not UI_EVENT_OTHER.
    return code != UI_EVENT_OTHER ? code : UiEventKindOfText(GetGlobalAtomTable()->GetName(atom));
}

bool UI_EVENT::GetProperty(uint32_t member, VARIANT& out) { return Properties().Get(*this, member, out); }

bool UI_EVENT::SetProperty(uint32_t member, const VARIANT& value) { return Properties().Set(*this, member, value); }

const PROPERTY_TABLE<UI_EVENT>& UI_EVENT::Properties() {
    using E = UI_EVENT;
    using T = PROPERTY_TYPE;
    // Shared by both spellings of the phase. For an event that starts with POINTER_FLAGS,
    // 0x40000800 shifted right by 29 gives 2, at the target.
    constexpr auto getPhase = [](E& e, VARIANT& out) { PutInt(out, int32_t(e.GetPhase())); };
    // propagate is the stopped bit inverted: it reads 1 until StopPropagation is called.
    // activationType is the one entry with a setter, and it has no getter. The array is static
    // like the table built from it, so both last equally long.
    static const PROPERTY<E> entries[] = {
        {"target", ATOM_EV_TARGET, T::OBJECT, [](E& e, VARIANT& out) { out.SetObject(e.target); }, nullptr, nullptr},
        {"event_phase", ATOM_EV_EVENT_PHASE, T::INT, getPhase, nullptr, nullptr},
        {"eventPhase", ATOM_EV_EVENT_PHASE_CAMEL, T::INT, getPhase, nullptr, nullptr},
        {"propagate", ATOM_EV_PROPAGATE, T::BOOL, [](E& e, VARIANT& out) { PutInt(out, e.IsStopped() ? 0 : 1); },
         nullptr, nullptr},
        {"canceled", ATOM_EV_CANCELED, T::BOOL, [](E& e, VARIANT& out) { PutInt(out, e.IsCanceled() ? 1 : 0); },
         nullptr, nullptr},
        {"activationType", ATOM_EV_ACTIVATION_TYPE, T::INT, nullptr,
         [](E& e, uint32_t, const VARIANT& v) {
             // Keeps the value inside its three bits: 11 becomes 3 and is stored as 0x300, leaving
             // the neighbouring flags alone.
             e.SetActivationType(uint32_t(v.AsInt()) & 0x7u);
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<E> table(entries);
    return table;
}

bool POINTER_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    // The base class is asked only when the own table has no answer, so an entry here would hide
    // one of the same id in UI_EVENT.
    return Properties().Get(*this, member, out) || UI_EVENT::GetProperty(member, out);
}

const PROPERTY_TABLE<POINTER_EVENT>& POINTER_EVENT::Properties() {
    using E = POINTER_EVENT;
    using T = PROPERTY_TYPE;
    // The stored point stays in display pixels; only the value read is halved. Integer division
    // drops the half, so x = 101 reads as 50 on a double-size display.
    static const PROPERTY<E> entries[] = {
        {"screenX", ATOM_EL_SCREENX, T::INT, [](E& e, VARIANT& out) { PutInt(out, IsUiDoubleSize() ? e.x / 2 : e.x); },
         nullptr, nullptr},
        {"screenY", ATOM_EL_SCREENY, T::INT, [](E& e, VARIANT& out) { PutInt(out, IsUiDoubleSize() ? e.y / 2 : e.y); },
         nullptr, nullptr},
    };
    static const PROPERTY_TABLE<E> table(entries);
    return table;
}

bool KEY_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || UI_EVENT::GetProperty(member, out);
}

const PROPERTY_TABLE<KEY_EVENT>& KEY_EVENT::Properties() {
    using E = KEY_EVENT;
    using T = PROPERTY_TYPE;
    static const PROPERTY<E> entries[] = {
        {"keycode", ATOM_EV_KEYCODE, T::INT, [](E& e, VARIANT& out) { PutInt(out, int32_t(e.keyCode)); }, nullptr,
         nullptr},
        {"rawkeycode", ATOM_EV_RAWKEYCODE, T::INT, [](E& e, VARIANT& out) { PutInt(out, int32_t(e.rawKeyCode)); },
         nullptr, nullptr},
    };
    static const PROPERTY_TABLE<E> table(entries);
    return table;
}

bool FOCUS_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || UI_EVENT::GetProperty(member, out);
}

const PROPERTY_TABLE<FOCUS_EVENT>& FOCUS_EVENT::Properties() {
    using E = FOCUS_EVENT;
    using T = PROPERTY_TYPE;
    static const PROPERTY<E> entries[] = {
        {"related_target", ATOM_EV_RELATED_TARGET, T::OBJECT,
         [](E& e, VARIANT& out) {
             // Without a related element the result is set to nil, so out does not keep a value
             // from before.
             if (e.related.Get() == nullptr) {
                 out.SetNil();
             } else {
                 out.SetObject(e.related.Get());
             }
         },
         nullptr, nullptr},
        {"direction", ATOM_EV_DIRECTION, T::INT, [](E& e, VARIANT& out) { PutInt(out, e.direction); }, nullptr,
         nullptr},
    };
    static const PROPERTY_TABLE<E> table(entries);
    return table;
}

// The data object comes last, so its members cannot replace gesturePhase or the common properties
// such as target. Without a data object an unknown name gives false.
bool GESTURE_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    if (Properties().Get(*this, member, out)) return true;
    if (UI_EVENT::GetProperty(member, out)) return true;
    return data.Get() != nullptr && data.Get()->GetProperty(member, out);
}

const PROPERTY_TABLE<GESTURE_EVENT>& GESTURE_EVENT::Properties() {
    using E = GESTURE_EVENT;
    using T = PROPERTY_TYPE;
    static const PROPERTY<E> entries[] = {
        {"gesturePhase", ATOM_GESTURE_PHASE, T::INT, [](E& e, VARIANT& out) { PutInt(out, e.gesturePhase); },
         nullptr, nullptr},
    };
    static const PROPERTY_TABLE<E> table(entries);
    return table;
}

bool UI_EVENT_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    if (current_ == nullptr) return false;
    // Tested before the event's own properties, so this id does not reach their tables. The
    // pointer is borrowed and must not be kept beyond the dispatch, because the event lives on its
    // sender's stack.
    if (member == CURRENT_EVENT_ID) {
        out.SetRawPointer(current_);
        return true;
    }
    return current_->GetProperty(member, out);
}

bool UI_EVENT_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    if (current_ == nullptr) return false;
    // Both spellings must arrive as the one id the property table lists. The test for 0 keeps
    // member 0 from matching if the name's atom is 0 as well.
    if (member != 0 && member == g_snakeActivationType.Get()) member = ATOM_EV_ACTIVATION_TYPE;
    return current_->SetProperty(member, value);
}

int32_t UI_EVENT_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (current_ == nullptr) return DYNAMIC_OBJECT::CallMethod(member, frame);
    switch (member) {
    case ATOM_PREVENT_DEFAULT:
        // Sets a bit and nothing more; the handler runs on, and stopping or skipping a default
        // action is up to whoever reads the flag. The 0 returned is the number of results.
        current_->Cancel();
        return 0;
    case ATOM_STOP_PROPAGATION:
        current_->StopPropagation();
        return 0;
    default:
        return DYNAMIC_OBJECT::CallMethod(member, frame);
    }
}
