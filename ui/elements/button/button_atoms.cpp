/*
 * Supplies the button's names to the atom system in two ways. Names with a fixed id sit in a
 * static table that a file-scope object registers during static initialization, before any button
 * exists. The four names without a constant here go through accessor functions, each with its own
 * holder object that later calls reuse.
 */
#include "ui/elements/button/button_atoms.h"

#include "basic/atom_table.h"
#include "ui/elements/property_table.h"

namespace {

// The UI language's fixed ids, entered when the atom table is built: the
// sliders, inputs and tests compare against these ids as constants, and a
// UI file read before the first button resolves its property table must
// find the names at them.
STATIC_ATOM g_buttonAtoms[] = {
    {"ICONALIGN", ATOM_BT_ICONALIGN},
    {"BMPALIGN", ATOM_BT_BMPALIGN},
    {"ICONVALIGN", ATOM_BT_ICONVALIGN},
    {"BMPVALIGN", ATOM_BT_BMPVALIGN},
    {"REPEAT_DELAY", ATOM_BT_REPEAT_DELAY},
    {"REPEAT_INTERVAL", ATOM_BT_REPEAT_INTERVAL},
    {"SPR", ATOM_BT_SPR},
    {"S", ATOM_BT_S},
    {"A", ATOM_BT_A},
    {"VAR", ATOM_BT_VAR},
    {"GROUP", ATOM_BT_GROUP},
    {"CHECKED", ATOM_BT_CHECKED},
    {"CHECKHIT", ATOM_BT_CHECKHIT},
    {"HITMASK", ATOM_BT_HITMASK},
    {"ICONSPR", ATOM_BT_ICONSPR},
    {"ICONPHASE", ATOM_BT_ICONPHASE},
    {"ICONGRABX", ATOM_BT_ICONGRABX},
    {"ICONGRABY", ATOM_BT_ICONGRABY},
    {"ICONPHASESYNC", ATOM_BT_ICONPHASESYNC},
    {"INVERTSEL", ATOM_BT_INVERTSEL},
    {"CLICKED_COLORING", ATOM_BT_CLICKED_COLORING},
    {"ACTIVATEBYARROWS", ATOM_BT_ACTIVATEBYARROWS},
    {"ICONINDEX", ATOM_BT_ICONINDEX},
    {"ICONID", ATOM_BT_ICONID},
    {"NORELEASEONLONGCLICK", ATOM_BT_NORELEASEONLONGCLICK},
    {"SHOWPRESSED", ATOM_BT_SHOWPRESSED},
    {"SHOWPRESSEDCOLORING", ATOM_BT_SHOWPRESSEDCOLORING},
    {"PRESSED_HILITE_ONLY", ATOM_BT_PRESSED_HILITE_ONLY},
    {"BOOLEXPR", ATOM_BT_BOOLEXPR},
    {"BOOLMODEL", ATOM_BT_BOOLMODEL},
    {"VALUEMODEL", ATOM_BT_VALUEMODEL},
    {"CLICKMODEL", ATOM_BT_CLICKMODEL},
    {"ICONMODEL", ATOM_BT_ICONMODEL},
    {"GROUPMODEL", ATOM_BT_GROUPMODEL},
    {"ICON_HUESHIFT", ATOM_BT_ICON_HUESHIFT},
    {"checked", ATOM_BT_CHECKED_LOWER},
    {nullptr, 0},
};

// Static storage matters here: registration receives this object's address, and the list in turn
// points at the array above, which ends with a null name.
STATIC_ATOM_TABLE g_buttonAtomList = {nullptr, g_buttonAtoms};

struct BUTTON_ATOM_REGISTRATION {
    // Runs as a side effect of constructing the global below, so no explicit setup call is needed.
    // That global must stay defined after the list it registers.
    BUTTON_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_buttonAtomList); }
} g_buttonAtomRegistration;

}  // namespace

// The function-local static is built on the first call, not at program start, so it adds no
// dependency on static initialization order.
uint32_t OnMouseLeaveAtom() {
    static const NAMED_ATOM atom("ONMOUSELEAVE");
    return atom.Get();
}
// The id is known only at run time, so callers must compare against the result and cannot use it
// as a case label.
uint32_t PressMethodAtom() {
    static const NAMED_ATOM atom("PRESS");
    return atom.Get();
}
uint32_t UnpressMethodAtom() {
    static const NAMED_ATOM atom("UNPRESS");
    return atom.Get();
}
uint32_t ClearFocusMethodAtom() {
    static const NAMED_ATOM atom("CLEARFOCUS");
    return atom.Get();
}
