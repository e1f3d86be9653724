#include "ui/elements/text/text_atoms.h"

#include "basic/atom_table.h"

namespace {

// The UI language's fixed ids, entered when the atom table is built: a UI
// file read before the first text element resolves its property table
// must find these names at these ids, which the buttons, inputs, sprites
// and lists compare against as constants.
STATIC_ATOM g_textAtoms[] = {
    {"PADDINGLEFT", ATOM_TX_PADDINGLEFT},
    {"PADDINGRIGHT", ATOM_TX_PADDINGRIGHT},
    {"PADDING", ATOM_TX_PADDING},
    {"FORCEBASELINE", ATOM_TX_FORCEBASELINE},
    {"TEXT", ATOM_TX_TEXT},
    {"USECOLOR3ASBACKGROUND", ATOM_TX_USECOLOR3ASBACKGROUND},
    {"CLICKED_DX", ATOM_TX_CLICKED_DX},
    {"CLICKED_DY", ATOM_TX_CLICKED_DY},
    {"TWOLINEOFFSET", ATOM_TX_TWOLINEOFFSET},
    {"ANIMATE", ATOM_TX_ANIMATE},
    {"WORDWRAP", ATOM_TX_WORDWRAP},
    {"L2R", ATOM_TX_L2R},
    {"UPPER", ATOM_TX_UPPER},
    {"REPLACETAGS", ATOM_TX_REPLACETAGS},
    {"KEYBOARDELEMENTREF_ALT", ATOM_TX_KEYBOARDELEMENTREF_ALT},
    {"FONTTEXTURE", ATOM_TX_FONTTEXTURE},
    {"GLOWSIZE", ATOM_TX_GLOWSIZE},
    {"GLOWALPHA", ATOM_TX_GLOWALPHA},
    {"GLOWTYPE", ATOM_TX_GLOWTYPE},
    {"SCROLLSPEED", ATOM_TX_SCROLLSPEED},
    {"SCROLLSPACE", ATOM_TX_SCROLLSPACE},
    {"NO_HIGHLIGHT_WHEN_PRESSED", ATOM_TX_NO_HIGHLIGHT_WHEN_PRESSED},
    {"LINE_BREAK_METHOD", ATOM_TX_LINE_BREAK_METHOD},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_textAtomList = {nullptr, g_textAtoms};

struct TEXT_ATOM_REGISTRATION {
    TEXT_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_textAtomList); }
} g_textAtomRegistration;

}  // namespace

