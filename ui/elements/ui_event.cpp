#include "ui/elements/ui_event.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "graphics/gui.h"
#include "ui/elements/element_atoms.h"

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
uint32_t SnakeActivationTypeAtom() {
    static const uint32_t id = InternStatic("activation_type");
    return id;
}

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

uint32_t PointerOrKeyKindOfText(const char* name) {
    if (name == nullptr) return 0;
    for (uint32_t kind = 1; kind < sizeof(kPointerAndKeyKindNames) / sizeof(kPointerAndKeyKindNames[0]); ++kind) {
        const char* known = kPointerAndKeyKindNames[kind];
        if (known != nullptr && std::strcmp(known, name) == 0) return kind;
    }
    return 0;
}

}  // namespace

uint32_t EventAtomToCode(uint32_t atom) {
    const uint32_t kind = atom != 0 ? PointerOrKeyKindOfText(GetGlobalAtomTable()->GetName(atom)) : 0;
    return kind != 0 ? kind : UI_EVENT_OTHER;
}

uint32_t UiEventKindOfText(const char* name) {
    if (name == nullptr || *name == 0) return 0;
    if (const uint32_t kind = PointerOrKeyKindOfText(name)) return kind;
    for (const STATIC_ATOM* pair = g_eventAtoms; pair->name != nullptr; ++pair) {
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
    return code != UI_EVENT_OTHER ? code : UiEventKindOfText(GetGlobalAtomTable()->GetName(atom));
}

bool UI_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    switch (member) {
    case ATOM_EV_TARGET:
        out.SetObject(target);
        return true;
    case ATOM_EV_EVENT_PHASE:
    case ATOM_EV_EVENT_PHASE_CAMEL:
        PutInt(out, int32_t(GetPhase()));
        return true;
    case ATOM_EV_PROPAGATE:
        PutInt(out, IsStopped() ? 0 : 1);
        return true;
    case ATOM_EV_CANCELED:
        PutInt(out, IsCanceled() ? 1 : 0);
        return true;
    default:
        return false;
    }
}

bool UI_EVENT::SetProperty(uint32_t member, const VARIANT& value) {
    if (member != ATOM_EV_ACTIVATION_TYPE) return false;
    SetActivationType(uint32_t(value.AsInt()) & 0x7u);
    return true;
}

bool POINTER_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_EL_SCREENX || member == ATOM_EL_SCREENY) {
        const int32_t stored = member == ATOM_EL_SCREENX ? x : y;
        PutInt(out, IsUiDoubleSize() ? stored / 2 : stored);
        return true;
    }
    return UI_EVENT::GetProperty(member, out);
}

bool KEY_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_EV_KEYCODE) return PutInt(out, int32_t(keyCode)), true;
    if (member == ATOM_EV_RAWKEYCODE) return PutInt(out, int32_t(rawKeyCode)), true;
    return UI_EVENT::GetProperty(member, out);
}

bool FOCUS_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_EV_RELATED_TARGET) {
        if (related.Get() == nullptr) {
            out.SetNil();
        } else {
            out.SetObject(related.Get());
        }
        return true;
    }
    if (member == ATOM_EV_DIRECTION) return PutInt(out, direction), true;
    return UI_EVENT::GetProperty(member, out);
}

bool GESTURE_EVENT::GetProperty(uint32_t member, VARIANT& out) {
    if (member == ATOM_GESTURE_PHASE) return PutInt(out, gesturePhase), true;
    if (UI_EVENT::GetProperty(member, out)) return true;
    return data.Get() != nullptr && data.Get()->GetProperty(member, out);
}

bool UI_EVENT_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    if (current_ == nullptr) return false;
    if (member == CURRENT_EVENT_ID) {
        out.SetRawPointer(current_);
        return true;
    }
    return current_->GetProperty(member, out);
}

bool UI_EVENT_OBJECT::SetProperty(uint32_t member, const VARIANT& value) {
    if (current_ == nullptr) return false;
    if (member != 0 && member == SnakeActivationTypeAtom()) member = ATOM_EV_ACTIVATION_TYPE;
    return current_->SetProperty(member, value);
}

int32_t UI_EVENT_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (current_ == nullptr) return DYNAMIC_OBJECT::CallMethod(member, frame);
    switch (member) {
    case ATOM_PREVENT_DEFAULT:
        current_->Cancel();
        return 0;
    case ATOM_STOP_PROPAGATION:
        current_->StopPropagation();
        return 0;
    default:
        return DYNAMIC_OBJECT::CallMethod(member, frame);
    }
}
