// MERGEBOX_SKIN_BASE: what every update skin holds: a reference to the
// update engine, taken for the skin's whole life, and the list of its event
// connections, all disconnected when the skin goes.
#pragma once

#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/imergebox_engine.h"
#include "kvcore/interface/imergebox_skin.h"

class MERGEBOX_SKIN_BASE : public IMERGEBOX_SKIN {
public:
    MERGEBOX_SKIN_BASE();
    // Disconnects every recorded connection, then releases the engine.
    ~MERGEBOX_SKIN_BASE() override;
    MERGEBOX_SKIN_BASE(const MERGEBOX_SKIN_BASE&) = delete;
    MERGEBOX_SKIN_BASE& operator=(const MERGEBOX_SKIN_BASE&) = delete;

protected:
    // Null when the repository has no engine.
    IMERGEBOX_ENGINE* Engine() const { return engine_; }
    CONNECTION_LIST& Connections() { return connections_; }

private:
    IMERGEBOX_ENGINE* engine_;
    CONNECTION_LIST connections_;
};
