// LIST_CURSOR: a scriptable object that walks a list. Scripts read "__len"
// (the list's size), "size", "current" and "index" (their models) and the
// items by number; the UI list that owns the cursor answers its current
// index, its changes and its member paths through it.
//
// Members: "current" (the current item as a variant), "index" (-1 at
// first), "list" (the cursor itself), "size", and "setcurrent", a command
// made on first use. Properties cannot be set and methods not called.
#pragma once

#include "basic/dynamic_object.h"
#include "databind/lazy_member_node.h"
#include "databind/object_model.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"

#include <cstdint>

class ILIST_MODEL;
struct LIST_CURSOR_MEMBERS;

class LIST_CURSOR : public DYNAMIC_OBJECT {
public:
    // The list is not owned; it owns the cursor.
    explicit LIST_CURSOR(ILIST_MODEL* list);
    ~LIST_CURSOR() override;

    // "__len": the size as an int; "size", "current", "index": their
    // models; a number atom: the list's item of that number.
    bool GetProperty(uint32_t member, VARIANT& out) override;

    // The cursor's members first; then "@n" (negative n counts from the
    // end) selects an item, and the path after the first '.' is asked of
    // the item's model; else null.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length);

    int32_t GetIndex() { return index_.Get(); }
    // "setcurrent": clamps and stores the index, then refreshes "current".
    void SetCurrent(int32_t index);
    // The list changed items first .. last: the range holds while the
    // list's viewers run; a clamped index is notified after them.
    void NotifyItemsChanged(int32_t first, int32_t last);
    // The list's own notification calls this after its viewers: clamps the
    // index, updates "size" and refreshes "current" when the changed range
    // covers the index.
    void OnListNotified();
    // The changed range by the list rule; answers the size.
    int32_t GetItemRange(int32_t* first, int32_t* last);

    VARIANT_MODEL* GetCurrentModel() { return &current_; }
    INT_VALUE_MODEL* GetIndexModel() { return &index_; }
    INT_VALUE_MODEL* GetSizeModel() { return &size_; }
    ILIST_MODEL* GetList() const { return list_; }

private:
    friend struct LIST_CURSOR_MEMBERS;

    class INDEX_MODEL : public INT_VALUE_MODEL {
    public:
        void StoreDirect(int32_t value) { value_ = value; }
    };

    int32_t ClampIndex(int32_t index);
    // Sets "current" to the item at the list's current index; viewers hear
    // of it only when the variant changed.
    void RefreshCurrent();

    ILIST_MODEL* list_;
    LAZY_MEMBER_NODE members_;
    VARIANT_MODEL current_;
    INDEX_MODEL index_;
    OBJECT_MODEL listModel_;
    INT_VALUE_MODEL size_;
    int32_t changedFirst_;
    int32_t changedLast_;
};
