#include "ui/elements/input_text_atoms.h"

#include "basic/atom_table.h"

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

uint32_t Interned(const char* name) { return GetGlobalAtomTable()->Intern(name, false); }

}  // namespace

const INPUTTEXT_ATOMS& InputTextAtoms() {
    static const INPUTTEXT_ATOMS atoms{
        Interned("VALUE_NO_ONCHANGE"), Interned("HIGHLIGHTED_HEIGHT"), Interned("TITLE"),
        Interned("EMPTYTITLE"),        Interned("VALUEFONTSIZE"),      Interned("VALUEFONT"),
        Interned("MAXLENGTH"),         Interned("CURSORSPRITE"),       Interned("ALLOWCURSORCLICK"),
        Interned("ALLOWSCROLL"),       Interned("PASSWORD"),           Interned("PASSWORD_SMARTPHONE"),
        Interned("CURSOR_VISIBLE"),    Interned("VALIDATOR"),          Interned("SPECCHARS_EXTENTION"),
        Interned("CAPITALIZE"),        Interned("NOSPACE"),            Interned("HINT"),
        Interned("CONSTRAINT"),        Interned("MINMAXVALUE"),        Interned("HINTHIGHLIGHT"),
        Interned("ISEMPTY"),           Interned("BACKSPACE"),          Interned("SYNCKBPANEL"),
    };
    return atoms;
}
