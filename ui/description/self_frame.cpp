/*
 * Gives the held object for the SELF atom; null lets older frames answer.
 */
#include "ui/description/self_frame.h"

#include "ui/description/ui_atoms.h"

DYNAMIC_OBJECT* SELF_FRAME::ResolveName(uint32_t atom) { return atom == ATOM_UI_SELF ? object_ : nullptr; }
