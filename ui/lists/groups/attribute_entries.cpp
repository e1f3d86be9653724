/*
 * Keeps attribute cells in one reallocated block and moves their values as raw bytes. The adding
 * methods first build a separate VARIANT, then make room, then copy its bits in, so a source
 * inside the same block survives the reallocation. The two functions at the end are plain helpers
 * for text spans and atoms.
 */
#include "ui/lists/groups/attribute_entries.h"

#include "basic/atom_table.h"
#include "basic/memory.h"

#include <cstring>

// Returns the slot after the last cell without counting it; the caller fills it and raises the
// count. From empty, the capacity goes 2, 5, 9, 15.
ATTRIBUTE_CELL* ATTRIBUTE_ENTRY_VECTOR::Grow() {
    if (count_ + 1 > capacity_) {
        capacity_ = capacity_ + capacity_ / 2 + 2;
        cells_ = static_cast<ATTRIBUTE_CELL*>(ReallocMemory(cells_, size_t(capacity_) * sizeof(ATTRIBUTE_CELL)));
    }
    return &cells_[count_];
}

void ATTRIBUTE_ENTRY_VECTOR::AppendCopy(const VARIANT& value, uint32_t atom) {
    // Copy first: the value may live in this vector's storage.
    VARIANT copy;
    copy.InitCopy(value);
    ATTRIBUTE_CELL* cell = Grow();
    std::memcpy(static_cast<void*>(&cell->value), &copy, sizeof(VARIANT));
    cell->atom = atom;
    ++count_;
}

void ATTRIBUTE_ENTRY_VECTOR::AppendBorrowed(const ATTRIBUTE_CELL& source) {
    VARIANT borrowed;
    borrowed.InitBorrowed(source.value);
    // Read before Grow, since the source cell may stand in the storage that moves.
    const uint32_t atom = source.atom;
    ATTRIBUTE_CELL* cell = Grow();
    std::memcpy(static_cast<void*>(&cell->value), &borrowed, sizeof(VARIANT));
    cell->atom = atom;
    ++count_;
}

void ATTRIBUTE_ENTRY_VECTOR::InsertCopy(int32_t at, const VARIANT& value, uint32_t atom) {
    if (at < 0 || at > count_) return;
    VARIANT copy;
    copy.InitCopy(value);
    Grow();
    // With three cells and at 1, cells 1 and 2 move to 2 and 3; with at equal to the count nothing
    // moves and this appends.
    std::memmove(static_cast<void*>(&cells_[at + 1]), &cells_[at], size_t(count_ - at) * sizeof(ATTRIBUTE_CELL));
    std::memcpy(static_cast<void*>(&cells_[at].value), &copy, sizeof(VARIANT));
    cells_[at].atom = atom;
    ++count_;
}

void ATTRIBUTE_ENTRY_VECTOR::ReplaceValue(int32_t at, const VARIANT& value) {
    if (at < 0 || at >= count_) return;
    // Copy first: the value may be the cell's own.
    VARIANT copy;
    copy.InitCopy(value);
    cells_[at].value.Clear();
    std::memcpy(static_cast<void*>(&cells_[at].value), &copy, sizeof(VARIANT));
}

void ATTRIBUTE_ENTRY_VECTOR::RemoveAt(int32_t at) {
    if (at < 0 || at >= count_) return;
    // Cleared first, since the move below overwrites the cell's bytes without releasing what they
    // hold.
    cells_[at].value.Clear();
    std::memmove(static_cast<void*>(&cells_[at]), &cells_[at + 1], size_t(count_ - at - 1) * sizeof(ATTRIBUTE_CELL));
    --count_;
}

void ATTRIBUTE_ENTRY_VECTOR::Clear() {
    for (int32_t i = 0; i < count_; ++i) cells_[i].value.Clear();
    FreeMemory(cells_);
    cells_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

bool SpanEqualsText(const char* start, int32_t length, const char* text) {
    const size_t textLength = std::strlen(text);
    // Comparing lengths first keeps memcmp inside the span; a negative length is unequal.
    if (length < 0 || size_t(length) != textLength) return false;
    return std::memcmp(start, text, textLength) == 0;
}

uint32_t ValueToAtomId(const VARIANT& value) {
    if (value.GetType() == VT_ATOM) return value.GetAtom();
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) return GetGlobalAtomTable()->Intern(value.GetText(), true);
    return 0;
}
