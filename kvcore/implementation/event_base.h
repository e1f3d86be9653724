// Event objects and their connections.
//
// EVENT_BASE is the object the event server keeps per event key. It holds
// its listeners in an EVENT_SIGNAL, a doubly linked list of
// EVENT_CONNECTIONs in ascending priority order, and delivers a fire to
// every listener that is not marked disconnected. Disconnecting during a
// fire only marks the connection; the outermost fire unlinks and destroys
// the marked ones when it ends, so a fire allocates and frees nothing.
//
// There are two kinds of event object:
//   UNTYPED_EVENT  a placeholder, made when an event is looked up by class
//                  name before its typed accessor ran; it delivers calls
//                  without payload only;
//   typed          one per event type (kvcore/implementation/typed_event.h);
//                  when it finds a placeholder under its key it takes over
//                  the placeholder's connections and becomes its successor,
//                  so holders made on the placeholder keep working.
//
// Every connect fills a CALLBACK_HOLDER {event, connection}; resetting it
// disconnects. Nothing here locks: one event object is used by one thread,
// the main thread. Debug builds check that thread.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"

class CONNECTION_LIST;
class EVENT_BASE;
class IEVENT_SERVER;

// One listener.
class EVENT_CONNECTION {
public:
    // Takes ownership of `callback`: a CALLBACK_OBJECT<void()> for arity 0,
    // a CALLBACK_OBJECT<void(const PAYLOAD*)> for arity 1.
    EVENT_CONNECTION(int32_t priority, int32_t arity, CALLBACK_OBJECT_BASE* callback);
    // Destroys the callback object.
    virtual ~EVENT_CONNECTION();
    EVENT_CONNECTION(const EVENT_CONNECTION&) = delete;
    EVENT_CONNECTION& operator=(const EVENT_CONNECTION&) = delete;

    bool IsLinked() const { return next != nullptr; }

    // The end marker at the ends of a list; both links are null while the
    // connection is in no list.
    EVENT_CONNECTION* next = nullptr;
    EVENT_CONNECTION* prev = nullptr;
    int32_t priority;
    int32_t arity;  // 0: called without arguments, 1: with the payload pointer
    int32_t disconnected = 0;
    CALLBACK_OBJECT_BASE* callback;
};

// The end marker of a connection list: the all-ones pointer, not null.
inline EVENT_CONNECTION* EventSignalEnd() { return reinterpret_cast<EVENT_CONNECTION*>(~uintptr_t(0)); }

// The connection list of an event object, in ascending priority order.
struct EVENT_SIGNAL {
    EVENT_CONNECTION* head = EventSignalEnd();
    EVENT_CONNECTION* tail = EventSignalEnd();
    int32_t count = 0;

    bool IsEmpty() const { return head == EventSignalEnd(); }
};

// Calls an arity-1 callback with the payload; each event type has one that
// knows the callback's signature.
typedef void (*EVENT_PAYLOAD_INVOKER)(CALLBACK_OBJECT_BASE* callback, const void* payload);

class EVENT_BASE : public CALLBACK_OWNER {
public:
    EVENT_BASE();
    // A typed object destroys the placeholder it replaced. Connections
    // still in the list are destroyed with it: their holders must not be
    // reset afterwards, only forgotten.
    virtual ~EVENT_BASE();
    EVENT_BASE(const EVENT_BASE&) = delete;
    EVENT_BASE& operator=(const EVENT_BASE&) = delete;

    // Removes the connection the holder names (its cookie). A placeholder
    // with a successor passes the call on to it. During a fire the
    // connection is only marked and freed at the end of the outermost fire;
    // otherwise it is unlinked (when linked) and destroyed. A holder
    // without connection changes nothing. The code is otherwise ignored.
    void Disconnect(CALLBACK_HOLDER* holder, int code);
    // The holder's release: Disconnect.
    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override;

    // Fires without payload. A placeholder calls its arity-0 listeners; a
    // typed object does nothing unless its type has a default payload.
    virtual void FireDefault() = 0;
    virtual bool IsPlaceholder() const = 0;

    // Delivers one fire: every connection not marked disconnected, in list
    // order; arity 0 without arguments, arity 1 through `invoker` with the
    // payload (skipped when `invoker` is null). Nested fires are allowed;
    // the outermost one purges.
    void Deliver(const void* payload, EVENT_PAYLOAD_INVOKER invoker);
    // The same for the first connection not marked disconnected only.
    void DeliverToFirst(const void* payload, EVENT_PAYLOAD_INVOKER invoker);

    // The connection list (EventSignalMoveConnections works on lists).
    const EVENT_SIGNAL& GetConnections() const { return signal_; }
    EVENT_SIGNAL* GetConnectionList() { return &signal_; }
    int32_t GetDispatchDepth() const { return dispatchDepth_; }
    bool IsPurgePending() const { return purgePending_ != 0; }
    EVENT_BASE* GetSuccessor() const { return successor_; }
    EVENT_BASE* GetPredecessor() const { return predecessor_.get(); }

    // The typed accessor's work for one key: the object under the key,
    // made with `create` when the entry is empty, or made over the
    // placeholder found there (taking over its connections). Null when
    // `server` is null or the object cannot be made.
    static EVENT_BASE* GetTypedEvent(IEVENT_SERVER* server, const char* key, EVENT_BASE* (*create)());
    // Connects `callback` to `event` with the arity and priority, fills
    // `holder`, records a copy in `list` when given; returns `holder`.
    // Without an event the callback is destroyed and the holder emptied.
    static CALLBACK_HOLDER* ConnectCallback(EVENT_BASE* event, CALLBACK_HOLDER* holder, CALLBACK_OBJECT_BASE* callback,
                                            int32_t arity, CONNECTION_LIST* list, int32_t priority);

protected:
    // Debug builds: stops when called on another thread than the one that
    // made the object.
    void CheckThread() const;

private:
    friend void EventSignalConnect(EVENT_BASE* event, EVENT_CONNECTION* connection);
    friend void EventSignalPurge(EVENT_BASE* event);

    int32_t dispatchDepth_ = 0;
    int32_t purgePending_ = 0;
    EVENT_SIGNAL signal_;
    EVENT_BASE* successor_ = nullptr;
    std::unique_ptr<EVENT_BASE> predecessor_;
    uint32_t ownerThread_;
};

// The placeholder event object.
class UNTYPED_EVENT final : public EVENT_BASE {
public:
    // Calls every arity-0 connection not marked disconnected.
    void FireDefault() override;
    bool IsPlaceholder() const override { return true; }
};

// Links a connection before the first one of greater or equal priority (so
// a newcomer runs before earlier ones of equal priority), or at the tail;
// counts it.
void EventSignalConnect(EVENT_BASE* event, EVENT_CONNECTION* connection);
// Unlinks and destroys the connections marked disconnected, when a purge is
// pending; clears the pending flag.
void EventSignalPurge(EVENT_BASE* event);
// Moves every connection of `source` behind those of `target`, keeping
// their order; `source` is left empty.
void EventSignalMoveConnections(EVENT_SIGNAL* target, EVENT_SIGNAL* source);
