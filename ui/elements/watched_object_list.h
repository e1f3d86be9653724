// WATCHED_OBJECT_LIST: values kept for UI objects (as a rule the member
// model of a layer) that go away with their object. Entries are sorted by
// object address; each object carries a death hook of the list in the
// process-wide listener table, which erases the entry and destroys its
// value when the object dies.
#pragma once

#include "basic/listener_table.h"

#include <cstdint>
#include <memory>
#include <vector>

class DYNAMIC_OBJECT;

// The values the list keeps: destroyed through their virtual destructor.
class WATCHED_VALUE {
public:
    virtual ~WATCHED_VALUE() = default;
};

class WATCHED_OBJECT_LIST {
public:
    WATCHED_OBJECT_LIST() : hook_(this) {}
    ~WATCHED_OBJECT_LIST() { Clear(); }
    WATCHED_OBJECT_LIST(const WATCHED_OBJECT_LIST&) = delete;
    WATCHED_OBJECT_LIST& operator=(const WATCHED_OBJECT_LIST&) = delete;

    // Stores the value for the object, destroying a different value held
    // for it before; answers the stored value.
    WATCHED_VALUE* Add(DYNAMIC_OBJECT* object, std::unique_ptr<WATCHED_VALUE> value);
    // The object's value, or null.
    WATCHED_VALUE* Find(const DYNAMIC_OBJECT* object) const;
    // Removes every hook and entry, destroying the values.
    void Clear();
    int32_t GetCount() const { return int32_t(entries_.size()); }

private:
    struct ENTRY {
        DYNAMIC_OBJECT* object;
        std::unique_ptr<WATCHED_VALUE> value;
    };
    class HOOK : public LISTENER_HOOK {
    public:
        explicit HOOK(WATCHED_OBJECT_LIST* owner) : owner_(owner) {}
        void ObjectDied(DYNAMIC_OBJECT* object) override;
        bool Matches(const void* argument) override { return argument == owner_; }

    private:
        WATCHED_OBJECT_LIST* owner_;
    };

    // Where the object's entry is, or would be inserted.
    size_t LowerBound(const DYNAMIC_OBJECT* object) const;
    void Erase(DYNAMIC_OBJECT* object);

    std::vector<ENTRY> entries_;
    HOOK hook_;
};
