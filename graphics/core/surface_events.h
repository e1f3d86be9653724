// Events of the display surfaces; the payload is one byte holding 0.
#pragma once

#include "kvcore/implementation/event_types.h"

// A running surface was suspended (fired before its OnSuspend).
DECLARE_EVENT_TYPE(SURFACE_SUSPENDED, EMPTY_EVENT_PAYLOAD)
// Resume was called on a suspended surface (fired after its OnResume,
// whatever it answered).
DECLARE_EVENT_TYPE(SURFACE_RESUMED, EMPTY_EVENT_PAYLOAD)
