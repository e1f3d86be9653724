/*
 * Turns script reads, writes and calls on two objects into calls on the input dispatcher. Each
 * object has a static property table that maps a member's atom to a getter and setter, while a
 * switch in CallMethod handles the methods. The focus object owns the groups object, and both
 * refer to the same dispatcher, which must outlive their use. The on/off flag is not kept here but
 * in the dispatcher's static focus settings, so each change is written there before the focus is
 * moved. Unsuitable arguments are mostly ignored without an error.
 */
#include "ui/screen/focus_node.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/slots.h"
#include "ui/screen/kvui_input.h"

#include <cstring>

namespace {

// These ids are paired with their names in the table below, and the two must agree. They are
// constants so that the switches in CallMethod can use them as case labels.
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

// The entry with the null name closes the list; new names go before it.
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

// The constructor of this static object registers the names during static initialisation, before
// any node is made by running code.
struct FOCUS_NODE_ATOM_REGISTRATION {
    FOCUS_NODE_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_focusNodeAtomList); }
} g_focusNodeAtomRegistration;

// The initial search orders by name, sorted.
struct ORDER_NAME {
    const char* name;
    int32_t order;
};
// InitialSearchOrder walks the whole list, so the lookup does not depend on the sorting.
const ORDER_NAME INITIAL_SEARCH_ORDERS[] = {
    {"down_then_left", 2}, {"down_then_right", 1}, {"left_then_down", 7}, {"left_then_up", 8}, {"none", 0},
    {"right_then_down", 5}, {"right_then_up", 6}, {"up_then_left", 4}, {"up_then_right", 3},
};

// Gives null for anything but a non-null object of exactly the element kind; a layer therefore
// does not count as an element here.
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
    // Named properties are tried first; only a member the table does not serve is looked at as a
    // number.
    if (Properties().Get(*this, member, out)) return true;
    // A number names a group by its id.
    if (member >= ATOM_TABLE::FIRST_NUMBER_ID && member <= ATOM_TABLE::LAST_NUMBER_ID) {
        // Reading index 3 arrives as the atom of the number 3, which is turned back to 3 and used
        // as the group's id.
        out.SetObject(input_.GetFocusGroup(ATOM_TABLE::AtomToNumber(member)));
        return true;
    }
    return false;
}

// Only the table is asked, so a numeric index can be read but not assigned.
bool FOCUS_GROUPS_NODE::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value);
}

const PROPERTY_TABLE<FOCUS_GROUPS_NODE>& FOCUS_GROUPS_NODE::Properties() {
    using G = FOCUS_GROUPS_NODE;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // An entry's two functions are its getter and setter, and null marks a missing one. "current"
    // is read by taking the id from the current group model and fetching that group, whereas
    // "current_id" hands out the address of the model itself, not a number.
    static const PROPERTY<G> entries[] = {
        {"current", ATOM_CURRENT, T::OBJECT,
         [](G& e, VARIANT& out) { out.SetObject(e.input_.GetFocusGroup(e.input_.GetCurrentGroupModel().Get())); },
         [](G& e, uint32_t, V v) {
             e.input_.SelectFocusGroup(v);
             return true;
         },
         nullptr},
        {"current_id", ATOM_CURRENT_ID, T::MODEL,
         [](G& e, VARIANT& out) { out.SetPointer(&e.input_.GetCurrentGroupModel()); }, nullptr, nullptr},
        {"TRAPFOCUS", FOCUS_GROUP::ATOM_TRAPFOCUS, T::BOOL,
         [](G& e, VARIANT& out) { out.SetInt(e.input_.GetFocusGroupDefaults().trapFocus ? 1 : 0); },
         [](G& e, uint32_t, V v) {
             // This and the two setters below write the dispatcher's group defaults, not the
             // settings of the current group.
             e.input_.GetFocusGroupDefaults().trapFocus = v.ToBool();
             return true;
         },
         nullptr},
        {"REMEMBER_LAST_FOCUS", FOCUS_GROUP::ATOM_REMEMBER_LAST_FOCUS, T::BOOL,
         [](G& e, VARIANT& out) { out.SetInt(e.input_.GetFocusGroupDefaults().rememberLastFocus ? 1 : 0); },
         [](G& e, uint32_t, V v) {
             e.input_.GetFocusGroupDefaults().rememberLastFocus = v.ToBool();
             return true;
         },
         nullptr},
        {"cyclic", ATOM_CYCLIC, T::BOOL,
         [](G& e, VARIANT& out) { out.SetInt(e.input_.GetFocusGroupDefaults().cyclic ? 1 : 0); },
         [](G& e, uint32_t, V v) {
             e.input_.GetFocusGroupDefaults().cyclic = v.ToBool();
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<G> table(entries);
    return table;
}

int32_t FOCUS_GROUPS_NODE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_NEXT_GROUP:
    // Both methods share one call; the flag is true for the next group and false for the previous
    // one.
    case ATOM_PREV_GROUP: input_.StepFocusGroup(member == ATOM_NEXT_GROUP); return 0;
    case ATOM_SELECT_GROUP:
        // With no argument or more than one, the call does nothing and still answers 0.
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

// Drops the reference from the constructor's new. It is a release and not a delete because a
// script may still hold the groups object.
FOCUS_NODE::~FOCUS_NODE() { groups_->Release(); }

// Unknown and null names need -1 because 0 is a valid order, that of "none".
int32_t FOCUS_NODE::InitialSearchOrder(const char* name) {
    if (name == nullptr) return -1;
    for (const ORDER_NAME& entry : INITIAL_SEARCH_ORDERS) {
        if (std::strcmp(entry.name, name) == 0) return entry.order;
    }
    return -1;
}

bool FOCUS_NODE::GetProperty(uint32_t member, VARIANT& out) { return Properties().Get(*this, member, out); }

bool FOCUS_NODE::SetProperty(uint32_t member, const VARIANT& value) { return Properties().Set(*this, member, value); }

const PROPERTY_TABLE<FOCUS_NODE>& FOCUS_NODE::Properties() {
    using F = FOCUS_NODE;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    static const PROPERTY<F> entries[] = {
        {"enabled", ATOM_ENABLED, T::BOOL,
         [](F&, VARIANT& out) { out.SetInt(KVUI_INPUT::GetFocusSettings().visible ? 1 : 0); },
         [](F& e, uint32_t, V v) {
             FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
             const bool on = v.ToBool();
             // Writing the value already set must change nothing; without this return, a second
             // "true" would take the focus away from the element that has it.
             if (on == settings.visible) return true;
             settings.visible = on;
             // The branch depends on whether an element has the focus, not on the new value.
             if (e.input_.GetFocused() != nullptr) {
                 e.input_.SetFocus(nullptr, 0);
             } else {
                 (void)e.input_.FocusFirst(false, nullptr);
             }
             return true;
         },
         nullptr},
        {"focused_object", ATOM_FOCUSED_OBJECT, T::OBJECT,
         [](F& e, VARIANT& out) {
             if (COMMON* focused = e.input_.GetFocused()) {
                 out.SetObject(focused);
             } else {
                 out.SetNil();
             }
         },
         [](F& e, uint32_t, V v) {
             FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
             if (COMMON* element = AsElement(v)) {
                 // The flag is raised before the focus is given, so the dispatcher already sees
                 // the focus as enabled.
                 settings.visible = true;
                 e.input_.SetFocus(element, 0);
             } else if (v.GetType() == VT_NIL) {
                 // Only an explicit nil gets here. Any other value that is no element, such as a
                 // number or a layer, leaves both flag and focus alone, yet the write is still
                 // reported as done.
                 settings.visible = false;
                 e.input_.SetFocus(nullptr, 0);
             }
             return true;
         },
         nullptr},
        {"traverse_strategy", ATOM_TRAVERSE_STRATEGY, T::OBJECT,
         [](F& e, VARIANT& out) {
             if (FOCUS_STRATEGY* strategy = e.input_.GetFocusStrategy()) {
                 out.SetObject(strategy);
             } else {
                 out.SetNil();
             }
         },
         [](F& e, uint32_t, V v) {
             if (v.GetType() == VT_TEXT && v.GetText() != nullptr) (void)e.input_.SelectFocusStrategy(v.GetText());
             return true;
         },
         nullptr},
        {"initial_search", ATOM_INITIAL_SEARCH, T::TEXT, nullptr,
         [](F& e, uint32_t, V v) {
             if (v.GetType() == VT_TEXT) {
                 const int32_t order = InitialSearchOrder(v.GetText());
                 // An unknown name gives -1 and keeps the order set before.
                 if (order >= 0) e.input_.SetInitialSearch(order);
             }
             return true;
         },
         nullptr},
        {"groups", ATOM_GROUPS, T::OBJECT, [](F& e, VARIANT& out) { out.SetObject(e.groups_); }, nullptr, nullptr},
    };
    static const PROPERTY_TABLE<F> table(entries);
    return table;
}

int32_t FOCUS_NODE::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_MOVE: {
        // A move needs exactly one number and an enabled focus; otherwise nothing happens.
        if (frame.count != 1 || !IsNumber(frame.GetArg(0)) || !KVUI_INPUT::GetFocusSettings().visible) return 0;
        const int32_t direction = frame.GetArg(0).AsInt();
        if (COMMON* focused = input_.GetFocused()) {
            // Keeps the element alive until MoveFocus returns, even if its last other reference
            // goes meanwhile.
            DYNAMIC_OBJECT_REF hold(focused);
            input_.MoveFocus(focused, direction);
        } else {
            (void)input_.FocusFirst(false, nullptr);
        }
        return 0;
    }
    case ATOM_RESET: {
        // Stays null unless the first argument is an element or a layer, so an unsuitable argument
        // acts like none at all.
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
        // A missing or non-numeric argument passes -1 on to the dispatcher.
        int32_t milliseconds = -1;
        if (frame.count >= 1 && IsNumber(frame.GetArg(0))) milliseconds = frame.GetArg(0).AsInt();
        PushResult(frame, input_.SetReinitTimeout(milliseconds));
        // Counts the one value pushed for the caller; the other methods push nothing and answer 0.
        return 1;
    }
    default: return NO_SUCH_METHOD;
    }
}
