/*
 * Gives the UI language's name-resolution words their fixed ids by registering a static table from
 * a global object's constructor, during static initialization.
 */
#include "ui/description/ui_atoms.h"

#include "basic/atom_table.h"

namespace {

STATIC_ATOM g_uiAtoms[] = {
    {"LAYER", ATOM_UI_LAYER},
    {"PARENT", ATOM_UI_PARENT},
    {"SUBLAYER", ATOM_UI_SUBLAYER},
    {"SELF", ATOM_UI_SELF},
    {"OWNER", ATOM_UI_OWNER},
    {"OUTER", ATOM_UI_OUTER},
    {"INNER", ATOM_UI_INNER},
    {"_NAMESPACE_", ATOM_UI_NAMESPACE},
    {"global", ATOM_UI_GLOBAL},
    {"lua", ATOM_UI_LUA},
    {"CurrentState", ATOM_UI_CURRENT_STATE},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_uiAtomList = {nullptr, g_uiAtoms};

// Registration passes the list's address, so list and entries have static storage.
struct UI_ATOM_REGISTRATION {
    UI_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_uiAtomList); }
} g_uiAtomRegistration;

}  // namespace
