// Sorted vectors of the UI elements, searched by halving.
//
// SORTED_PTR_VECTOR: pointers ordered by address.
// SORTED_PAIR_VECTOR: {key, value} pairs of 32-bit words ordered by the
// key as an unsigned number; equal keys may repeat, in insertion order.
// RECORD4_VECTOR: records of four 32-bit words keyed by their first word.
// The pair and record vectors grow to capacity + capacity / 2 + 2.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Where a key is, or would be inserted.
struct SORTED_POSITION {
    int32_t index;
    bool found;
};

// The next capacity of the growing vectors.
inline size_t GrownCapacity(size_t capacity) { return capacity + capacity / 2 + 2; }

template <class T>
class SORTED_PTR_VECTOR {
public:
    int32_t GetCount() const { return int32_t(items_.size()); }
    T* Get(int32_t index) const { return items_[size_t(index)]; }

    SORTED_POSITION Find(const T* pointer) const {
        size_t low = 0;
        size_t high = items_.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (std::less<const T*>()(items_[middle], pointer)) {
                low = middle + 1;
            } else if (std::less<const T*>()(pointer, items_[middle])) {
                high = middle;
            } else {
                return {int32_t(middle), true};
            }
        }
        return {int32_t(low), false};
    }

    // Inserts at the position, moving the tail up.
    void InsertAt(int32_t position, T* pointer) {
        if (items_.size() == items_.capacity()) items_.reserve(GrownCapacity(items_.capacity()));
        items_.insert(items_.begin() + position, pointer);
    }
    void RemoveAt(int32_t position) { items_.erase(items_.begin() + position); }

private:
    std::vector<T*> items_;
};

struct KEY_VALUE_PAIR {
    uint32_t key;
    uint32_t value;
};

class SORTED_PAIR_VECTOR {
public:
    int32_t GetCount() const { return int32_t(pairs_.size()); }
    int32_t GetCapacity() const { return int32_t(pairs_.capacity()); }
    const KEY_VALUE_PAIR& Get(int32_t index) const { return pairs_[size_t(index)]; }

    // Some entry with the key, or where it would be inserted.
    SORTED_POSITION Find(uint32_t key) const;
    // The value slot of the key, inserting {key, 0} at its sorted place
    // when absent.
    uint32_t& FindOrInsert(uint32_t key);
    // Inserts after every entry with the same key; answers the index.
    int32_t InsertAfterEquals(uint32_t key, uint32_t value);
    void Clear() { pairs_.clear(); }

private:
    void InsertAt(size_t index, KEY_VALUE_PAIR pair);

    std::vector<KEY_VALUE_PAIR> pairs_;
};

struct RECORD4 {
    uint32_t words[4];
};

class RECORD4_VECTOR {
public:
    int32_t GetCount() const { return int32_t(records_.size()); }
    int32_t GetCapacity() const { return int32_t(records_.capacity()); }
    const RECORD4& Get(int32_t index) const { return records_[size_t(index)]; }

    // A record whose first word is the key, or where it would be inserted.
    SORTED_POSITION Find(uint32_t key) const;
    // Inserts at the position, moving the tail up.
    void InsertAt(int32_t position, const RECORD4& record);

private:
    std::vector<RECORD4> records_;
};
