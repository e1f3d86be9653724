// WEAK_OBJECT_REF: points at a UI object without keeping it alive. A death
// hook in the process-wide listener table clears it when the object dies;
// pointing it elsewhere or destroying it removes the hook again.
//
// EnsureWeakRefAndSet: the weak reference a record creates on first use.
#pragma once

#include "basic/listener_table.h"

#include <memory>

class DYNAMIC_OBJECT;

class WEAK_OBJECT_REF {
public:
    WEAK_OBJECT_REF() : target_(nullptr), hook_(this) {}
    ~WEAK_OBJECT_REF() { Set(nullptr); }
    WEAK_OBJECT_REF(const WEAK_OBJECT_REF&) = delete;
    WEAK_OBJECT_REF& operator=(const WEAK_OBJECT_REF&) = delete;

    // Moves the hook from the old target to the new one (null: none).
    void Set(DYNAMIC_OBJECT* object);
    // The object, or null once it died.
    DYNAMIC_OBJECT* Get() const { return target_; }

private:
    class HOOK : public LISTENER_HOOK {
    public:
        explicit HOOK(WEAK_OBJECT_REF* owner) : owner_(owner) {}
        void ObjectDied(DYNAMIC_OBJECT* object) override;
        bool Matches(const void* argument) override { return argument == owner_; }

    private:
        WEAK_OBJECT_REF* owner_;
    };

    DYNAMIC_OBJECT* target_;
    HOOK hook_;
};

// Points the reference at the object, creating the reference first when
// there is none; with no reference and a null object nothing happens.
void EnsureWeakRefAndSet(std::unique_ptr<WEAK_OBJECT_REF>& reference, DYNAMIC_OBJECT* object);
