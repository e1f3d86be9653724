// MEMORY_MANAGER: the block heap under the program's own allocator.
//
// One reserved range of 256 MB: its first 16 MB hold fifteen segment
// headers (five pages each, committed while their segment is in use), and
// segment i's 4096 data pages are the 16 MB at base + (i + 1) × 16 MB. Runs of
// 4096-byte pages are handed out first-fit inside the segments and committed
// page by page, under a commit limit and a reserve of physical memory kept
// free. Freed runs of up to eight pages stay committed in the page-run
// cache for the next request of their length.
//
// Not thread-safe by itself: the allocator lock guards every call.
#pragma once

#include <cstddef>
#include <cstdint>

class VIRTUAL_MEMORY_PROVIDER;

constexpr size_t GMM_OSPAGESIZE = 4096;

// Page bookkeeping of one segment (16,904 bytes within its five pages).
struct SEGMENT_HEADER {
    static constexpr uint32_t PAGES = 4096;
    static constexpr uint16_t SIZE_CLASS_RUN = 0x8000;  // page-map flag
    static constexpr uint16_t NO_RUN = 0xFFFF;          // page-map entry of a free page

    uint32_t freePages;
    uint32_t firstFreeHint;       // no free run starts before this page
    uint8_t pageBitmap[PAGES / 8];  // bit set: page in use (bit i of byte j is page 8j + i)
    uint16_t pageMap[PAGES];      // per used page: its run's first page, plus SIZE_CLASS_RUN
    uint16_t runLengths[PAGES];   // at the first page of every run, free or used
};

// Committed runs of 1 to 8 pages kept for reuse, one bin per length.
struct PAGE_RUN_CACHE {
    static constexpr uint32_t BINS = 8;
    static constexpr uint32_t SLOTS = 16;
    struct BIN {
        uint32_t capacity;
        uint32_t count;
        void* slots[SLOTS];
    };
    BIN bins[BINS];
};

class MEMORY_MANAGER {
public:
    static constexpr uint32_t SEGMENT_COUNT = 15;
    static constexpr size_t SEGMENT_BYTES = size_t(16) << 20;
    static constexpr uint32_t HEADER_PAGES = 5;
    static constexpr size_t RANGE_BYTES = size_t(256) << 20;
    static constexpr size_t MIN_RANGE_BYTES = size_t(64) << 20;
    static constexpr uint32_t DEFAULT_COMMIT_LIMIT = 8192;  // pages: 32 MB
    static constexpr uint64_t PHYSICAL_REFRESH_MS = 30000;
    static constexpr uint32_t PAGE_SHIFT = 12;  // 4096-byte pages
    // The first pages of a segment, where first-fit puts its first runs,
    // are committed ahead when it opens (one large page where the system
    // has them); they count as committed only once runs take them.
    static constexpr size_t COMMIT_AHEAD_BYTES = size_t(2) << 20;

    explicit MEMORY_MANAGER(VIRTUAL_MEMORY_PROVIDER& os);
    ~MEMORY_MANAGER();  // releases the range when Release has not
    MEMORY_MANAGER(const MEMORY_MANAGER&) = delete;
    MEMORY_MANAGER& operator=(const MEMORY_MANAGER&) = delete;

    // --- Reserve, limit and statistics (page counts are 4096-byte pages) ---
    void SetReservePages(uint32_t pages);  // the configured reserve
    uint32_t GetReservePages() const;
    void AddAdmittedBytes(uint64_t bytes);
    void NoteExhaustion();
    // Lowering count, milliseconds spent below the configured reserve,
    // bytes admitted while lowered, and (after a lowering) milliseconds
    // from the first lowering to the last exhaustion, else 0.
    void GetReserveStats(uint32_t* lowerings, uint32_t* msBelow, uint64_t* bytesAdmitted,
                         uint32_t* msToExhaustion) const;
    // min(available physical pages, limit − committed when a limit is set)
    // − current reserve. The physical figure is read again when `refresh`
    // is set or it is older than 30 s.
    int64_t GetAvailablePages(bool refresh);
    uint32_t GetCommittedPages() const;
    void SetCommitLimit(uint32_t pages);  // 0: no limit
    void SetCurrentReserve(uint32_t pages);
    uint32_t GetCommitLimit() const;
    uint32_t GetCurrentReserve() const;
    // Committed pages + physical pages available now, capped by the limit.
    uint64_t GetPotentialPages();
    int64_t GetReserveShortfallBytes() const;

    // Committed memory straight from the system, outside the block heap.
    void* AllocOsMemory(size_t bytes);
    void FreeOsMemory(void* p);

    // --- The block heap ---
    // A page-aligned run of ceil(bytes / 4096) pages, or null (0 bytes,
    // more than one segment, or no memory).
    void* AllocPages(size_t bytes, bool sizeClass);
    // Frees a run returned by AllocPages or ReallocPages.
    void FreePages(void* p);
    // Keeps p when its run already has the wanted length; else moves the
    // contents to a new run. Null (p untouched) when that fails.
    void* ReallocPages(void* p, size_t bytes);

    // Reserves the range (FatalExit when not even 64 MB can be had) and
    // clears the segments, statistics and page-run cache.
    void Init();
    // Decommits and releases the whole range.
    void Release();
    bool Compact();  // releases nothing

    // The start of the size-class page p lies in, else null.
    void* SizeClassPageOf(const void* p) const;
    bool OwnsAddress(const void* p) const;

    // Page count of the used run starting at p; 0 when no run starts there.
    uint32_t GetRunPages(const void* p) const;

    // The process-wide tracking list (see tracking_list.h).
    static void TopUpTrackingList();
    static void FreeTrackingList();

    // --- Inspection ---
    struct COUNTERS {
        uint32_t cacheHits;          // allocations served from the page-run cache
        uint32_t segmentAllocations;
        uint32_t cachedFrees;        // frees kept in the page-run cache
        uint32_t decommittingFrees;
    };
    COUNTERS GetCounters() const { return counters_; }
    uint32_t GetCachedPages() const { return cachedPages_; }
    uint32_t GetCachedRuns(uint32_t runPages) const;
    uint32_t GetSegmentsInUse() const;
    // Segments whose data lies inside the reservation.
    uint32_t GetUsableSegments() const { return usableSegments_; }
    size_t GetReservedBytes() const { return reservedBytes_; }
    char* GetBase() const { return base_; }
    const SEGMENT_HEADER* GetSegment(uint32_t index) const { return segments_[index]; }

private:
    void ReserveAddressSpace(size_t bytes);
    int64_t PhysicalPages(bool refresh);
    void ReadPhysicalPages();
    bool CommitStep(void* address, uint32_t pages);
    void DecommitStep(void* address, uint32_t pages);
    char* HeaderAddress(uint32_t segment) const;
    char* DataAddress(uint32_t segment, uint32_t page) const;
    // Segment and page of an address in a segment's data; false outside.
    bool Locate(const void* p, uint32_t* segment, uint32_t* page) const;
    // The used run starting exactly at p.
    bool LocateRun(const void* p, uint32_t* segment, uint32_t* page) const;
    int32_t FirstFit(SEGMENT_HEADER& header, uint32_t pages);
    void MarkUsed(SEGMENT_HEADER& header, uint32_t start, uint32_t pages, bool sizeClass);
    void MarkFree(SEGMENT_HEADER& header, uint32_t start);
    SEGMENT_HEADER* OpenSegment(uint32_t segment);
    void CloseSegment(uint32_t segment);

    VIRTUAL_MEMORY_PROVIDER& os_;
    uint32_t commitLimit_ = DEFAULT_COMMIT_LIMIT;
    uint32_t committedPages_ = 0;
    uint32_t currentReserve_ = 0;
    uint32_t configuredReserve_ = 0;
    uint32_t lowerings_ = 0;
    uint32_t msBelowReserve_ = 0;
    uint64_t lastLoweringTick_ = 0;
    uint64_t firstLoweringTick_ = 0;
    uint64_t lastExhaustionTick_ = 0;
    uint64_t bytesAdmitted_ = 0;
    char* base_ = nullptr;
    size_t reservedBytes_ = 0;
    uint32_t usableSegments_ = 0;
    SEGMENT_HEADER* segments_[SEGMENT_COUNT] = {};
    uint32_t cachedPages_ = 0;
    COUNTERS counters_ = {};
    PAGE_RUN_CACHE cache_ = {};
    int64_t physicalPages_ = 0;
    bool physicalRead_ = false;
    uint64_t physicalTick_ = 0;
};

// The lookups of every free, here so that the heap's free path inlines
// them.

inline bool MEMORY_MANAGER::OwnsAddress(const void* p) const {
    const uintptr_t address = reinterpret_cast<uintptr_t>(p);
    const uintptr_t base = reinterpret_cast<uintptr_t>(base_);
    return base_ && address >= base && address - base < RANGE_BYTES;
}

inline char* MEMORY_MANAGER::DataAddress(uint32_t segment, uint32_t page) const {
    return base_ + (segment + 1) * SEGMENT_BYTES + (size_t(page) << PAGE_SHIFT);
}

inline bool MEMORY_MANAGER::Locate(const void* p, uint32_t* segment, uint32_t* page) const {
    if (!OwnsAddress(p)) return false;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(base_);
    if (offset < SEGMENT_BYTES) return false;
    *segment = uint32_t(offset / SEGMENT_BYTES) - 1;
    *page = uint32_t((offset % SEGMENT_BYTES) >> PAGE_SHIFT);
    return *segment < SEGMENT_COUNT && segments_[*segment];
}

inline void* MEMORY_MANAGER::SizeClassPageOf(const void* p) const {
    uint32_t segment, page;
    if (!Locate(p, &segment, &page)) return nullptr;
    const uint16_t entry = segments_[segment]->pageMap[page];
    if (entry == SEGMENT_HEADER::NO_RUN || !(entry & SEGMENT_HEADER::SIZE_CLASS_RUN)) return nullptr;
    return DataAddress(segment, entry & ~SEGMENT_HEADER::SIZE_CLASS_RUN);
}
