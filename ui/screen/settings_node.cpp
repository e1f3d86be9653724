#include "ui/screen/settings_node.h"

#include "basic/atom_table.h"
#include "basic/variant.h"

namespace {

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

bool SETTINGS_NODE::GetProperty(uint32_t member, VARIANT& out) {
    if (member != ATOM_UI_ANIM_TIME) return false;
    out.SetInt(animTime_);
    return true;
}

bool SETTINGS_NODE::SetProperty(uint32_t member, const VARIANT& value) {
    if (member != ATOM_UI_ANIM_TIME) return false;
    animTime_ = value.AsInt();
    return true;
}

uint32_t SETTINGS_NODE::QueryCapability(uint32_t member) {
    return member == ATOM_UI_ANIM_TIME ? (CAN_READ | CAN_WRITE) : NOT_DECLARED;
}
