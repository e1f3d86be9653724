// Events of the operating-system volume.
#pragma once

#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/typed_event.h"

// The master volume or its mute was applied anew.
DECLARE_EVENT_TYPE(OS_VOLUME_CHANGED_EVENT, EMPTY_EVENT_PAYLOAD)
