// The virtual key of an SDL2 key code (SDL_Keycode), 0 for keys the system
// has no virtual key for. Both Shift, Ctrl and Alt keys give the plain
// VK_SHIFT, VK_CONTROL and VK_MENU.
#pragma once

#include <cstdint>

namespace platform {

uint32_t VirtualKeyFromSdlKey(int32_t sdlKey);

}  // namespace platform
