// The characters keys type, for TranslateMessage: a US keyboard layout.
#pragma once

#include <cstdint>

namespace platform {

// The character a key-down of `virtualKey` types with the given modifier
// states, 0 when it types none. With Ctrl, letters give the control
// characters 1..26 and other keys nothing; Enter, Backspace, Tab and Escape
// give 13, 8, 9 and 27.
char16_t CharacterForKey(uint32_t virtualKey, bool shift, bool capsLock, bool control);

}  // namespace platform
