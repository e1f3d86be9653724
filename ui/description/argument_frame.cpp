/*
 * Answers lookups by atom from one stored argument value, copying on the way in and on the way
 * out.
 */
#include "ui/description/argument_frame.h"

#include "basic/atom_table.h"

namespace {

STATIC_ATOM g_argumentAtoms[] = {
    {"list", ATOM_UI_LIST},
    {nullptr, 0},
};

STATIC_ATOM_TABLE g_argumentAtomList = {nullptr, g_argumentAtoms};

struct ARGUMENT_ATOM_REGISTRATION {
    ARGUMENT_ATOM_REGISTRATION() { RegisterStaticAtomTable(&g_argumentAtomList); }
} g_argumentAtomRegistration;

}  // namespace

void ARGUMENT_FRAME::SetArgument(const VARIANT& value) {
    // The copy is finished before argument_ is replaced, so a caller may pass in the result of
    // GetArgument() itself.
    VARIANT copy;
    copy.InitCopy(value);
    argument_.MoveAssign(copy);
}

bool ARGUMENT_FRAME::GetValue(uint32_t atom, VARIANT& out) {
    if (atom == ATOM_UI_ARGUMENT) {
        VARIANT copy;
        copy.InitCopy(argument_);
        out.MoveAssign(copy);
        return true;
    }
    return atom == ATOM_UI_LIST;
}
