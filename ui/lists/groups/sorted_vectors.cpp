/*
 * Keeps vectors of pairs and records in key order, finding places by halving and making room
 * before each insert. Find gives either a match or the index where the key belongs, and that index
 * can be used for the insert directly.
 */
#include "ui/lists/groups/sorted_vectors.h"

namespace {

// Among equal keys it returns the one the halving meets first, not the lowest: three entries with
// key 5 give index 1.
template <class ENTRY, class KEY_OF>
SORTED_POSITION SearchByKey(const std::vector<ENTRY>& entries, uint32_t key, KEY_OF keyOf) {
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const uint32_t found = keyOf(entries[middle]);
        if (found < key) {
            low = middle + 1;
        } else if (found > key) {
            high = middle;
        } else {
            return {int32_t(middle), true};
        }
    }
    return {int32_t(low), false};
}

// Starting from empty, the requested capacities run 2, 5, 9.
template <class ENTRY>
void GrowWhenFull(std::vector<ENTRY>& entries) {
    if (entries.size() == entries.capacity()) entries.reserve(GrownCapacity(entries.capacity()));
}

}  // namespace

SORTED_POSITION SORTED_PAIR_VECTOR::Find(uint32_t key) const {
    return SearchByKey(pairs_, key, [](const KEY_VALUE_PAIR& pair) { return pair.key; });
}

void SORTED_PAIR_VECTOR::InsertAt(size_t index, KEY_VALUE_PAIR pair) {
    GrowWhenFull(pairs_);
    pairs_.insert(pairs_.begin() + std::ptrdiff_t(index), pair);
}

uint32_t& SORTED_PAIR_VECTOR::FindOrInsert(uint32_t key) {
    const SORTED_POSITION position = Find(key);
    if (!position.found) InsertAt(size_t(position.index), {key, 0});
    // The index fits both cases, as a new pair now sits there. The reference holds only until the
    // vector next grows or shifts.
    return pairs_[size_t(position.index)].value;
}

int32_t SORTED_PAIR_VECTOR::InsertAfterEquals(uint32_t key, uint32_t value) {
    size_t low = 0;
    size_t high = pairs_.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        // Equal keys send the search right: adding 5 to 3, 5, 5, 8 gives index 3.
        if (pairs_[middle].key <= key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    InsertAt(low, {key, value});
    return int32_t(low);
}

SORTED_POSITION RECORD4_VECTOR::Find(uint32_t key) const {
    return SearchByKey(records_, key, [](const RECORD4& record) { return record.words[0]; });
}

// The position is not checked against the order, so it should come from Find with the record's
// first word.
void RECORD4_VECTOR::InsertAt(int32_t position, const RECORD4& record) {
    GrowWhenFull(records_);
    records_.insert(records_.begin() + position, record);
}
