// INTARRAY: a growable array of 32-bit values.
#pragma once

#include <cstdint>

class INTARRAY {
public:
    INTARRAY() = default;
    ~INTARRAY();
    INTARRAY(const INTARRAY&) = delete;
    INTARRAY& operator=(const INTARRAY&) = delete;

    // Appends *value and returns its index; when full the capacity grows by
    // a quarter of itself plus 2. -1 (array unchanged) when no memory is
    // left or the count would exceed INT32_MAX.
    int32_t Add(const int32_t* value);

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetAt(int32_t index) const { return items_[index]; }

private:
    int32_t* items_ = nullptr;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};
