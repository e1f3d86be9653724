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

}  // namespace

MEMORY_HEAP::MEMORY_HEAP(VIRTUAL_MEMORY_PROVIDER& os, bool systemMalloc) : os_(os), systemMalloc_(systemMalloc) {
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
    char* runEnd = static_cast<char*>(run) + RunBytes(SIZE_CLASS_TABLE[k].pageBytes);
    PoisonHeapBytes(page->firstBlock, size_t(runEnd - reinterpret_cast<char*>(page->firstBlock)));
    return page;
}

void* MEMORY_HEAP::AllocSmallLocked(size_t n) {
    uint32_t k = SizeClassOf(n);
    // A class short of pages borrows from a well-stocked next class.
    if (k < 10 && classes_[k].CountAvailable(3) < 3 && classes_[k + 1].CountAvailable(3) >= 3) ++k;
    SIZE_CLASS& sizeClass = classes_[k];
    SIZE_CLASS_PAGE* page = sizeClass.available;
    const bool fresh = page == nullptr;
    if (fresh) {
        page = NewSizeClassPage(k);
        if (!page) return nullptr;
    }
    void* block = page->TakeBlock();
    MarkHeapBlockInUse(block, n, page->BlockBytes());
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
    if (!page->ReturnBlock(p)) return false;
    MarkHeapBlockFree(const_cast<void*>(p), page->BlockBytes());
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
    COUNTED_LOCK_GUARD guard(lock_);
    return pageCounts_[k];
}

uint32_t MEMORY_HEAP::GetAvailableListLength(uint32_t k) {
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
