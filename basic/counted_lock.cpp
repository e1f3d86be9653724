#include "basic/counted_lock.h"

// Only the holder changes the count, inside the critical section: a plain
// load and store do, without a locked read-modify-write.
void COUNTED_LOCK::Enter() {
    section_.Enter();
    count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool COUNTED_LOCK::Leave() {
    const int32_t count = count_.load(std::memory_order_relaxed) - 1;
    count_.store(count, std::memory_order_relaxed);
    section_.Leave();
    return count == 0;
}
