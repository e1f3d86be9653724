#include "ui/elements/focus_group.h"

#include "basic/atom_table.h"
#include "basic/variant.h"

namespace {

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
    switch (member) {
    case ATOM_ID: out.SetInt(id_); return true;
    case ATOM_TRAPFOCUS: out.SetInt(Traps() ? 1 : 0); return true;
    case ATOM_REMEMBER_LAST_FOCUS: out.SetInt(Remembers() ? 1 : 0); return true;
    case ATOM_SELF_POINTER: out.SetRawPointer(this); return true;
    default: return false;
    }
}

bool FOCUS_GROUP::SetProperty(uint32_t member, const VARIANT& value) {
    if (member != ATOM_TRAPFOCUS && member != ATOM_REMEMBER_LAST_FOCUS) return false;
    // Group 0 keeps its modes.
    if (id_ == 0) return false;
    const uint8_t mode = value.GetType() == VT_NIL ? MODE_DEFAULT : value.ToBool() ? MODE_ON : MODE_OFF;
    if (member == ATOM_TRAPFOCUS) {
        trap_ = mode;
    } else {
        remember_ = mode;
    }
    return true;
}

FOCUS_GROUP* FOCUS_GROUP::FromValue(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT) return nullptr;
    return dynamic_cast<FOCUS_GROUP*>(value.GetObject());
}
