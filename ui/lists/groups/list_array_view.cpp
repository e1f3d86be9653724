/*
 * Presents a list to script as an array object without holding items itself: property and method
 * calls go on to the list, with the writable flag added for writes and calls. Enumeration starts
 * at index 0 and asks the list for its count and items at each step.
 */
#include "ui/lists/groups/list_array_view.h"

#include "basic/atom_table.h"
#include "basic/variant.h"

#include <new>

LIST_ARRAY_VIEW* LIST_ARRAY_VIEW::Construct(LIST_ARRAY_OWNER& list, DYNAMIC_OBJECT* wrapped) {
    // Returns null when the allocation fails, as the other factory and CreateIterator do.
    return new (std::nothrow) LIST_ARRAY_VIEW(list, wrapped, false);
}

LIST_ARRAY_VIEW* LIST_ARRAY_VIEW::ConstructWritable(LIST_ARRAY_OWNER& list, DYNAMIC_OBJECT* wrapped) {
    return new (std::nothrow) LIST_ARRAY_VIEW(list, wrapped, true);
}

LIST_ARRAY_VIEW::LIST_ARRAY_VIEW(LIST_ARRAY_OWNER& list, DYNAMIC_OBJECT* wrapped, bool writable)
    : DYNAMIC_OBJECT(KIND), list_(list), wrapped_(wrapped), writable_(writable) {
    if (wrapped_ != nullptr) wrapped_->AddRef();
    // The name is read once, here at construction.
    SetNameAtom(list.GetListName());
}

LIST_ARRAY_VIEW::~LIST_ARRAY_VIEW() {
    if (wrapped_ != nullptr) wrapped_->Release();
}

bool LIST_ARRAY_VIEW::GetProperty(uint32_t member, VARIANT& out) { return list_.GetArrayProperty(member, out); }

bool LIST_ARRAY_VIEW::SetProperty(uint32_t member, const VARIANT& value) {
    return list_.SetArrayProperty(member, value, writable_);
}

int32_t LIST_ARRAY_VIEW::CallMethod(uint32_t member, CALL_ARGS& frame) {
    return list_.CallArrayMethod(member, frame, writable_);
}

MEMBER_ITERATOR* LIST_ARRAY_VIEW::CreateIterator() { return new (std::nothrow) LIST_ARRAY_VIEW_ITERATOR(*this); }

// This reference keeps the view, and through it the wrapped object, alive while a loop runs.
LIST_ARRAY_VIEW_ITERATOR::LIST_ARRAY_VIEW_ITERATOR(LIST_ARRAY_VIEW& view) : view_(view) { view_.AddRef(); }

LIST_ARRAY_VIEW_ITERATOR::~LIST_ARRAY_VIEW_ITERATOR() { view_.Release(); }

// The count is read afresh each time, so a list that shrinks during a loop ends it early instead
// of being read past its end.
bool LIST_ARRAY_VIEW_ITERATOR::HasItem() { return index_ < view_.GetList().GetItemCount(); }

void LIST_ARRAY_VIEW_ITERATOR::Key(uint32_t& atom) { atom = HasItem() ? ATOM_TABLE::NumberToAtom(index_) : 0; }

void LIST_ARRAY_VIEW_ITERATOR::Current(VARIANT& out) {
    if (HasItem()) {
        view_.GetList().GetItemValue(index_, out);
    } else {
        out.SetNil();
    }
}

bool LIST_ARRAY_VIEW_ITERATOR::Next() {
    ++index_;
    return HasItem();
}
