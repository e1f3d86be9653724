// The message-box events: SHOW_MESSAGEBOX_EVENT with the box shown and
// HIDE_MESSAGEBOX_EVENT with no box reach the first listener only
// (FireFirst); NOTIFICATION_TAGGED_MESSAGEBOX_EVENT with the box's tags and
// MESSAGEBOX_QUEUE_EMPTIED_EVENT with no box reach every listener.
// Listeners that connected before a sender made the event are taken over
// by the typed event.
#pragma once

#include "kvcore/implementation/typed_event.h"

#include <string>
#include <vector>

class MESSAGEBOX;

DECLARE_EVENT_TYPE(SHOW_MESSAGEBOX_EVENT, MESSAGEBOX)
DECLARE_EVENT_TYPE(HIDE_MESSAGEBOX_EVENT, MESSAGEBOX)
DECLARE_EVENT_TYPE(NOTIFICATION_TAGGED_MESSAGEBOX_EVENT, std::vector<std::string>)
DECLARE_EVENT_TYPE(MESSAGEBOX_QUEUE_EMPTIED_EVENT, MESSAGEBOX)
