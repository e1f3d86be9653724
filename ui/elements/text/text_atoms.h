// The fixed atom ids of the text element's properties.
#pragma once

#include <cstdint>

// The numbers belong to one fixed id space and are not free to renumber; gaps such as 200 to 277
// have to stay. A constant added here also needs its row in g_textAtoms, or its name is not
// entered at that id.
constexpr uint32_t ATOM_TX_PADDINGLEFT = 197;
constexpr uint32_t ATOM_TX_PADDINGRIGHT = 198;
constexpr uint32_t ATOM_TX_PADDING = 199;
constexpr uint32_t ATOM_TX_FORCEBASELINE = 200;
// Also the key under which the element's text viewer is bound and found.
constexpr uint32_t ATOM_TX_TEXT = 277;
constexpr uint32_t ATOM_TX_USECOLOR3ASBACKGROUND = 328;
constexpr uint32_t ATOM_TX_CLICKED_DX = 350;
constexpr uint32_t ATOM_TX_CLICKED_DY = 351;
constexpr uint32_t ATOM_TX_TWOLINEOFFSET = 356;
constexpr uint32_t ATOM_TX_ANIMATE = 422;
constexpr uint32_t ATOM_TX_WORDWRAP = 436;
constexpr uint32_t ATOM_TX_L2R = 447;
constexpr uint32_t ATOM_TX_UPPER = 448;
constexpr uint32_t ATOM_TX_REPLACETAGS = 449;
constexpr uint32_t ATOM_TX_KEYBOARDELEMENTREF_ALT = 451;
constexpr uint32_t ATOM_TX_FONTTEXTURE = 454;
constexpr uint32_t ATOM_TX_GLOWSIZE = 455;
constexpr uint32_t ATOM_TX_GLOWALPHA = 456;
constexpr uint32_t ATOM_TX_GLOWTYPE = 457;
constexpr uint32_t ATOM_TX_SCROLLSPEED = 505;
constexpr uint32_t ATOM_TX_SCROLLSPACE = 507;
constexpr uint32_t ATOM_TX_NO_HIGHLIGHT_WHEN_PRESSED = 708;
constexpr uint32_t ATOM_TX_LINE_BREAK_METHOD = 710;

// "textW", the read-only text width model (an id of no fixed number).
uint32_t TextWidthAtom();
