/*
 * Maps pairs of name and load flags to shared bitmaps held by the object cache. Get finds or takes
 * a ticket under the map lock, drops the lock and asks the object cache; on a miss control comes
 * back through Create, which loads from the installed provider and enters the key. Nothing can
 * load until SetBitmapProvider has been called with a provider. Release, AddRef and Detach read a
 * bitmap's id words to tell this provider's bitmaps from foreign and uncached ones. ReloadAll
 * walks the same map to swap new pixels into held bitmaps.
 */
#include "graphics/core/kvbitmap_cache.h"

#include <atomic>
#include <mutex>
#include <new>

#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "graphics/core/bitmap_provider.h"
#include "graphics/core/kvbitmap.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cleanup_chain.h"

namespace {

std::atomic<IBITMAP_PROVIDER*> g_provider{nullptr};
std::atomic<KVBITMAP_CACHE_TYPE*> g_cacheType{nullptr};
std::mutex g_cacheTypeMaking;

// After this ticket the count starts again at 1: 0 and 0xFFFFFFFF are never
// tickets.
constexpr uint32_t LAST_TICKET = 0xFFFFFFFEu;

// 0xFFFFFFFD is followed by 0xFFFFFFFE, and that one by 1. Get relies on this step being
// repeatable when it decides whether a ticket can be given back.
uint32_t TicketAfter(uint32_t ticket) { return ticket >= LAST_TICKET ? 1 : ticket + 1; }

int DestroyAtExit() { return DestroyBitmapCacheType(); }

CLEANUP_NODE g_exitNode{0, &DestroyAtExit};
CLEANUP_REGISTRATION g_exitLink(&g_mainThreadExitChain, &g_exitNode);


}  // namespace

IBITMAP_PROVIDER* GetBitmapProvider() { return g_provider.load(); }

void SetBitmapProvider(IBITMAP_PROVIDER* provider) { g_provider.store(provider); }

bool BitmapKeyLess::operator()(const BITMAP_KEY& a, const BITMAP_KEY& b) const {
    const int order = a.name.Compare(b.name.GetText());
    if (order != 0) return order < 0;
    // Compared as signed, so flags 0x80000000 sort before flags 0.
    return static_cast<int32_t>(a.flags) < static_cast<int32_t>(b.flags);
}

KVBITMAP_CACHE_TYPE* GetBitmapCacheType() {
    if (KVBITMAP_CACHE_TYPE* type = g_cacheType.load()) return type;
    std::lock_guard<std::mutex> guard(g_cacheTypeMaking);
    // Second look under the mutex: another thread may have made the instance while this one
    // waited. Without it two instances could be made and the first one lost.
    if (KVBITMAP_CACHE_TYPE* type = g_cacheType.load()) return type;
    KVBITMAP_CACHE_TYPE* made = new (std::nothrow) KVBITMAP_CACHE_TYPE();
    // A failed allocation stores null, so the next call simply tries again.
    g_cacheType.store(made);
    return made;
}

KVBITMAP_CACHE_TYPE* PeekBitmapCacheType() { return g_cacheType.load(); }

int DestroyBitmapCacheType() {
    // The pointer is taken out before the delete, so PeekBitmapCacheType already answers null
    // while the bitmaps are being destroyed, and a second call finds nothing to delete.
    KVBITMAP_CACHE_TYPE* type = g_cacheType.exchange(nullptr);
    delete type;
    return type ? 1 : 0;
}

KVBITMAP_CACHE_TYPE::KVBITMAP_CACHE_TYPE() { RegisterWithCache(); }

KVBITMAP_CACHE_TYPE::~KVBITMAP_CACHE_TYPE() {
    // Bitmaps destroyed by the unregistration find no map entry to forget.
    {
        // The inner scope ends the lock before the unregistration, which destroys bitmaps.
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        names_.clear();
    }
    UnregisterFromCache();
}

bool KVBITMAP_CACHE_TYPE::EnsureRegistered() {
    if (GetProviderIndex() >= 0) return true;
    if (!RegisterWithCache()) return false;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // nextTicket_ is not reset, so numbering goes on from where it was.
    names_.clear();
    return true;
}

uint32_t KVBITMAP_CACHE_TYPE::GetIdHigh() const {
    // Provider index 2 gives 0x02FFFFFF. Index -1 would give 0xFFFFFFFF, the id high word of a
    // bitmap that is in no cache.
    return (static_cast<uint32_t>(GetProviderIndex()) << 24) | ID_HIGH_TAG;
}

bool KVBITMAP_CACHE_TYPE::Holds(const KVBITMAP* bitmap) const {
    const int32_t index = GetProviderIndex();
    // The index test has to stay: while unregistered, GetIdHigh equals the -1 of an uncached
    // bitmap, and every such bitmap would seem to be held.
    return bitmap && index >= 0 && bitmap->GetIdHigh() == GetIdHigh();
}

bool KVBITMAP_CACHE_TYPE::MayHaveTicket(const KVBITMAP* bitmap) const {
    return bitmap && bitmap->GetIdLow() != 0xFFFFFFFFu && (bitmap->GetIdHigh() & ID_HIGH_TAG) == ID_HIGH_TAG;
}

CACHEOBJ* KVBITMAP_CACHE_TYPE::Create(uint32_t idLow, uint32_t idHigh, void* key) {
    IBITMAP_PROVIDER* provider = GetBitmapProvider();
    if (key == nullptr || provider == nullptr) return nullptr;
    const BITMAP_KEY& wanted = *static_cast<const BITMAP_KEY*>(key);
    // Loading runs without the map lock; the lock is taken further down just to enter the key.
    std::unique_ptr<KVBITMAP> bitmap = provider->Load(wanted.name, wanted.flags);
    if (!bitmap) return nullptr;
    bitmap->SetId(idLow, idHigh);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // When a known key is loaded again this writes the same ticket over itself, because Get passed
    // the ticket it found in the map.
    names_[wanted] = idLow;
    return bitmap.release();
}

int KVBITMAP_CACHE_TYPE::FreeIdle(uint32_t bytes) {
    CACHE_IMP* cache = GetGlobalCache();
    const int32_t index = GetProviderIndex();
    if (!cache || index < 0) return 0;
    return cache->FreeProviderIdle(index, bytes);
}

KVBITMAP* KVBITMAP_CACHE_TYPE::Get(const WSTRING& name, uint32_t flags) {
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache || !EnsureRegistered()) {
        LOG(gui, 1, "KVBITMAP_CACHE_TYPE::Get no object cache for '%s'", WideToUtf8(name).GetText());
        return nullptr;
    }
    const BITMAP_KEY key{name, flags};
    uint32_t ticket;
    bool fresh = false;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        const auto found = names_.find(key);
        if (found != names_.end()) {
            ticket = found->second;
        } else {
            // Taken now, so that no other key can get it while this one
            // loads; given back below when nothing loads.
            ticket = nextTicket_;
            nextTicket_ = TicketAfter(ticket);
            fresh = true;
        }
    }
    // The key travels as an untyped pointer to this local and is read in Create during the call,
    // so it need not outlive it.
    CACHEOBJ* object = cache->GetObj(ticket, GetIdHigh(), const_cast<BITMAP_KEY*>(&key));
    if (object == nullptr && fresh) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // Given back only if no other key took a ticket meanwhile. With ticket 5 taken the counter
        // is 6; if another Get has moved it to 7, ticket 5 is skipped, since stepping back would
        // hand out 6 twice.
        if (nextTicket_ == TicketAfter(ticket)) nextTicket_ = ticket;
    }
    return static_cast<KVBITMAP*>(object);
}

bool KVBITMAP_CACHE_TYPE::Contains(const WSTRING& name, uint32_t flags) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return names_.find(BITMAP_KEY{name, flags}) != names_.end();
}

KVBITMAP* KVBITMAP_CACHE_TYPE::AddRef(KVBITMAP* bitmap) {
    CACHE_IMP* cache = GetGlobalCache();
    if (bitmap == nullptr || bitmap->GetProviderByte() == CACHEOBJ::NO_PROVIDER || !cache) return bitmap;
    // Find itself counts a reference on success, which is why this path does not call AddRef as
    // well.
    if (CACHEOBJ* again = cache->Find(bitmap->GetIdLow(), bitmap->GetIdHigh())) return static_cast<KVBITMAP*>(again);
    // Held by its users but no longer in a map: count the reference anyway.
    cache->AddRef(bitmap);
    return bitmap;
}

bool KVBITMAP_CACHE_TYPE::Release(KVBITMAP*& bitmap) {
    KVBITMAP* held = bitmap;
    // Cleared before anything is released, so the caller's pointer never refers to a bitmap that
    // may be gone.
    bitmap = nullptr;
    if (held == nullptr) return false;
    CACHE_IMP* cache = GetGlobalCache();
    if (Holds(held) && cache) {
        cache->Release(held);
        return true;
    }
    if (held->GetProviderByte() != CACHEOBJ::NO_PROVIDER && cache) {
        // Another provider's bitmap belongs to the object cache: only the
        // reference goes back, the cache decides when it is destroyed.
        cache->Release(held);
        return false;
    }
    delete held;
    return false;
}

KVBITMAP* KVBITMAP_CACHE_TYPE::Detach(KVBITMAP*& bitmap) {
    if (!Holds(bitmap)) return bitmap;
    // The copy is made while the reference is still held; after Release the cache is free to evict
    // the source.
    std::unique_ptr<KVBITMAP> copy = bitmap->Clone();
    Release(bitmap);
    return copy.release();
}

void KVBITMAP_CACHE_TYPE::ReloadAll() {
    // Done first so that no time is spent reloading bitmaps nobody uses, and before the map lock
    // is taken.
    FreeUnused(0x7FFFFFFF);
    CACHE_IMP* cache = GetGlobalCache();
    IBITMAP_PROVIDER* provider = GetBitmapProvider();
    if (!cache || !provider || GetProviderIndex() < 0) return;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    for (const auto& entry : names_) {
        CACHEOBJ* held = cache->Find(entry.second, GetIdHigh());
        if (held == nullptr) {
            LOG(gui, 2, "KVBITMAP_CACHE_TYPE::ReloadAll '%s' is no longer cached",
                WideToUtf8(entry.first.name).GetText());
            continue;
        }
        std::unique_ptr<KVBITMAP> fresh = provider->Load(entry.first.name, entry.first.flags);
        if (fresh) {
            // The object stays at its address and only its contents change, so pointers held by
            // users remain valid.
            static_cast<KVBITMAP*>(held)->TakeOver(*fresh);
        } else {
            LOG(gui, 2, "KVBITMAP_CACHE_TYPE::ReloadAll '%s' does not load, keeping its old pixels",
                WideToUtf8(entry.first.name).GetText());
        }
        fresh.reset();
        // Balances the reference that Find added above.
        cache->Release(held);
    }
}

void KVBITMAP_CACHE_TYPE::Forget(uint32_t ticket) {
    if (ticket == 0xFFFFFFFFu) return;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // The map is ordered by key, not by ticket, so this is a linear search; it can stop at the
    // first match.
    for (auto entry = names_.begin(); entry != names_.end(); ++entry) {
        if (entry->second == ticket) {
            names_.erase(entry);
            return;
        }
    }
}
