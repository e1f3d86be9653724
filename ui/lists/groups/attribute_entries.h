// ATTRIBUTE_ENTRY_VECTOR: a growing array of attribute cells {value,
// property atom} as the element groups keep their children's per-instance
// attributes; grows to capacity + capacity / 2 + 2 cells. Cells appended
// as borrowed copies are never cleared by the vector.
//
// Small helpers of the element code: text span comparison and the atom id
// of a value.
#pragma once

#include "ui/description/parse_node.h"

#include <cstdint>

class ATTRIBUTE_ENTRY_VECTOR {
public:
    ATTRIBUTE_ENTRY_VECTOR() : cells_(nullptr), count_(0), capacity_(0) {}
    ~ATTRIBUTE_ENTRY_VECTOR() { Clear(); }
    ATTRIBUTE_ENTRY_VECTOR(const ATTRIBUTE_ENTRY_VECTOR&) = delete;
    ATTRIBUTE_ENTRY_VECTOR& operator=(const ATTRIBUTE_ENTRY_VECTOR&) = delete;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    const ATTRIBUTE_CELL* GetCells() const { return cells_; }
    const ATTRIBUTE_CELL& Get(int32_t index) const { return cells_[index]; }

    // An owned deep copy of the cell.
    void AppendCopy(const ATTRIBUTE_CELL& cell) { AppendCopy(cell.value, cell.atom); }
    void AppendCopy(const VARIANT& value, uint32_t atom);
    // A borrowed copy: the cell's value must outlive the vector's entry.
    void AppendBorrowed(const ATTRIBUTE_CELL& cell);
    // An owned deep copy placed at `at` (0 to count); later cells move up.
    void InsertCopy(int32_t at, const VARIANT& value, uint32_t atom);
    // The cell at `at` takes a deep copy of the value; its old value is
    // cleared.
    void ReplaceValue(int32_t at, const VARIANT& value);
    // Clears the cell at `at`; later cells move down.
    void RemoveAt(int32_t at);
    // Clears every value and frees the storage.
    void Clear();

private:
    ATTRIBUTE_CELL* Grow();

    ATTRIBUTE_CELL* cells_;
    int32_t count_;
    int32_t capacity_;
};

// A {start, length} span equals a zero-terminated text when both have
// the same length and the same bytes.
bool SpanEqualsText(const char* start, int32_t length, const char* text);

// The atom id of a value: a narrow text is interned, an atom is taken as
// it is, anything else gives 0.
uint32_t ValueToAtomId(const VARIANT& value);
