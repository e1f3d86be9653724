// Interlocked operations: atomic, fully ordered read-modify-write on 32-bit
// and pointer-sized values in ordinary memory (reference counts, flags).
// Increment and decrement answer the new value; exchange and
// compare-exchange answer the value found before.
#pragma once

#include <cstdint>

namespace platform {

inline int32_t InterlockedIncrement(volatile int32_t* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

inline int32_t InterlockedDecrement(volatile int32_t* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

inline int32_t InterlockedExchange(volatile int32_t* target, int32_t value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Stores `exchange` when the target holds `comparand`.
inline int32_t InterlockedCompareExchange(volatile int32_t* target, int32_t exchange, int32_t comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline intptr_t InterlockedIncrement(volatile intptr_t* value) {
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}

inline intptr_t InterlockedDecrement(volatile intptr_t* value) {
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}

inline intptr_t InterlockedExchange(volatile intptr_t* target, intptr_t value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

inline intptr_t InterlockedCompareExchange(volatile intptr_t* target, intptr_t exchange, intptr_t comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

inline void* InterlockedExchangePointer(void* volatile* target, void* value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

inline void* InterlockedCompareExchangePointer(void* volatile* target, void* exchange, void* comparand) {
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

}  // namespace platform
