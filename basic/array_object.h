// ARRAY_OBJECT: the script container of an ordered list of values (kind 6).
//
// Index i is the member atom ATOM_TABLE::NumberToAtom(i); a negative index
// counts from the end. Properties: the items, "__len" and "size" (the
// count), the container tag 1 and the private self member. Methods:
// "__getitem", "__splice", "splice", "append", "insert", "remove",
// "resize" and "clear". Ranges (start, count) are clamped against the
// count; indexed properties outside the array are refused.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant_array.h"

class ARRAY_OBJECT : public DYNAMIC_OBJECT {
public:
    static constexpr int32_t CONTAINER_TAG = 1;

    // Empty; kind 6 unless the UI asks for another.
    explicit ARRAY_OBJECT(uint32_t kind = 6) : DYNAMIC_OBJECT(kind) {}
    // Clears every value and frees the array.
    ~ARRAY_OBJECT() override = default;

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    MEMBER_ITERATOR* CreateIterator() override;

    // Appends an owned copy of every value the iterator yields, in order,
    // until its Next answers false; nothing for null or an empty iterator.
    void AppendFrom(MEMBER_ITERATOR* iterator);

    int32_t GetCount() const { return items_.GetCount(); }
    VARIANT_ARRAY& GetItems() { return items_; }

private:
    // The index a member atom denotes, counted from the end when negative;
    // false for other members.
    bool IndexOf(uint32_t member, int32_t& index) const;
    int32_t GetItem(CALL_ARGS& frame);
    // Removes `count` items at `position` (clamped) and inserts the stack
    // items [valuesFirst, valuesEnd) there; the removed items end up at the
    // end of the stack. Returns how many were removed.
    int32_t Splice(CALL_ARGS& frame, int32_t position, int32_t count, int32_t valuesFirst, int32_t valuesEnd);
    int32_t Resize(CALL_ARGS& frame);

    VARIANT_ARRAY items_;
};
