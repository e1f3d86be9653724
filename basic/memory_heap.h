// MEMORY_HEAP: the program's own allocator, one lock around size classes
// over a block heap (MEMORY_MANAGER). The process has one (behind
// AllocMemory and the other entry points of memory.h); tests build their
// own over a fake operating system.
//
// In front of the lock each thread keeps a cache of small blocks per size
// class: a block the thread frees goes there (poisoned, as any free block)
// and serves the thread's next request of its class without the lock; an
// empty class takes a few blocks from its pages at once, a full one gives
// half back, and a cache over its budget of bytes gives back half of every
// class. To its page a cached block is still in use. A thread's cache
// belongs to one heap at a time (the heap it last used); it goes back to
// the heap when the thread ends or moves to another heap, and the
// inspection calls below give the calling thread's cache back first.
// Destroying the manager drops every cache, so a heap is destroyed only
// while no other thread uses it.
//
// Requests of up to 4095 bytes take a block of their size class; larger
// ones take whole pages. A request the block heap cannot serve walks the
// failure ladder: memory-pressure hook retries, a lowered physical-memory
// reserve for a request that fits into it, an urgent release, and finally
// the out-of-memory handler; the request answers null when that returns.
//
// With `systemMalloc` every operation goes to the C runtime's heap instead
// (sanitizer builds); a failure still reaches the out-of-memory handler.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "basic/alloc_request_ring.h"
#include "basic/counted_lock.h"
#include "basic/memory_manager.h"
#include "basic/size_class.h"
#include "platform/critical_section.h"

class VIRTUAL_MEMORY_PROVIDER;
struct HEAP_THREAD_CACHE;

class MEMORY_HEAP {
public:
    MEMORY_HEAP(VIRTUAL_MEMORY_PROVIDER& os, bool systemMalloc);
    ~MEMORY_HEAP();  // destroys the memory manager
    MEMORY_HEAP(const MEMORY_HEAP&) = delete;
    MEMORY_HEAP& operator=(const MEMORY_HEAP&) = delete;

    // The process's heap: built on first use, never destroyed.
    static MEMORY_HEAP& Process();

    // AllocMemory: at least n bytes (0 gives an 8-byte block), or null.
    void* Alloc(size_t n);
    // FreeMemory: any block; null is ignored.
    void Free(void* p);
    // ReallocMemory: null p allocates; null (p untouched) on failure.
    void* Realloc(void* p, size_t n);
    // AllocMemoryLarge / FreeMemoryLarge: the block heap directly.
    void* AllocLarge(size_t n);
    void FreeLarge(void* p);
    // DAZU_malloc: Alloc with pressure-hook retries and the handler.
    void* Malloc(size_t n);
    // DAZU_blockmalloc: the block heap with the whole failure ladder.
    void* BlockMalloc(size_t n, bool sizeClass);
    // ReallocLarge: resizes a block-heap block with the failure ladder.
    void* ReallocLarge(void* p, size_t n);
    // EnsureMemoryAvailable: whether n bytes can be had.
    bool EnsureAvailable(size_t n);
    // ServicePendingAllocations: serves the request ring on its thread.
    void ServicePending();
    // DestroyMemoryManager: releases the whole heap (program end).
    void DestroyManager();

    COUNTED_LOCK& GetLock() { return lock_; }
    ALLOC_REQUEST_RING& GetRequestRing() { return ring_; }
    bool UsesSystemMalloc() const { return systemMalloc_; }
    // Creates the memory manager when there is none (null in the
    // C-runtime mode). The calling thread's cached blocks go back first, so
    // that the manager's figures count them as free.
    MEMORY_MANAGER* GetMemoryManager();

    // Gives the calling thread's cached blocks back to their pages.
    void FlushThreadCache();

    // --- Inspection ---
    // Pages that exist in class k; pages on its available list.
    int32_t GetClassPageCount(uint32_t k);
    uint32_t GetAvailableListLength(uint32_t k);
    // The size class of a small block, -1 for anything else.
    int32_t GetBlockClass(const void* p);
    // Blocks of class k in the calling thread's cache of this heap.
    uint32_t GetThreadCachedBlocks(uint32_t k);
    // The most blocks of class k a thread's cache keeps, and the most bytes
    // it keeps in all.
    static uint32_t GetThreadCacheCapacity(uint32_t k);
    static size_t GetThreadCacheBudget();

private:
    typedef void* (*ATTEMPT)(MEMORY_MANAGER& manager, void* block, size_t n, bool sizeClass);

    friend struct HEAP_THREAD_CACHE;

    void* AllocSmallLocked(size_t n);
    // One block of class k; a new page only when `mayAddPage`. The block
    // stays poisoned.
    void* TakeBlockLocked(uint32_t k, bool mayAddPage);
    bool FreeSmallLocked(SIZE_CLASS_PAGE* page, const void* p);
    // The page bookkeeping of a free (the block is already marked free).
    bool ReturnBlockLocked(SIZE_CLASS_PAGE* page, const void* p);
    // --- The thread cache ---
    // Binds the calling thread's cache to this heap; false when it cannot
    // be used now (inside a heap call of this thread, or the thread ends).
    bool BindCache(HEAP_THREAD_CACHE& cache);
    void UnbindCache(HEAP_THREAD_CACHE& cache);
    // Give cached blocks back; they answer the blocks their pages had back
    // already (freed twice).
    struct CACHED_BLOCK {
        void* block;
        SIZE_CLASS_PAGE* page;
    };
    uint32_t FlushCacheLocked(HEAP_THREAD_CACHE& cache);
    // Takes the cached list starting at `block` (class k) apart into
    // `blocks`, oldest last; answers their count.
    uint32_t TakeCachedList(void* block, uint32_t k, CACHED_BLOCK* blocks);
    uint32_t ReturnCachedLocked(const CACHED_BLOCK* blocks, uint32_t count);
    void* AllocRefill(HEAP_THREAD_CACHE& cache, size_t n, uint32_t k);
    bool FreeToCache(HEAP_THREAD_CACHE& cache, void* p);
    void TrimCache(HEAP_THREAD_CACHE& cache, uint32_t k);
    // Gives back the older half of every class (the cache holds too many
    // bytes).
    void TrimAllClasses(HEAP_THREAD_CACHE& cache);
    // Cuts class k's list after its `keep` newest blocks; answers the rest.
    void* SplitOlderHalf(HEAP_THREAD_CACHE& cache, uint32_t k, uint32_t keep);
    SIZE_CLASS_PAGE* NewSizeClassPage(uint32_t k);
    void* BlockMallocLocked(size_t n, bool sizeClass);
    void* ReallocLargeLocked(void* p, size_t n);
    void* Ladder(size_t n, ATTEMPT attempt, void* block, bool sizeClass);
    int32_t PressureUnlocked(size_t bytes, bool urgent);
    void ServicePendingLocked();
    MEMORY_MANAGER* CreateMemoryManager();
    static void* RunRequest(const ALLOC_REQUEST& request, void* context);

    VIRTUAL_MEMORY_PROVIDER& os_;
    const bool systemMalloc_;
    COUNTED_LOCK lock_;
    platform::CRITICAL_SECTION createSection_;
    std::atomic<MEMORY_MANAGER*> manager_{nullptr};
    SIZE_CLASS classes_[SIZE_CLASS_COUNT];
    int32_t pageCounts_[SIZE_CLASS_COUNT];
    ALLOC_REQUEST_RING ring_;
    // Marks a block as cached by a thread (with a walk of the cache to be
    // sure): a second free of it is reported instead of caching it twice.
    const uintptr_t cacheKey_;
    HEAP_THREAD_CACHE* caches_ = nullptr;  // the caches bound to this heap
    // The class of every size-class page, by the page's first 4096-byte
    // page in the block heap: a free finds its block's geometry without
    // reading the page header, which other threads write.
    uint8_t runClasses_[MEMORY_MANAGER::SEGMENT_COUNT * SEGMENT_HEADER::PAGES];
};
