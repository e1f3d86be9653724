#include "ui/elements/input_text/input_text_atoms.h"

#include "basic/atom_table.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"

namespace {

// The UI language's fixed ids, entered when the atom table is built: the
// keyboard tests and the key button's table compare against these ids as
// constants, and a UI file read before the first key button resolves its
// property table must find the names at them.
STATIC_ATOM g_keyButtonAtoms[] = {
    {"KEYBOARDELEMENT", ATOM_KB_KEYBOARDELEMENT},
    {"KEYBOARDELEMENTR2L", ATOM_KB_KEYBOARDELEMENTR2L},
    {"KEYBOARDSPECELEMENT", ATOM_KB_KEYBOARDSPECELEMENT},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_keyButtonAtomList = {nullptr, g_keyButtonAtoms};

struct KEYBUTTON_ATOM_REGISTRATION {
    KEYBUTTON_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_keyButtonAtomList); }
} g_keyButtonAtomRegistration;

}  // namespace

uint32_t BackspaceMethodAtom() {
    static const NAMED_ATOM atom("BACKSPACE");
    return atom.Get();
}
uint32_t SyncKeyboardPanelMethodAtom() {
    static const NAMED_ATOM atom("SYNCKBPANEL");
    return atom.Get();
}

void EnterInputTextAtoms() {
    INPUTTEXT::Properties().Link();
    BackspaceMethodAtom();
    SyncKeyboardPanelMethodAtom();
    // The handler the keyboard runs when it changes the input's panel.
    GetUiHandlerAtom(UI_HANDLER_NAME::ONPANELCHANGE);
}
