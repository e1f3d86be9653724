/*
 * Manages a growable array of untyped pointers, limited to MAX_COUNT slots. OwnsElements decides
 * whether emptying or removing also frees the elements. Clear gives them to FreeMemory while
 * DeleteAll and RemoveMatching treat them as PTRARRAY_OBJECT, so the call used must match how the
 * elements were allocated.
 */
#include "basic/ptr_array.h"

#include "basic/memory.h"

#include <cstring>

PTRARRAY::~PTRARRAY() { FreeMemory(items_); }

void PTRARRAY::SetCapacity(int32_t capacity) {
    items_ = static_cast<void**>(ReallocMemory(items_, static_cast<size_t>(capacity) * sizeof(void*)));
    // The capacity sits above a flag in the lowest bit, which is preserved: capacity 10 with the
    // flag set is stored as 21.
    capacityCode_ = static_cast<uint16_t>((capacity << 1) | (capacityCode_ & 1));
}

// Room for one more slot: grows by a quarter plus two, up to MAX_COUNT.
bool PTRARRAY::Grow() {
    const int32_t needed = count_ + 1;
    const int32_t capacity = GetCapacity();
    if (needed <= capacity) return true;
    if (needed > MAX_COUNT) return false;
    // A capacity of 8 grows to 8 + 2 + 2 = 12, and an empty array starts with 2.
    int32_t candidate = capacity + capacity / 4 + 2;
    if (candidate > MAX_COUNT) candidate = MAX_COUNT;
    SetCapacity(needed > candidate ? needed : candidate);
    return true;
}

int32_t PTRARRAY::Add(void* item) {
    if (!Grow()) return -1;
    items_[count_] = item;
    return count_++;
}

int32_t PTRARRAY::Insert(void* item, int32_t index) {
    // An index equal to count_ appends. The range is tested before Grow, so a bad index changes
    // nothing.
    if (index < 0 || index > count_ || !Grow()) return -1;
    std::memmove(items_ + index + 1, items_ + index, static_cast<size_t>(count_ - index) * sizeof(void*));
    items_[index] = item;
    ++count_;
    return index;
}

bool PTRARRAY::AppendArray(const PTRARRAY& other) {
    const int32_t total = count_ + other.count_;
    if (total > MAX_COUNT) return false;
    if (other.count_ == 0) return true;
    // Sized to the exact total, without the spare room Grow adds.
    if (total > GetCapacity()) SetCapacity(total);
    // other may be this array: its count is read before it changes.
    std::memmove(items_ + count_, other.items_, static_cast<size_t>(other.count_) * sizeof(void*));
    count_ = static_cast<uint16_t>(total);
    return true;
}

void PTRARRAY::FreeSlots() {
    FreeMemory(items_);
    items_ = nullptr;
    count_ = 0;
    // Zeroes the capacity but keeps the flag bit for later use of the array.
    capacityCode_ &= 1;
}

void PTRARRAY::Clear() {
    if (OwnsElements()) {
        for (int32_t i = 0; i < count_; ++i) FreeMemory(items_[i]);
    }
    FreeSlots();
}

void PTRARRAY::DeleteAll() {
    if (OwnsElements()) {
        for (int32_t i = 0; i < count_; ++i) delete static_cast<PTRARRAY_OBJECT*>(items_[i]);
    }
    FreeSlots();
}

void PTRARRAY::RemoveMatching(void* argument) {
    int32_t i = 0;
    while (i < count_) {
        PTRARRAY_OBJECT* element = static_cast<PTRARRAY_OBJECT*>(items_[i]);
        if (element == nullptr || element->Matches(argument) == 0) {
            ++i;
            continue;
        }
        if (OwnsElements()) delete element;
        std::memmove(items_ + i, items_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(void*));
        // The index stays put, because the following element has just moved into this slot and
        // still needs its test.
        --count_;
    }
}
