// PTRARRAY: a compact growable array of pointer-sized words with a 16-bit
// count and a 15-bit capacity, which may own its elements.
#pragma once

#include <cstdint>

// The element kind of PTRARRAY::DeleteAll and PTRARRAY::RemoveMatching:
// deleted through its virtual destructor, tested with Matches. Such
// elements must be stored as PTRARRAY_OBJECT pointers.
class PTRARRAY_OBJECT {
public:
    virtual ~PTRARRAY_OBJECT() = default;
    // Non-zero when the element matches the argument of RemoveMatching.
    virtual int Matches(void* argument) = 0;
};

class PTRARRAY {
public:
    static constexpr int32_t MAX_COUNT = 32767;

    explicit PTRARRAY(bool ownsElements = false) : items_(nullptr), count_(0), capacityCode_(ownsElements ? 1 : 0) {}
    // Frees the slot array only: an owner of elements empties the array
    // (Clear or DeleteAll) before it goes.
    ~PTRARRAY();
    PTRARRAY(const PTRARRAY&) = delete;
    PTRARRAY& operator=(const PTRARRAY&) = delete;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacityCode_ >> 1; }
    bool OwnsElements() const { return (capacityCode_ & 1) != 0; }
    void* GetAt(int32_t index) const { return items_[index]; }
    void** GetItems() const { return items_; }

    // Appends the word and returns its index, or -1 (array unchanged) when
    // the array already holds MAX_COUNT words.
    int32_t Add(void* item);
    int32_t Add2(void* item) { return Add(item); }
    int32_t Append(void* item) { return Add(item); }
    int32_t Append2(void* item) { return Add(item); }
    int32_t Append3(void* item) { return Add(item); }
    int32_t AppendValue(intptr_t value) { return Add(reinterpret_cast<void*>(value)); }
    // Inserts at index (0..count), moving the later slots up; returns the
    // index, or -1 (array unchanged) when full or the index is outside.
    int32_t Insert(void* item, int32_t index);
    // Appends the words of other (not copies of the elements); false (array
    // unchanged) when the result would exceed MAX_COUNT.
    bool AppendArray(const PTRARRAY& other);
    // Owning: frees every non-null element with FreeMemory. Then frees the
    // slots; the owns bit stays.
    void Clear();
    // Owning: deletes every non-null element (PTRARRAY_OBJECT). Then frees
    // the slots; the owns bit stays.
    void DeleteAll();
    // Removes every element whose Matches(argument) is non-zero, deleting it
    // when owning.
    void RemoveMatching(void* argument);

private:
    bool Grow();
    void SetCapacity(int32_t capacity);
    void FreeSlots();

    void** items_;
    uint16_t count_;
    uint16_t capacityCode_;  // bit 0: owns the elements; bits 1..15: capacity
};

// The owning forms, for an owner that knows the kind of its elements: made
// with the owns bit, they free their elements when they go. Destroy them
// as themselves, never through a PTRARRAY pointer.
//   PTRARRAY_OWNING_BLOCKS: AllocMemory blocks, freed by Clear.
//   PTRARRAY_OWNING_OBJECTS: PTRARRAY_OBJECTs, deleted by DeleteAll.
class PTRARRAY_OWNING_BLOCKS final : public PTRARRAY {
public:
    PTRARRAY_OWNING_BLOCKS() : PTRARRAY(true) {}
    ~PTRARRAY_OWNING_BLOCKS() { Clear(); }
};

class PTRARRAY_OWNING_OBJECTS final : public PTRARRAY {
public:
    PTRARRAY_OWNING_OBJECTS() : PTRARRAY(true) {}
    ~PTRARRAY_OWNING_OBJECTS() { DeleteAll(); }
};
