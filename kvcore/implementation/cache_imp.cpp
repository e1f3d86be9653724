/*
 * Keeps provider-made objects under 64-bit ids and holds unreferenced ones on an idle list until a
 * purge or drop destroys them. The top byte of the high id half picks the provider slot, whose map
 * finds the object. A lookup takes a reference, and the last release appends the object to the
 * idle list's tail, so walks from the head meet the longest idle first. One lock guards slots,
 * maps and list; it is left around provider creation and object destruction, and generation
 * counters tell the walks whether their position still holds.
 */
#include "kvcore/implementation/cache_imp.h"

#include <vector>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/memory_hooks.h"
#include "basic/memory_manager.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_iterator.h"
#include "kvcore/implementation/cache_map.h"
#include "kvcore/implementation/cache_purge_hooks.h"
#include "kvcore/implementation/cacheobj.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/clock.h"
#include "platform/thread.h"

DEFINE_INTERFACE_NAME(ICACHE)

namespace {

std::atomic<CACHE_IMP*> g_cache{nullptr};
std::atomic<TRACKING_LIST_TOP_UP> g_topUp{nullptr};

// Called after the lock has been left, at each place that may have destroyed or detached objects.
void TopUpTrackingList() {
    if (TRACKING_LIST_TOP_UP topUp = g_topUp.load()) topUp();
}

CACHEOBJ* ToObject(uintptr_t link) { return reinterpret_cast<CACHEOBJ*>(link); }
uintptr_t ToLink(CACHEOBJ* object) { return reinterpret_cast<uintptr_t>(object); }

// The repository's purge while it releases the services.
int PurgeForRepository() {
    CACHE_IMP* cache = g_cache.load();
    return cache && cache->Purge(ICACHE::PURGE_ALL, 0) != 0;
}

class CACHE_IMP_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new CACHE_IMP(); }
};

// Acquires the cache and gives it back, so that it exists early.
void CreateCacheEarly(void* repository) {
    // The caller may pass no repository; the global one is used then, and without either nothing
    // is created.
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    target->ReleaseService(ICACHE::NAME(), target->GetService(ICACHE::NAME()));
}

void OnConfigReady(CACHE_IMP* built) {
    // The registration is released after the call and cannot be cancelled:
    // act only when the cache that registered still exists.
    CACHE_IMP* cache = g_cache.load();
    if (cache && cache == built) cache->StartPeriodicCollector();
}

// Preference class 0, shutdown order 4.
constexpr int32_t CACHE_IMP_FLAGS = ImplFlagsWithShutdownOrder(0, 4);
static_assert(CACHE_IMP_FLAGS == 136, "registration flags of the object cache");

CACHE_IMP_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ICACHE::NAME(), "CACHE_IMP", CACHE_IMP_FLAGS);
HOOK_REGISTRATION g_earlyHook(PHASE_FIRST, &CreateCacheEarly, nullptr, 4);
HOOK_REGISTRATION g_secondHook(PHASE_FIRST, &CreateCacheEarly, nullptr, 50);

}  // namespace

CACHE_IMP* GetGlobalCache() { return g_cache.load(); }

uint32_t PurgeGlobalCache(int32_t kind, uint32_t bytes) {
    CACHE_IMP* cache = g_cache.load();
    return cache ? cache->Purge(kind, bytes) : 0;
}

uint64_t QueryCacheTotalBytes() {
    CACHE_IMP* cache = g_cache.load();
    return cache ? static_cast<uint64_t>(cache->GetTotalBytes()) : 0;
}

// The idle counter is signed and may be below 0. Without the test, -1 would be reported as
// 18446744073709551615 bytes.
uint64_t QueryCacheIdleBytes() {
    CACHE_IMP* cache = g_cache.load();
    if (!cache) return 0;
    const int32_t idle = cache->GetIdleBytes();
    return idle > 0 ? static_cast<uint64_t>(idle) : 0;
}

void SetCacheTrackingListTopUp(TRACKING_LIST_TOP_UP topUp) { g_topUp.store(topUp); }

// ---------------------------------------------------------------------------
// Life

CACHE_IMP::CACHE_IMP() : idleHead_(CACHEOBJ::IDLE_END), idleTail_(CACHEOBJ::IDLE_END) {
    // Stands in for the main thread in IsOnMainThread when there is no thread server to ask.
    buildingThreadId_ = platform::GetCurrentThreadId();
    if (THREAD_SERVER* server = GetThreadServer()) mainThread_ = server->GetMainThread();
    // Stored before the queries and the purger are registered, since those reach the cache through
    // g_cache.
    g_cache.store(this);
    // The memory manager reads the cache's figures and has the cache top
    // up its tracking list.
    SetCacheBytesQueries(&QueryCacheTotalBytes, &QueryCacheIdleBytes);
    SetCacheTrackingListTopUp(&MEMORY_MANAGER::TopUpTrackingList);
    TopUpTrackingList();
    REPOSITORY::SetCachePurger(&PurgeForRepository);
    RegisterConfigReadyCall(this, &OnConfigReady);
}

CACHE_IMP::~CACHE_IMP() {
    SetCacheBytesQueries(nullptr, nullptr);
    // The timer calls OnGcTimer on this object, so it goes before the slots and maps do.
    gcTimer_.Reset(2);
    // This pass runs before the lock is taken because DropProviderIdle enters and leaves it
    // itself. Objects still referenced survive it.
    for (uint32_t index = 0; index < slotCount_; ++index) {
        if (slots_[index].map) DropProviderIdle(static_cast<int32_t>(index), 0, 0);
    }
    lock_.Enter();
    for (uint32_t index = 0; index < slotCount_; ++index) {
        SLOT& slot = slots_[index];
        if (slot.map) {
            slot.map->Clear();
            delete slot.map;
        }
        // A provider that outlives the cache must not give its index to the next one.
        if (slot.provider) slot.provider->index_ = CACHEOBJ_PROVIDER::NO_INDEX;
    }
    // What is left on the list is unhooked, not destroyed. Zero links mean "not on the list",
    // whereas IDLE_END marks an end of the list.
    uintptr_t link = idleHead_;
    while (link != CACHEOBJ::IDLE_END && link != 0) {
        CACHEOBJ* object = ToObject(link);
        link = object->idleNext_;
        object->idleNext_ = 0;
        object->idlePrev_ = 0;
    }
    idleHead_ = idleTail_ = CACHEOBJ::IDLE_END;
    idleCount_ = 0;
    objectCount_ = 0;
    idleBytes_.store(0);
    totalBytes_.store(0);
    delete[] slots_;
    slots_ = nullptr;
    slotCount_ = slotCapacity_ = 0;
    lock_.Leave();
    CACHE_IMP* self = this;
    // Clears the global pointer only while it still names this cache; if another cache has taken
    // its place, that one keeps its purger.
    if (g_cache.compare_exchange_strong(self, nullptr)) REPOSITORY::SetCachePurger(nullptr);
}

bool CACHE_IMP::IsOnMainThread() const {
    if (mainThread_) return mainThread_->IsCurrentThread();
    return platform::GetCurrentThreadId() == buildingThreadId_;
}

// ---------------------------------------------------------------------------
// Lock-held helpers

CACHE_MAP* CACHE_IMP::MapOf(uint32_t index) const { return index < slotCount_ ? slots_[index].map : nullptr; }

// False means the id's provider byte has no map. True with a null result means the provider is
// known but the object is absent. The caller holds the lock.
bool CACHE_IMP::Lookup(uint32_t idLow, uint32_t idHigh, CACHEOBJ** result) {
    CACHE_MAP* map = MapOf(idHigh >> 24);
    if (!map) return false;
    // Absent objects are remembered as well as present ones, so whatever enters or removes an
    // object must raise lookupGeneration_, or an old answer could be recalled.
    if (memo_.Recall(idLow, idHigh, lookupGeneration_, result)) return true;
    *result = map->Find(CACHEOBJ::MakeId(idLow, idHigh));
    memo_.Store(idLow, idHigh, *result);
    return true;
}

// A count of 0 is not enough: a release on the main-thread path reaches 0 before it takes the
// lock, and releasing_ stays raised until its last touch of the object.
bool CACHE_IMP::IsDisposable(const CACHEOBJ* object) {
    return object->GetRefCount() == 0 && object->IsOnIdleList() && object->releasing_.load() == 0;
}

// Takes a reference under the lock. True means the count went from 0 to 1, and the caller then
// owes the object an OnUse call after leaving the lock.
bool CACHE_IMP::Revive(CACHEOBJ* object) {
    if (object->refCount_.fetch_add(1) + 1 != 1) return false;
    if (object->IsOnIdleList()) UnlinkIdle(object);
    return true;
}

// The tail is the most recently idle end. The object must not be on the list already, or its
// neighbours' links and the byte count would go wrong.
void CACHE_IMP::AppendIdle(CACHEOBJ* object) {
    object->idleNext_ = CACHEOBJ::IDLE_END;
    object->idlePrev_ = idleTail_;
    if (idleTail_ == CACHEOBJ::IDLE_END) {
        idleHead_ = ToLink(object);
    } else {
        ToObject(idleTail_)->idleNext_ = ToLink(object);
    }
    idleTail_ = ToLink(object);
    ++idleCount_;
    idleBytes_.fetch_add(static_cast<int32_t>(object->GetAccountedSize()));
    ++listGeneration_;
}

void CACHE_IMP::UnlinkIdle(CACHEOBJ* object) {
    // IDLE_END in a link means there is no neighbour on that side, so the list's own head or tail
    // is moved instead.
    if (object->idlePrev_ == CACHEOBJ::IDLE_END) {
        idleHead_ = object->idleNext_;
    } else {
        ToObject(object->idlePrev_)->idleNext_ = object->idleNext_;
    }
    if (object->idleNext_ == CACHEOBJ::IDLE_END) {
        idleTail_ = object->idlePrev_;
    } else {
        ToObject(object->idleNext_)->idlePrev_ = object->idlePrev_;
    }
    object->idleNext_ = 0;
    object->idlePrev_ = 0;
    --idleCount_;
    // The accounted size is subtracted because AppendIdle added that same figure.
    idleBytes_.fetch_sub(static_cast<int32_t>(object->GetAccountedSize()));
    ++listGeneration_;
    ++lookupGeneration_;
}

void CACHE_IMP::TakeOutOfMap(CACHEOBJ* object) {
    // An id of all ones in both halves belongs to no map, so there is nothing to take out.
    if (object->idLow_ == 0xFFFFFFFFu && object->GetIdHigh() == 0xFFFFFFFFu) return;
    ++mapGeneration_;
    ++lookupGeneration_;
    CACHE_MAP* map = MapOf(object->GetProviderByte());
    // The map may hold another object, or none, under this id; only an object that was really
    // entered is taken off the totals.
    if (map && map->Holds(object)) {
        totalBytes_.fetch_sub(static_cast<int32_t>(object->GetAccountedSize()));
        --objectCount_;
        map->Remove(object);
    }
    // Overwrites the provider byte so that Release no longer treats the object as cached:
    // 0x05001234 becomes 0xFF001234. This must follow the map removal, which finds the map by the
    // old byte.
    object->idHigh_.store(object->GetIdHigh() | 0xFF000000u, std::memory_order_relaxed);
}

// Returns null when the object was entered. Otherwise it returns the object already held under
// that id and changes no counts; the caller still has to deal with its own object.
CACHEOBJ* CACHE_IMP::Enter(CACHE_MAP* map, CACHEOBJ* object) {
    if (CACHEOBJ* present = map->Insert(object)) return present;
    ++objectCount_;
    // The size is fixed at entry, so that removal later subtracts exactly what was added here.
    object->accountedSize_.store(object->GetSize(), std::memory_order_relaxed);
    totalBytes_.fetch_add(static_cast<int32_t>(object->GetSize()));
    ++mapGeneration_;
    ++lookupGeneration_;
    return nullptr;
}

// Call with the lock held, after unlinking the object. The lock is free during the delete, so map
// pointers, slots and list links read before it must be checked again afterwards.
void CACHE_IMP::DestroyUnlocked(CACHEOBJ* object) {
    lock_.Leave();
    delete object;
    lock_.Enter();
}

void CACHE_IMP::AdjustIdleSize(CACHEOBJ* object, uint32_t newSize) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // The unsigned difference turns into a signed change: from 300 to 100 bytes gives 0xFFFFFF38,
    // which is -200.
    const int32_t diff = static_cast<int32_t>(newSize - object->GetSize());
    object->size_.store(newSize, std::memory_order_relaxed);
    object->accountedSize_.store(newSize, std::memory_order_relaxed);
    totalBytes_.fetch_add(diff);
    if (object->IsOnIdleList()) idleBytes_.fetch_add(diff);
}

// ---------------------------------------------------------------------------
// Lookups

CACHEOBJ* CACHE_IMP::GetObj(uint32_t idLow, uint32_t idHigh, void* extra) {
    // Returns the object with one reference taken for the caller, creating it through its provider
    // on a miss. Null means an unknown provider or a failed creation.
    lock_.Enter();
    CACHEOBJ* found = nullptr;
    if (!Lookup(idLow, idHigh, &found)) {
        lock_.Leave();
        return nullptr;
    }
    if (found) {
        ++hits_;
        const bool revived = Revive(found);
        lock_.Leave();
        if (revived) found->OnUse();
        return found;
    }
    ++misses_;
    const uint32_t index = idHigh >> 24;
    // A slot with a map also has a provider, as TakeIndex gives reserved slots no map. The pointer
    // is read here because slots_ may be replaced once the lock is left.
    CACHEOBJ_PROVIDER* provider = slots_[index].provider;
    lock_.Leave();

    // Creation runs without the lock, so the map is looked up again afterwards and the id may have
    // been entered by another thread meanwhile.
    CACHEOBJ* created = provider->Create(idLow, idHigh, extra);
    if (!created) return nullptr;
    created->SetId(idLow, idHigh);

    lock_.Enter();
    // The count is set before the object enters the map, so no other thread can find it there
    // unreferenced.
    created->refCount_.store(1);
    CACHE_MAP* map = MapOf(index);
    if (!map) {
        // The provider went away meanwhile.
        lock_.Leave();
        delete created;
        return nullptr;
    }
    if (CACHEOBJ* present = Enter(map, created)) {
        // Another thread made the same object while the lock was free.
        const bool revived = Revive(present);
        lock_.Leave();
        if (revived) present->OnUse();
        LOG(cache, 3, "CACHE deleting duplicated item in GetObj provider: %d, GCID: %lld, ptr: %08x",
            static_cast<int>(index), static_cast<long long>(CACHEOBJ::MakeId(idLow, idHigh)),
            static_cast<uint32_t>(reinterpret_cast<uintptr_t>(created)));
        delete created;
        return present;
    }
    lock_.Leave();
    created->OnUse();
    return created;
}

// All objects must belong to one provider, since the map is taken from the first. Returns 1 when
// every object was entered or the list is empty. For a duplicate id the object already present is
// refreshed instead, and the passed one is neither entered nor deleted.
int CACHE_IMP::AddObjects(CACHEOBJ* const* objects, uint32_t count) {
    if (count == 0) return 1;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    CACHE_MAP* map = MapOf(objects[0]->GetProviderByte());
    if (!map) return 0;
    int allEntered = 1;
    for (uint32_t i = 0; i < count; ++i) {
        CACHEOBJ* used = objects[i];
        if (CACHEOBJ* present = Enter(map, used)) {
            used = present;
            allEntered = 0;
        }
        // Only unreferenced objects go to the idle list; one already there moves to the tail and
        // so becomes the last to be freed.
        if (used->GetRefCount() != 0) continue;
        if (used->IsOnIdleList()) UnlinkIdle(used);
        AppendIdle(used);
    }
    return allEntered;
}

// A pure test: it takes no reference and counts neither a hit nor a miss.
int CACHE_IMP::Contains(uint32_t idLow, uint32_t idHigh) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    CACHEOBJ* found = nullptr;
    return Lookup(idLow, idHigh, &found) && found ? 1 : 0;
}

// Like GetObj but never creates. An absent object gives null and is not counted as a miss.
CACHEOBJ* CACHE_IMP::Find(uint32_t idLow, uint32_t idHigh) {
    lock_.Enter();
    CACHEOBJ* found = nullptr;
    if (!Lookup(idLow, idHigh, &found) || !found) {
        lock_.Leave();
        return nullptr;
    }
    ++hits_;
    const bool revived = Revive(found);
    lock_.Leave();
    if (revived) found->OnUse();
    return found;
}

// ---------------------------------------------------------------------------
// References

void CACHE_IMP::AddRef(CACHEOBJ* object) {
    // Works without the lock and leaves the idle list alone. An object still linked there is
    // protected by its count, which IsDisposable tests.
    if (object->refCount_.fetch_add(1) + 1 == 1) object->OnUse();
}

void CACHE_IMP::Release(CACHEOBJ* object) {
    if (!object) return;
    if (object->GetRefCount() < 0) {
        delete object;
        return;
    }
    if (object->NeedsMainThread()) {
        // Marked while the caller's reference still keeps the object alive,
        // and unmarked under the lock after the last touch: until then no
        // purge or drop destroys it.
        object->releasing_.fetch_add(1);
        if (object->refCount_.fetch_sub(1) - 1 != 0) {
            object->releasing_.fetch_sub(1);
            return;
        }
        object->OnIdle();
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // A lookup may have revived the object since the count reached 0,
        // and another release may have put it on the list already.
        if (object->GetRefCount() == 0 && !object->IsOnIdleList()) AppendIdle(object);
        object->releasing_.fetch_sub(1);
        return;
    }
    lock_.Enter();
    // Lowered under the lock, so that no purge or lookup comes between reaching 0 and joining the
    // idle list.
    const int32_t count = object->refCount_.fetch_sub(1) - 1;
    if (object->GetProviderByte() == CACHEOBJ::NO_PROVIDER) {
        // In no map: the last reference destroys it.
        lock_.Leave();
        if (count <= 0) delete object;
        return;
    }
    if (count == 0 && !object->IsOnIdleList()) AppendIdle(object);
    lock_.Leave();
}

// ---------------------------------------------------------------------------
// Removal and drops

int CACHE_IMP::Remove(uint32_t idLow, uint32_t idHigh) {
    // Returns 1 when the id is not in the cache afterwards, which includes an id that was never
    // there, and 0 when the object is in use and stays.
    lock_.Enter();
    CACHEOBJ* found = nullptr;
    if (!Lookup(idLow, idHigh, &found) || !found) {
        lock_.Leave();
        return 1;
    }
    // An object whose last release has not reached the idle list yet counts
    // as referenced.
    if (!IsDisposable(found)) {
        lock_.Leave();
        return 0;
    }
    // Both steps happen before the lock is left, so no lookup or walk can reach the object while
    // it is deleted.
    UnlinkIdle(found);
    TakeOutOfMap(found);
    lock_.Leave();
    delete found;
    TopUpTrackingList();
    return 1;
}

// The object leaves the map but its references stay valid. A new object can then be entered under
// the old id.
void CACHE_IMP::Detach(CACHEOBJ* object) {
    if (!object) return;
    lock_.Enter();
    TakeOutOfMap(object);
    lock_.Leave();
    TopUpTrackingList();
}

// Destroys the provider's unreferenced objects, limited to those whose low id half equals keyLow
// when matchKey is set. An index without a map is served from the idle list instead.
void CACHE_IMP::DropProviderIdle(int32_t index, uint32_t keyLow, int matchKey) {
    lock_.Enter();
    if (index < 0 || !MapOf(static_cast<uint32_t>(index))) {
        lock_.Leave();
        DropIndexIdle(index);
        return;
    }
    for (;;) {
        bool destroyed = false;
        bool skippedReferenced = false;
        CACHE_MAP* map = MapOf(static_cast<uint32_t>(index));
        CACHEOBJ* object = map ? map->First() : nullptr;
        while (object) {
            CACHEOBJ* next = map->Next(object);
            if (matchKey && object->idLow_ != keyLow) {
                object = next;
                continue;
            }
            if (!IsDisposable(object)) {
                skippedReferenced = true;
                object = next;
                continue;
            }
            UnlinkIdle(object);
            TakeOutOfMap(object);
            const uint32_t generation = mapGeneration_;
            DestroyUnlocked(object);
            destroyed = true;
            map = MapOf(static_cast<uint32_t>(index));
            if (!map) break;
            // If the map changed while the lock was free, the saved successor may be gone, so the
            // walk starts over from the first object.
            object = mapGeneration_ != generation ? map->First() : next;
        }
        // Destroying an object may release others that this pass skipped as referenced. Another
        // pass is made only if something was destroyed and something skipped, so the loop ends.
        if (!map || !destroyed || !skippedReferenced) break;
    }
    lock_.Leave();
    TopUpTrackingList();
}

// Serves indexes without a map, such as reserved ones, whose objects can be found only by walking
// the whole idle list.
void CACHE_IMP::DropIndexIdle(int32_t index) {
    lock_.Enter();
    uintptr_t link = idleHead_;
    while (link != CACHEOBJ::IDLE_END) {
        CACHEOBJ* object = ToObject(link);
        const uintptr_t next = object->idleNext_;
        if (static_cast<int32_t>(object->GetProviderByte()) != index || !IsDisposable(object)) {
            link = next;
            continue;
        }
        UnlinkIdle(object);
        TakeOutOfMap(object);
        const uint32_t generation = listGeneration_;
        DestroyUnlocked(object);
        // Any append or unlink during the delete raises listGeneration_, and the saved link can
        // then no longer be relied on.
        link = listGeneration_ != generation ? idleHead_ : next;
    }
    lock_.Leave();
    TopUpTrackingList();
}

// The caller holds the lock, which is left during each delete. Objects go whole, oldest first, so
// the result may exceed the request: 100 wanted with two objects of 60 bytes frees 120. A negative
// index matches all providers.
uint32_t CACHE_IMP::FreeIdleWalk(uint32_t wanted, int32_t index, uint32_t minimumSize) {
    const bool onMainThread = IsOnMainThread();
    uint32_t freed = 0;
    uintptr_t link = idleHead_;
    while (freed < wanted && link != CACHEOBJ::IDLE_END) {
        CACHEOBJ* object = ToObject(link);
        const uintptr_t next = object->idleNext_;
        // Away from the main thread, objects that need it are passed over and wait for a later
        // walk.
        if ((!onMainThread && object->NeedsMainThread()) ||
            (index >= 0 && static_cast<int32_t>(object->GetProviderByte()) != index) ||
            object->GetSize() < minimumSize || !IsDisposable(object)) {
            link = next;
            continue;
        }
        UnlinkIdle(object);
        TakeOutOfMap(object);
        // The size is read before the object is destroyed.
        freed += object->GetSize();
        const uint32_t generation = listGeneration_;
        DestroyUnlocked(object);
        link = listGeneration_ != generation ? idleHead_ : next;
    }
    return freed;
}

int CACHE_IMP::FreeProviderIdle(int32_t index, uint32_t bytes) {
    lock_.Enter();
    const uint32_t freed = FreeIdleWalk(bytes, index, 0);
    lock_.Leave();
    TopUpTrackingList();
    return freed != 0 ? 1 : 0;
}

// A kind other than the three named ones uses the given byte count. Returns the bytes freed.
uint32_t CACHE_IMP::Purge(int32_t kind, uint32_t bytes) {
    uint32_t wanted = bytes;
    if (kind == PURGE_ALL) {
        wanted = 0xFFFFFFFFu;
    } else if (kind == PURGE_4_MIB) {
        wanted = 0x400000;
    } else if (kind == PURGE_8_MIB) {
        wanted = 0x800000;
    }
    if (IsOnMainThread()) {
        // A hook is asked only on the main thread, and a nonzero answer replaces the walk; with 0
        // the idle list is purged as usual.
        if (CACHE_PURGE_HOOK hook = CACHE_PURGE_HOOKS::HookFor(wanted)) {
            if (const uint32_t handled = hook(wanted)) return handled;
        }
    }
    lock_.Enter();
    const uint32_t freed = FreeIdleWalk(wanted, -1, 0);
    lock_.Leave();
    TopUpTrackingList();
    return freed;
}

// Nothing is stored: switching on purges once, and switching off has no effect.
void CACHE_IMP::SetPurgeSwitch(int on) {
    if (on) Purge(PURGE_ALL, 0);
}

// ---------------------------------------------------------------------------
// Providers

void CACHE_IMP::LogNoIndexLeft(const char* what) {
    LOG(cache, 1, "CACHE_IMP::RegisterProvider no provider index left for %s", what);
}

// Reuses an entirely free slot first, then takes the next one within the capacity, and otherwise
// grows the array by one and tries again. The index is the one that goes into the top byte of
// object ids. A reserved index gets neither map nor provider.
int32_t CACHE_IMP::TakeIndex(CACHEOBJ_PROVIDER* provider, bool reserved) {
    // Allocations happen without the lock: a purge may be asked for from
    // inside the allocator.
    CACHE_MAP* map = reserved ? nullptr : new CACHE_MAP();
    bool retry = false;
    lock_.Enter();
    for (;;) {
        for (uint32_t index = 0; index < slotCount_; ++index) {
            SLOT& slot = slots_[index];
            if (!slot.provider && !slot.reserved && !slot.map) {
                slot = SLOT{provider, map, reserved};
                ++providerGeneration_;
                lock_.Leave();
                return static_cast<int32_t>(index);
            }
        }
        if (slotCount_ >= static_cast<uint32_t>(MAX_PROVIDERS)) {
            lock_.Leave();
            delete map;
            LogNoIndexLeft(reserved ? "a reserved index" : provider->GetName());
            return -1;
        }
        if (slotCount_ < slotCapacity_) {
            const uint32_t index = slotCount_++;
            slots_[index] = SLOT{provider, map, reserved};
            ++providerGeneration_;
            lock_.Leave();
            return static_cast<int32_t>(index);
        }
        // Notes the state before the lock is left. With 3 slots in use and a capacity of 3, an
        // array of 4 is allocated, and the next round then takes index 3.
        const uint32_t generation = providerGeneration_;
        const uint32_t capacity = slotCapacity_;
        lock_.Leave();
        if (retry) platform::Sleep(50);
        retry = true;
        SLOT* grown = new SLOT[capacity + 1];
        lock_.Enter();
        // Another thread changed the slots during the allocation, so this array may have the wrong
        // size. It is dropped and the search starts again, since a slot may now be free.
        if (providerGeneration_ != generation) {
            lock_.Leave();
            delete[] grown;
            lock_.Enter();
            continue;
        }
        for (uint32_t i = 0; i < slotCount_; ++i) grown[i] = slots_[i];
        SLOT* old = slots_;
        slots_ = grown;
        slotCapacity_ = capacity + 1;
        // Makes any other thread that is growing the array at the same time discard its own copy.
        ++providerGeneration_;
        lock_.Leave();
        delete[] old;
        lock_.Enter();
    }
}

int32_t CACHE_IMP::RegisterProvider(CACHEOBJ_PROVIDER* provider) {
    if (!provider) return -1;
    return TakeIndex(provider, false);
}

int32_t CACHE_IMP::ReserveIndex() { return TakeIndex(nullptr, true); }

void CACHE_IMP::UnregisterProvider(int32_t index) {
    if (index < 0) return;
    // Idle objects are destroyed first, while the slot still leads to their map; only those in use
    // are left for the loop below.
    DropProviderIdle(index, 0, 0);
    lock_.Enter();
    if (static_cast<uint32_t>(index) >= slotCount_) {
        lock_.Leave();
        return;
    }
    SLOT& slot = slots_[index];
    CACHE_MAP* map = slot.map;
    if (map) {
        // Referenced objects stay alive (and reach the idle list when
        // released); they leave the totals with their map.
        for (CACHEOBJ* object = map->First(); object; object = map->Next(object)) {
            totalBytes_.fetch_sub(static_cast<int32_t>(object->GetAccountedSize()));
            --objectCount_;
        }
        map->Clear();
    }
    // Clearing all three fields is what lets TakeIndex hand out this index again.
    slot = SLOT{nullptr, nullptr, false};
    ++providerGeneration_;
    ++mapGeneration_;
    ++lookupGeneration_;
    lock_.Leave();
    delete map;
}

void CACHE_IMP::ReleaseIndex(int32_t index) { UnregisterProvider(index); }

// Gives an iterator over a snapshot of the provider's objects, each with a reference taken so that
// it outlives later purges. An unknown index gives an empty one.
CACHE_ITERATOR* CACHE_IMP::EnumerateProvider(int32_t index) {
    std::vector<CACHEOBJ*> referenced;
    std::vector<CACHEOBJ*> revived;
    // Room is made without the lock; retried when the map grew meanwhile.
    for (;;) {
        lock_.Enter();
        CACHE_MAP* map = index >= 0 ? MapOf(static_cast<uint32_t>(index)) : nullptr;
        const uint32_t count = map ? map->GetCount() : 0;
        // Either list may receive all the objects, so both need room for the full count; push_back
        // then never allocates under the lock.
        if (count <= referenced.capacity() && count <= revived.capacity()) {
            for (CACHEOBJ* object = map ? map->First() : nullptr; object; object = map->Next(object)) {
                (Revive(object) ? revived : referenced).push_back(object);
            }
            lock_.Leave();
            break;
        }
        lock_.Leave();
        referenced.reserve(count);
        revived.reserve(count);
    }
    // Only objects whose count rose from 0 get the call, and only after the lock is left.
    for (CACHEOBJ* object : revived) object->OnUse();
    referenced.insert(referenced.end(), revived.begin(), revived.end());
    return new CACHE_ITERATOR(this, std::move(referenced));
}

// ---------------------------------------------------------------------------
// Objects that live only on the idle list

void CACHE_IMP::AddIdle(CACHEOBJ* object) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // Unlinking comes before the new size is noted, so that the old figure is subtracted and the
    // new one added.
    if (object->IsOnIdleList()) UnlinkIdle(object);
    object->accountedSize_.store(object->GetSize(), std::memory_order_relaxed);
    AppendIdle(object);
}

void CACHE_IMP::RemoveIdle(CACHEOBJ* object) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (object->IsOnIdleList()) UnlinkIdle(object);
}

void CACHE_IMP::TouchIdle(CACHEOBJ* object) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // Moving keeps the byte totals: what leaves is added back.
    if (object->IsOnIdleList()) UnlinkIdle(object);
    // An object that was not on the list is put there as well.
    AppendIdle(object);
}

// The lock is held for the whole walk, from the longest idle on. The next link is read before the
// visitor runs, and a visitor result of false ends the walk.
void CACHE_IMP::ForEachIdle(CACHE_IDLE_VISITOR* visitor) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    for (uintptr_t link = idleHead_; link != CACHEOBJ::IDLE_END;) {
        CACHEOBJ* object = ToObject(link);
        link = object->idleNext_;
        if (!visitor->Test(object)) break;
    }
}

// ---------------------------------------------------------------------------
// Figures

void CACHE_IMP::AddTotalBytes(int32_t delta) { totalBytes_.fetch_add(delta); }

void CACHE_IMP::AddIdleBytes(int32_t delta) { idleBytes_.fetch_add(delta); }

// Updates from several places may leave the sum below 0 for a while; that is reported as 0.
int32_t CACHE_IMP::GetTotalBytes() {
    const int32_t total = totalBytes_.load();
    return total < 0 ? 0 : total;
}

// Returned as it stands, possibly negative; QueryCacheIdleBytes does the clamping for the memory
// manager.
int32_t CACHE_IMP::GetIdleBytes() { return idleBytes_.load(); }

uint32_t CACHE_IMP::GetMisses() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return misses_;
}

uint32_t CACHE_IMP::GetHits() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return hits_;
}

// Counts only objects held in maps. Those put on the idle list by AddIdle are missing here but
// appear in GetIdleCount, which can therefore be the larger figure.
int32_t CACHE_IMP::GetObjectCount() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return objectCount_;
}

int32_t CACHE_IMP::GetIdleCount() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return idleCount_;
}
