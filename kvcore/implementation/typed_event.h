// TYPED_EVENT: what every event type is made of. An event type is a class
// deriving from TYPED_EVENT<ITSELF, PAYLOAD> with a static GetName() that
// answers its key (the class name followed by "::GetName()"); the template
// adds its three operations:
//
//     BATTERY_LOW_EVENT* event = BATTERY_LOW_EVENT::GetSignal(GetGlobalEventServer());
//     BATTERY_LOW_EVENT::Fire(event, &payload);
//     BATTERY_LOW_EVENT::Connect(GetGlobalEventServer(), &holder, callback, &connections_, 100);
//
// Listeners of a type receive a const pointer to its payload, which lives
// for the duration of the fire. DECLARE_EVENT_TYPE declares a type.
#pragma once

#include <new>

#include "kvcore/implementation/event_base.h"

template <typename EVENT, typename PAYLOAD_TYPE>
class TYPED_EVENT : public EVENT_BASE {
public:
    typedef PAYLOAD_TYPE PAYLOAD;
    typedef CALLBACK_OBJECT<void(const PAYLOAD*)> CALLBACK;

    // The type's event object in `server`: created on first use, or built
    // over the placeholder found under the key. Null when `server` is null
    // or memory ran out.
    static EVENT* GetSignal(IEVENT_SERVER* server) {
        return static_cast<EVENT*>(GetTypedEvent(server, EVENT::GetName(), &Create));
    }
    // Delivers `payload` to the event's listeners (a null event: nothing).
    static void Fire(EVENT* event, const PAYLOAD* payload) {
        if (event) event->Deliver(payload, &InvokeWithPayload);
    }
    // Delivers `payload` to the first listener only.
    static void FireFirst(EVENT* event, const PAYLOAD* payload) {
        if (event) event->DeliverToFirst(payload, &InvokeWithPayload);
    }
    // Connects a listener that receives the payload; takes ownership of
    // `callback`. Fills `holder` with {event, connection}, records a copy
    // in `list` when one is given, and returns `holder`. Reset either the
    // holder or the list's copy, never both.
    static CALLBACK_HOLDER* Connect(IEVENT_SERVER* server, CALLBACK_HOLDER* holder, CALLBACK* callback,
                                    CONNECTION_LIST* list, int32_t priority) {
        return ConnectCallback(GetSignal(server), holder, callback, 1, list, priority);
    }

    // Types without a default payload deliver nothing here.
    void FireDefault() override {}
    bool IsPlaceholder() const override { return false; }

private:
    static EVENT_BASE* Create() { return new (std::nothrow) EVENT(); }
    static void InvokeWithPayload(CALLBACK_OBJECT_BASE* callback, const void* payload) {
        static_cast<CALLBACK*>(callback)->Invoke(static_cast<const PAYLOAD*>(payload));
    }
};

#define DECLARE_EVENT_TYPE(NAME, PAYLOAD_TYPE)                                   \
    class NAME final : public TYPED_EVENT<NAME, PAYLOAD_TYPE> {                  \
    public:                                                                      \
        static const char* GetName() { return #NAME "::GetName()"; }             \
    };
