#include "ui/screen/focus_node.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"
#include "ui/screen/kvui_input.h"

#include <cstring>

namespace {

constexpr uint32_t ATOM_ENABLED = 205;
constexpr uint32_t ATOM_FOCUSED_OBJECT = 206;
constexpr uint32_t ATOM_MOVE = 207;
constexpr uint32_t ATOM_TRAVERSE_STRATEGY = 208;
constexpr uint32_t ATOM_RESET = 209;
constexpr uint32_t ATOM_INITIAL_SEARCH = 210;
constexpr uint32_t ATOM_GROUPS = 217;
constexpr uint32_t ATOM_CURRENT_ID = 218;
constexpr uint32_t ATOM_NEXT_GROUP = 219;
constexpr uint32_t ATOM_PREV_GROUP = 220;
constexpr uint32_t ATOM_SELECT_GROUP = 221;
constexpr uint32_t ATOM_SET_REINIT_TIMEOUT = 222;
constexpr uint32_t ATOM_CYCLIC = 497;

STATIC_ATOM g_focusNodeAtoms[] = {
    {"enabled", ATOM_ENABLED},
    {"focused_object", ATOM_FOCUSED_OBJECT},
    {"move", ATOM_MOVE},
    {"traverse_strategy", ATOM_TRAVERSE_STRATEGY},
    {"reset", ATOM_RESET},
    {"initial_search", ATOM_INITIAL_SEARCH},
    {"groups", ATOM_GROUPS},
    {"current_id", ATOM_CURRENT_ID},
    {"next_group", ATOM_NEXT_GROUP},
    {"prev_group", ATOM_PREV_GROUP},
    {"select_group", ATOM_SELECT_GROUP},
    {"set_reinit_timeout", ATOM_SET_REINIT_TIMEOUT},
    {"cyclic", ATOM_CYCLIC},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_focusNodeAtomList = {nullptr, g_focusNodeAtoms};

struct FOCUS_NODE_ATOM_REGISTRATION {
    FOCUS_NODE_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_focusNodeAtomList); }
} g_focusNodeAtomRegistration;

// The initial search orders by name, sorted.
struct ORDER_NAME {
    const char* name;
    int32_t order;
};
const ORDER_NAME INITIAL_SEARCH_ORDERS[] = {
    {"down_then_left", 2}, {"down_then_right", 1}, {"left_then_down", 7}, {"left_then_up", 8}, {"none", 0},
    {"right_then_down", 5}, {"right_then_up", 6}, {"up_then_left", 4}, {"up_then_right", 3},
};

COMMON* AsElement(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT || value.GetObject() == nullptr) return nullptr;
    DYNAMIC_OBJECT* object = value.GetObject();
    return object->GetKind() == COMMON::KIND ? static_cast<COMMON*>(object) : nullptr;
}

bool IsNumber(const VARIANT& value) {
    const uint8_t type = value.GetType();
    return type == VT_INT || type == VT_INT64 || type == VT_DOUBLE;
}

void PushResult(CALL_ARGS& frame, int32_t value) { frame.stack->PushInt(value); }

}  // namespace

// --- groups ---

FOCUS_GROUPS_NODE::FOCUS_GROUPS_NODE(KVUI_INPUT& input) : DYNAMIC_OBJECT(KIND), input_(input) {
    SetStaticName("groups");
}

bool FOCUS_GROUPS_NODE::GetProperty(uint32_t member, VARIANT& out) {
    FOCUS_GROUP_DEFAULTS& defaults = input_.GetFocusGroupDefaults();
    switch (member) {
    case ATOM_CURRENT: out.SetObject(input_.GetFocusGroup(input_.GetCurrentGroupModel().Get())); return true;
    case ATOM_CURRENT_ID: out.SetPointer(&input_.GetCurrentGroupModel()); return true;
    case FOCUS_GROUP::ATOM_TRAPFOCUS: out.SetInt(defaults.trapFocus ? 1 : 0); return true;
    case FOCUS_GROUP::ATOM_REMEMBER_LAST_FOCUS: out.SetInt(defaults.rememberLastFocus ? 1 : 0); return true;
    case ATOM_CYCLIC: out.SetInt(defaults.cyclic ? 1 : 0); return true;
    default: break;
    }
    if (member >= ATOM_TABLE::FIRST_NUMBER_ID && member <= ATOM_TABLE::LAST_NUMBER_ID) {
        out.SetObject(input_.GetFocusGroup(ATOM_TABLE::AtomToNumber(member)));
        return true;
    }
    return false;
}

bool FOCUS_GROUPS_NODE::SetProperty(uint32_t member, const VARIANT& value) {
    FOCUS_GROUP_DEFAULTS& defaults = input_.GetFocusGroupDefaults();
    switch (member) {
    case ATOM_CURRENT: input_.SelectFocusGroup(value); return true;
    case FOCUS_GROUP::ATOM_TRAPFOCUS: defaults.trapFocus = value.ToBool(); return true;
    case FOCUS_GROUP::ATOM_REMEMBER_LAST_FOCUS: defaults.rememberLastFocus = value.ToBool(); return true;
    case ATOM_CYCLIC: defaults.cyclic = value.ToBool(); return true;
    default: return false;
    }
}

int32_t FOCUS_GROUPS_NODE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_NEXT_GROUP:
    case ATOM_PREV_GROUP: input_.StepFocusGroup(member == ATOM_NEXT_GROUP); return 0;
    case ATOM_SELECT_GROUP:
        if (frame.count == 1) input_.SelectFocusGroup(frame.GetArg(0));
        return 0;
    default: return NO_SUCH_METHOD;
    }
}

// --- Focus ---

FOCUS_NODE::FOCUS_NODE(KVUI_INPUT& input)
    : DYNAMIC_OBJECT(KIND), input_(input), groups_(new FOCUS_GROUPS_NODE(input)) {
    SetStaticName("Focus");
}

FOCUS_NODE::~FOCUS_NODE() { groups_->Release(); }

int32_t FOCUS_NODE::InitialSearchOrder(const char* name) {
    if (name == nullptr) return -1;
    for (const ORDER_NAME& entry : INITIAL_SEARCH_ORDERS) {
        if (std::strcmp(entry.name, name) == 0) return entry.order;
    }
    return -1;
}

bool FOCUS_NODE::GetProperty(uint32_t member, VARIANT& out) {
    switch (member) {
    case ATOM_ENABLED: out.SetInt(KVUI_INPUT::GetFocusSettings().visible ? 1 : 0); return true;
    case ATOM_FOCUSED_OBJECT:
        if (COMMON* focused = input_.GetFocused()) {
            out.SetObject(focused);
        } else {
            out.SetNil();
        }
        return true;
    case ATOM_TRAVERSE_STRATEGY:
        if (FOCUS_STRATEGY* strategy = input_.GetFocusStrategy()) {
            out.SetObject(strategy);
        } else {
            out.SetNil();
        }
        return true;
    case ATOM_GROUPS: out.SetObject(groups_); return true;
    default: return false;
    }
}

bool FOCUS_NODE::SetProperty(uint32_t member, const VARIANT& value) {
    FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    switch (member) {
    case ATOM_ENABLED: {
        const bool on = value.ToBool();
        if (on == settings.visible) return true;
        settings.visible = on;
        if (input_.GetFocused() != nullptr) {
            input_.SetFocus(nullptr, 0);
        } else {
            (void)input_.FocusFirst(false, nullptr);
        }
        return true;
    }
    case ATOM_FOCUSED_OBJECT:
        if (COMMON* element = AsElement(value)) {
            settings.visible = true;
            input_.SetFocus(element, 0);
        } else if (value.GetType() == VT_NIL) {
            settings.visible = false;
            input_.SetFocus(nullptr, 0);
        }
        return true;
    case ATOM_TRAVERSE_STRATEGY:
        if (value.GetType() == VT_TEXT && value.GetText() != nullptr) (void)input_.SelectFocusStrategy(value.GetText());
        return true;
    case ATOM_INITIAL_SEARCH:
        if (value.GetType() == VT_TEXT) {
            const int32_t order = InitialSearchOrder(value.GetText());
            if (order >= 0) input_.SetInitialSearch(order);
        }
        return true;
    default: return false;
    }
}

int32_t FOCUS_NODE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_MOVE: {
        if (frame.count != 1 || !IsNumber(frame.GetArg(0)) || !KVUI_INPUT::GetFocusSettings().visible) return 0;
        const int32_t direction = frame.GetArg(0).AsInt();
        if (COMMON* focused = input_.GetFocused()) {
            DYNAMIC_OBJECT_REF hold(focused);
            input_.MoveFocus(focused, direction);
        } else {
            (void)input_.FocusFirst(false, nullptr);
        }
        return 0;
    }
    case ATOM_RESET: {
        DYNAMIC_OBJECT* within = nullptr;
        if (frame.count >= 1 && frame.GetArg(0).GetType() == VT_OBJECT) {
            DYNAMIC_OBJECT* object = frame.GetArg(0).GetObject();
            if (object != nullptr && (object->GetKind() == COMMON::KIND || object->GetKind() == KVUI_LAYER::KIND)) {
                within = object;
            }
        }
        (void)input_.FocusFirst(true, within);
        return 0;
    }
    case ATOM_SET_REINIT_TIMEOUT: {
        int32_t milliseconds = -1;
        if (frame.count >= 1 && IsNumber(frame.GetArg(0))) milliseconds = frame.GetArg(0).AsInt();
        PushResult(frame, input_.SetReinitTimeout(milliseconds));
        return 1;
    }
    default: return NO_SUCH_METHOD;
    }
}
