// VARIANT_MAP: a map from 32-bit ids (atoms) to owned variants, kept
// sorted by id as unsigned numbers; the property store of the script
// objects. Grows by half plus two like VARIANT_ARRAY.
#pragma once

#include "basic/variant.h"

#include <cstdint>

class VARIANT_MAP {
public:
    struct ENTRY {
        uint32_t id;
        VARIANT value;
    };
    // Where an id is, or would be inserted.
    struct POSITION {
        int32_t index;
        bool found;
    };

    VARIANT_MAP() : entries_(nullptr), count_(0), capacity_(0) {}
    ~VARIANT_MAP() { Clear(); }
    VARIANT_MAP(const VARIANT_MAP&) = delete;
    VARIANT_MAP& operator=(const VARIANT_MAP&) = delete;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    const ENTRY& GetEntry(int32_t index) const { return entries_[index]; }

    // Binary search over the ids.
    POSITION Find(uint32_t id) const;
    POSITION Lookup(uint32_t id) const { return Find(id); }
    // The stored variant, or null.
    VARIANT* GetValue(uint32_t id) const;
    // VARIANT::Assign of the stored value into out; false (out untouched)
    // when absent.
    bool GetCopy(uint32_t id, VARIANT& out) const;
    // Assigns into the stored variant, or inserts an owned copy.
    void Set(uint32_t id, const VARIANT& value);
    // Inserts {id, owned copy of value} at the index (the caller keeps the
    // order).
    void InsertAt(int32_t index, uint32_t id, const VARIANT& value);
    // Stores a borrowed (not owned) copy of the value under the id,
    // clearing a value stored there before; the caller keeps the value
    // alive as long as the entry.
    void SetBorrowed(uint32_t id, const VARIANT& value);
    // Moves the value into out (when given) and removes the entry; false
    // when absent.
    bool Take(uint32_t id, VARIANT* out);
    // Clears every value and frees the storage.
    void Clear();

private:
    ENTRY* entries_;
    int32_t count_;
    int32_t capacity_;
};
