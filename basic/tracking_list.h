// TRACKING_LIST: blocks of bookkeeping entries taken from the C runtime heap
// and kept (committed) for the program's lifetime. No allocation is served
// from it; it holds that much runtime memory in use from the start, as the
// memory budget of the device expects. Created with the memory manager.
#pragma once

#include <cstdint>

class TRACKING_LIST {
public:
    static constexpr uint32_t ENTRIES_PER_BLOCK = 512;
    static constexpr uint32_t ENTRY_BYTES = 40;

    // Creates the list head when there is none.
    static void CreateHead();
    // Adds one block when the list holds fewer than 512 entries.
    static void TopUp();
    // Frees every block and the head (again harmless).
    static void Free();

    static uint32_t GetTotalEntries();
    static uint32_t GetBlockCount();
};
