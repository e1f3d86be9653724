// GROWABLE_ARRAY: the growable arrays of the description reader.
//
// Items are plain records moved by byte copies (T must be trivially
// copyable); storage comes from the program's heap. A full array grows to
// capacity + capacity / 2 + 2. Reset keeps the storage for the next use;
// Free gives it back. The array never touches the items' own resources:
// its owner releases them first.
#pragma once

#include "basic/memory.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

template <typename T>
class GROWABLE_ARRAY {
    static_assert(std::is_trivially_copyable<T>::value, "items move by byte copies");

public:
    GROWABLE_ARRAY() = default;
    ~GROWABLE_ARRAY() { Free(); }
    GROWABLE_ARRAY(const GROWABLE_ARRAY&) = delete;
    GROWABLE_ARRAY& operator=(const GROWABLE_ARRAY&) = delete;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    T* Begin() const { return items_; }
    T* End() const { return items_ + count_; }
    T& operator[](int32_t index) const { return items_[index]; }

    // A zero-filled item at the end, or null when the heap refused.
    [[nodiscard]] T* AppendZeroed() {
        if (count_ == capacity_) {
            const int32_t capacity = capacity_ + capacity_ / 2 + 2;
            void* grown = ReallocMemory(items_, size_t(capacity) * sizeof(T));
            if (grown == nullptr) return nullptr;
            items_ = static_cast<T*>(grown);
            capacity_ = capacity;
        }
        T* item = items_ + count_++;
        std::memset(static_cast<void*>(item), 0, sizeof(T));
        return item;
    }
    // Drops items [first, last) (their resources already released) and
    // closes the gap.
    void Erase(int32_t first, int32_t last) {
        if (first >= last) return;
        std::memmove(static_cast<void*>(items_ + first), items_ + last, size_t(count_ - last) * sizeof(T));
        count_ -= last - first;
    }
    // Drops the last n items (resources already released or moved away).
    void Truncate(int32_t count) {
        if (count < count_) count_ = count;
    }
    void Reset() { count_ = 0; }
    void Free() {
        FreeMemory(items_);
        items_ = nullptr;
        count_ = 0;
        capacity_ = 0;
    }

private:
    T* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};
