// LIST_ARRAY_VIEW: a list's items as a script array. The view forwards the
// array protocol ("__len", "size", items by number, "__getitem",
// "get_index", "refresh"; the writable view also the editing methods) to
// the list that owns it, takes the list's name, and enumerates the items
// with LIST_ARRAY_VIEW_ITERATOR, whose keys are the items' number atoms.
//
// The view holds a reference on the object it wraps for its whole life;
// an iterator holds a reference on its view. Main thread only.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

class VARIANT;
struct CALL_ARGS;

// The list a view shows. It outlives its views.
class LIST_ARRAY_OWNER {
public:
    virtual ~LIST_ARRAY_OWNER() = default;
    // The atom of the list's name (0: unnamed).
    virtual uint32_t GetListName() const = 0;
    virtual int32_t GetItemCount() = 0;
    // The item at a valid index as a value.
    virtual void GetItemValue(int32_t index, VARIANT& out) = 0;
    // The array members of the view; `writable` for the writable view.
    virtual bool GetArrayProperty(uint32_t member, VARIANT& out) = 0;
    virtual bool SetArrayProperty(uint32_t member, const VARIANT& value, bool writable) = 0;
    virtual int32_t CallArrayMethod(uint32_t member, CALL_ARGS& frame, bool writable) = 0;
};

class LIST_ARRAY_VIEW : public DYNAMIC_OBJECT {
public:
    static constexpr uint32_t KIND = 6;

    // One reference, the caller's; a reference on `wrapped` (may be null)
    // is taken.
    static LIST_ARRAY_VIEW* Construct(LIST_ARRAY_OWNER& list, DYNAMIC_OBJECT* wrapped);
    static LIST_ARRAY_VIEW* ConstructWritable(LIST_ARRAY_OWNER& list, DYNAMIC_OBJECT* wrapped);

    bool GetProperty(uint32_t member, VARIANT& out) override;
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // A new iterator over the items (the caller deletes it).
    MEMBER_ITERATOR* CreateIterator() override;

    LIST_ARRAY_OWNER& GetList() const { return list_; }
    DYNAMIC_OBJECT* GetWrapped() const { return wrapped_; }
    bool IsWritable() const { return writable_; }

private:
    LIST_ARRAY_VIEW(LIST_ARRAY_OWNER& list, DYNAMIC_OBJECT* wrapped, bool writable);
    // Releases the wrapped object.
    ~LIST_ARRAY_VIEW() override;

    LIST_ARRAY_OWNER& list_;
    DYNAMIC_OBJECT* wrapped_;   // one reference
    bool writable_;
};

class LIST_ARRAY_VIEW_ITERATOR final : public MEMBER_ITERATOR {
public:
    // Takes a reference on the view.
    explicit LIST_ARRAY_VIEW_ITERATOR(LIST_ARRAY_VIEW& view);
    // Releases the view.
    ~LIST_ARRAY_VIEW_ITERATOR() override;
    LIST_ARRAY_VIEW_ITERATOR(const LIST_ARRAY_VIEW_ITERATOR&) = delete;
    LIST_ARRAY_VIEW_ITERATOR& operator=(const LIST_ARRAY_VIEW_ITERATOR&) = delete;

    // The index is below the item count.
    bool HasItem() override;
    // The index's number atom; 0 past the end.
    void Key(uint32_t& atom) override;
    // The item at the index; nil past the end.
    void Current(VARIANT& out) override;
    bool Next() override;

private:
    LIST_ARRAY_VIEW& view_;
    int32_t index_ = 0;
};
