/*
 * Keeps variants in one contiguous array sorted by id, so lookup is a binary search and an
 * insertion or removal shifts the entries behind it. Find gives the other methods either the entry
 * or the slot that keeps the order. Entries are moved as raw bytes, so pointers from GetValue go
 * stale once an entry is added or removed.
 */
#include "basic/variant_map.h"

#include "basic/memory.h"

#include <cstring>

// Searches the half-open range [low, high). With ids 2, 5, 9 and a search for 7, 5 is below so low
// becomes 2, then 9 is above so high becomes 2, and the result is index 2, not found.
VARIANT_MAP::POSITION VARIANT_MAP::Find(uint32_t id) const {
    int32_t low = 0, high = count_;
    while (low < high) {
        const int32_t middle = low + (high - low) / 2;
        const uint32_t at = entries_[middle].id;
        if (at == id) return POSITION{middle, true};
        if (at < id) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return POSITION{low, false};
}

VARIANT* VARIANT_MAP::GetValue(uint32_t id) const {
    const POSITION position = Find(id);
    return position.found ? &entries_[position.index].value : nullptr;
}

bool VARIANT_MAP::GetCopy(uint32_t id, VARIANT& out) const {
    const VARIANT* value = GetValue(id);
    if (value == nullptr) return false;
    out.Assign(*value);
    return true;
}

void VARIANT_MAP::Set(uint32_t id, const VARIANT& value) {
    const POSITION position = Find(id);
    if (position.found) {
        entries_[position.index].value.Assign(value);
    } else {
        InsertAt(position.index, id, value);
    }
}

void VARIANT_MAP::InsertAt(int32_t index, uint32_t id, const VARIANT& value) {
    // Copy first: value may live in this map's storage.
    VARIANT copy;
    copy.InitCopy(value);
    if (count_ + 1 > capacity_) {
        // Starting from an empty map the capacity runs 2, 5, 9, 15.
        capacity_ = capacity_ + capacity_ / 2 + 2;
        entries_ = static_cast<ENTRY*>(ReallocMemory(entries_, size_t(capacity_) * sizeof(ENTRY)));
    }
    std::memmove(static_cast<void*>(&entries_[index + 1]), &entries_[index], size_t(count_ - index) * sizeof(ENTRY));
    entries_[index].id = id;
    // Copied as bytes because the slot holds stale or unset memory, which an assignment would
    // treat as a live value. The slot now owns what copy held, so copy must not be cleared.
    std::memcpy(static_cast<void*>(&entries_[index].value), &copy, sizeof(VARIANT));
    ++count_;
}

void VARIANT_MAP::SetBorrowed(uint32_t id, const VARIANT& value) {
    const POSITION position = Find(id);
    if (position.found) {
        VARIANT& stored = entries_[position.index].value;
        stored.Clear();
        stored.InitBorrowed(value);
        return;
    }
    if (count_ + 1 > capacity_) {
        capacity_ = capacity_ + capacity_ / 2 + 2;
        entries_ = static_cast<ENTRY*>(ReallocMemory(entries_, size_t(capacity_) * sizeof(ENTRY)));
    }
    const int32_t index = position.index;
    std::memmove(static_cast<void*>(&entries_[index + 1]), &entries_[index], size_t(count_ - index) * sizeof(ENTRY));
    entries_[index].id = id;
    VARIANT borrowed;
    borrowed.InitBorrowed(value);
    std::memcpy(static_cast<void*>(&entries_[index].value), &borrowed, sizeof(VARIANT));
    ++count_;
}

bool VARIANT_MAP::Take(uint32_t id, VARIANT* out) {
    const POSITION position = Find(id);
    if (!position.found) return false;
    VARIANT& stored = entries_[position.index].value;
    if (out != nullptr) out->MoveAssign(stored);
    stored.Clear();
    std::memmove(static_cast<void*>(&entries_[position.index]), &entries_[position.index + 1],
                 size_t(count_ - position.index - 1) * sizeof(ENTRY));
    --count_;
    return true;
}

void VARIANT_MAP::Clear() {
    for (int32_t i = 0; i < count_; ++i) entries_[i].value.Clear();
    FreeMemory(entries_);
    // Reset so the map can be filled again and the destructor's own Clear finds no entries to
    // release.
    entries_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}
