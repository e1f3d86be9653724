// STATE_CHANGED_EVENT: fired on the main thread when a UI state was
// activated; the payload is the state.
#pragma once

#include "kvcore/implementation/typed_event.h"

class KVUI_STATE;

DECLARE_EVENT_TYPE(STATE_CHANGED_EVENT, KVUI_STATE)
