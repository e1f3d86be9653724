// PROPERTY_BINDINGS: the one registry that owns every property binding of
// the UI. A binding is a viewer (a model binding or an expression binding)
// that writes one property of one object whenever what it watches changes;
// the registry keeps, per bound object, the list of {property atom,
// binding} in registration order, at most one binding per property.
//
// An object with bindings carries HAS_BINDINGS in its control word (the
// bit that also routes its death to the global death observers); lookups
// for objects without it answer at once. When such an object dies, the
// registry's death observer deletes its bindings. Bindings subscribe with
// Attach and unsubscribe with Detach. Main thread only.
#pragma once

#include "basic/viewer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class DYNAMIC_OBJECT;
class LISTENER_HOOK;

class PROPERTY_BINDINGS {
public:
    static constexpr uint32_t HAS_BINDINGS = 0x8000000;
    static constexpr size_t INITIAL_BUCKETS = 100;

    // Empty; registers its death observer with the process-wide listener
    // table (made on first use).
    PROPERTY_BINDINGS();
    // Deletes every binding and takes the death observer out again.
    ~PROPERTY_BINDINGS();
    PROPERTY_BINDINGS(const PROPERTY_BINDINGS&) = delete;
    PROPERTY_BINDINGS& operator=(const PROPERTY_BINDINGS&) = delete;

    // Marks the object; a binding of the same property is replaced (and
    // deleted), otherwise the binding is appended. Null bindings and
    // objects are ignored.
    void Set(DYNAMIC_OBJECT* object, std::unique_ptr<VIEWER> binding, uint32_t property);
    // The object's binding of the property, or null.
    VIEWER* Find(const DYNAMIC_OBJECT* object, uint32_t property) const;
    // Deletes the property's binding; the object's entry goes with its last
    // binding. The object's mark stays.
    void Remove(const DYNAMIC_OBJECT* object, uint32_t property);
    // Deletes every binding of the object in list order and its entry.
    void RemoveElement(const DYNAMIC_OBJECT* object);
    // Attaches (respectively detaches) each of the object's bindings in
    // list order.
    void SubscribeAll(const DYNAMIC_OBJECT* object);
    void UnsubscribeAll(const DYNAMIC_OBJECT* object);
    // Calls Update on each of the object's bindings in list order (a
    // binding an update removed meanwhile is skipped).
    void UpdateAll(const DYNAMIC_OBJECT* object);
    // Removes the entries of one object after another until none is left.
    void Clear();

    // How many objects have bindings; how many bindings one object has.
    size_t GetObjectCount() const { return entries_.size(); }
    // The table's bucket count: the first hash prime not below 100.
    size_t GetBucketCount() const { return entries_.bucket_count(); }
    size_t GetBindingCount(const DYNAMIC_OBJECT* object) const;

private:
    struct NODE {
        uint32_t property;
        std::unique_ptr<VIEWER> binding;
    };
    typedef std::vector<NODE> NODE_LIST;

    static bool IsMarked(const DYNAMIC_OBJECT* object);
    NODE_LIST* FindList(const DYNAMIC_OBJECT* object);
    // Calls Attach or Detach on each binding; a binding an update removed
    // meanwhile is skipped.
    void SwitchAll(const DYNAMIC_OBJECT* object, bool subscribe);

    std::unordered_map<const DYNAMIC_OBJECT*, NODE_LIST> entries_;
};

// The process-wide registry, made on first use; the program's end deletes
// one still left (with its bindings, its death observer taken out).
PROPERTY_BINDINGS* GetPropertyBindings();
// The process-wide registry, or null when none was made.
PROPERTY_BINDINGS* FindPropertyBindings();
// Deletes the process-wide registry with all its bindings (the screen's
// release); true when one existed.
bool DeletePropertyBindings();
// The object's binding of the property, making the registry on first use.
VIEWER* GetPropertyBinding(const DYNAMIC_OBJECT* object, uint32_t property);
