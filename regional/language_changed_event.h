// LANGUAGE_CHANGED_EVENT: the regional settings changed the current
// language. No payload.
#pragma once

#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/typed_event.h"

DECLARE_EVENT_TYPE(LANGUAGE_CHANGED_EVENT, EMPTY_EVENT_PAYLOAD)
