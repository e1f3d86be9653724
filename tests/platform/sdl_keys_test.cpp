/*
 * Checks the table that turns SDL key codes into virtual key codes, one row per key, with 0
 * expected for keys that have no counterpart.
 */
#include "platform/sdl_keys.h"

#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include "platform/virtual_keys.h"

namespace {

using namespace platform;

TEST(SdlKeys, DesktopKeysBecomeVirtualKeys) {
    struct Case {
        int32_t sdl;
        uint32_t virtualKey;
    };
    // SDL numbers F1 to F12 and F13 to F24 in two separate runs, so rows stand on both sides of
    // that gap: F12 must give VK_F1 + 11 and F13 must follow with VK_F1 + 12.
    const Case cases[] = {
        {SDLK_a, 'A'},
        {SDLK_z, 'Z'},
        {SDLK_0, '0'},
        {SDLK_9, '9'},
        {SDLK_F1, VK_F1},
        {SDLK_F5, VK_F1 + 4},
        {SDLK_F12, VK_F1 + 11},
        {SDLK_F13, VK_F1 + 12},
        {SDLK_F24, VK_F1 + 23},
        {SDLK_KP_0, VK_NUMPAD0},
        {SDLK_KP_9, VK_NUMPAD0 + 9},
        {SDLK_RETURN, VK_RETURN},
        {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_ESCAPE, VK_ESCAPE},
        {SDLK_BACKSPACE, VK_BACK},
        {SDLK_LSHIFT, VK_SHIFT},
        {SDLK_RCTRL, VK_CONTROL},
        {SDLK_LGUI, VK_LWIN},
        {SDLK_RGUI, VK_RWIN},
        {SDLK_LEFT, VK_LEFT},
        {SDLK_PAGEDOWN, VK_NEXT},
        {SDLK_SLASH, VK_OEM_2},
        {SDLK_QUOTE, VK_OEM_7},
        {SDLK_UNKNOWN, 0},
        {SDLK_MUTE, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromSdlKey(c.sdl), c.virtualKey) << c.sdl;
}

}  // namespace
