// WATCHED_OBJECT_SET: a set of object addresses from which an object drops
// out when it dies. Adding an object marks it listened; one global
// observer of the process-wide listener table removes every dying object's
// address. Destroying the set removes its observer. Main thread only.
#pragma once

#include <cstdint>
#include <unordered_set>

class DYNAMIC_OBJECT;

class WATCHED_OBJECT_SET {
public:
    // Empty; its observer is in the listener table (made when missing).
    WATCHED_OBJECT_SET();
    ~WATCHED_OBJECT_SET();
    WATCHED_OBJECT_SET(const WATCHED_OBJECT_SET&) = delete;
    WATCHED_OBJECT_SET& operator=(const WATCHED_OBJECT_SET&) = delete;

    // Marks the object listened and adds its address (null is ignored).
    void Add(DYNAMIC_OBJECT* object);
    // True while the object was added and has not died since.
    bool Contains(const void* address) const { return addresses_.count(address) != 0; }
    int32_t GetCount() const { return int32_t(addresses_.size()); }

private:
    class DEATH_OBSERVER;
    void Forget(const void* address) { addresses_.erase(address); }

    std::unordered_set<const void*> addresses_;
};
