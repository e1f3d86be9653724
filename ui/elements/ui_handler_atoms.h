// The names of the handler attributes of UI objects. The life-cycle, press
// and release handlers have fixed ids; the others are entered into the
// atom table with the element atoms, before any UI file is read (the
// reader keeps only attributes whose names it knows).
#pragma once

#include <cstdint>

constexpr uint32_t ATOM_UI_ONINIT = 281;
constexpr uint32_t ATOM_UI_ONDONE = 282;
constexpr uint32_t ATOM_UI_ONSHOW = 283;
constexpr uint32_t ATOM_UI_ONHIDE = 284;
constexpr uint32_t ATOM_UI_ONCLICK = 291;
constexpr uint32_t ATOM_UI_ONLONGCLICK = 292;
constexpr uint32_t ATOM_UI_ONRELEASE = 293;
constexpr uint32_t ATOM_UI_ONVR_ACTIVATE = 311;

enum class UI_HANDLER_NAME {
    ONDRAGSTART,
    ONDRAGEND,
    ONDRAG,
    ONDRAGENTER,
    ONDRAGLEAVE,
    ONDRAGOVER,
    ONDROP,
    ONCHANGE,
    ONSELECT,
    ONDESELECT,
    ONPANELCHANGE,
};

// The atom of a handler name without a fixed id.
uint32_t GetUiHandlerAtom(UI_HANDLER_NAME name);
// Enters every handler name without a fixed id into the atom table.
void EnterUiHandlerAtoms();
