/*
 * Maps virtual keys to key codes by a linear search of a terminated table, and turns arrow keys by
 * stepping round a ring of four.
 */
#include "graphics/key_table.h"

const KEY_TABLE KEY_TABLE_ROWS[] = {
    {0x25, 0},  {0x27, 1},  {0x26, 2},  {0x28, 3},  {0x20, 4},  {0x08, 15}, {0x1B, 5},  {0x0D, 6},
    {0xC1, 8},  {0xC2, 9},  {0xC3, 10}, {0xC4, 11}, {0xC5, 7},  {0x75, 16}, {0x76, 17}, {-1, 0},
};

uint32_t LookUpKeyTable(uint32_t virtualKey) {
    // The end row is tested before its key is compared, so 0xFFFFFFFF, which -1 converts to, also
    // answers 0xFFFF.
    for (const KEY_TABLE* row = KEY_TABLE_ROWS; row->virtualKey != -1; ++row) {
        if (static_cast<uint32_t>(row->virtualKey) == virtualKey) return row->keyCode;
    }
    return 0xFFFF;
}

uint32_t RotateArrowKey(uint32_t virtualKey, int32_t rotation) {
    if (virtualKey < 0x25 || virtualKey > 0x28) return virtualKey;
    // Left, up, right, down in turning order: 90 degrees is one step on.
    static const uint32_t ring[4] = {0x25, 0x26, 0x27, 0x28};
    int32_t steps;
    switch (rotation) {
        case 0: steps = 0; break;
        case 90: steps = 1; break;
        case 180: steps = 2; break;
        case 270: steps = 3; break;
        default: return virtualKey;
    }
    // Down at 90 degrees: (3 + 1) % 4 is 0, which gives left.
    return ring[(virtualKey - 0x25 + steps) % 4];
}
