/*
 * Keeps variants in one contiguous block and moves them as raw bytes, so a payload travels with
 * its slot and no share count changes. Appends make room first, then fill the slot at the count.
 * Removal clears items before the tail slides over them, while moves to another array or list
 * close the gap without clearing, because the payloads live on there. PopCallArgs uses removal to
 * finish a call.
 */
#include "basic/variant_array.h"

#include "basic/memory.h"
#include "basic/variant_list.h"

#include <cstring>
#include <new>


VARIANT_ARRAY::VARIANT_ARRAY(int32_t capacity) : items_(nullptr), count_(0), capacity_(0) {
    if (capacity > 0) SetCapacity(capacity);
}

// The block may move, so item pointers and references taken earlier are stale afterwards.
void VARIANT_ARRAY::SetCapacity(int32_t capacity) {
    items_ = static_cast<VARIANT*>(ReallocMemory(items_, size_t(capacity) * sizeof(VARIANT)));
    capacity_ = capacity;
}

void VARIANT_ARRAY::GrowForAppend() {
    // Starting from zero, the capacity runs 2, 5, 9.
    if (count_ + 1 > capacity_) SetCapacity(capacity_ + capacity_ / 2 + 2);
}

VARIANT* VARIANT_ARRAY::AddEmpty() {
    GrowForAppend();
    VARIANT* slot = new (&items_[count_]) VARIANT();
    ++count_;
    return slot;
}

int32_t VARIANT_ARRAY::AddEmptyIndex() {
    AddEmpty();
    return count_ - 1;
}

void VARIANT_ARRAY::PushInt(int32_t value) { AddEmpty()->SetInt(value); }

void VARIANT_ARRAY::AddCopy(const VARIANT& value) {
    // Copy first: value may live in this array's storage.
    VARIANT copy;
    copy.InitCopy(value);
    GrowForAppend();
    // The slot takes over the payload; clearing the local copy here would release what the slot
    // now holds.
    std::memcpy(static_cast<void*>(&items_[count_]), &copy, sizeof(VARIANT));
    ++count_;
}

void VARIANT_ARRAY::AddObject(DYNAMIC_OBJECT* object) {
    VARIANT value;
    value.InitObject(object);
    GrowForAppend();
    std::memcpy(static_cast<void*>(&items_[count_]), &value, sizeof(VARIANT));
    ++count_;
}

void VARIANT_ARRAY::RemoveAt(int32_t index) { EraseIndices(index, index + 1); }

void VARIANT_ARRAY::EraseIndices(int32_t start, int32_t end) {
    if (start >= end) return;
    for (int32_t i = start; i < end; ++i) items_[i].Clear();
    std::memmove(static_cast<void*>(&items_[start]), &items_[end], size_t(count_ - end) * sizeof(VARIANT));
    count_ -= end - start;
}

VARIANT* VARIANT_ARRAY::Erase(VARIANT* first, VARIANT* last) {
    const int32_t start = static_cast<int32_t>(first - items_);
    EraseIndices(start, static_cast<int32_t>(last - items_));
    return items_ + start;
}

void VARIANT_ARRAY::Free() {
    for (int32_t i = 0; i < count_; ++i) items_[i].Clear();
    FreeMemory(items_);
    items_ = nullptr;
    count_ = 0;
    capacity_ = 0;
}

void VARIANT_ARRAY::MakeOwnedFrom(VARIANT* from) {
    for (VARIANT* item = from; item < items_ + count_; ++item) item->MakeOwned();
}

// The index advances past kept items only, since a removal pulls the next item into the same
// place. Mask 5 over items a, b, c, d keeps a, removes b, keeps c, then drops d as the tail and
// returns 2. A zero mask removes everything from start.
int32_t VARIANT_ARRAY::KeepByMask(int32_t start, uint32_t mask) {
    int32_t index = start;
    int32_t kept = 0;
    for (; mask != 0 && index < count_; mask >>= 1) {
        if (mask & 1) {
            ++index;
            ++kept;
        } else {
            RemoveAt(index);
        }
    }
    if (index < count_) EraseIndices(index, count_);
    return kept;
}

void VARIANT_ARRAY::InsertMoved(int32_t position, VARIANT_ARRAY& source, int32_t first, int32_t last) {
    if (&source == this || first < 0 || last <= first || last > source.count_) return;
    if (position < 0 || position > count_) return;
    const int32_t n = last - first;
    const int32_t needed = count_ + n;
    if (needed > capacity_) {
        // With 4 items, adding 1 gives capacity 7, while adding 10 gives exactly 14.
        const int32_t grown = count_ + count_ / 2 + 1;
        SetCapacity(needed > grown ? needed : grown);
    }
    std::memmove(static_cast<void*>(&items_[position + n]), &items_[position],
                 size_t(count_ - position) * sizeof(VARIANT));
    std::memcpy(static_cast<void*>(&items_[position]), &source.items_[first], size_t(n) * sizeof(VARIANT));
    std::memmove(static_cast<void*>(&source.items_[first]), &source.items_[last],
                 size_t(source.count_ - last) * sizeof(VARIANT));
    count_ += n;
    source.count_ -= n;
}

VARIANT_LIST* VARIANT_ARRAY::ToList() { return CutToList(0, count_); }

VARIANT_LIST* VARIANT_ARRAY::CutToList(int32_t first, int32_t last) {
    if (first < 0) first = 0;
    if (last > count_) last = count_;
    if (last <= first) return VARIANT_LIST::GetEmpty();
    const int32_t n = last - first;
    VARIANT_LIST* list = VARIANT_LIST::Allocate(static_cast<uint32_t>(n));
    // Ownership flags are copied too, so a borrowed item stays borrowed inside the list.
    std::memcpy(static_cast<void*>(list->GetItems()), &items_[first], size_t(n) * sizeof(VARIANT));
    std::memmove(static_cast<void*>(&items_[first]), &items_[last], size_t(count_ - last) * sizeof(VARIANT));
    count_ -= n;
    return list;
}

// With first 2, three arguments, two results and wanted 1, the stack holds 7 items: item 6 is
// dropped, then items 2 to 4, leaving the result at index 2. A negative return code counts as no
// results, so just the arguments go.
void VARIANT_ARRAY::PopCallArgs(const CALL_ARGS& frame, int32_t returned) {
    VARIANT_ARRAY& stack = *frame.stack;
    int32_t results = returned > 0 ? returned : 0;
    if (results > stack.count_ - frame.first) results = stack.count_ - frame.first;
    if (frame.wanted >= 0 && results > frame.wanted) {
        stack.EraseIndices(stack.count_ - (results - frame.wanted), stack.count_);
        results = frame.wanted;
    }
    stack.EraseIndices(frame.first, stack.count_ - results);
}
