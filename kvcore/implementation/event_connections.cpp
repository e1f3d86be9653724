/*
 * Ties a connection list to the global event server it was filled from, and empties the list when
 * another server has taken that one's place.
 */
#include "kvcore/implementation/event_connections.h"

#include "kvcore/interface/ievent_server.h"

EVENT_CONNECTIONS::~EVENT_CONNECTIONS() { Clear(2); }

IEVENT_SERVER* EVENT_CONNECTIONS::Server() {
    IEVENT_SERVER* current = GetGlobalEventServer();
    if (current != server_) {
        Clear(0);
        server_ = current;
    }
    return server_;
}

void EVENT_CONNECTIONS::Clear(int code) {
    if (server_ && GetGlobalEventServer() == server_) {
        list_.Clear(code);
    } else {
        list_.Forget();
    }
    server_ = nullptr;
}
