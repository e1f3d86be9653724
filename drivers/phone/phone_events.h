// The events of the phone: what a provider reports to the manager
// (PHONE_PROVIDER_EVENT with a numbered id) and the typed events the
// manager fires for the UI.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/implementation/event_types.h"

class IPHONE_PROVIDER;

// What a notification carried, numbers and texts each in order.
struct PHONE_EVENT_ARGS {
    std::vector<int32_t> values;
    std::vector<WSTRING> texts;

    // The first number, 0 without one.
    int32_t FirstValue() const { return values.empty() ? 0 : values[0]; }
    // Text `index`, empty when absent.
    WSTRING Text(size_t index) const { return index < texts.size() ? texts[index] : WSTRING(); }
};

struct PHONE_EVENT_DATA {
    CSTRING text;
    CSTRING message;
    const PHONE_EVENT_ARGS* args;  // may be null
};

struct PHONE_PROVIDER_NOTICE {
    int32_t id;
    const PHONE_EVENT_DATA* data;  // may be null
    IPHONE_PROVIDER* provider;
};

// An id the manager does not handle itself, passed on.
struct PHONE_RAW_NOTICE {
    int32_t id;
    const PHONE_EVENT_DATA* data;
};

struct PHONE_PARTY {
    WSTRING number;
    WSTRING name;
};

// Provider notification ids.
enum : int32_t {
    PHONE_ID_UNAVAILABLE = 2,
    PHONE_ID_IDLE = 3,
    PHONE_ID_NO_PHONE = 4,
    PHONE_ID_INCOMING = 10,
    PHONE_ID_OUTGOING = 11,
    PHONE_ID_CONNECTED = 18,
    PHONE_ID_DISCONNECTED = 21,
    PHONE_ID_CALLER_INFO = 22,
    PHONE_ID_CALLED_INFO = 23,
    PHONE_ID_MESSAGE = 100,
    PHONE_ID_BLUETOOTH_STATUS = 201,
};

DECLARE_EVENT_TYPE(PHONE_PROVIDER_EVENT, PHONE_PROVIDER_NOTICE)
DECLARE_EVENT_TYPE(PHONE_IDLE_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(PHONE_INCOMING_CALL_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(PHONE_OUTGOING_CALL_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(PHONE_CALL_CONNECTED_EVENT, EMPTY_EVENT_PAYLOAD)
DECLARE_EVENT_TYPE(PHONE_CALL_DISCONNECTED_EVENT, WSTRING)  // the notification's text
DECLARE_EVENT_TYPE(PHONE_CALLER_INFO_EVENT, PHONE_PARTY)
DECLARE_EVENT_TYPE(PHONE_CALLED_INFO_EVENT, PHONE_PARTY)
DECLARE_EVENT_TYPE(PHONE_RAW_EVENT, PHONE_RAW_NOTICE)
