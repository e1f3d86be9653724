/*
 * Keeps the values in one block that is enlarged only when an append finds it full.
 */
#include "basic/int_array.h"

#include "basic/memory.h"

INTARRAY::~INTARRAY() { FreeMemory(items_); }

int32_t INTARRAY::Add(const int32_t* value) {
    if (count_ == INT32_MAX) return -1;
    if (count_ + 1 > capacity_) {
        // 64-bit, so the growth cannot overflow; from empty the capacities run 2, 4, 7, 10.
        int64_t capacity = int64_t{capacity_} + capacity_ / 4 + 2;
        if (capacity > INT32_MAX) capacity = INT32_MAX;
        void* grown = ReallocMemory(items_, static_cast<size_t>(capacity) * sizeof(int32_t));
        if (grown == nullptr) return -1;
        items_ = static_cast<int32_t*>(grown);
        capacity_ = static_cast<int32_t>(capacity);
    }
    items_[count_] = *value;
    return count_++;
}
