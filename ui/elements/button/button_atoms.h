// The fixed atom ids of the buttons' properties (BUTTON, PUSHBUTTON, RADIO
// and CHECKBOX), as the UI language's static atom table numbers them.
#pragma once

#include <cstdint>

// VALUE (2) and value (26) are separate atoms, so a property table has to list both spellings. The
// push button sends both to one setter, while the check box accepts only the upper-case one and
// refuses 26.
constexpr uint32_t ATOM_BT_VALUE_UPPER = 2;   // "VALUE"
constexpr uint32_t ATOM_BT_VALUE = 26;        // "value"
constexpr uint32_t ATOM_BT_ICONALIGN = 192;
constexpr uint32_t ATOM_BT_BMPALIGN = 193;
constexpr uint32_t ATOM_BT_ICONVALIGN = 225;
constexpr uint32_t ATOM_BT_BMPVALIGN = 227;
constexpr uint32_t ATOM_BT_REPEAT_DELAY = 278;
constexpr uint32_t ATOM_BT_REPEAT_INTERVAL = 279;
constexpr uint32_t ATOM_BT_SPR = 316;
constexpr uint32_t ATOM_BT_S = 343;
constexpr uint32_t ATOM_BT_A = 344;
// Also the slot under which VALUEMODEL keeps its binding, so the model's changes arrive through
// the VAR setter.
constexpr uint32_t ATOM_BT_VAR = 347;
constexpr uint32_t ATOM_BT_GROUP = 348;
constexpr uint32_t ATOM_BT_CHECKED = 349;
constexpr uint32_t ATOM_BT_CHECKHIT = 352;
constexpr uint32_t ATOM_BT_HITMASK = 353;
constexpr uint32_t ATOM_BT_ICONSPR = 360;
constexpr uint32_t ATOM_BT_ICONPHASE = 361;
constexpr uint32_t ATOM_BT_ICONGRABX = 362;
constexpr uint32_t ATOM_BT_ICONGRABY = 363;
constexpr uint32_t ATOM_BT_ICONPHASESYNC = 364;
constexpr uint32_t ATOM_BT_INVERTSEL = 477;
constexpr uint32_t ATOM_BT_CLICKED_COLORING = 486;
constexpr uint32_t ATOM_BT_ACTIVATEBYARROWS = 533;
constexpr uint32_t ATOM_BT_ICONINDEX = 535;
constexpr uint32_t ATOM_BT_ICONID = 536;
constexpr uint32_t ATOM_BT_NORELEASEONLONGCLICK = 537;
constexpr uint32_t ATOM_BT_SHOWPRESSED = 538;
constexpr uint32_t ATOM_BT_SHOWPRESSEDCOLORING = 539;
constexpr uint32_t ATOM_BT_PRESSED_HILITE_ONLY = 541;
constexpr uint32_t ATOM_BT_BOOLEXPR = 581;
constexpr uint32_t ATOM_BT_BOOLMODEL = 582;
constexpr uint32_t ATOM_BT_VALUEMODEL = 583;
constexpr uint32_t ATOM_BT_CLICKMODEL = 589;
constexpr uint32_t ATOM_BT_ICONMODEL = 591;
// Also the slot of the viewer on the group's model, whether GROUP or GROUPMODEL named that model.
constexpr uint32_t ATOM_BT_GROUPMODEL = 613;
constexpr uint32_t ATOM_BT_ICON_HUESHIFT = 620;
// Unlike CHECKED (349), this spelling can be read back from a push button, as 1 or 0. Both
// spellings share the push button's setter.
constexpr uint32_t ATOM_BT_CHECKED_LOWER = 841;   // "checked"

// Names without a fixed id, interned on first use.
uint32_t OnMouseLeaveAtom();
uint32_t PressMethodAtom();
uint32_t UnpressMethodAtom();
uint32_t ClearFocusMethodAtom();
