// Compact pointer lists of the UI elements.
//
// PTR_ARRAY16: a heap array of item pointers with a 16-bit count and a
// 16-bit capacity word (bit 0: the array owns its items; bits 1-15: the
// capacity, at most 0x7FFF). A push onto a full array is refused.
//
// SMALL_PTR_LIST: one pointer-sized word for the common cases of no item
// and one item. A word below 4 is empty (bit 0 may still mark the list
// owning). With bit 1 clear the word is the single item (bits 0-1 masked
// off, bit 0 owning); with bit 1 set it points to a PTR_ARRAY16 header.
// Owned items are destroyed through DESTROY; borrowed ones are left alone.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace small_ptr_list_detail {
// Logs a refused push onto a full array.
void LogArrayFull(const void* array);
}  // namespace small_ptr_list_detail

template <class T, class DESTROY = std::default_delete<T>>
class PTR_ARRAY16 {
public:
    static constexpr uint16_t OWNING = 1;
    static constexpr int32_t MAX_CAPACITY = 0x7FFF;

    explicit PTR_ARRAY16(bool owning) : items_(nullptr), count_(0), capacityWord_(owning ? OWNING : 0) {}
    ~PTR_ARRAY16() { Clear(); }
    PTR_ARRAY16(const PTR_ARRAY16&) = delete;
    PTR_ARRAY16& operator=(const PTR_ARRAY16&) = delete;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacityWord_ >> 1; }
    bool IsOwning() const { return (capacityWord_ & OWNING) != 0; }
    T* Get(int32_t index) const { return items_[index]; }

    // Appends the item and answers its index. When the array is full the
    // capacity grows by a quarter plus two, limited to 0x7FFF items; a push
    // onto 0x7FFF items is refused with -1 (logged, nothing changes, an
    // owned item stays the caller's).
    int32_t Push(T* item) {
        if (count_ >= MAX_CAPACITY) {
            small_ptr_list_detail::LogArrayFull(this);
            return -1;
        }
        if (count_ + 1 > GetCapacity()) {
            int32_t capacity = GetCapacity() + GetCapacity() / 4 + 2;
            if (capacity > MAX_CAPACITY) capacity = MAX_CAPACITY;
            if (capacity < count_ + 1) capacity = count_ + 1;
            SetCapacity(capacity);
        }
        items_[count_] = item;
        return count_++;
    }

    // Exactly n slots (at least the count); n 0 frees the storage.
    void SetCapacity(int32_t capacity) {
        if (capacity < count_) capacity = count_;
        if (capacity > MAX_CAPACITY) capacity = MAX_CAPACITY;
        if (capacity == 0) {
            std::free(items_);
            items_ = nullptr;
        } else {
            void* grown = std::realloc(items_, sizeof(T*) * size_t(capacity));
            if (grown == nullptr) throw std::bad_alloc();
            items_ = static_cast<T**>(grown);
        }
        capacityWord_ = uint16_t((capacity << 1) | (capacityWord_ & OWNING));
    }

    // Destroys every non-null item when owning, frees the storage; the
    // owning flag stays.
    void Clear() {
        T** items = items_;
        const int32_t count = count_;
        items_ = nullptr;
        count_ = 0;
        capacityWord_ &= OWNING;
        if (IsOwning()) {
            for (int32_t i = 0; i < count; ++i) {
                if (items[i] != nullptr) DESTROY()(items[i]);
            }
        }
        std::free(items);
    }

    // Takes the item at the index out of the array (not destroyed).
    T* Detach(int32_t index) {
        T* item = items_[index];
        std::memmove(items_ + index, items_ + index + 1, sizeof(T*) * size_t(count_ - index - 1));
        --count_;
        return item;
    }

private:
    T** items_;
    uint16_t count_;
    uint16_t capacityWord_;
};

template <class T, class DESTROY = std::default_delete<T>>
class SMALL_PTR_LIST {
public:
    using ARRAY = PTR_ARRAY16<T, DESTROY>;

    explicit SMALL_PTR_LIST(bool owning) : word_(owning ? OWNING : 0) {}
    ~SMALL_PTR_LIST() {
        Clear();
        if (IsArray()) delete GetArray();
    }
    SMALL_PTR_LIST(const SMALL_PTR_LIST&) = delete;
    SMALL_PTR_LIST& operator=(const SMALL_PTR_LIST&) = delete;

    bool IsOwning() const {
        return IsArray() ? GetArray()->IsOwning() : (word_ & OWNING) != 0;
    }
    bool IsArray() const { return (word_ & ARRAY_MARK) != 0 && word_ >= 4; }
    int32_t GetCount() const {
        if (word_ < 4) return 0;
        return IsArray() ? GetArray()->GetCount() : 1;
    }
    T* Get(int32_t index) const {
        if (IsArray()) return GetArray()->Get(index);
        return index == 0 && word_ >= 4 ? reinterpret_cast<T*>(word_ & ~TAG_MASK) : nullptr;
    }

    // Appends the item; its index, or -1 when refused (a full array).
    int32_t Push(T* item) {
        if (word_ < 4 && item != nullptr && (reinterpret_cast<uintptr_t>(item) & TAG_MASK) == 0) {
            word_ = reinterpret_cast<uintptr_t>(item) | (word_ & OWNING);
            return 0;
        }
        EnsureArray();
        return GetArray()->Push(item);
    }

    // Turns the list into the heap form, carrying a single item and the
    // owning flag over; a list in heap form is left alone.
    void EnsureArray() {
        if (IsArray()) return;
        T* single = word_ >= 4 ? reinterpret_cast<T*>(word_ & ~TAG_MASK) : nullptr;
        ARRAY* array = new ARRAY((word_ & OWNING) != 0);
        word_ = reinterpret_cast<uintptr_t>(array) | ARRAY_MARK;
        if (single != nullptr) array->Push(single);
    }

    // For n >= 2 turns the list into the heap form; the capacity becomes
    // exactly n when fewer than n items are held (0 frees the storage).
    void Reserve(int32_t n) {
        if (n >= 2) EnsureArray();
        if (IsArray() && GetCount() < n) GetArray()->SetCapacity(n);
        if (IsArray() && n == 0 && GetCount() == 0) GetArray()->SetCapacity(0);
    }

    // Destroys the owned items and empties the list; the owning flag stays.
    void Clear() {
        if (IsArray()) {
            GetArray()->Clear();
            return;
        }
        if (word_ >= 4) {
            T* single = reinterpret_cast<T*>(word_ & ~TAG_MASK);
            const bool owning = (word_ & OWNING) != 0;
            word_ &= OWNING;
            if (owning) DESTROY()(single);
        }
    }

    // Takes the item out of the list without destroying it; false when
    // the list does not hold it.
    bool Detach(T* item) {
        if (IsArray()) {
            ARRAY* array = GetArray();
            for (int32_t i = 0; i < array->GetCount(); ++i) {
                if (array->Get(i) == item) {
                    array->Detach(i);
                    return true;
                }
            }
            return false;
        }
        if (word_ >= 4 && reinterpret_cast<T*>(word_ & ~TAG_MASK) == item) {
            word_ &= OWNING;
            return true;
        }
        return false;
    }

private:
    static constexpr uintptr_t OWNING = 1;
    static constexpr uintptr_t ARRAY_MARK = 2;
    static constexpr uintptr_t TAG_MASK = 3;

    ARRAY* GetArray() const { return reinterpret_cast<ARRAY*>(word_ & ~TAG_MASK); }

    uintptr_t word_;
};
