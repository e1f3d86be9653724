/*
 * Exposes the animation time as a script property and binds the effects switch to its
 * configuration key. The atom registered during static initialization, the property table and
 * QueryCapability all go by the same number, so a new property has to be added in all three
 * places.
 */
#include "ui/screen/settings_node.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "ui/elements/property_table.h"

namespace {

// The entry with the null name ends the list.
STATIC_ATOM g_settingsAtoms[] = {
    {"anim_time", ATOM_UI_ANIM_TIME},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_settingsAtomList = {nullptr, g_settingsAtoms};

struct SETTINGS_ATOM_REGISTRATION {
    SETTINGS_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_settingsAtomList); }
} g_settingsAtomRegistration;

}  // namespace

SETTINGS_NODE::SETTINGS_NODE() : DYNAMIC_OBJECT(KIND) {
    SetStaticName("Settings");
    effectsEnabled_.Init("interface", "uieffect_enabled", true);
}

bool SETTINGS_NODE::GetProperty(uint32_t member, VARIANT& out) { return Properties().Get(*this, member, out); }

bool SETTINGS_NODE::SetProperty(uint32_t member, const VARIANT& value) { return Properties().Set(*this, member, value); }

const PROPERTY_TABLE<SETTINGS_NODE>& SETTINGS_NODE::Properties() {
    using S = SETTINGS_NODE;
    // Built on the first call and shared by all nodes: the accessors receive the node as a
    // parameter, so the table keeps no node's data.
    static const PROPERTY<S> entries[] = {
        {"anim_time", ATOM_UI_ANIM_TIME, PROPERTY_TYPE::INT, [](S& e, VARIANT& out) { out.SetInt(e.animTime_); },
         [](S& e, uint32_t, const VARIANT& v) {
             e.animTime_ = v.AsInt();
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<S> table(entries);
    return table;
}

uint32_t SETTINGS_NODE::QueryCapability(uint32_t member) {
    return member == ATOM_UI_ANIM_TIME ? (CAN_READ | CAN_WRITE) : NOT_DECLARED;
}
