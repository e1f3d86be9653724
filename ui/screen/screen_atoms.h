// The fixed atom ids of the screen's members and methods. The words the
// screen shares with the elements keep the elements' ids and entries.
#pragma once

#include "ui/elements/element_atoms.h"

#include <cstdint>

constexpr uint32_t ATOM_SCREEN_STATE = 153;
constexpr uint32_t ATOM_SCREEN_NEXTSTATE = 154;
constexpr uint32_t ATOM_SCREEN_PREVSTATE = 155;
constexpr uint32_t ATOM_SCREEN_EMPTYSTATEQUEUE = 156;
constexpr uint32_t ATOM_SCREEN_SETMARKER = 157;
constexpr uint32_t ATOM_SCREEN_CLEARTOMARKER = 158;
constexpr uint32_t ATOM_SCREEN_CLEARTOSTATE = 159;
constexpr uint32_t ATOM_SCREEN_CAN_SWITCH_STATE = 160;
constexpr uint32_t ATOM_SCREEN_PLAYSOUND = 162;
constexpr uint32_t ATOM_SCREEN_CREATE = 167;
constexpr uint32_t ATOM_SCREEN_POPUP = 168;
constexpr uint32_t ATOM_SCREEN_KEY = 169;
constexpr uint32_t ATOM_SCREEN_KEY_SAVE = 170;
constexpr uint32_t ATOM_SCREEN_KEY_RESTORE = 171;
constexpr uint32_t ATOM_SCREEN_REGISTERKEYCODE = 172;
constexpr uint32_t ATOM_SCREEN_KEY_HANDLER = 173;
constexpr uint32_t ATOM_SCREEN_CANCEL_MOUSE = 174;
constexpr uint32_t ATOM_SCREEN_ISVISIBLE = ATOM_EL_ISVISIBLE;
constexpr uint32_t ATOM_SCREEN_HIDE = ATOM_EL_HIDE;
constexpr uint32_t ATOM_SCREEN_APP_RESTART = 182;
constexpr uint32_t ATOM_SCREEN_W = ATOM_EL_W;
constexpr uint32_t ATOM_SCREEN_H = ATOM_EL_H;
constexpr uint32_t ATOM_SCREEN_DISABLEKBKEYS = 367;
constexpr uint32_t ATOM_SCREEN_EXIT = 421;
constexpr uint32_t ATOM_SCREEN_GESTURE = 482;
constexpr uint32_t ATOM_SCREEN_ISENABLED = ATOM_EL_ISENABLED;
constexpr uint32_t ATOM_SCREEN_DO_MEMDUMP = 665;
constexpr uint32_t ATOM_SCREEN_ATTACHANIMLAYER = 692;
constexpr uint32_t ATOM_SCREEN_SETLASTANIM = 693;
constexpr uint32_t ATOM_SCREEN_SAVE_LAYERS = 694;
constexpr uint32_t ATOM_SCREEN_RESTORE_LAYERS = 695;
constexpr uint32_t ATOM_SCREEN_DROP_STATE = 696;
constexpr uint32_t ATOM_SCREEN_UPDATE_MAPLAYER_EXCLUSIONS = 697;
constexpr uint32_t ATOM_SCREEN_GET_NODES_BY_TAG_NAME = ATOM_EL_GET_NODES_BY_TAG_NAME;

// Enters the names with their fixed ids, the shared ones through the
// elements' list (also when the atom table was built before these lists
// were registered).
void LinkScreenAtoms();
