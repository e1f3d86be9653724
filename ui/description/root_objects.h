// Objects of the screen's global UI namespace looked up by their name, for
// attributes that name a handler or a variable instead of holding it.
// Main thread only.
#pragma once

class DYNAMIC_OBJECT;
class VALUE_OBJECT;

// The object of that name in the global namespace (borrowed), or null: a
// known name is resolved there (its environment may make the object); an
// unknown one is offered to the environment as a new child. Null or empty
// names, and no global namespace, give null.
DYNAMIC_OBJECT* FindRootObjectByName(const char* name);

// The variable (object kind 3) that is a child of the global namespace
// under that name (borrowed), or null: nothing is made, and a name that is
// no atom yet finds nothing.
VALUE_OBJECT* FindRootVariableByName(const char* name);
