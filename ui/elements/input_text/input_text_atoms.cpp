#include "ui/elements/input_text/input_text_atoms.h"

#include "basic/atom_table.h"
#include "basic/static_atom.h"
#include "ui/elements/ui_handler_atoms.h"

namespace {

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

// In the order of INPUTTEXT_ATOMS' fields.
const char* const g_inputTextNames[] = {
    "VALUE_NO_ONCHANGE", "HIGHLIGHTED_HEIGHT", "TITLE",      "EMPTYTITLE",          "VALUEFONTSIZE", "VALUEFONT",
    "MAXLENGTH",         "CURSORSPRITE",       "ALLOWCURSORCLICK", "ALLOWSCROLL",    "PASSWORD",      "PASSWORD_SMARTPHONE",
    "CURSOR_VISIBLE",    "VALIDATOR",          "SPECCHARS_EXTENTION", "CAPITALIZE",  "NOSPACE",       "HINT",
    "CONSTRAINT",        "MINMAXVALUE",        "HINTHIGHLIGHT", "ISEMPTY",           "BACKSPACE",     "SYNCKBPANEL",
};
static_assert(sizeof(g_inputTextNames) / sizeof(g_inputTextNames[0]) == sizeof(INPUTTEXT_ATOMS) / sizeof(uint32_t),
              "one name per field");

}  // namespace

const INPUTTEXT_ATOMS& InputTextAtoms() {
    static const INPUTTEXT_ATOMS atoms = [] {
        const auto N = [](int i) { return InternStatic(g_inputTextNames[i]); };
        return INPUTTEXT_ATOMS{N(0),  N(1),  N(2),  N(3),  N(4),  N(5),  N(6),  N(7),  N(8),  N(9),  N(10), N(11),
                               N(12), N(13), N(14), N(15), N(16), N(17), N(18), N(19), N(20), N(21), N(22), N(23)};
    }();
    return atoms;
}

void EnterInputTextAtoms() {
    for (const char* name : g_inputTextNames) InternStatic(name);
    // The handler the keyboard runs when it changes the input's panel.
    GetUiHandlerAtom(UI_HANDLER_NAME::ONPANELCHANGE);
}
