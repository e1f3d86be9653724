#include "basic/memory_heap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "basic/assertion.h"
#include "basic/blackbox_ring.h"
#include "basic/heap_poisoning.h"
#include "basic/memory_hooks.h"
#include "basic/memory_manager.h"
#include "basic/tracking_list.h"
#include "basic/virtual_memory_provider.h"

namespace {

#ifdef MERGEBOX_SYSTEM_MALLOC
constexpr bool PROCESS_USES_SYSTEM_MALLOC = true;
#else
constexpr bool PROCESS_USES_SYSTEM_MALLOC = false;
#endif

const BLACKBOX_DESCRIPTOR DAZU_MALLOC_ENTRY = {"DAZU_malloc, size: %d"};
const BLACKBOX_DESCRIPTOR DAZU_BLOCKMALLOC_ENTRY = {"DAZU_blockmalloc, size: %d"};

constexpr size_t RESERVE_LOWERING_MINIMUM = 262144;
constexpr size_t ENSURE_RELEASE_BYTES = 524288;

size_t SaturatingAdd(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

// n < value for a signed figure that may be negative.
bool Below(size_t n, int64_t value) { return value > 0 && uint64_t(n) < uint64_t(value); }

void* SystemAlloc(size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) OutOfMemoryHandler(n);
    return p;
}

void* SystemRealloc(void* p, size_t n) {
    void* moved = std::realloc(p, n ? n : 1);
    if (!moved) OutOfMemoryHandler(n);
    return moved;
}

void* AttemptAlloc(MEMORY_MANAGER& manager, void*, size_t n, bool sizeClass) {
    return manager.AllocPages(n, sizeClass);
}

void* AttemptRealloc(MEMORY_MANAGER& manager, void* block, size_t n, bool) { return manager.ReallocPages(block, n); }

void ReportBadFree(const char* message) { KV_ASSERT_MSG(false, message); }

size_t RunBytes(size_t n) { return (n + GMM_OSPAGESIZE - 1) & ~(GMM_OSPAGESIZE - 1); }

// The index of a block-heap run by its first page: segment × 4096 + page.
size_t RunSlot(const MEMORY_MANAGER& manager, const void* run) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(run) - reinterpret_cast<uintptr_t>(manager.GetBase());
    return offset / GMM_OSPAGESIZE - SEGMENT_HEADER::PAGES;
}

constexpr uintptr_t CACHE_KEY_MIX = uintptr_t(0x9E3779B97F4A7C15ull);

// Up to 128 KB of blocks per class, up to 256 of them, and 1 MB in all:
// past that the thread gives back the older half of every class. Every
// refill and every trim takes the heap's lock, and blocks given back are
// handed out to other threads, next to blocks those threads use: a thread
// that freed one of them writes a line another core holds. Room for a few
// hundred blocks keeps a thread taking and giving back blocks at random
// within its own blocks and away from the lock for thousands of calls.
constexpr uint32_t CacheCapacity(uint32_t blockBytes) {
    return 131072 / blockBytes > 256 ? 256 : 131072 / blockBytes;
}
constexpr uint32_t MAX_CACHE_CAPACITY = 256;
constexpr size_t CACHE_BUDGET_BYTES = size_t(1) << 20;

// An empty class takes up to half its capacity at once.
constexpr uint32_t RefillCount(uint32_t blockBytes) {
    return CacheCapacity(blockBytes) / 2 > 1 ? CacheCapacity(blockBytes) / 2 : 1;
}
constexpr uint32_t MAX_REFILL = MAX_CACHE_CAPACITY / 2;

// The words of a cached block: the next cached block and, in blocks of 16
// bytes and more, the heap's key. An 8-byte block has room for the link
// alone and holds it mixed with the key instead, so that a block whose word
// does not unmix to a link is plainly not cached. The block stays poisoned;
// only these accessors touch it.
bool HoldsKey(size_t blockBytes) { return blockBytes >= 2 * sizeof(void*); }

__attribute__((no_sanitize_address)) uintptr_t LoadWord(const void* block, size_t index) {
    return static_cast<const uintptr_t*>(block)[index];
}

void* LoadLink(const void* block, uintptr_t key, size_t blockBytes) {
    const uintptr_t word = LoadWord(block, 0);
    return reinterpret_cast<void*>(HoldsKey(blockBytes) ? word : word ^ key);
}

// A block leaving the cache loses the key (an 8-byte block its mixed
// link), so that its own free is not taken for a second one.
__attribute__((no_sanitize_address)) void* TakeLink(void* block, uintptr_t key, size_t blockBytes) {
    void* next = LoadLink(block, key, blockBytes);
    static_cast<uintptr_t*>(block)[HoldsKey(blockBytes) ? 1 : 0] = 0;
    return next;
}

__attribute__((no_sanitize_address)) void StoreLinks(void* block, void* next, uintptr_t key, size_t blockBytes) {
    if (HoldsKey(blockBytes)) {
        static_cast<void**>(block)[0] = next;
        static_cast<uintptr_t*>(block)[1] = key;
    } else {
        static_cast<uintptr_t*>(block)[0] = reinterpret_cast<uintptr_t>(next) ^ key;
    }
}

}  // namespace

// One thread's cached blocks. Plain data in thread-local storage: zero
// means unbound; the exit hook gives the blocks back when the thread ends.
struct HEAP_THREAD_CACHE {
    struct LIST {
        void* head;
        uint32_t count;
    };
    MEMORY_HEAP* heap;  // the heap the blocks belong to, or null
    HEAP_THREAD_CACHE* next;  // the heap's bound caches
    HEAP_THREAD_CACHE* prev;
    size_t bytes;  // the bytes of the cached blocks
    uint32_t busy;  // inside a heap call that may call back into a heap
    bool exitHooked;
    bool ended;  // the thread's exit hook ran: no cache from now on
    LIST lists[SIZE_CLASS_COUNT];

    // Makes sure the exit hook runs when this thread ends.
    static void HookThreadEnd();
    static void ThreadEnds();
};

namespace {

thread_local HEAP_THREAD_CACHE t_cache;

struct THREAD_END_HOOK {
    THREAD_END_HOOK() {}
    ~THREAD_END_HOOK() { HEAP_THREAD_CACHE::ThreadEnds(); }
};

}  // namespace

void HEAP_THREAD_CACHE::HookThreadEnd() {
    // Its destructor runs after those of thread-local objects made later,
    // which may still free blocks into the cache.
    static thread_local THREAD_END_HOOK hook;
    (void)hook;
}

void HEAP_THREAD_CACHE::ThreadEnds() {
    HEAP_THREAD_CACHE& cache = t_cache;
    if (cache.heap) cache.heap->UnbindCache(cache);
    // Blocks freed later on this thread (by thread-local objects destroyed
    // after this hook) go straight to their pages.
    cache.ended = true;
}

MEMORY_HEAP::MEMORY_HEAP(VIRTUAL_MEMORY_PROVIDER& os, bool systemMalloc)
    : os_(os), systemMalloc_(systemMalloc), cacheKey_(reinterpret_cast<uintptr_t>(this) ^ CACHE_KEY_MIX) {
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
        classes_[k].Clear();
        classes_[k].blockWords = uint16_t(SIZE_CLASS_TABLE[k].blockBytes / 4);
        classes_[k].index = uint8_t(k);
        pageCounts_[k] = 0;
    }
}

MEMORY_HEAP::~MEMORY_HEAP() { DestroyManager(); }

MEMORY_HEAP& MEMORY_HEAP::Process() {
    // Built in place and never destroyed: blocks are freed during static
    // destruction too.
    alignas(MEMORY_HEAP) static unsigned char storage[sizeof(MEMORY_HEAP)];
    static MEMORY_HEAP* heap = new (storage) MEMORY_HEAP(VIRTUAL_MEMORY_PROVIDER::System(), PROCESS_USES_SYSTEM_MALLOC);
    return *heap;
}

// --- Small blocks ---

void* MEMORY_HEAP::Alloc(size_t n) {
    if (systemMalloc_) return SystemAlloc(n);
    if (n <= LARGEST_SMALL_REQUEST) {
        HEAP_THREAD_CACHE& cache = t_cache;
        if ((cache.heap == this && cache.busy == 0) || BindCache(cache)) {
            const uint32_t k = SizeClassOf(n);
            HEAP_THREAD_CACHE::LIST& list = cache.lists[k];
            if (void* block = list.head) {
                const size_t blockBytes = SIZE_CLASS_TABLE[k].blockBytes;
                list.head = TakeLink(block, cacheKey_, blockBytes);
                --list.count;
                cache.bytes -= blockBytes;
                MarkHeapBlockInUse(block, n, blockBytes);
                return block;
            }
            return AllocRefill(cache, n, k);
        }
    }
    COUNTED_LOCK_GUARD guard(lock_);
    if (n > LARGEST_SMALL_REQUEST) return BlockMallocLocked(n, false);
    return AllocSmallLocked(n);
}

SIZE_CLASS_PAGE* MEMORY_HEAP::NewSizeClassPage(uint32_t k) {
    void* run = BlockMallocLocked(SIZE_CLASS_TABLE[k].pageBytes, true);
    if (!run) return nullptr;
    ++pageCounts_[k];
    SIZE_CLASS_PAGE* page = static_cast<SIZE_CLASS_PAGE*>(run);
    page->Init(k);
    runClasses_[RunSlot(*manager_.load(), run)] = uint8_t(k);
    char* runEnd = static_cast<char*>(run) + RunBytes(SIZE_CLASS_TABLE[k].pageBytes);
    PoisonHeapBytes(page->firstBlock, size_t(runEnd - reinterpret_cast<char*>(page->firstBlock)));
    return page;
}

void* MEMORY_HEAP::AllocSmallLocked(size_t n) {
    uint32_t k = SizeClassOf(n);
    // A class short of pages borrows from a well-stocked next class.
    if (k < 10 && classes_[k].CountAvailable(3) < 3 && classes_[k + 1].CountAvailable(3) >= 3) ++k;
    void* block = TakeBlockLocked(k, true);
    if (block) MarkHeapBlockInUse(block, n, SIZE_CLASS_TABLE[k].blockBytes);
    return block;
}

void* MEMORY_HEAP::TakeBlockLocked(uint32_t k, bool mayAddPage) {
    SIZE_CLASS& sizeClass = classes_[k];
    SIZE_CLASS_PAGE* page = sizeClass.available;
    const bool fresh = page == nullptr;
    if (fresh) {
        if (!mayAddPage) return nullptr;
        page = NewSizeClassPage(k);
        if (!page) return nullptr;
    }
    void* block = page->TakeBlock();
    --page->freeCount;
    if (fresh) {
        if (page->freeCount == 0) {
            sizeClass.PushFull(page);
        } else {
            sizeClass.AppendAvailable(page);
        }
    } else if (page->freeCount == 0) {
        sizeClass.UnlinkAvailable(page);
        sizeClass.PushFull(page);
    }
    return block;
}

bool MEMORY_HEAP::FreeSmallLocked(SIZE_CLASS_PAGE* page, const void* p) {
    if (!page->BlockInUse(p)) return false;
    MarkHeapBlockFree(const_cast<void*>(p), page->BlockBytes());
    return ReturnBlockLocked(page, p);
}

bool MEMORY_HEAP::ReturnBlockLocked(SIZE_CLASS_PAGE* page, const void* p) {
    if (!page->ReturnBlock(p)) return false;
    SIZE_CLASS& sizeClass = classes_[page->classIndex];
    const bool wasFull = page->freeCount == 0;
    ++page->freeCount;
    if (page->freeCount == page->blockCount) {
        if (wasFull) {
            sizeClass.UnlinkFull(page);
        } else {
            sizeClass.UnlinkAvailable(page);
        }
        --pageCounts_[page->classIndex];
        manager_.load()->FreePages(page);
    } else if (wasFull) {
        sizeClass.UnlinkFull(page);
        sizeClass.PushAvailable(page);
    } else {
        sizeClass.Resort(page);
    }
    return true;
}

void MEMORY_HEAP::Free(void* p) {
    if (!p) return;
    if (systemMalloc_) {
        std::free(p);
        return;
    }
    HEAP_THREAD_CACHE& cache = t_cache;
    if (((cache.heap == this && cache.busy == 0) || BindCache(cache)) && FreeToCache(cache, p)) return;
    bool foreign = false;
    bool bad = false;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        MEMORY_MANAGER* manager = manager_.load();
        if (!manager || !manager->OwnsAddress(p)) {
            foreign = true;
        } else if (void* page = manager->SizeClassPageOf(p)) {
            bad = !FreeSmallLocked(static_cast<SIZE_CLASS_PAGE*>(page), p);
        } else {
            manager->FreePages(p);
        }
    }
    if (foreign) std::free(p);
    if (bad) ReportBadFree("FreeMemory: no block in use here");
}

void* MEMORY_HEAP::Realloc(void* p, size_t n) {
    if (!p) return Alloc(n);
    if (systemMalloc_) return SystemRealloc(p, n);
    SIZE_CLASS_PAGE* page = nullptr;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        MEMORY_MANAGER* manager = manager_.load();
        // A block of the C runtime's heap: its realloc keeps the contents.
        if (!manager || !manager->OwnsAddress(p)) return SystemRealloc(p, n);
        page = static_cast<SIZE_CLASS_PAGE*>(manager->SizeClassPageOf(p));
    }
    if (page) {
        const uint32_t k = page->classIndex;
        const size_t high = SIZE_CLASS_TABLE[k].blockBytes;
        // The block stays while no smaller block size would do.
        size_t low = 1;
        for (uint32_t j = k; j-- > 0;) {
            if (SIZE_CLASS_TABLE[j].blockBytes < high) {
                low = size_t(SIZE_CLASS_TABLE[j].blockBytes) + 1;
                break;
            }
        }
        if (low <= n && n <= high) {
            MarkHeapBlockInUse(p, n, high);
            return p;
        }
        void* moved = Alloc(n);
        if (!moved) return nullptr;
        // The old block is read whole; it is released right after.
        UnpoisonHeapBytes(p, high);
        std::memcpy(moved, p, std::min(n, high));
        Free(p);
        return moved;
    }
    if (n < GMM_OSPAGESIZE) {
        if (void* moved = Alloc(n)) {
            UnpoisonHeapBytes(p, n);  // within the old run, released right after
            std::memcpy(moved, p, n);
            Free(p);
            return moved;
        }
    }
    return ReallocLarge(p, n);
}

// --- The thread cache ---

bool MEMORY_HEAP::BindCache(HEAP_THREAD_CACHE& cache) {
    if (cache.busy || cache.ended) return false;
    if (cache.heap) cache.heap->UnbindCache(cache);
    if (!cache.exitHooked) {
        cache.exitHooked = true;
        HEAP_THREAD_CACHE::HookThreadEnd();
    }
    COUNTED_LOCK_GUARD guard(lock_);
    cache.prev = nullptr;
    cache.next = caches_;
    if (caches_) caches_->prev = &cache;
    caches_ = &cache;
    cache.heap = this;
    return true;
}

void MEMORY_HEAP::UnbindCache(HEAP_THREAD_CACHE& cache) {
    uint32_t bad = 0;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        if (cache.heap != this) return;  // dropped by DestroyManager meanwhile
        bad = FlushCacheLocked(cache);
        if (cache.prev) {
            cache.prev->next = cache.next;
        } else {
            caches_ = cache.next;
        }
        if (cache.next) cache.next->prev = cache.prev;
        cache.next = cache.prev = nullptr;
        cache.heap = nullptr;
    }
    if (bad) ReportBadFree("FreeMemory: no block in use here");
}

uint32_t MEMORY_HEAP::TakeCachedList(void* block, uint32_t k, CACHED_BLOCK* blocks) {
    // The pages of cached blocks stay while the blocks are cached: they are
    // found, and their headers start loading, before the lock is taken.
    MEMORY_MANAGER* manager = manager_.load(std::memory_order_acquire);
    uint32_t count = 0;
    const size_t blockBytes = SIZE_CLASS_TABLE[k].blockBytes;
    for (; block; block = TakeLink(block, cacheKey_, blockBytes)) {
        auto* page = static_cast<SIZE_CLASS_PAGE*>(manager->SizeClassPageOf(block));
        __builtin_prefetch(page, 1);
        blocks[count++] = CACHED_BLOCK{block, page};
    }
    return count;
}

uint32_t MEMORY_HEAP::ReturnCachedLocked(const CACHED_BLOCK* blocks, uint32_t count) {
    // Oldest first, as the blocks were freed: pages empty in the order
    // their blocks were given up.
    uint32_t bad = 0;
    while (count-- > 0) bad += !ReturnBlockLocked(blocks[count].page, blocks[count].block);
    return bad;
}

uint32_t MEMORY_HEAP::FlushCacheLocked(HEAP_THREAD_CACHE& cache) {
    uint32_t bad = 0;
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
        CACHED_BLOCK blocks[MAX_CACHE_CAPACITY + 1];
        bad += ReturnCachedLocked(blocks, TakeCachedList(cache.lists[k].head, k, blocks));
        cache.lists[k] = HEAP_THREAD_CACHE::LIST{};
    }
    cache.bytes = 0;
    return bad;
}

void MEMORY_HEAP::FlushThreadCache() {
    HEAP_THREAD_CACHE& cache = t_cache;
    if (cache.heap != this || cache.busy) return;
    uint32_t bad = 0;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        bad = FlushCacheLocked(cache);
    }
    if (bad) ReportBadFree("FreeMemory: no block in use here");
}

void* MEMORY_HEAP::AllocRefill(HEAP_THREAD_CACHE& cache, size_t n, uint32_t k) {
    void* taken[MAX_REFILL];
    uint32_t count = 0;
    uint32_t from = k;
    // Calls out of the lock (pressure hook, queued requests) use no cache
    // meanwhile.
    ++cache.busy;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        // A class short of pages borrows one block from a well-stocked next
        // class.
        if (k < 10 && classes_[k].CountAvailable(3) < 3 && classes_[k + 1].CountAvailable(3) >= 3) {
            from = k + 1;
            if ((taken[0] = TakeBlockLocked(from, true))) count = 1;
        } else {
            const uint32_t want = RefillCount(SIZE_CLASS_TABLE[k].blockBytes);
            // Only the first block may add a page.
            while (count < want) {
                void* block = TakeBlockLocked(k, count == 0);
                if (!block) break;
                taken[count++] = block;
            }
        }
    }
    --cache.busy;
    if (count == 0) return nullptr;
    // The rest are cached so that they are handed out in the order taken.
    HEAP_THREAD_CACHE::LIST& list = cache.lists[k];
    const size_t blockBytes = SIZE_CLASS_TABLE[k].blockBytes;
    for (uint32_t i = count; i-- > 1;) {
        StoreLinks(taken[i], list.head, cacheKey_, blockBytes);
        list.head = taken[i];
        ++list.count;
    }
    cache.bytes += (count - 1) * blockBytes;
    MarkHeapBlockInUse(taken[0], n, SIZE_CLASS_TABLE[from].blockBytes);
    return taken[0];
}

bool MEMORY_HEAP::FreeToCache(HEAP_THREAD_CACHE& cache, void* p) {
    // Read without the lock: the segment and the page of a block in use do
    // not change while the caller holds it. Anything else takes the locked
    // path, which reports what is wrong.
    MEMORY_MANAGER* manager = manager_.load(std::memory_order_acquire);
    if (!manager) return false;
    auto* page = static_cast<SIZE_CLASS_PAGE*>(manager->SizeClassPageOf(p));
    if (!page) return false;
    const uint32_t k = runClasses_[RunSlot(*manager, page)];
    const SIZE_CLASS_INFO& info = SIZE_CLASS_TABLE[k];
    const uintptr_t first = reinterpret_cast<uintptr_t>(page) + FirstBlockOffset(info.blocksPerPage);
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - first;
    if (reinterpret_cast<uintptr_t>(p) < first || offset >= size_t(info.blocksPerPage) * info.blockBytes) return false;
    const uint32_t index = DivideByReciprocal(uint32_t(offset), SIZE_CLASS_RECIPROCAL[k]);
    if (size_t(index) * info.blockBytes != offset) return false;
#ifdef MERGEBOX_HEAP_POISONING
    // The sanitizer build also checks the page's bitmap, so that a second
    // free of a block its page already has back is reported at once. The
    // plain build leaves the page header, which other threads write, alone:
    // it finds a second free while the block is in this thread's cache, and
    // otherwise when the cache gives the block back.
    if (!page->BlockInUse(p)) return false;
#endif
    const size_t blockBytes = info.blockBytes;
    HEAP_THREAD_CACHE::LIST& list = cache.lists[k];
    // A block already cached here is a second free.
    bool maybeCached;
    if (HoldsKey(blockBytes)) {
        maybeCached = LoadWord(p, 1) == cacheKey_;
    } else {
        const void* next = LoadLink(p, cacheKey_, blockBytes);
        maybeCached = !next || manager->OwnsAddress(next);
    }
    if (maybeCached) {
        for (const void* block = list.head; block; block = LoadLink(block, cacheKey_, blockBytes)) {
            if (block == p) {
                ReportBadFree("FreeMemory: no block in use here");
                return true;
            }
        }
    }
    MarkHeapBlockFree(p, blockBytes);
    StoreLinks(p, list.head, cacheKey_, blockBytes);
    list.head = p;
    cache.bytes += blockBytes;
    if (++list.count > CacheCapacity(uint32_t(blockBytes))) {
        TrimCache(cache, k);
    } else if (cache.bytes > CACHE_BUDGET_BYTES) {
        TrimAllClasses(cache);
    }
    return true;
}

void* MEMORY_HEAP::SplitOlderHalf(HEAP_THREAD_CACHE& cache, uint32_t k, uint32_t keep) {
    // The newer blocks stay (the head of the list); the older ones are
    // answered as a list of their own.
    HEAP_THREAD_CACHE::LIST& list = cache.lists[k];
    const size_t blockBytes = SIZE_CLASS_TABLE[k].blockBytes;
    void* last = list.head;
    for (uint32_t i = 1; i < keep; ++i) last = LoadLink(last, cacheKey_, blockBytes);
    void* older = LoadLink(last, cacheKey_, blockBytes);
    StoreLinks(last, nullptr, cacheKey_, blockBytes);
    cache.bytes -= (list.count - keep) * blockBytes;
    list.count = keep;
    return older;
}

void MEMORY_HEAP::TrimAllClasses(HEAP_THREAD_CACHE& cache) {
    uint32_t bad = 0;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
            const uint32_t count = cache.lists[k].count;
            if (count < 2) continue;
            CACHED_BLOCK blocks[MAX_CACHE_CAPACITY + 1];
            bad += ReturnCachedLocked(blocks, TakeCachedList(SplitOlderHalf(cache, k, count / 2), k, blocks));
        }
    }
    if (bad) ReportBadFree("FreeMemory: no block in use here");
}

void MEMORY_HEAP::TrimCache(HEAP_THREAD_CACHE& cache, uint32_t k) {
    // The newer half stays; the older blocks go back.
    void* older = SplitOlderHalf(cache, k, CacheCapacity(SIZE_CLASS_TABLE[k].blockBytes) / 2);
    CACHED_BLOCK blocks[MAX_CACHE_CAPACITY + 1];
    const uint32_t count = TakeCachedList(older, k, blocks);
    uint32_t bad = 0;
    {
        COUNTED_LOCK_GUARD guard(lock_);
        bad = ReturnCachedLocked(blocks, count);
    }
    if (bad) ReportBadFree("FreeMemory: no block in use here");
}

uint32_t MEMORY_HEAP::GetThreadCachedBlocks(uint32_t k) {
    const HEAP_THREAD_CACHE& cache = t_cache;
    return cache.heap == this ? cache.lists[k].count : 0;
}

uint32_t MEMORY_HEAP::GetThreadCacheCapacity(uint32_t k) { return CacheCapacity(SIZE_CLASS_TABLE[k].blockBytes); }

size_t MEMORY_HEAP::GetThreadCacheBudget() { return CACHE_BUDGET_BYTES; }

// --- The block heap ---

void* MEMORY_HEAP::AllocLarge(size_t n) {
    if (systemMalloc_) return n ? SystemAlloc(n) : nullptr;
    COUNTED_LOCK_GUARD guard(lock_);
    return BlockMallocLocked(n, false);
}

void MEMORY_HEAP::FreeLarge(void* p) {
    if (!p) return;
    if (systemMalloc_) {
        std::free(p);
        return;
    }
    {
        COUNTED_LOCK_GUARD guard(lock_);
        MEMORY_MANAGER* manager = manager_.load();
        if (manager && manager->OwnsAddress(p)) {
            manager->FreePages(p);
            return;
        }
    }
    std::free(p);
}

void* MEMORY_HEAP::Malloc(size_t n) {
    BLACKBOX_RING::Record(DAZU_MALLOC_ENTRY, int32_t(n));
    if (systemMalloc_) return SystemAlloc(n);
    {
        COUNTED_LOCK_GUARD guard(lock_);
        ServicePendingLocked();
    }
    void* p = Alloc(n);
    if (p || n == 0) return p;
    while (MemoryPressureHook(SaturatingAdd(n, ring_.GetExtraBudget()), true)) {
        if ((p = Alloc(n))) return p;
    }
    OutOfMemoryHandler(n);
    return nullptr;
}

void* MEMORY_HEAP::BlockMalloc(size_t n, bool sizeClass) {
    if (systemMalloc_) {
        BLACKBOX_RING::Record(DAZU_BLOCKMALLOC_ENTRY, int32_t(n));
        return n ? SystemAlloc(n) : nullptr;
    }
    COUNTED_LOCK_GUARD guard(lock_);
    return BlockMallocLocked(n, sizeClass);
}

void* MEMORY_HEAP::BlockMallocLocked(size_t n, bool sizeClass) {
    BLACKBOX_RING::Record(DAZU_BLOCKMALLOC_ENTRY, int32_t(n));
    ServicePendingLocked();
    MEMORY_MANAGER* manager = CreateMemoryManager();
    if (!manager) {
        OutOfMemoryHandler(n);
        return nullptr;
    }
    if (n == 0) return nullptr;
    void* p = manager->AllocPages(n, sizeClass);
    if (!p) p = Ladder(n, AttemptAlloc, nullptr, sizeClass);
    // A size-class page poisons its free blocks itself.
    if (p && !sizeClass) MarkHeapBlockInUse(p, n, RunBytes(n));
    return p;
}

void* MEMORY_HEAP::ReallocLarge(void* p, size_t n) {
    if (systemMalloc_) return SystemRealloc(p, n);
    COUNTED_LOCK_GUARD guard(lock_);
    return ReallocLargeLocked(p, n);
}

void* MEMORY_HEAP::ReallocLargeLocked(void* p, size_t n) {
    MEMORY_MANAGER* manager = CreateMemoryManager();
    if (!manager || !manager->OwnsAddress(p)) return SystemRealloc(p, n);
    if (manager->GetRunPages(p) == 0) {
        ReportBadFree("ReallocLarge: no block-heap block here");
        return nullptr;
    }
    void* moved = manager->ReallocPages(p, n);
    if (!moved && n != 0) moved = Ladder(n, AttemptRealloc, p, false);
    if (moved) MarkHeapBlockInUse(moved, n, RunBytes(n));
    return moved;
}

int32_t MEMORY_HEAP::PressureUnlocked(size_t bytes, bool urgent) {
    lock_.Leave();
    const int32_t released = MemoryPressureHook(bytes, urgent);
    lock_.Enter();
    return released;
}

void* MEMORY_HEAP::Ladder(size_t n, ATTEMPT attempt, void* block, bool sizeClass) {
    MEMORY_MANAGER& manager = *manager_.load();
    auto tryWithCompact = [&]() -> void* {
        void* p = attempt(manager, block, n, sizeClass);
        if (!p && manager.Compact()) p = attempt(manager, block, n, sizeClass);
        return p;
    };
    // Ask for memory to be given back while that helps.
    for (;;) {
        if (PressureUnlocked(SaturatingAdd(n, ring_.GetExtraBudget()), false)) {
            if (void* p = attempt(manager, block, n, sizeClass)) return p;
            continue;
        }
        if (void* p = tryWithCompact()) return p;
        break;
    }
    // A request that fits into the physical-memory reserve may use three
    // quarters of it, once.
    const int64_t available = manager.GetAvailablePages(true) * int64_t(GMM_OSPAGESIZE);
    const int64_t current = int64_t(manager.GetCurrentReserve()) * int64_t(GMM_OSPAGESIZE);
    const int64_t configured = int64_t(manager.GetReservePages()) * int64_t(GMM_OSPAGESIZE);
    const bool aboveAvailable = available < 0 || uint64_t(n) > uint64_t(available);
    if (aboveAvailable && Below(n, available + (3 * current) / 4) && current == configured &&
        configured > int64_t(RESERVE_LOWERING_MINIMUM)) {
        manager.SetCurrentReserve(manager.GetReservePages() / 4);
        manager.AddAdmittedBytes(n);
        if (void* p = tryWithCompact()) return p;
    }
    while (PressureUnlocked(SaturatingAdd(n, ring_.GetExtraBudget()), true)) {
        if (void* p = attempt(manager, block, n, sizeClass)) return p;
    }
    PressureUnlocked(SIZE_MAX, true);
    if (void* p = attempt(manager, block, n, sizeClass)) return p;
    manager.NoteExhaustion();
    OutOfMemoryHandler(n);
    return nullptr;
}

MEMORY_MANAGER* MEMORY_HEAP::CreateMemoryManager() {
    if (MEMORY_MANAGER* manager = manager_.load()) return manager;
    platform::CRITICAL_SECTION_GUARD guard(createSection_);
    if (!manager_.load()) {
        MEMORY_MANAGER* manager = new (std::nothrow) MEMORY_MANAGER(os_);
        if (!manager) return nullptr;
        manager->Init();
        TRACKING_LIST::CreateHead();
        MEMORY_MANAGER::TopUpTrackingList();
        manager_.store(manager);
    }
    return manager_.load();
}

MEMORY_MANAGER* MEMORY_HEAP::GetMemoryManager() {
    if (systemMalloc_) return nullptr;
    FlushThreadCache();
    COUNTED_LOCK_GUARD guard(lock_);
    return CreateMemoryManager();
}

bool MEMORY_HEAP::EnsureAvailable(size_t n) {
    if (systemMalloc_) return Below(n, int64_t(std::min<uint64_t>(os_.GetAvailablePhysicalMemory(), INT64_MAX)));
    auto availableBytes = [this]() {
        COUNTED_LOCK_GUARD guard(lock_);
        MEMORY_MANAGER* manager = CreateMemoryManager();
        return manager ? manager->GetAvailablePages(false) * int64_t(GMM_OSPAGESIZE) : 0;
    };
    const int64_t available = availableBytes();
    if (Below(n, int64_t(GetCacheIdleBytes()) + available) || Below(n, int64_t(GetCacheTotalBytes()) + available)) {
        return true;
    }
    for (;;) {
        const int32_t released = MemoryPressureHook(ENSURE_RELEASE_BYTES, false);
        if (Below(n, availableBytes())) return true;
        if (!released) return false;
    }
}

// --- The request ring ---

void* MEMORY_HEAP::RunRequest(const ALLOC_REQUEST& request, void* context) {
    MEMORY_HEAP& heap = *static_cast<MEMORY_HEAP*>(context);
    COUNTED_LOCK_GUARD guard(heap.lock_);
    switch (request.kind) {
        case ALLOC_REQUEST::SMALL:
            return heap.Malloc(request.size);
        case ALLOC_REQUEST::BLOCK:
            return heap.BlockMalloc(request.size, request.argument != nullptr);
        case ALLOC_REQUEST::RESIZE:
            return heap.ReallocLarge(request.argument, request.size);
        default:
            return nullptr;
    }
}

void MEMORY_HEAP::ServicePendingLocked() {
    lock_.Leave();
    ring_.Serve(RunRequest, this);
    lock_.Enter();
}

void MEMORY_HEAP::ServicePending() {
    COUNTED_LOCK_GUARD guard(lock_);
    ServicePendingLocked();
}

// --- End of the program ---

void MEMORY_HEAP::DestroyManager() {
    COUNTED_LOCK_GUARD guard(lock_);
    // Every cache loses its blocks with the pages they lie in.
    while (HEAP_THREAD_CACHE* cache = caches_) {
        caches_ = cache->next;
        for (HEAP_THREAD_CACHE::LIST& list : cache->lists) list = HEAP_THREAD_CACHE::LIST{};
        cache->bytes = 0;
        cache->next = cache->prev = nullptr;
        cache->heap = nullptr;
    }
    MEMORY_MANAGER* manager = manager_.exchange(nullptr);
    if (!manager) return;
    manager->Release();
    delete manager;
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
        classes_[k].Clear();
        pageCounts_[k] = 0;
    }
    MEMORY_MANAGER::FreeTrackingList();
}

// --- Inspection ---

int32_t MEMORY_HEAP::GetClassPageCount(uint32_t k) {
    FlushThreadCache();
    COUNTED_LOCK_GUARD guard(lock_);
    return pageCounts_[k];
}

uint32_t MEMORY_HEAP::GetAvailableListLength(uint32_t k) {
    FlushThreadCache();
    COUNTED_LOCK_GUARD guard(lock_);
    return classes_[k].CountAvailable(UINT32_MAX);
}

int32_t MEMORY_HEAP::GetBlockClass(const void* p) {
    COUNTED_LOCK_GUARD guard(lock_);
    MEMORY_MANAGER* manager = manager_.load();
    if (!manager) return -1;
    const auto* page = static_cast<const SIZE_CLASS_PAGE*>(manager->SizeClassPageOf(p));
    return page ? page->classIndex : -1;
}
