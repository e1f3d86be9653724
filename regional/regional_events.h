// The regional module's own events. LANGUAGE_CHANGING_EVENT: a language
// was made current and its dictionaries are loaded (payload one byte, 0).
// VOICE_CHANGED_EVENT: the current voice changed (no payload). The
// language switch's end is LANGUAGE_CHANGED_EVENT, which the collator
// listens to (language_changed_event.h).
#pragma once

#include <cstdint>

#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/typed_event.h"
#include "regional/language_changed_event.h"

DECLARE_EVENT_TYPE(LANGUAGE_CHANGING_EVENT, uint8_t)
DECLARE_EVENT_TYPE(VOICE_CHANGED_EVENT, EMPTY_EVENT_PAYLOAD)

// Tells every listener that the current voice changed.
void FireVoiceChanged();
