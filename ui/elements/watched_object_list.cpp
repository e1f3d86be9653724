/*
 * Ties values to objects through a sorted vector and one shared hook. Add, Find and Erase locate
 * an entry by the binary search in LowerBound, so insertions must keep the address order. An
 * object's death reaches Erase through the hook, while Clear withdraws the hooks itself.
 */
#include "ui/elements/watched_object_list.h"

#include <functional>

void WATCHED_OBJECT_LIST::HOOK::ObjectDied(DYNAMIC_OBJECT* object) { owner_->Erase(object); }

size_t WATCHED_OBJECT_LIST::LowerBound(const DYNAMIC_OBJECT* object) const {
    size_t low = 0;
    size_t high = entries_.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        // std::less gives a total order even for pointers to unrelated objects, which the built-in
        // < does not promise.
        if (std::less<const DYNAMIC_OBJECT*>()(entries_[middle].object, object)) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

WATCHED_VALUE* WATCHED_OBJECT_LIST::Add(DYNAMIC_OBJECT* object, std::unique_ptr<WATCHED_VALUE> value) {
    if (object == nullptr) return nullptr;
    const size_t index = LowerBound(object);
    // LowerBound may answer the size of the list, so the range is tested before the entry is read.
    if (index < entries_.size() && entries_[index].object == object) {
        // The hook is already there; replacing the value destroys the old one.
        if (entries_[index].value != value) entries_[index].value = std::move(value);
        return entries_[index].value.get();
    }
    GetListenerTable()->Add(object, &hook_, false);
    entries_.insert(entries_.begin() + std::ptrdiff_t(index), ENTRY{object, std::move(value)});
    return entries_[index].value.get();
}

WATCHED_VALUE* WATCHED_OBJECT_LIST::Find(const DYNAMIC_OBJECT* object) const {
    const size_t index = LowerBound(object);
    if (index < entries_.size() && entries_[index].object == object) return entries_[index].value.get();
    return nullptr;
}

void WATCHED_OBJECT_LIST::Erase(DYNAMIC_OBJECT* object) {
    const size_t index = LowerBound(object);
    if (index >= entries_.size() || entries_[index].object != object) return;
    // Take the entry out before its value dies: the value's destructor may
    // reach this list.
    std::unique_ptr<WATCHED_VALUE> value = std::move(entries_[index].value);
    entries_.erase(entries_.begin() + std::ptrdiff_t(index));
    value.reset();
}

void WATCHED_OBJECT_LIST::Clear() {
    std::vector<ENTRY> entries;
    // The list is already empty when the hooks go and the values die, so a destructor that calls
    // back finds no half-removed entry.
    entries.swap(entries_);
    LISTENER_TABLE* table = FindListenerTable();
    for (ENTRY& entry : entries) {
        if (table != nullptr) table->RemoveMatching(entry.object, this);
    }
    entries.clear();
}
