/*
 * Interns the fixed words of the state code once and hands out the same set of ids on each call.
 */
#include "ui/screen/states/state_atoms.h"

#include "basic/atom_table.h"

#include <cstring>

namespace {

uint32_t Intern(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

// The struct has no initialisers, so a field added there must be assigned here or its id is
// indeterminate.
STATE_ATOMS MakeAtoms() {
    STATE_ATOMS a;
    a.init = Intern("init");
    a.done = Intern("done");
    a.enter = Intern("enter");
    a.exit = Intern("exit");
    a.extends = Intern("extends");
    a.useLayers = Intern("useLayers");
    a.removeLayers = Intern("removeLayers");
    a.skipLayers = Intern("skipLayers");
    a.isActive = Intern("isActive");
    a.isEntered = Intern("isEntered");
    a.entered = Intern("entered");
    a.deleteLastFocus = Intern("DELETELASTFOCUS");
    a.getQueueSize = Intern("getQueueSize");
    a.currentState = Intern("CurrentState");
    return a;
}

}  // namespace

const STATE_ATOMS& GetStateAtoms() {
    // Built on the first call, so the atom table is not needed during static initialisation.
    static const STATE_ATOMS atoms = MakeAtoms();
    return atoms;
}
