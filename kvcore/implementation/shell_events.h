// Event types of the application shell: the keyboard events the main
// window fires for key messages (listeners rewrite or drop the key in
// ascending priority; setting handled stops the message) and the
// announcement that the main configuration is loaded.
#pragma once

#include <cstdint>

#include "kvcore/implementation/event_types.h"

struct KEYDOWN_EVENT_RECORD {
    uint8_t handled = 0;
    uint32_t virtualKey = 0;
    uint32_t keyCode = 0xFFFF;  // the framework key code
    uint32_t repeatCount = 0;   // low 16 bits of lParam
    uint32_t lParam = 0;
    uint8_t printable = 0;
};

struct KEYUP_EVENT_RECORD {
    uint8_t handled = 0;
    uint32_t virtualKey = 0;
    uint32_t keyCode = 0xFFFF;
    uint32_t lParam = 0;
    uint8_t printable = 0;
};

struct CHAR_EVENT_RECORD {
    uint8_t handled = 0;
    uint32_t character = 0;
};

// The payload is the address of the record, which belongs to the firing
// window procedure; listeners change the record through it.
DECLARE_EVENT_TYPE(OS_KEYBOARD_KEYDOWN_EVENT, KEYDOWN_EVENT_RECORD*)
DECLARE_EVENT_TYPE(OS_KEYBOARD_KEYUP_EVENT, KEYUP_EVENT_RECORD*)
DECLARE_EVENT_TYPE(OS_KEYBOARD_CHAR_EVENT, CHAR_EVENT_RECORD*)

DECLARE_EVENT_TYPE(SYS_CONFIG_LOADED_EVENT, EMPTY_EVENT_PAYLOAD)
