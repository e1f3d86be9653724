// TIMEFORMAT_CHANGED_EVENT: fired on the main thread when the time or the
// date format changed, for listeners that redraw times and dates.
#pragma once

#include <cstdint>

#include "kvcore/implementation/typed_event.h"

struct TIMEFORMAT_CHANGED_PAYLOAD {
    uint8_t flag;  // always 0
};

DECLARE_EVENT_TYPE(TIMEFORMAT_CHANGED_EVENT, TIMEFORMAT_CHANGED_PAYLOAD)
