// Events of the sound system that other parts of the device platform fire.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/implementation/typed_event.h"

// A source of sound started (state 1) or stopped (0) playing: "vmc_phone"
// for a phone call.
struct SOUND_STATE {
    int32_t state;
    CSTRING source;
};

DECLARE_EVENT_TYPE(SOUND_STATE_EVENT, SOUND_STATE)

// The operating system reports whether sound can be played (true) or not.
DECLARE_EVENT_TYPE(OS_SOUND_STATE_CHANGED_EVENT, bool)
