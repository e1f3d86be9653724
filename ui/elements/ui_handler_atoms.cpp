/*
 * Makes the handler attribute names known to the atom table. Names with fixed ids are registered
 * as a static list during static initialization, while the others are interned by GetUiHandlerAtom
 * and get their ids from the table. EnterUiHandlerAtoms runs through all of the latter once.
 */
#include "ui/elements/ui_handler_atoms.h"

#include "basic/atom_table.h"

namespace {

STATIC_ATOM g_fixedHandlerAtoms[] = {
    {"ONINIT", ATOM_UI_ONINIT},
    {"ONDONE", ATOM_UI_ONDONE},
    {"ONSHOW", ATOM_UI_ONSHOW},
    {"ONHIDE", ATOM_UI_ONHIDE},
    {"ONCLICK", ATOM_UI_ONCLICK},
    {"ONLONGCLICK", ATOM_UI_ONLONGCLICK},
    {"ONRELEASE", ATOM_UI_ONRELEASE},
    {"ONVR_ACTIVATE", ATOM_UI_ONVR_ACTIVATE},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_fixedHandlerAtomList = {nullptr, g_fixedHandlerAtoms};

struct HANDLER_ATOM_REGISTRATION {
    HANDLER_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_fixedHandlerAtomList); }
} g_handlerAtomRegistration;

// In the order of UI_HANDLER_NAME.
const char* const kHandlerNames[] = {
    "ONDRAGSTART", "ONDRAGEND", "ONDRAG", "ONDRAGENTER", "ONDRAGLEAVE",
    "ONDRAGOVER",  "ONDROP",    "ONCHANGE", "ONSELECT",  "ONDESELECT",
    "ONPANELCHANGE",
};

}  // namespace

uint32_t GetUiHandlerAtom(UI_HANDLER_NAME name) {
    ATOM_TABLE* table = GetGlobalAtomTable();
    // The fixed ids also when the table was built before this library's
    // list was registered.
    table->LinkStaticTable(g_fixedHandlerAtoms);
    // The enum value is the index, so a name added to UI_HANDLER_NAME needs its text at the same
    // place in kHandlerNames.
    return table->Intern(kHandlerNames[static_cast<int>(name)], false);
}

void EnterUiHandlerAtoms() {
    // ONPANELCHANGE is the bound because it is the last value; one appended after it would not be
    // entered until the bound moves too.
    for (int name = 0; name <= static_cast<int>(UI_HANDLER_NAME::ONPANELCHANGE); ++name) {
        (void)GetUiHandlerAtom(static_cast<UI_HANDLER_NAME>(name));
    }
}
