/*
 * Frees the bytes and the block when a decrement finds the count at 1.
 */
#include "filesys/shared_data_block.h"

#include "basic/memory.h"

SHARED_DATA_BLOCK::~SHARED_DATA_BLOCK() { FreeMemory(data); }

void SHARED_DATA_BLOCK::Release() {
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}
