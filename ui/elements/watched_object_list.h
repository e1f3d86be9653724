// WATCHED_OBJECT_LIST: values kept for UI objects (the member model node of
// a layer) that go away with their object. Entries are sorted by object
// address; each object carries one death hook of the list in the
// process-wide listener table, which erases the entry and destroys its
// value when the object dies. Clearing or destroying the list removes its
// hooks. Main thread only.
#pragma once

#include "basic/listener_table.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DYNAMIC_OBJECT;

template <class VALUE>
class WATCHED_OBJECT_LIST {
public:
    WATCHED_OBJECT_LIST() : hook_(this) {}
    ~WATCHED_OBJECT_LIST() { Clear(); }
    WATCHED_OBJECT_LIST(const WATCHED_OBJECT_LIST&) = delete;
    WATCHED_OBJECT_LIST& operator=(const WATCHED_OBJECT_LIST&) = delete;

    // Stores the value for the object, destroying a different value held
    // for it before; answers the stored value (null for a null object).
    VALUE* Add(DYNAMIC_OBJECT* object, std::unique_ptr<VALUE> value) {
        if (object == nullptr) return nullptr;
        const size_t index = LowerBound(object);
        if (index < entries_.size() && entries_[index].object == object) {
            // The hook is there already; the old value dies after the swap.
            std::unique_ptr<VALUE> replaced = std::move(entries_[index].value);
            entries_[index].value = std::move(value);
            VALUE* stored = entries_[index].value.get();
            replaced.reset();
            return stored;
        }
        GetListenerTable()->Add(object, &hook_, false);
        entries_.insert(entries_.begin() + std::ptrdiff_t(index), ENTRY{object, std::move(value)});
        return entries_[index].value.get();
    }

    // The object's value, or null.
    VALUE* Find(const DYNAMIC_OBJECT* object) const {
        const size_t index = LowerBound(object);
        if (index < entries_.size() && entries_[index].object == object) return entries_[index].value.get();
        return nullptr;
    }

    // Removes every hook and entry, destroying the values.
    void Clear() {
        std::vector<ENTRY> entries;
        entries.swap(entries_);
        if (LISTENER_TABLE* table = FindListenerTable()) {
            for (ENTRY& entry : entries) table->RemoveMatching(entry.object, this);
        }
    }

    int32_t GetCount() const { return int32_t(entries_.size()); }

private:
    struct ENTRY {
        DYNAMIC_OBJECT* object;
        std::unique_ptr<VALUE> value;
    };
    class HOOK : public LISTENER_HOOK {
    public:
        explicit HOOK(WATCHED_OBJECT_LIST* owner) : owner_(owner) {}
        void ObjectDied(DYNAMIC_OBJECT* object) override { owner_->Erase(object); }
        bool Matches(const void* argument) override { return argument == owner_; }

    private:
        WATCHED_OBJECT_LIST* owner_;
    };

    size_t LowerBound(const DYNAMIC_OBJECT* object) const {
        size_t low = 0;
        size_t high = entries_.size();
        while (low < high) {
            const size_t middle = (low + high) / 2;
            if (std::less<const DYNAMIC_OBJECT*>()(entries_[middle].object, object)) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        return low;
    }

    void Erase(DYNAMIC_OBJECT* object) {
        const size_t index = LowerBound(object);
        if (index >= entries_.size() || entries_[index].object != object) return;
        // Out of the list before the value dies: its destructor may reach
        // the list.
        std::unique_ptr<VALUE> value = std::move(entries_[index].value);
        entries_.erase(entries_.begin() + std::ptrdiff_t(index));
        value.reset();
    }

    std::vector<ENTRY> entries_;
    HOOK hook_;
};
