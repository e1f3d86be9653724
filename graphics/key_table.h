// The framework's key codes for the system's virtual keys, and the arrow
// keys turned like the picture.
#pragma once

#include <cstdint>

struct KEY_TABLE {
    int32_t virtualKey;  // -1 ends the table
    uint32_t keyCode;
};

// The table; its last row has the virtual key -1.
extern const KEY_TABLE KEY_TABLE_ROWS[];

// The key code of the first row with the virtual key; 0xFFFF when none.
uint32_t LookUpKeyTable(uint32_t virtualKey);

// The arrow key (0x25..0x28) as the UI sees it with the input turned by
// `rotation` degrees; other keys, and rotations other than 0, 90, 180 and
// 270, stay unchanged.
uint32_t RotateArrowKey(uint32_t virtualKey, int32_t rotation);
