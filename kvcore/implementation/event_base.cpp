/*
 * Keeps the listeners of an event in a priority-ordered linked list and calls them when it fires.
 * Connecting links a new connection and hands out a holder naming event and connection;
 * disconnecting finds the connection again through that holder. The dispatch depth ties firing and
 * disconnecting together: while it is above zero, connections are only marked, and the outermost
 * fire purges them. A typed event that replaces a placeholder takes its list and stays linked to
 * it, so that older holders still find their way.
 */
#include "kvcore/implementation/event_base.h"

#include <cassert>
#include <new>

#include "basic/kvstring.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/thread.h"

namespace {

// Takes a linked connection out of its list and counts it out.
void Unlink(EVENT_SIGNAL* signal, EVENT_CONNECTION* connection) {
    // The end marker is an all-ones pointer with no object behind it, so it must be compared and
    // never dereferenced; at either end the signal's head or tail changes instead of a neighbour.
    EVENT_CONNECTION* end = EventSignalEnd();
    if (connection->prev == end) {
        signal->head = connection->next;
    } else {
        connection->prev->next = connection->next;
    }
    if (connection->next == end) {
        signal->tail = connection->prev;
    } else {
        connection->next->prev = connection->prev;
    }
    // Null links are what IsLinked tests, so they must be cleared here.
    connection->next = nullptr;
    connection->prev = nullptr;
    --signal->count;
}

}  // namespace

// ---------------------------------------------------------------------------
// EVENT_CONNECTION

EVENT_CONNECTION::EVENT_CONNECTION(int32_t connectionPriority, int32_t connectionArity,
                                   CALLBACK_OBJECT_BASE* connectionCallback)
    : priority(connectionPriority), arity(connectionArity), callback(connectionCallback) {}

EVENT_CONNECTION::~EVENT_CONNECTION() { delete callback; }

// ---------------------------------------------------------------------------
// EVENT_BASE

EVENT_BASE::EVENT_BASE() : ownerThread_(platform::GetCurrentThreadId()) {}

EVENT_BASE::~EVENT_BASE() {
    // Listeners whose owners outlive the event server go with it; their
    // owners forget the holders.
    EVENT_CONNECTION* connection = signal_.head;
    while (connection != EventSignalEnd()) {
        // Read before the delete, which takes the link with it.
        EVENT_CONNECTION* next = connection->next;
        delete connection;
        connection = next;
    }
}

void EVENT_BASE::CheckThread() const {
    assert(ownerThread_ == platform::GetCurrentThreadId() && "event object used off its thread");
}

void EVENT_BASE::ReleaseHolder(CALLBACK_HOLDER* holder, int code) { Disconnect(holder, code); }

void EVENT_BASE::Disconnect(CALLBACK_HOLDER* holder, int code) {
    // The connections moved to the successor's list, so its head, tail, count and dispatch depth
    // are the ones that apply, not those of this placeholder.
    if (successor_) {
        successor_->Disconnect(holder, code);
        return;
    }
    CheckThread();
    EVENT_CONNECTION* connection = static_cast<EVENT_CONNECTION*>(holder->cookie);
    if (!connection) return;
    // Deliver may be standing on this connection and reads its `next` once the callback returns;
    // deleting it now would leave that loop on freed memory.
    if (dispatchDepth_ != 0) {
        connection->disconnected = 1;
        purgePending_ = 1;
        return;
    }
    if (connection->IsLinked()) Unlink(&signal_, connection);
    delete connection;
}

void EVENT_BASE::Deliver(const void* payload, EVENT_PAYLOAD_INVOKER invoker) {
    CheckThread();
    ++dispatchDepth_;
    EVENT_CONNECTION* end = EventSignalEnd();
    for (EVENT_CONNECTION* connection = signal_.head; connection != end;) {
        if (!connection->disconnected) {
            // The arity stands for the callback's real type: a wrong arity given at connect time
            // would make this cast call through the wrong signature.
            if (connection->arity == 0) {
                static_cast<CALLBACK_OBJECT<void()>*>(connection->callback)->Invoke();
            } else if (connection->arity == 1 && invoker) {
                invoker(connection->callback, payload);
            }
        }
        // Read after the call: the connection stays linked while it runs,
        // and a newcomer linked behind it is reached.
        connection = connection->next;
    }
    // A nested fire ends with the depth still above zero and leaves the marked connections to the
    // outer loop, which may be standing on one of them.
    if (--dispatchDepth_ == 0) EventSignalPurge(this);
}

void EVENT_BASE::DeliverToFirst(const void* payload, EVENT_PAYLOAD_INVOKER invoker) {
    CheckThread();
    ++dispatchDepth_;
    EVENT_CONNECTION* end = EventSignalEnd();
    EVENT_CONNECTION* connection = signal_.head;
    while (connection != end && connection->disconnected) connection = connection->next;
    // The choice falls on the first unmarked connection even if it cannot be called: with arity 1
    // and no invoker nobody is called, and the next listener is not tried.
    if (connection != end) {
        if (connection->arity == 0) {
            static_cast<CALLBACK_OBJECT<void()>*>(connection->callback)->Invoke();
        } else if (connection->arity == 1 && invoker) {
            invoker(connection->callback, payload);
        }
    }
    if (--dispatchDepth_ == 0) EventSignalPurge(this);
}

EVENT_BASE* EVENT_BASE::GetTypedEvent(IEVENT_SERVER* server, const char* key, EVENT_BASE* (*create)()) {
    if (!server) return nullptr;
    // `entry` is a reference to the server's own slot, so assigning it below replaces the object
    // under the key.
    EVENT_BASE*& entry = server->GetEntry(CSTRING::ConstructLiteral(key));
    if (entry && !entry->IsPlaceholder()) return entry;
    EVENT_BASE* typed = create();
    if (!typed) return nullptr;
    if (EVENT_BASE* placeholder = entry) {
        // The typed object now owns the placeholder and keeps it alive for holders that still name
        // it. Moving the list empties the placeholder, so its destructor does not free the
        // connections a second time.
        typed->predecessor_.reset(placeholder);
        EventSignalMoveConnections(&typed->signal_, &placeholder->signal_);
        placeholder->successor_ = typed;
    }
    entry = typed;
    return typed;
}

CALLBACK_HOLDER* EVENT_BASE::ConnectCallback(EVENT_BASE* event, CALLBACK_HOLDER* holder,
                                             CALLBACK_OBJECT_BASE* callback, int32_t arity, CONNECTION_LIST* list,
                                             int32_t priority) {
    // The callback was handed over for good, so it is destroyed here when no connection can take
    // it.
    if (!event) {
        delete callback;
        *holder = CALLBACK_HOLDER();
        return holder;
    }
    EVENT_CONNECTION* connection = new EVENT_CONNECTION(priority, arity, callback);
    EventSignalConnect(event, connection);
    *holder = CALLBACK_HOLDER(event, connection);
    if (list) list->Append(*holder);
    return holder;
}

// ---------------------------------------------------------------------------
// UNTYPED_EVENT

void UNTYPED_EVENT::FireDefault() { Deliver(nullptr, nullptr); }

// ---------------------------------------------------------------------------
// List operations

void EventSignalConnect(EVENT_BASE* event, EVENT_CONNECTION* connection) {
    event->CheckThread();
    EVENT_SIGNAL& signal = event->signal_;
    EVENT_CONNECTION* end = EventSignalEnd();
    // With priorities 50, 100, 100, a new 100 stops at the first 100 and goes before it. During a
    // fire, a listener that connects another of its own priority therefore puts it behind the
    // loop's position, to be called from the next fire on.
    EVENT_CONNECTION* at = signal.head;
    while (at != end && at->priority < connection->priority) at = at->next;
    if (at == end) {
        connection->prev = signal.tail;
        connection->next = end;
        if (signal.tail == end) {
            signal.head = connection;
        } else {
            signal.tail->next = connection;
        }
        signal.tail = connection;
    } else {
        connection->next = at;
        connection->prev = at->prev;
        if (at->prev == end) {
            signal.head = connection;
        } else {
            at->prev->next = connection;
        }
        at->prev = connection;
    }
    ++signal.count;
}

void EventSignalPurge(EVENT_BASE* event) {
    // The flag spares fires without disconnects a walk through the list.
    if (!event->purgePending_) return;
    EVENT_SIGNAL& signal = event->signal_;
    EVENT_CONNECTION* end = EventSignalEnd();
    for (EVENT_CONNECTION* connection = signal.head; connection != end;) {
        EVENT_CONNECTION* next = connection->next;
        if (connection->disconnected) {
            Unlink(&signal, connection);
            delete connection;
        }
        connection = next;
    }
    event->purgePending_ = 0;
}

void EventSignalMoveConnections(EVENT_SIGNAL* target, EVENT_SIGNAL* source) {
    EVENT_CONNECTION* end = EventSignalEnd();
    // Needed before the splice below, which writes through `source->head`.
    if (source->head == end) return;
    if (target->head == end) {
        // The target is empty, so swapping hands over the whole list and leaves the source empty.
        EVENT_SIGNAL swapped = *target;
        *target = *source;
        *source = swapped;
        return;
    }
    // The lists are joined, not merged: 10, 20 followed by 5 stays 10, 20, 5. The result is
    // ascending only if the source starts no lower than the target ends.
    target->tail->next = source->head;
    source->head->prev = target->tail;
    target->tail = source->tail;
    target->count += source->count;
    *source = EVENT_SIGNAL();
}
