/*
 * Gets the names of text inputs and keyboard elements into the atom table in two ways. Three
 * element names with fixed codes go in as a static table, registered by the constructor of a
 * global object before main runs. The property names are interned on the first call of
 * InputTextAtoms and reused afterwards.
 */
#include "ui/elements/input_text_atoms.h"

#include "basic/atom_table.h"
#include "basic/static_atom.h"

namespace {

// The entry with the null name ends the list, so new names go before it.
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

const INPUTTEXT_ATOMS& InputTextAtoms() {
    // The values fill the struct by position: their order must follow its field order, as a
    // swapped pair would still compile.
    static const INPUTTEXT_ATOMS atoms{
        InternStatic("VALUE_NO_ONCHANGE"), InternStatic("HIGHLIGHTED_HEIGHT"), InternStatic("TITLE"),
        InternStatic("EMPTYTITLE"),        InternStatic("VALUEFONTSIZE"),      InternStatic("VALUEFONT"),
        InternStatic("MAXLENGTH"),         InternStatic("CURSORSPRITE"),       InternStatic("ALLOWCURSORCLICK"),
        InternStatic("ALLOWSCROLL"),       InternStatic("PASSWORD"),           InternStatic("PASSWORD_SMARTPHONE"),
        InternStatic("CURSOR_VISIBLE"),    InternStatic("VALIDATOR"),          InternStatic("SPECCHARS_EXTENTION"),
        InternStatic("CAPITALIZE"),        InternStatic("NOSPACE"),            InternStatic("HINT"),
        InternStatic("CONSTRAINT"),        InternStatic("MINMAXVALUE"),        InternStatic("HINTHIGHLIGHT"),
        InternStatic("ISEMPTY"),           InternStatic("BACKSPACE"),          InternStatic("SYNCKBPANEL"),
    };
    return atoms;
}
