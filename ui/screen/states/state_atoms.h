// The words of the UI states and of the state manager as atoms: handler
// names, state members and the manager's methods and properties. Interned
// on first use; the ids stay for the life of the atom table.
#pragma once

#include <cstdint>

struct STATE_ATOMS {
    // Handlers.
    uint32_t init;
    uint32_t done;
    uint32_t enter;
    uint32_t exit;
    // State members.
    uint32_t extends;
    uint32_t useLayers;
    uint32_t removeLayers;
    uint32_t skipLayers;
    uint32_t isActive;
    uint32_t isEntered;
    uint32_t entered;
    uint32_t deleteLastFocus;   // "DELETELASTFOCUS"
    // Manager members.
    uint32_t getQueueSize;
    uint32_t currentState;      // "CurrentState"
};

const STATE_ATOMS& GetStateAtoms();
