// The fixed ids of the UI language's name-resolution words. Ids 728 to 786
// are the reserved words ("LAYER" to "lua"): they name context objects and
// are never created as namespace children.
#pragma once

#include <cstdint>

constexpr uint32_t ATOM_UI_LAYER = 728;          // "LAYER": the current object's layer
constexpr uint32_t ATOM_UI_PARENT = 754;         // "PARENT"
constexpr uint32_t ATOM_UI_SUBLAYER = 755;       // "SUBLAYER"
constexpr uint32_t ATOM_UI_SELF = 756;           // "SELF"
constexpr uint32_t ATOM_UI_OWNER = 757;          // "OWNER"
constexpr uint32_t ATOM_UI_OUTER = 758;          // "OUTER": the parent namespace
constexpr uint32_t ATOM_UI_INNER = 759;          // "INNER": the namespace itself
constexpr uint32_t ATOM_UI_NAMESPACE = 760;      // "_NAMESPACE_": the namespace's path text
constexpr uint32_t ATOM_UI_GLOBAL = 785;         // "global": the screen's global namespace
constexpr uint32_t ATOM_UI_LUA = 786;            // "lua": the script environment's object
constexpr uint32_t ATOM_UI_CURRENT_STATE = 787;  // "CurrentState": the screen's current state

constexpr uint32_t FIRST_RESERVED_UI_ATOM = ATOM_UI_LAYER;
constexpr uint32_t LAST_RESERVED_UI_ATOM = ATOM_UI_LUA;

constexpr bool IsReservedUiAtom(uint32_t atom) {
    return atom >= FIRST_RESERVED_UI_ATOM && atom <= LAST_RESERVED_UI_ATOM;
}
