// EVENT_CONNECTIONS: a subscriber's connections to the global event server,
// with the server they were made with. An object that can outlive the
// server (a service the repository destroys after it) drops them safely:
// while that server is still the global one they are reset; once it is
// gone they are only forgotten, for their signals went with it.
#pragma once

#include "kvcore/implementation/connection_list.h"

class IEVENT_SERVER;

class EVENT_CONNECTIONS {
public:
    EVENT_CONNECTIONS() = default;
    // Clear(2).
    ~EVENT_CONNECTIONS();
    EVENT_CONNECTIONS(const EVENT_CONNECTIONS&) = delete;
    EVENT_CONNECTIONS& operator=(const EVENT_CONNECTIONS&) = delete;

    // The global event server to connect to, remembered for Clear; null
    // without one. Connections made before go with the earlier server.
    IEVENT_SERVER* Server();
    // The list to hand to every connect.
    CONNECTION_LIST* List() { return &list_; }
    // Resets every connection with `code` while the remembered server is
    // the global one, else forgets them; empty afterwards.
    void Clear(int code);

private:
    IEVENT_SERVER* server_ = nullptr;
    CONNECTION_LIST list_;
};
