/*
 * Checks the two key functions: the translation of virtual keys into key codes, and the turning of
 * arrow keys with the input rotation.
 */
#include "graphics/key_table.h"

#include <gtest/gtest.h>

namespace {

TEST(KeyTable, VirtualKeysGetTheFrameworksKeyCodes) {
    const struct {
        uint32_t virtualKey, keyCode;
    } cases[] = {{0x25, 0}, {0x27, 1}, {0x26, 2}, {0x28, 3}, {0x20, 4},   {0x08, 15}, {0x1B, 5},  {0x0D, 6},
                 {0xC1, 8}, {0xC4, 11}, {0xC5, 7}, {0x75, 16}, {0x76, 17}, {0x41, 0xFFFF}, {0xFFFFFFFFu, 0xFFFF}};
    // Keys without a code answer 0xFFFF, even for a value as far out as 0xFFFFFFFF.
    for (const auto& c : cases) EXPECT_EQ(LookUpKeyTable(c.virtualKey), c.keyCode) << c.virtualKey;
}

TEST(KeyTable, ArrowKeysTurnWithTheInputRotation) {
    enum : uint32_t { LEFT = 0x25, UP = 0x26, RIGHT = 0x27, DOWN = 0x28 };
    const struct {
        int32_t rotation;
        uint32_t left, up, right, down;
    } cases[] = {{0, LEFT, UP, RIGHT, DOWN},  {90, UP, RIGHT, DOWN, LEFT}, {180, RIGHT, DOWN, LEFT, UP},
                 {270, DOWN, LEFT, UP, RIGHT}, {45, LEFT, UP, RIGHT, DOWN}, {-90, LEFT, UP, RIGHT, DOWN}};
    // A quarter turn moves an arrow one step along left, up, right, down, round to left: LEFT at
    // 270 takes three steps to DOWN. Other angles, -90 included, change nothing.
    for (const auto& c : cases) {
        EXPECT_EQ(RotateArrowKey(LEFT, c.rotation), c.left) << c.rotation;
        EXPECT_EQ(RotateArrowKey(UP, c.rotation), c.up) << c.rotation;
        EXPECT_EQ(RotateArrowKey(RIGHT, c.rotation), c.right) << c.rotation;
        EXPECT_EQ(RotateArrowKey(DOWN, c.rotation), c.down) << c.rotation;
        EXPECT_EQ(RotateArrowKey(0x0D, c.rotation), 0x0Du) << "not an arrow";
    }
}

}  // namespace
