// VARIANT_ARRAY: a growable array of variants, also the value stack of
// method calls and of the expression engine; CALL_ARGS: the frame of one
// method call on such a stack.
//
// Items move by plain byte copies. Growth by half plus two: an append that
// needs count + 1 > capacity makes the capacity capacity + capacity / 2 + 2.
// Indices are trusted: removal by index must stay inside the array.
#pragma once

#include "basic/variant.h"

#include <cstdint>

class CSTRING;
class WSTRING;
class DATETYPE;
struct DATETIMETYPE;
struct TIMETYPE;
struct TIMESPAN;
struct GCOOR;
class DYNAMIC_OBJECT;
class VARIANT_ARRAY;
struct VARIANT_LIST;

// One method call: the arguments are stack items first .. first + count - 1;
// the callee appends its results at the end of the stack and returns how
// many, or a negative code (-2: no such method) with none appended.
//
// It is also the argument list through which call models receive their
// arguments: the typed getters answer false (out value untouched) for an
// argument that is missing or cannot be converted; the setters write
// arguments in place and ignore indices outside the frame. Other argument
// lists derive from it and answer from their own storage.
struct CALL_ARGS {
    VARIANT_ARRAY* stack;
    int32_t first;
    int32_t count;
    int32_t wanted;   // results the caller keeps, -1 for all

    CALL_ARGS() : stack(nullptr), first(0), count(0), wanted(-1) {}
    CALL_ARGS(VARIANT_ARRAY* stack_, int32_t first_, int32_t count_, int32_t wanted_)
        : stack(stack_), first(first_), count(count_), wanted(wanted_) {}
    CALL_ARGS(const CALL_ARGS&) = default;
    CALL_ARGS& operator=(const CALL_ARGS&) = default;
    virtual ~CALL_ARGS() = default;

    VARIANT& GetArg(int32_t i) const;

    // Typed getters, in interface order.
    virtual bool GetValue(int32_t i, VARIANT& out);
    virtual bool GetUnsupported(int32_t i, void* out);   // always false
    virtual bool GetDateTime(int32_t i, DATETIMETYPE& out);
    virtual bool GetTimeSpan(int32_t i, TIMESPAN& out);
    virtual bool GetDate(int32_t i, DATETYPE& out);
    virtual bool GetTime(int32_t i, TIMETYPE& out);
    virtual bool GetGcoor(int32_t i, GCOOR& out);
    virtual bool GetQword(int32_t i, uint64_t& out);
    virtual bool GetWString(int32_t i, WSTRING& out);
    virtual bool GetString(int32_t i, CSTRING& out);
    virtual bool GetDouble(int32_t i, double& out);
    virtual bool GetBool(int32_t i, bool& out);
    virtual bool GetInt(int32_t i, int32_t& out);

    // Typed setters, for the same types in the same order.
    virtual void SetValue(int32_t i, const VARIANT& value);
    virtual void SetUnsupported(int32_t i, const void* value);   // does nothing
    virtual void SetDateTime(int32_t i, const DATETIMETYPE& value);
    virtual void SetTimeSpan(int32_t i, const TIMESPAN& value);
    virtual void SetDate(int32_t i, const DATETYPE& value);
    virtual void SetTime(int32_t i, const TIMETYPE& value);
    virtual void SetGcoor(int32_t i, const GCOOR& value);
    virtual void SetQword(int32_t i, uint64_t value);
    virtual void SetWString(int32_t i, const WSTRING& value);
    virtual void SetString(int32_t i, const CSTRING& value);
    virtual void SetDouble(int32_t i, double value);
    virtual void SetBool(int32_t i, bool value);
    virtual void SetInt(int32_t i, int32_t value);

    virtual int32_t GetArgCount() const { return count; }

private:
    // Argument i's stack item, or null outside the frame or the stack.
    VARIANT* Item(int32_t i) const;
};

class VARIANT_ARRAY {
public:
    explicit VARIANT_ARRAY(int32_t capacity = 0);
    // Clears every item and frees the storage.
    ~VARIANT_ARRAY() { Free(); }
    VARIANT_ARRAY(const VARIANT_ARRAY&) = delete;
    VARIANT_ARRAY& operator=(const VARIANT_ARRAY&) = delete;

    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    VARIANT* GetItems() const { return items_; }
    VARIANT& operator[](int32_t index) const { return items_[index]; }

    // Appends a nil owned variant: its address, or its index.
    VARIANT* AddEmpty();
    int32_t AddEmptyIndex();
    void PushInt(int32_t value);
    // Appends an owned copy.
    void AddCopy(const VARIANT& value);
    // Appends the object with a reference taken (nil for null).
    void AddObject(DYNAMIC_OBJECT* object);

    // Clears the item and moves the tail down.
    void RemoveAt(int32_t index);
    // Clears items [start, end) and moves the tail down; nothing when
    // start >= end.
    void EraseIndices(int32_t start, int32_t end);
    // The same for an address range; returns the slot after the removal
    // point.
    VARIANT* Erase(VARIANT* first, VARIANT* last);
    // Clears every item and frees the storage.
    void Free();
    // Every item from `from` to the end owns its payload.
    void MakeOwnedFrom(VARIANT* from);

    // From index start, one mask bit per item from bit 0: 1 keeps, 0
    // removes; after the highest set bit everything to the end is removed.
    // Returns the number kept.
    int32_t KeepByMask(int32_t start, uint32_t mask);
    // Moves source items [first, last) (no copies) in at `position`
    // (0..count). Invalid positions and ranges, and moving within one
    // array, do nothing.
    void InsertMoved(int32_t position, VARIANT_ARRAY& source, int32_t first, int32_t last);
    // Moves every item into a new list block (share count 1); the storage
    // stays. An empty array gives the static empty list.
    VARIANT_LIST* ToList();
    // Moves items [first, last) into a new list block and closes the gap;
    // the static empty list when the range holds nothing.
    VARIANT_LIST* CutToList(int32_t first, int32_t last);

    // After a call returned `returned`: keeps at most `wanted` results
    // (dropping the last ones) and moves them down over the arguments, so
    // that they start at index first.
    static void PopCallArgs(const CALL_ARGS& frame, int32_t returned);

private:
    // Room for one more item.
    void GrowForAppend();
    void SetCapacity(int32_t capacity);

    VARIANT* items_;
    int32_t count_;
    int32_t capacity_;
};
