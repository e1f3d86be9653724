// Event types of the main window's input and display: touch reports, wheel
// notches, screenshot requests and the demo video's start and stop (during
// which the main window does not paint).
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/implementation/event_types.h"

// Touch kinds.
enum : uint8_t {
    TOUCH_KIND_MOVE = 3,
    TOUCH_KIND_PRESS = 4,
    TOUCH_KIND_RELEASE = 5,
};

// One touch report of TOUCH_EVENT, in GUI coordinates.
struct TOUCH_INPUT {
    uint32_t reserved = 0;
    int16_t x = 0;
    int16_t y = 0;
    uint32_t time = 0;  // the message time
    uint8_t kind = 0;
    uint8_t zero = 0;
    uint8_t realInput = 1;  // 1: from the pointer, not synthesised by the UI
};

struct WHEEL_INPUT {
    int32_t kind = 1;
    int32_t reserved = 0;
    float notches = 0;  // positive away from the user
    uint32_t time = 0;
};

// Who asked for a picture and how it is named (graphics/screenshot_state.h).
class SCREENSHOT_REQUESTER;
class SCREENSHOT_NAMER;

struct SCREENSHOT_REQUEST {
    SCREENSHOT_REQUESTER* requester = nullptr;  // told when the picture is written
    SCREENSHOT_NAMER* namer = nullptr;          // null: the default namer
    WSTRING fileName;  // empty: the default name
    uint8_t flag = 1;
};

DECLARE_EVENT_TYPE(WHEEL_EVENT, WHEEL_INPUT)
DECLARE_EVENT_TYPE(SCREENSHOT_REQUEST_EVENT, SCREENSHOT_REQUEST)
DECLARE_EVENT_TYPE(DEMO_VIDEO_STARTED_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(DEMO_VIDEO_STOPPED_EVENT, EMPTY_EVENT_PAYLOAD)
