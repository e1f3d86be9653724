// SHARED_CELLS: one share of a reference-counted array of value cells, as
// bindings and setters share compiled values. A compiled expression is
// shared as it is; any other value is copied into a one-cell array. The
// last share gone, the cells are cleared and the array freed. Main thread
// only.
#pragma once

#include <cstdint>

class VARIANT;
struct VARIANT_LIST;

class SHARED_CELLS {
public:
    SHARED_CELLS() = default;
    // Takes over one share (null: none).
    explicit SHARED_CELLS(VARIANT_LIST* cells) : cells_(cells) {}
    SHARED_CELLS(SHARED_CELLS&& other) noexcept : cells_(other.cells_) { other.cells_ = nullptr; }
    SHARED_CELLS& operator=(SHARED_CELLS&& other) noexcept;
    SHARED_CELLS(const SHARED_CELLS&) = delete;
    SHARED_CELLS& operator=(const SHARED_CELLS&) = delete;
    ~SHARED_CELLS() { Reset(nullptr); }

    // Gives up the held share and takes over `cells`.
    void Reset(VARIANT_LIST* cells);
    const VARIANT_LIST* Get() const { return cells_; }

private:
    VARIANT_LIST* cells_ = nullptr;
};

// Compiled code (type 14) is shared, any other value copied into a new
// one-cell array; the holder's previous array loses its share.
void SetSharedValue(SHARED_CELLS& holder, const VARIANT& value);
// The value's text (narrow, or wide as UTF-8) compiled as an expression in
// the screen's default namespace; no cells for a value without text or when
// memory ran out.
SHARED_CELLS CompileValueText(const VARIANT& value);
