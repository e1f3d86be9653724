#include "basic/counted_lock.h"

void COUNTED_LOCK::Enter() {
    section_.Enter();
    count_.fetch_add(1, std::memory_order_relaxed);
}

bool COUNTED_LOCK::Leave() {
    const bool last = count_.fetch_sub(1, std::memory_order_relaxed) == 1;
    section_.Leave();
    return last;
}
