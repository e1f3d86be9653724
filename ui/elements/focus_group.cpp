#include "ui/elements/focus_group.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "ui/elements/property_table.h"

namespace {

// The UI language's fixed ids, entered when the atom table is built: the
// script's focus object answers these names by the ids (the screen-wide
// defaults) whether or not a group's property table has resolved yet.
STATIC_ATOM g_focusGroupAtoms[] = {
    {"ID", FOCUS_GROUP::ATOM_ID},
    {"TRAPFOCUS", FOCUS_GROUP::ATOM_TRAPFOCUS},
    {"REMEMBER_LAST_FOCUS", FOCUS_GROUP::ATOM_REMEMBER_LAST_FOCUS},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_focusGroupAtomList = {nullptr, g_focusGroupAtoms};

struct FOCUS_GROUP_ATOM_REGISTRATION {
    FOCUS_GROUP_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_focusGroupAtomList); }
} g_focusGroupAtomRegistration;

}  // namespace

FOCUS_GROUP::FOCUS_GROUP(const FOCUS_GROUP_DEFAULTS& defaults, int32_t id)
    : DYNAMIC_OBJECT(KIND), defaults_(&defaults), id_(id) {
    // The group of the elements without a group remembers and never traps.
    if (id == 0) {
        remember_ = MODE_ON;
        trap_ = MODE_OFF;
    }
}

bool FOCUS_GROUP::Remembers() const { return Resolve(remember_, defaults_->rememberLastFocus); }
bool FOCUS_GROUP::Traps() const { return Resolve(trap_, defaults_->trapFocus); }

bool FOCUS_GROUP::GetProperty(uint32_t member, VARIANT& out) {
    // The private id has no name a table could hold.
    if (member == ATOM_SELF_POINTER) {
        out.SetRawPointer(this);
        return true;
    }
    return Properties().Get(*this, member, out);
}

bool FOCUS_GROUP::SetProperty(uint32_t member, const VARIANT& value) { return Properties().Set(*this, member, value); }

const PROPERTY_TABLE<FOCUS_GROUP>& FOCUS_GROUP::Properties() {
    using G = FOCUS_GROUP;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // Nil back to the default, else the value's truth. Group 0 keeps its
    // modes (nothing taken).
    static constexpr auto modeOf = [](V v) {
        return v.GetType() == VT_NIL ? MODE_DEFAULT : v.ToBool() ? MODE_ON : MODE_OFF;
    };

    static const PROPERTY<G> entries[] = {
        {"ID", ATOM_ID, T::INT, [](G& g, VARIANT& out) { out.SetInt(g.id_); }, nullptr, nullptr},
        {"TRAPFOCUS", ATOM_TRAPFOCUS, T::BOOL, [](G& g, VARIANT& out) { out.SetInt(g.Traps() ? 1 : 0); },
         [](G& g, uint32_t, V v) {
             if (g.id_ == 0) return false;
             g.trap_ = modeOf(v);
             return true;
         },
         nullptr},
        {"REMEMBER_LAST_FOCUS", ATOM_REMEMBER_LAST_FOCUS, T::BOOL,
         [](G& g, VARIANT& out) { out.SetInt(g.Remembers() ? 1 : 0); },
         [](G& g, uint32_t, V v) {
             if (g.id_ == 0) return false;
             g.remember_ = modeOf(v);
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<G> table(entries);
    return table;
}

FOCUS_GROUP* FOCUS_GROUP::FromValue(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT) return nullptr;
    return dynamic_cast<FOCUS_GROUP*>(value.GetObject());
}
