// The screen's lookups for scripts: the "builtin" object, whose members
// are the expression language's built-in functions, and objects and
// variables of the screen's root (global) namespace by name.
#pragma once

#include "basic/dynamic_object.h"

class KVUI_NAMESPACE;
class UI_VARIABLE;

// "builtin" (kind 6): reading a member gives the built-in function of that
// name (a function value); an unknown name is not answered. Making it
// installs LuaCallNative in the program's script host.
class BUILTIN_OBJECT : public DYNAMIC_OBJECT {
public:
    BUILTIN_OBJECT();
    bool GetProperty(uint32_t member, VARIANT& out) override;
};

// Null for a null or empty name; a known atom is resolved in the root
// namespace; any other name is made by the root namespace's child factory
// (null when it makes nothing).
DYNAMIC_OBJECT* FindRootObjectByName(KVUI_NAMESPACE& root, const char* name);
// The variable (kind 3) of that name among the root namespace's children;
// null for a name that is no atom yet and for anything but a variable.
UI_VARIABLE* FindRootVariableByName(KVUI_NAMESPACE& root, const char* name);
