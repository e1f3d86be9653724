/*
 * Keeps a linked chain of zeroed heap blocks behind one process-wide head. The head must be
 * created first, since topping up without it does nothing. Each block counts as 512 entries at
 * once, so a single block already satisfies the top-up test, and later calls add nothing until the
 * list is freed and created anew. One mutex guards the head and the chain in every function.
 */
#include "basic/tracking_list.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct TRACKING_BLOCK {
    TRACKING_BLOCK* next;
    uint32_t entryCount;
    uint8_t bitmap[64];
    uint8_t entries[TRACKING_LIST::ENTRIES_PER_BLOCK][TRACKING_LIST::ENTRY_BYTES];
};

struct LIST_HEAD {
    uint32_t totalEntries;
    TRACKING_BLOCK* first;
    TRACKING_BLOCK* last;
};

std::mutex g_mutex;
LIST_HEAD* g_head = nullptr;

}  // namespace

void TRACKING_LIST::CreateHead() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // calloc gives a head with no blocks and a total of 0. If it fails, g_head stays null, which
    // the other functions treat as an empty list.
    if (!g_head) g_head = static_cast<LIST_HEAD*>(std::calloc(1, sizeof(LIST_HEAD)));
}

void TRACKING_LIST::TopUp() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_head || g_head->totalEntries >= ENTRIES_PER_BLOCK) return;
    auto* block = static_cast<TRACKING_BLOCK*>(std::malloc(sizeof(TRACKING_BLOCK)));
    if (!block) return;
    // Written through so that the memory is committed now.
    std::memset(block, 0, sizeof *block);
    block->entryCount = ENTRIES_PER_BLOCK;
    if (g_head->last) {
        g_head->last->next = block;
    } else {
        g_head->first = block;
    }
    g_head->last = block;
    g_head->totalEntries += ENTRIES_PER_BLOCK;
}

void TRACKING_LIST::Free() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_head) return;
    for (TRACKING_BLOCK* block = g_head->first; block;) {
        TRACKING_BLOCK* next = block->next;
        std::free(block);
        block = next;
    }
    std::free(g_head);
    g_head = nullptr;
}

uint32_t TRACKING_LIST::GetTotalEntries() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_head ? g_head->totalEntries : 0;
}

uint32_t TRACKING_LIST::GetBlockCount() {
    std::lock_guard<std::mutex> lock(g_mutex);
    uint32_t count = 0;
    if (g_head) {
        for (TRACKING_BLOCK* block = g_head->first; block; block = block->next) ++count;
    }
    return count;
}
