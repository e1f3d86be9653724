// CACHE_IMP: the object cache service ("CACHE_IMP" of ICACHE).
//
// One critical section guards the provider table, the maps, the counters,
// the idle list and the lookup memo. Provider creation, object destruction
// and the objects' OnUse and OnIdle always run without it, so they may call
// back into the cache; walks that drop the lock detect concurrent change
// through generation counters. The byte totals are atomics: CACHEOBJ::AddSize
// changes them without the lock.
//
// An object is destroyed by the cache only while its reference count is 0
// and it is on the idle list; a release that reaches 0 re-checks the count
// under the lock before it appends, so a lookup that revives the object in
// between keeps it alive.
#pragma once

#include <atomic>
#include <cstdint>

#include "kvcore/implementation/cache_lookup_memo.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/icache.h"
#include "platform/critical_section.h"

class CACHE_MAP;
class WORKER_THREAD;

class CACHE_IMP : public ICACHE {
public:
    // Provider indexes 0..254; 0xFF in an id means: in no map.
    static constexpr int32_t MAX_PROVIDERS = 255;

    // Publishes itself as the global cache, takes the main thread and
    // registers the periodic collector's ConfigReady step.
    CACHE_IMP();
    // Cancels the collector, destroys every idle object of the maps, unlinks
    // what is left on the idle list and clears the global cache. Objects
    // still referenced are not destroyed.
    ~CACHE_IMP() override;

    CACHEOBJ* GetObj(uint32_t idLow, uint32_t idHigh, void* extra) override;
    int AddObjects(CACHEOBJ* const* objects, uint32_t count) override;
    int Contains(uint32_t idLow, uint32_t idHigh) override;
    CACHEOBJ* Find(uint32_t idLow, uint32_t idHigh) override;
    void AddRef(CACHEOBJ* object) override;
    void Release(CACHEOBJ* object) override;
    int Remove(uint32_t idLow, uint32_t idHigh) override;
    void Detach(CACHEOBJ* object) override;
    void DropProviderIdle(int32_t index, uint32_t keyLow, int matchKey) override;
    int FreeProviderIdle(int32_t index, uint32_t bytes) override;
    int RunGcProfile(const char* profileName) override;
    int32_t RegisterProvider(CACHEOBJ_PROVIDER* provider) override;
    void UnregisterProvider(int32_t index) override;
    CACHE_ITERATOR* EnumerateProvider(int32_t index) override;
    uint32_t Purge(int32_t kind, uint32_t bytes) override;
    int32_t ReserveIndex() override;
    void ReleaseIndex(int32_t index) override;
    void AddIdle(CACHEOBJ* object) override;
    void RemoveIdle(CACHEOBJ* object) override;
    void TouchIdle(CACHEOBJ* object) override;
    void DropIndexIdle(int32_t index) override;
    void DumpStatistics(const char* title) override;
    void AddTotalBytes(int32_t delta) override;
    void AddIdleBytes(int32_t delta) override;
    int32_t GetTotalBytes() override;
    int32_t GetIdleBytes() override;
    uint32_t GetMisses() override;
    uint32_t GetHits() override;
    void SetPurgeSwitch(int on) override;
    void ForEachIdle(CACHE_IDLE_VISITOR* visitor) override;

    // At ConfigReady: starts the periodic collector when
    // "gc_profiles"."periodic_gc_timer_ms" is nonzero.
    void StartPeriodicCollector();
    bool HasPeriodicCollector() const { return !gcTimer_.IsEmpty(); }
    // True on the main thread (the thread that built the cache when there
    // is no thread server).
    bool IsOnMainThread() const;

    // For tests and statistics: objects in maps, objects on the idle list.
    int32_t GetObjectCount();
    int32_t GetIdleCount();

private:
    friend class CACHEOBJ;

    struct SLOT {
        CACHEOBJ_PROVIDER* provider;  // null for free and reserved indexes
        CACHE_MAP* map;               // null for free and reserved indexes
        bool reserved;
    };

    // With the lock held:
    // The map of an index, null for free, reserved and unknown indexes.
    CACHE_MAP* MapOf(uint32_t index) const;
    // Looks the id up through the memo; false when the index has no map.
    bool Lookup(uint32_t idLow, uint32_t idHigh, CACHEOBJ** result);
    // Adds a reference; true when that revived the object (count 0 -> 1),
    // which then leaves the idle list.
    bool Revive(CACHEOBJ* object);
    // True when the cache may destroy the object: unreferenced, on the idle
    // list and with no release under way.
    static bool IsDisposable(const CACHEOBJ* object);
    void AppendIdle(CACHEOBJ* object);
    void UnlinkIdle(CACHEOBJ* object);
    // Takes the object out of its map (total bytes and object count follow)
    // and marks it as in no map.
    void TakeOutOfMap(CACHEOBJ* object);
    // Enters an object into a map; the present object when the id is taken.
    CACHEOBJ* Enter(CACHE_MAP* map, CACHEOBJ* object);
    // The purge walk from the head of the idle list: destroys unreferenced
    // objects (of `index`, or all for -1, of at least `minimumSize` bytes)
    // until `wanted` bytes are freed. Drops the lock around each destruction.
    uint32_t FreeIdleWalk(uint32_t wanted, int32_t index, uint32_t minimumSize);
    // Destroys an object with the lock dropped for the time.
    void DestroyUnlocked(CACHEOBJ* object);
    // The first free index (growing the table), or -1 when none is left.
    int32_t TakeIndex(CACHEOBJ_PROVIDER* provider, bool reserved);
    void LogNoIndexLeft(const char* what);

    void AdjustIdleSize(CACHEOBJ* object, uint32_t newSize);
    void OnGcTimer(const TIMER_PAYLOAD* payload);

    SLOT* slots_ = nullptr;
    uint32_t slotCount_ = 0;
    uint32_t slotCapacity_ = 0;
    platform::CRITICAL_SECTION lock_;
    uint32_t hits_ = 0;
    uint32_t misses_ = 0;
    int32_t objectCount_ = 0;
    std::atomic<int32_t> idleBytes_{0};
    std::atomic<int32_t> totalBytes_{0};
    WORKER_THREAD* mainThread_ = nullptr;
    uint32_t buildingThreadId_ = 0;
    CALLBACK_HOLDER gcTimer_;
    uint32_t lookupGeneration_ = 0;
    uint32_t providerGeneration_ = 0;
    uint32_t listGeneration_ = 0;
    uint32_t mapGeneration_ = 0;
    uintptr_t idleHead_;
    uintptr_t idleTail_;
    int32_t idleCount_ = 0;
    CACHE_LOOKUP_MEMO memo_;
};
