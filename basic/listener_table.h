// Death hooks of dynamic objects.
//
// LISTENER_TABLE (one process-wide instance, created by its first user)
// maps an object to the LISTENER_LIST of hooks that are told when the
// object dies, and keeps a list of global observers told of every listened
// object's death. Hooks run newest first; the object's entry is gone
// before the global observers run. Main thread only, no locks.
#pragma once

#include <cstdint>

class DYNAMIC_OBJECT;

// A death hook, or a global observer.
class LISTENER_HOOK {
public:
    virtual ~LISTENER_HOOK() = default;
    // The object is being destroyed: only its identity may be used.
    virtual void ObjectDied(DYNAMIC_OBJECT* object) = 0;
    // True when the hook belongs to the argument.
    virtual bool Matches(const void* argument) {
        (void)argument;
        return false;
    }
};

// A one-word list of hooks: 0 when empty, the hook itself (bit 0: owned)
// for one, a heap block (the word's bit 1 set) for more. Owned hooks are
// deleted when they are removed or the list is cleared.
class LISTENER_LIST {
public:
    LISTENER_LIST() : word_(0) {}
    ~LISTENER_LIST() { Clear(); }
    LISTENER_LIST(const LISTENER_LIST&) = delete;
    LISTENER_LIST& operator=(const LISTENER_LIST&) = delete;

    bool IsEmpty() const { return word_ == 0; }
    int32_t GetCount() const;
    LISTENER_HOOK* GetHook(int32_t index) const;
    bool IsOwned(int32_t index) const;

    // Appends the hook (at most 65535 hooks).
    void Add(LISTENER_HOOK* hook, bool owned);
    // From first to last, removes each hook whose Matches(argument) is
    // true, deleting the owned ones. Returns how many were removed.
    int32_t RemoveMatching(const void* argument);
    // Deletes the owned hooks and empties the list.
    void Clear();

private:
    struct BLOCK;

    static constexpr uintptr_t OWNED_MARK = 1;
    static constexpr uintptr_t BLOCK_MARK = 2;

    BLOCK* GetBlock() const;
    uintptr_t GetWord(int32_t index) const;
    // Removes the item at the index, returning to the one-word form when
    // one hook is left.
    void RemoveAt(int32_t index);

    uintptr_t word_;
};

class LISTENER_TABLE {
public:
    // No entries, no observers, the first hash prime not below 100 as the
    // bucket count.
    LISTENER_TABLE();
    // Clears every hook list and the observers (deleting the owned hooks).
    ~LISTENER_TABLE();
    LISTENER_TABLE(const LISTENER_TABLE&) = delete;
    LISTENER_TABLE& operator=(const LISTENER_TABLE&) = delete;

    // Marks the object listened and appends the hook to its list.
    void Add(DYNAMIC_OBJECT* object, LISTENER_HOOK* hook, bool owned);
    // Removes the object's hooks that match the argument (first to last,
    // deleting owned ones); the entry goes when no hook is left. The
    // object stays marked listened.
    void RemoveMatching(DYNAMIC_OBJECT* object, const void* argument);
    // Tells the object's hooks (last to first), removes its entry, then
    // tells the global observers (last to first).
    void ObjectDied(DYNAMIC_OBJECT* object);
    // Appends a global observer, which the table owns from now on.
    void AddObserver(LISTENER_HOOK* observer);
    // Removes (and deletes) the global observers that match the argument.
    // Returns how many were removed.
    int32_t RemoveObservers(const void* argument);
    // Marks the object listened without a hook of its own, so that the
    // global observers hear of its death.
    static void MarkListened(DYNAMIC_OBJECT* object);

    // The object's hooks, or null when it has none.
    const LISTENER_LIST* Find(const DYNAMIC_OBJECT* object) const;
    uint32_t GetCount() const { return count_; }
    uint32_t GetBucketCount() const { return bucketCount_; }

private:
    struct ENTRY;

    uint32_t BucketOf(const DYNAMIC_OBJECT* object) const;
    ENTRY* FindEntry(const DYNAMIC_OBJECT* object) const;
    // Takes the object's entry out of its bucket; null when it has none.
    ENTRY* Unlink(const DYNAMIC_OBJECT* object);
    void Rehash(uint32_t bucketCount);

    ENTRY** buckets_;
    uint32_t bucketCount_;
    uint32_t count_;
    LISTENER_LIST observers_;   // every observer owned
};

// The process-wide table, created on first use.
LISTENER_TABLE* GetListenerTable();
// The process-wide table, or null when none was created.
LISTENER_TABLE* FindListenerTable();
// Destroys the process-wide table (shut-down); 1 when one existed.
int DeleteListenerTable();
