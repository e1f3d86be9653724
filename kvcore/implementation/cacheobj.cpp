/*
 * Routes size changes of an object into the cache's byte totals and ties providers to their cache
 * index. AddSize and SetSize both end in ChangeCountedSize, which picks the way of accounting by
 * reference count. A provider holds NO_INDEX until RegisterWithCache succeeds and again once it
 * unregisters.
 */
#include "kvcore/implementation/cacheobj.h"

#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"

CACHEOBJ::CACHEOBJ(uint32_t initialSize) : size_(initialSize) {
    node_ = CACHE_MAP_NODE{nullptr, nullptr, nullptr, nullptr, 0};
}

CACHEOBJ::~CACHEOBJ() = default;

bool CACHEOBJ::NeedsMainThread() const { return true; }

void CACHEOBJ::OnUse() {}

void CACHEOBJ::OnIdle() {}

void CACHEOBJ::SetId(uint32_t low, uint32_t high) {
    idLow_ = low;
    idHigh_.store(high, std::memory_order_relaxed);
}

void CACHEOBJ::AddSize(int32_t delta) {
    if (delta == 0) return;
    const uint32_t old = GetSize();
    uint32_t next;
    if (delta < 0) {
        // Widening before the negation keeps the lowest int32_t value from overflowing. Shrinking
        // stops at 0: size 100 with delta -150 becomes 0.
        const uint32_t shrink = static_cast<uint32_t>(-static_cast<int64_t>(delta));
        next = shrink > old ? 0 : old - shrink;
    } else {
        next = old + static_cast<uint32_t>(delta);
    }
    ChangeCountedSize(next);
}

void CACHEOBJ::SetSize(uint32_t size) { ChangeCountedSize(size); }

void CACHEOBJ::ChangeCountedSize(uint32_t newSize) {
    CACHE_IMP* cache = GetGlobalCache();
    // An accounted size of 0 means that the totals hold nothing for this object, so only its own
    // size changes.
    if (GetAccountedSize() == 0 || !cache) {
        size_.store(newSize, std::memory_order_relaxed);
        return;
    }
    if (GetRefCount() > 0) {
        // Referenced, so not on the idle list: only the total moves.
        const int32_t diff = static_cast<int32_t>(newSize - GetSize());
        size_.store(newSize, std::memory_order_relaxed);
        accountedSize_.store(newSize, std::memory_order_relaxed);
        cache->AddTotalBytes(diff);
        return;
    }
    // Unreferenced: whether it is on the idle list is decided under the lock.
    cache->AdjustIdleSize(this, newSize);
}

int CACHEOBJ_PROVIDER::FreeIdle(uint32_t bytes) {
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache || index_ == NO_INDEX) return 0;
    return cache->FreeProviderIdle(index_, bytes);
}

bool CACHEOBJ_PROVIDER::RegisterWithCache() {
    CACHE_IMP* cache = GetGlobalCache();
    // An already registered provider reports success without taking a second index.
    if (!cache || index_ != NO_INDEX) return index_ != NO_INDEX;
    const int32_t index = cache->RegisterProvider(this);
    if (index < 0) return false;
    index_ = static_cast<uint16_t>(index);
    return true;
}

void CACHEOBJ_PROVIDER::UnregisterFromCache() {
    if (index_ == NO_INDEX) return;
    const int32_t index = index_;
    // Cleared before the cache is called, so a nested or later call, such as the destructor's,
    // returns at once.
    index_ = NO_INDEX;
    if (CACHE_IMP* cache = GetGlobalCache()) cache->UnregisterProvider(index);
}

CACHEOBJ_PROVIDER::~CACHEOBJ_PROVIDER() { UnregisterFromCache(); }
