// IEVENT_SERVER: the service that owns one event object per event key.
//
// An event key is an event type's class name followed by "::GetName()"
// ("BATTERY_LOW_EVENT::GetName()"). Publishers and listeners ask the event
// server for the event object by key, so they never need each other. The
// typed accessors of the event types (kvcore/implementation/event_types.h)
// are the usual way in; the operations here serve code that knows only a
// class name.
//
// The event server takes no locks: it belongs to the main thread. Code on
// another thread that must fire posts the fire to the main thread.
#pragma once

#include <cstdint>

#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class CSTRING;
class EVENT_BASE;
class CONNECTION_LIST;
struct CALLBACK_HOLDER;

class IEVENT_SERVER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The event object stored under the key, or null when the key is
    // absent (or its entry still empty). Never inserts.
    virtual EVENT_BASE* Find(const CSTRING& key) = 0;
    // The pointer stored under the key, inserting an entry holding null
    // when the key is absent. The reference stays valid while the server
    // lives.
    virtual EVENT_BASE*& GetEntry(const CSTRING& key) = 0;
    // Connects a listener without payload to the event of that class name
    // (see GetEventByClassName): fills `holder` with {event, connection},
    // records a copy of it in `list` when one is given and returns
    // `holder`. Takes ownership of `callback`. Smaller priorities run first.
    // Reset either the holder or the list's copy, never both: both name
    // the same connection.
    virtual CALLBACK_HOLDER* Connect(CALLBACK_HOLDER* holder, const CSTRING& className,
                                     CALLBACK_OBJECT<void()>* callback, CONNECTION_LIST* list,
                                     int32_t priority) = 0;
    // A new, empty event server that is not the global one.
    virtual IEVENT_SERVER* CreateInstance() = 0;
    // The event object of the class name: the typed one when its typed
    // accessor has run, else a placeholder, created here on first use.
    virtual EVENT_BASE* GetEventByClassName(const CSTRING& className) = 0;
};

// The global event server: the one the repository created, null while
// there is none. Publishers and listeners pass it to the typed accessors.
IEVENT_SERVER* GetGlobalEventServer();
