/*
 * Translates SDL key codes in two stages: runs of keys that are consecutive in both numberings are
 * shifted by arithmetic, and the rest are looked up one by one in a table. A key found in neither
 * gives 0.
 */
#include "platform/sdl_keys.h"

#include <SDL_keycode.h>

#include "platform/virtual_keys.h"

namespace platform {

namespace {

struct KEY_PAIR {
    int32_t sdl;
    uint32_t virtualKey;
};

// Several SDL keys may share a virtual key, as both Enter keys do; the search takes the first row
// whose SDL code matches.
const KEY_PAIR KEYS[] = {
    {SDLK_BACKSPACE, VK_BACK},     {SDLK_TAB, VK_TAB},           {SDLK_RETURN, VK_RETURN},
    {SDLK_KP_ENTER, VK_RETURN},    {SDLK_ESCAPE, VK_ESCAPE},     {SDLK_SPACE, VK_SPACE},
    {SDLK_LSHIFT, VK_SHIFT},       {SDLK_RSHIFT, VK_SHIFT},      {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},      {SDLK_LALT, VK_MENU},         {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},        {SDLK_CAPSLOCK, VK_CAPITAL},  {SDLK_PAGEUP, VK_PRIOR},
    {SDLK_PAGEDOWN, VK_NEXT},      {SDLK_END, VK_END},           {SDLK_HOME, VK_HOME},
    {SDLK_LEFT, VK_LEFT},          {SDLK_UP, VK_UP},             {SDLK_RIGHT, VK_RIGHT},
    {SDLK_DOWN, VK_DOWN},          {SDLK_PRINTSCREEN, VK_SNAPSHOT}, {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},      {SDLK_LGUI, VK_LWIN},         {SDLK_RGUI, VK_RWIN},
    {SDLK_APPLICATION, VK_APPS},   {SDLK_KP_MULTIPLY, VK_MULTIPLY}, {SDLK_KP_PLUS, VK_ADD},
    {SDLK_KP_MINUS, VK_SUBTRACT},  {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_KP_DIVIDE, VK_DIVIDE},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK}, {SDLK_SCROLLLOCK, VK_SCROLL}, {SDLK_SEMICOLON, VK_OEM_1},
    {SDLK_EQUALS, VK_OEM_PLUS},    {SDLK_COMMA, VK_OEM_COMMA},   {SDLK_MINUS, VK_OEM_MINUS},
    {SDLK_PERIOD, VK_OEM_PERIOD},  {SDLK_SLASH, VK_OEM_2},       {SDLK_BACKQUOTE, VK_OEM_3},
    {SDLK_LEFTBRACKET, VK_OEM_4},  {SDLK_BACKSLASH, VK_OEM_5},   {SDLK_RIGHTBRACKET, VK_OEM_6},
    {SDLK_QUOTE, VK_OEM_7},
};

}  // namespace

uint32_t VirtualKeyFromSdlKey(int32_t sdlKey) {
    // SDL's letter codes are the lower-case characters and the virtual keys the upper-case ones:
    // 'c' (99) becomes 'C' (67).
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z) return static_cast<uint32_t>('A' + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9) return static_cast<uint32_t>('0' + (sdlKey - SDLK_0));
    if (sdlKey >= SDLK_F1 && sdlKey <= SDLK_F12) return VK_F1 + static_cast<uint32_t>(sdlKey - SDLK_F1);
    // SDL numbers F13 to F24 apart from F1 to F12, so they need their own range; F15 gives VK_F1 +
    // 14.
    if (sdlKey >= SDLK_F13 && sdlKey <= SDLK_F24) return VK_F1 + 12 + static_cast<uint32_t>(sdlKey - SDLK_F13);
    // SDL places keypad 0 after keypad 9, while VK_NUMPAD0 comes before VK_NUMPAD1, so 0 is
    // handled separately below.
    if (sdlKey >= SDLK_KP_1 && sdlKey <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<uint32_t>(sdlKey - SDLK_KP_1);
    if (sdlKey == SDLK_KP_0) return VK_NUMPAD0;
    for (const KEY_PAIR& pair : KEYS) {
        if (pair.sdl == sdlKey) return pair.virtualKey;
    }
    return 0;
}

}  // namespace platform
