#include "ui/elements/sprite/sprite_atoms.h"

#include "basic/atom_table.h"

namespace {

// The UI language's fixed ids, entered when the atom table is built: a UI
// file read before the first sprite resolves its property table must find
// these names at the ids the sprite code compares against.
STATIC_ATOM g_spriteAtoms[] = {
    {"BMPALIGN", ATOM_SP_BMPALIGN},
    {"BMPVALIGN", ATOM_SP_BMPVALIGN},
    {"ICONINDEX", ATOM_SP_ICONINDEX},
    {"ICONID", ATOM_SP_ICONID},
    {"BOOLMODEL", ATOM_SP_BOOLMODEL},
    {"ICONMODEL", ATOM_SP_ICONMODEL},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_spriteAtomList = {nullptr, g_spriteAtoms};

struct SPRITE_ATOM_REGISTRATION {
    SPRITE_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_spriteAtomList); }
} g_spriteAtomRegistration;

SPRITE_ATOMS Intern(ATOM_TABLE& table) {
    auto atom = [&table](const char* name) { return table.Intern(name, false); };
    return SPRITE_ATOMS{
        atom("IMAGE_W"),     atom("IMAGE_H"),    atom("IMAGE_W_MODEL"), atom("IMAGE_H_MODEL"),
        atom("BOOL_PHASE"),  atom("ZOOM"),       atom("ROTATE"),        atom("ROTATION"),
        atom("SHRINKTOSIZE"), atom("ZOOMTOSIZE"), atom("OPAQUE"),       atom("ROTATEMODEL"),
        atom("ZOOMMODEL"),   atom("PHASEMODEL"), atom("BMPMODEL"),      atom("ATTACH_SPRITE_PROVIDER"),
        atom("SPRITE_PROVIDER"), atom("SIZEX"),  atom("SIZEY"),         atom("STOPANIM"),
        atom("NEXTPHASE"),   atom("PREVPHASE"),  atom("CENTER_X"),      atom("CENTER_Y"),
        atom("VEC"),         atom("SCALE"),      atom("TILT"),          atom("SCALEMODEL"),
        atom("TILTMODEL"),   atom("OPPOSITE_ROTATE"), atom("ONANIMDONE"),
    };
}

}  // namespace

const SPRITE_ATOMS& SpriteAtoms() {
    static SPRITE_ATOMS atoms{};
    ATOM_TABLE* table = GetGlobalAtomTable();
    // A table made anew (after a deletion) may sit at the old address: one
    // name checked tells.
    if (atoms.onAnimDone == 0 || table->Find("ONANIMDONE") != atoms.onAnimDone) atoms = Intern(*table);
    return atoms;
}

void LinkSpriteAtoms() {
    GetGlobalAtomTable()->LinkStaticTable(g_spriteAtoms);
    SpriteAtoms();
}
