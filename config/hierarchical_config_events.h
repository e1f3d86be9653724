// The event of the hierarchical configuration server: a configuration of
// that name (the payload) was just made.
#pragma once

#include "basic/kvstring.h"
#include "kvcore/implementation/typed_event.h"

DECLARE_EVENT_TYPE(NEW_HIERARCHICAL_CONFIG_EVENT, CSTRING)
