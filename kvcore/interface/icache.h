// ICACHE: the process-wide store of expensive, re-creatable objects.
//
// Objects (CACHEOBJ) are found by their 64-bit id; the top byte of the
// high word names the provider (CACHEOBJ_PROVIDER) that makes the object on
// a miss. The last release does not destroy an object: it goes to the tail
// of one idle list, and purges free idle objects from its head, so the
// least recently released object goes first.
//
//     CACHEOBJ* bitmap = cache->GetObj(key, (index << 24) | keyHigh, nullptr);
//     ...
//     cache->Release(bitmap);
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class CACHEOBJ;
class CACHEOBJ_PROVIDER;
class CACHE_ITERATOR;

// What ICACHE::ForEachIdle calls for each idle object.
class CACHE_IDLE_VISITOR {
public:
    // 0 stops the walk.
    virtual int Test(CACHEOBJ* object) = 0;

protected:
    ~CACHE_IDLE_VISITOR() = default;
};

class ICACHE : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The purge kinds.
    enum : int32_t {
        PURGE_ALL = 1,     // everything idle
        PURGE_8_MIB = 2,   // 0x800000 bytes
        PURGE_4_MIB = 3,   // 0x400000 bytes (the system's low-memory notice)
    };

    // The object with one reference added; on a miss the provider makes it.
    // Null when the provider made nothing.
    virtual CACHEOBJ* GetObj(uint32_t idLow, uint32_t idHigh, void* extra) = 0;
    // Enters objects of one provider (the first object's); where the id is
    // present already the existing object stays. Unreferenced objects go to
    // the idle list. 1 when every object was entered, else 0.
    virtual int AddObjects(CACHEOBJ* const* objects, uint32_t count) = 0;
    // 1 when the id is in its provider's map, else 0.
    virtual int Contains(uint32_t idLow, uint32_t idHigh) = 0;
    // The object with one reference added, or null; never creates.
    virtual CACHEOBJ* Find(uint32_t idLow, uint32_t idHigh) = 0;
    // One more reference; the caller holds one already or owns the object.
    virtual void AddRef(CACHEOBJ* object) = 0;
    // Gives one reference back; the last one puts the object on the idle list.
    virtual void Release(CACHEOBJ* object) = 0;
    // 1 when the id is absent or its object was destroyed; 0 (nothing
    // changes) while the object is referenced.
    virtual int Remove(uint32_t idLow, uint32_t idHigh) = 0;
    // Takes the object out of its map; references and idle place stay.
    virtual void Detach(CACHEOBJ* object) = 0;
    // Destroys the idle objects of a provider index; with `matchKey` only
    // those whose id low word is `keyLow`.
    virtual void DropProviderIdle(int32_t index, uint32_t keyLow, int matchKey) = 0;
    // Frees idle objects of one provider; 1 when anything was freed.
    virtual int FreeProviderIdle(int32_t index, uint32_t bytes) = 0;
    // Frees the idle objects of the providers the named profile of section
    // "gc_profiles" lists; 1 when anything was freed.
    virtual int RunGcProfile(const char* profileName) = 0;
    // The provider's new index (the lowest free one), or -1 when none is left.
    virtual int32_t RegisterProvider(CACHEOBJ_PROVIDER* provider) = 0;
    virtual void UnregisterProvider(int32_t index) = 0;
    // Every object of the index, referenced until the iterator is deleted.
    virtual CACHE_ITERATOR* EnumerateProvider(int32_t index) = 0;
    // Frees idle objects; the bytes freed (or a purge hook's answer).
    virtual uint32_t Purge(int32_t kind, uint32_t bytes) = 0;
    // An index without provider and map, for objects that live only on the
    // idle list (AddIdle ... DropIndexIdle); -1 when none is left.
    virtual int32_t ReserveIndex() = 0;
    virtual void ReleaseIndex(int32_t index) = 0;
    virtual void AddIdle(CACHEOBJ* object) = 0;
    virtual void RemoveIdle(CACHEOBJ* object) = 0;
    virtual void TouchIdle(CACHEOBJ* object) = 0;
    virtual void DropIndexIdle(int32_t index) = 0;
    // Appends the statistics to "cache.txt"; `title` may be null.
    virtual void DumpStatistics(const char* title) = 0;
    virtual void AddTotalBytes(int32_t delta) = 0;
    virtual void AddIdleBytes(int32_t delta) = 0;
    // The bytes of all objects in maps (0 when negative), and of the idle ones.
    virtual int32_t GetTotalBytes() = 0;
    virtual int32_t GetIdleBytes() = 0;
    virtual uint32_t GetMisses() = 0;
    virtual uint32_t GetHits() = 0;
    // A nonzero `on` purges everything idle first.
    virtual void SetPurgeSwitch(int on) = 0;
    // Calls the visitor for the idle objects from the head, under the lock.
    virtual void ForEachIdle(CACHE_IDLE_VISITOR* visitor) = 0;
};
