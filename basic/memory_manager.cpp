/*
 * Hands out runs of whole pages from one reserved address range, divided into segments whose
 * headers are packed at its front. AllocPages tries a cached run of the exact length, then a free
 * run in an open segment, then a new segment; FreePages puts a run into the cache or decommits it.
 * Runs and headers are committed and decommitted through CommitStep and DecommitStep, which keep
 * the commit limit, the reserve and the page counts in agreement. Init must come before any
 * block-heap allocation, and nothing here takes a lock, so the owner must serialize calls.
 */
#include "basic/memory_manager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "basic/assertion.h"
#include "basic/fatal_exit.h"
#include "basic/heap_poisoning.h"
#include "basic/tracking_list.h"
#include "basic/virtual_memory_provider.h"

namespace {

constexpr uint32_t PAGE_SHIFT = MEMORY_MANAGER::PAGE_SHIFT;
// Entry i is the number of freed runs of i + 1 pages the cache keeps: 16 single pages, 8 runs of
// two, 4 runs of eight. A full cache holds 156 pages, all still committed.
constexpr uint32_t BIN_CAPACITIES[PAGE_RUN_CACHE::BINS] = {16, 8, 8, 8, 2, 2, 2, 4};
constexpr size_t HEADER_STRIDE = MEMORY_MANAGER::HEADER_PAGES * GMM_OSPAGESIZE;
constexpr uint64_t MB = 1u << 20;

static_assert(sizeof(SEGMENT_HEADER) == 16904, "segment header layout");
static_assert(sizeof(SEGMENT_HEADER) <= HEADER_STRIDE, "segment header fits its pages");

// One bit per page, lowest bit first: page 19 is bit 3 of byte 2. A set bit means in use, and a
// run waiting in the cache keeps its bits set.
bool TestBit(const SEGMENT_HEADER& h, uint32_t page) { return (h.pageBitmap[page >> 3] >> (page & 7)) & 1; }
void SetBit(SEGMENT_HEADER& h, uint32_t page) { h.pageBitmap[page >> 3] |= uint8_t(1u << (page & 7)); }
void ClearBit(SEGMENT_HEADER& h, uint32_t page) { h.pageBitmap[page >> 3] &= uint8_t(~(1u << (page & 7))); }

// An assertion whose condition text differs from the expression tested.
void ReportFailedCheck(const char* file, int32_t line, const char* condition, const char* message) {
    static ASSERT_HOOKS hooks;
    if (ReportAssertion(&hooks, file, line, condition, message)) AssertionBreak();
}

}  // namespace

MEMORY_MANAGER::MEMORY_MANAGER(VIRTUAL_MEMORY_PROVIDER& os) : os_(os) {}

MEMORY_MANAGER::~MEMORY_MANAGER() { Release(); }

// --- Reserve, limit and statistics ---

void MEMORY_MANAGER::SetReservePages(uint32_t pages) { configuredReserve_ = pages; }

uint32_t MEMORY_MANAGER::GetReservePages() const { return configuredReserve_; }

void MEMORY_MANAGER::AddAdmittedBytes(uint64_t bytes) { bytesAdmitted_ += bytes; }

// Exhaustion before the first lowering is not recorded, because GetReserveStats measures the time
// from that lowering.
void MEMORY_MANAGER::NoteExhaustion() {
    if (lowerings_ > 0) lastExhaustionTick_ = os_.GetTickCount64();
}

void MEMORY_MANAGER::GetReserveStats(uint32_t* lowerings, uint32_t* msBelow, uint64_t* bytesAdmitted,
                                     uint32_t* msToExhaustion) const {
    *lowerings = lowerings_;
    *msBelow = msBelowReserve_;
    *bytesAdmitted = bytesAdmitted_;
    *msToExhaustion = lowerings_ ? uint32_t(lastExhaustionTick_ - firstLoweringTick_) : 0;
}

void MEMORY_MANAGER::ReadPhysicalPages() {
    physicalPages_ = int64_t(os_.GetAvailablePhysicalMemory() >> PAGE_SHIFT);
    physicalTick_ = os_.GetTickCount64();
    physicalRead_ = true;
}

// Uses the remembered figure until it is older than PHYSICAL_REFRESH_MS. In between, CommitStep
// and DecommitStep adjust it by estimate, which can take it below zero; hence the clamp.
int64_t MEMORY_MANAGER::PhysicalPages(bool refresh) {
    if (refresh || !physicalRead_ || os_.GetTickCount64() - physicalTick_ > PHYSICAL_REFRESH_MS) {
        ReadPhysicalPages();
    }
    return std::max<int64_t>(physicalPages_, 0);
}

// The result is signed and can be negative: 100 free pages under a reserve of 256 give -156. A
// commit limit of 0 means no limit.
int64_t MEMORY_MANAGER::GetAvailablePages(bool refresh) {
    int64_t pages = PhysicalPages(refresh);
    if (commitLimit_) pages = std::min<int64_t>(pages, int64_t(commitLimit_) - committedPages_);
    return pages - currentReserve_;
}

uint32_t MEMORY_MANAGER::GetCommittedPages() const { return committedPages_; }

void MEMORY_MANAGER::SetCommitLimit(uint32_t pages) { commitLimit_ = pages; }

void MEMORY_MANAGER::SetCurrentReserve(uint32_t pages) {
    currentReserve_ = pages;
    // A reserve of 0, or one not below the configured reserve, takes effect but does not count as
    // a lowering. Only the first counted one sets firstLoweringTick_.
    if (pages != 0 && pages < configuredReserve_) {
        lastLoweringTick_ = os_.GetTickCount64();
        if (lowerings_ == 0) firstLoweringTick_ = lastLoweringTick_;
        ++lowerings_;
    }
}

uint32_t MEMORY_MANAGER::GetCommitLimit() const { return commitLimit_; }

uint32_t MEMORY_MANAGER::GetCurrentReserve() const { return currentReserve_; }

// The total the heap could reach, with the pages it already has. Unlike GetAvailablePages it does
// not subtract the reserve.
uint64_t MEMORY_MANAGER::GetPotentialPages() {
    uint64_t pages = committedPages_ + uint64_t(PhysicalPages(true));
    if (commitLimit_) pages = std::min<uint64_t>(pages, commitLimit_);
    return pages;
}

int64_t MEMORY_MANAGER::GetReserveShortfallBytes() const { return -int64_t(currentReserve_) * int64_t(GMM_OSPAGESIZE); }

// --- Memory outside the block heap ---

// One page in front of the block keeps the reservation's size.
void* MEMORY_MANAGER::AllocOsMemory(size_t bytes) {
    if (bytes == 0 || bytes > SIZE_MAX - 2 * GMM_OSPAGESIZE) return nullptr;
    // Rounds up to whole pages and adds the front page: 5000 bytes give 5000 + 8191 = 13191, cut
    // to 12288, which is one page for the size and two for the data. The test above keeps this sum
    // from wrapping.
    const size_t total = (bytes + 2 * GMM_OSPAGESIZE - 1) & ~(GMM_OSPAGESIZE - 1);
    char* base = static_cast<char*>(os_.Reserve(total));
    if (!base) return nullptr;
    if (!os_.Commit(base, total)) {
        os_.Release(base, total);
        return nullptr;
    }
    std::memcpy(base, &total, sizeof total);
    return base + GMM_OSPAGESIZE;
}

void MEMORY_MANAGER::FreeOsMemory(void* p) {
    if (!p) return;
    char* base = static_cast<char*>(p) - GMM_OSPAGESIZE;
    size_t total;
    std::memcpy(&total, base, sizeof total);
    os_.Release(base, total);
}

// --- Address arithmetic ---

char* MEMORY_MANAGER::HeaderAddress(uint32_t segment) const { return base_ + segment * HEADER_STRIDE; }

// True only for the first page of a run. Every page of a run maps to the run's first page, so a
// pointer to page 5 of a run that starts at 3 finds 3 and fails. The size-class flag is masked off
// before the comparison.
bool MEMORY_MANAGER::LocateRun(const void* p, uint32_t* segment, uint32_t* page) const {
    if (!Locate(p, segment, page) || (reinterpret_cast<uintptr_t>(p) & (GMM_OSPAGESIZE - 1))) return false;
    const SEGMENT_HEADER& h = *segments_[*segment];
    return TestBit(h, *page) && h.pageMap[*page] != SEGMENT_HEADER::NO_RUN &&
           (h.pageMap[*page] & ~SEGMENT_HEADER::SIZE_CLASS_RUN) == *page;
}

uint32_t MEMORY_MANAGER::GetRunPages(const void* p) const {
    uint32_t segment, page;
    if (!LocateRun(p, &segment, &page)) return 0;
    return segments_[segment]->runLengths[page];
}

// --- Commit and decommit ---

bool MEMORY_MANAGER::CommitStep(void* address, uint32_t pages) {
    if (commitLimit_ && uint64_t(committedPages_) + pages > commitLimit_) return false;
    if (currentReserve_) {
        // The commit must leave the whole reserve free: with room for 300 pages and a reserve of
        // 256, 44 pages pass and 45 are refused. With a reserve of 0 this check is skipped and the
        // operating system decides.
        int64_t room = PhysicalPages(false);
        if (commitLimit_) room = std::min<int64_t>(room, int64_t(commitLimit_) - committedPages_);
        if (room < int64_t(pages) + currentReserve_) return false;
    }
    if (!os_.Commit(address, size_t(pages) << PAGE_SHIFT)) {
        // The remembered figure may be stale when the system refuses, so it is read again before
        // the next check relies on it.
        ReadPhysicalPages();
        return false;
    }
    physicalPages_ -= pages;
    committedPages_ += pages;
    return true;
}

void MEMORY_MANAGER::DecommitStep(void* address, uint32_t pages) {
    // Returned pages refill a lowered reserve first, and only the rest counts as available. With
    // 200 of 256 reserve pages left, returning 100 puts 56 into the reserve and 44 into
    // physicalPages_. The time below the reserve is added up once it is full again.
    if (currentReserve_ < configuredReserve_) {
        const uint32_t refill = std::min(pages, configuredReserve_ - currentReserve_);
        currentReserve_ += refill;
        physicalPages_ += pages - refill;
        if (currentReserve_ == configuredReserve_) {
            msBelowReserve_ += uint32_t(os_.GetTickCount64() - lastLoweringTick_);
        }
    } else {
        physicalPages_ += pages;
    }
    committedPages_ -= pages;
    os_.Decommit(address, size_t(pages) << PAGE_SHIFT);
}

// --- Segments ---

SEGMENT_HEADER* MEMORY_MANAGER::OpenSegment(uint32_t segment) {
    char* address = HeaderAddress(segment);
    // The header lives in the reserved range itself, so its pages must be committed before any
    // field is written. On failure segments_ keeps its null entry.
    if (!CommitStep(address, HEADER_PAGES)) return nullptr;
    os_.CommitAhead(DataAddress(segment, 0), COMMIT_AHEAD_BYTES);
    SEGMENT_HEADER* header = reinterpret_cast<SEGMENT_HEADER*>(address);
    header->freePages = SEGMENT_HEADER::PAGES;
    header->firstFreeHint = 0;
    std::memset(header->pageBitmap, 0, sizeof header->pageBitmap);
    std::memset(header->pageMap, 0xFF, sizeof header->pageMap);
    std::memset(header->runLengths, 0, sizeof header->runLengths);
    // The new segment is one free run covering all its pages, which is where FirstFit starts.
    header->runLengths[0] = SEGMENT_HEADER::PAGES;
    segments_[segment] = header;
    return header;
}

void MEMORY_MANAGER::CloseSegment(uint32_t segment) {
    // The entry goes first, since the header it points to is unreadable after the decommit. The
    // caller must not use its header reference afterwards.
    segments_[segment] = nullptr;
    DecommitStep(HeaderAddress(segment), HEADER_PAGES);
}

// Hops from run to run by length, so runLengths must be right at the first page of every run, used
// or free, and firstFreeHint must be such a first page. The first free run met becomes the new
// hint even when it is too short, because a smaller request may still fit there.
int32_t MEMORY_MANAGER::FirstFit(SEGMENT_HEADER& h, uint32_t pages) {
    bool hintMoved = false;
    for (uint32_t page = h.firstFreeHint; page < SEGMENT_HEADER::PAGES; page += h.runLengths[page]) {
        if (TestBit(h, page)) continue;
        if (!hintMoved) {
            h.firstFreeHint = page;
            hintMoved = true;
        }
        if (h.runLengths[page] >= pages) return int32_t(page);
    }
    return -1;
}

void MEMORY_MANAGER::MarkUsed(SEGMENT_HEADER& h, uint32_t start, uint32_t pages, bool sizeClass) {
    const uint32_t length = h.runLengths[start];
    // The remainder becomes a free run of its own: taking 3 pages from a run of 10 at page 4
    // leaves a run of 7 at page 7.
    if (length > pages) h.runLengths[start + pages] = uint16_t(length - pages);
    h.runLengths[start] = uint16_t(pages);
    const uint16_t entry = uint16_t(start | (sizeClass ? SEGMENT_HEADER::SIZE_CLASS_RUN : 0));
    for (uint32_t page = start; page < start + pages; ++page) {
        SetBit(h, page);
        h.pageMap[page] = entry;
    }
    h.freePages -= pages;
}

void MEMORY_MANAGER::MarkFree(SEGMENT_HEADER& h, uint32_t start) {
    const uint32_t length = h.runLengths[start];
    for (uint32_t page = start; page < start + length; ++page) {
        ClearBit(h, page);
        h.pageMap[page] = SEGMENT_HEADER::NO_RUN;
    }
    // Merges with the free neighbours on both sides, so two free runs do not stay adjacent. Cached
    // runs have their bits set and are therefore not merged.
    uint32_t freeStart = start;
    uint32_t freeLength = length;
    const uint32_t next = start + length;
    if (next < SEGMENT_HEADER::PAGES && !TestBit(h, next)) freeLength += h.runLengths[next];
    // The free run before ends at start − 1; find its first page.
    while (freeStart > 0 && !TestBit(h, freeStart - 1)) {
        // At a byte boundary a clear byte skips eight pages at once: from page 19 the walk steps
        // to 18, 17 and 16, then jumps to 8 if pages 8 to 15 are free.
        if ((freeStart & 7) == 0 && h.pageBitmap[(freeStart >> 3) - 1] == 0) {
            freeStart -= 8;
        } else {
            --freeStart;
        }
    }
    freeLength += start - freeStart;
    h.runLengths[freeStart] = uint16_t(freeLength);
    if (freeStart < h.firstFreeHint) h.firstFreeHint = freeStart;
    h.freePages += length;
}

uint32_t MEMORY_MANAGER::GetSegmentsInUse() const {
    uint32_t count = 0;
    for (const SEGMENT_HEADER* header : segments_) count += header != nullptr;
    return count;
}

uint32_t MEMORY_MANAGER::GetCachedRuns(uint32_t runPages) const {
    return runPages >= 1 && runPages <= PAGE_RUN_CACHE::BINS ? cache_.bins[runPages - 1].count : 0;
}

// --- The block heap ---

void* MEMORY_MANAGER::AllocPages(size_t bytes, bool sizeClass) {
    if (bytes == 0 || !base_) return nullptr;
    // Rounds up without adding to bytes first, so a size near SIZE_MAX cannot wrap: 4097 bytes
    // give 1 + 1 = 2 pages.
    const size_t pages = (bytes >> PAGE_SHIFT) + ((bytes & (GMM_OSPAGESIZE - 1)) != 0);
    if (pages <= PAGE_RUN_CACHE::BINS) {
        PAGE_RUN_CACHE::BIN& bin = cache_.bins[pages - 1];
        if (bin.count > 0) {
            for (void*& slot : bin.slots) {
                if (!slot) continue;
                void* run = slot;
                slot = nullptr;
                --bin.count;
                cachedPages_ -= uint32_t(pages);
                // A cached run lies in a segment in use.
                uint32_t segment = 0, page = 0;
                Locate(run, &segment, &page);
                SEGMENT_HEADER& h = *segments_[segment];
                const uint16_t entry = uint16_t(page | (sizeClass ? SEGMENT_HEADER::SIZE_CLASS_RUN : 0));
                // The run may have served the other kind of request before, so its size-class flag
                // is written anew. Its length, bits and committed pages are still valid, so no
                // CommitStep is needed.
                for (uint32_t i = page; i < page + pages; ++i) h.pageMap[i] = entry;
                ++counters_.cacheHits;
                UnpoisonHeapBytes(run, pages << PAGE_SHIFT);
                return run;
            }
        }
    }
    if (pages > SEGMENT_HEADER::PAGES) return nullptr;

    uint32_t segment = SEGMENT_COUNT;
    int32_t start = -1;
    for (uint32_t i = 0; i < usableSegments_ && start < 0; ++i) {
        // freePages also counts scattered pages, so FirstFit can still fail here and the search
        // goes on to the next segment.
        if (segments_[i] && segments_[i]->freePages >= pages) {
            start = FirstFit(*segments_[i], uint32_t(pages));
            segment = i;
        }
    }
    bool opened = false;
    if (start < 0) {
        segment = SEGMENT_COUNT;
        for (uint32_t i = 0; i < usableSegments_; ++i) {
            if (!segments_[i]) {
                segment = i;
                break;
            }
        }
        if (segment == SEGMENT_COUNT || !OpenSegment(segment)) return nullptr;
        opened = true;
        // Cannot fail: the segment is empty and larger requests were turned away above.
        start = FirstFit(*segments_[segment], uint32_t(pages));
    }
    char* address = DataAddress(segment, uint32_t(start));
    // Committed before MarkUsed, so a refusal leaves the segment's maps as they were.
    if (!CommitStep(address, uint32_t(pages))) {
        // A segment opened for this request alone goes again.
        if (opened) CloseSegment(segment);
        return nullptr;
    }
    MarkUsed(*segments_[segment], uint32_t(start), uint32_t(pages), sizeClass);
    ++counters_.segmentAllocations;
    if (reinterpret_cast<uintptr_t>(address) & (GMM_OSPAGESIZE - 1)) {
        ReportFailedCheck(__FILE__, __LINE__, "(((DWORD)gmid) & (GMM_OSPAGESIZE-1)) == 0", nullptr);
    }
    UnpoisonHeapBytes(address, pages << PAGE_SHIFT);
    return address;
}

void MEMORY_MANAGER::FreePages(void* p) {
    if (reinterpret_cast<uintptr_t>(p) & 0xfff) {
        ReportFailedCheck(__FILE__, __LINE__, "(((DWORD)pvPtr) & 0xfff) == 0", nullptr);
        return;
    }
    uint32_t segment, page;
    if (!LocateRun(p, &segment, &page)) {
        ReportFailedCheck(__FILE__, __LINE__, "run in use", "MEMORY_MANAGER::FreePages: no run starts here");
        return;
    }
    SEGMENT_HEADER& h = *segments_[segment];
    const uint32_t length = h.runLengths[page];
    // A short run stays committed and marked in use while its bin has space, which makes the next
    // request of that length cheap. It also keeps its segment open, as freePages does not count
    // it.
    if (length <= PAGE_RUN_CACHE::BINS) {
        PAGE_RUN_CACHE::BIN& bin = cache_.bins[length - 1];
        if (bin.count < bin.capacity) {
            for (void*& slot : bin.slots) {
                if (slot) continue;
                MarkHeapBlockFree(p, size_t(length) << PAGE_SHIFT);
                slot = p;
                ++bin.count;
                cachedPages_ += length;
                ++counters_.cachedFrees;
                return;
            }
        }
    }
    MarkFree(h, page);
    PoisonHeapBytes(p, size_t(length) << PAGE_SHIFT);
    DecommitStep(p, length);
    // Comes after the run's own decommit, and after the last use of h, because closing the segment
    // removes the header.
    if (h.freePages == SEGMENT_HEADER::PAGES) CloseSegment(segment);
    ++counters_.decommittingFrees;
}

void* MEMORY_MANAGER::ReallocPages(void* p, size_t bytes) {
    const uint32_t length = GetRunPages(p);
    if (length == 0) {
        ReportFailedCheck(__FILE__, __LINE__, "run in use", "MEMORY_MANAGER::ReallocPages: no run starts here");
        return nullptr;
    }
    const size_t pages = (bytes >> PAGE_SHIFT) + ((bytes & (GMM_OSPAGESIZE - 1)) != 0);
    // Only an unchanged page count stays in place: a 3-page run resized to 9000 bytes keeps its
    // address, while 5000 bytes move it to a 2-page run. Shrinking therefore needs a second run
    // too and can fail; p is then untouched, as it is for a size of 0.
    if (pages == length) return p;
    if (bytes > SIZE_MAX - GMM_OSPAGESIZE) return nullptr;
    void* moved = AllocPages(pages << PAGE_SHIFT, false);
    if (!moved) return nullptr;
    // The whole old run is read; it is released right after.
    UnpoisonHeapBytes(p, size_t(length) << PAGE_SHIFT);
    std::memcpy(moved, p, std::min(size_t(length) << PAGE_SHIFT, bytes));
    FreePages(p);
    return moved;
}

// --- Life cycle ---

void MEMORY_MANAGER::ReserveAddressSpace(size_t bytes) {
    // Settles for a smaller range, 16 MB less at each try, when the address space has no gap of
    // the full size.
    for (size_t size = bytes; size >= MIN_RANGE_BYTES; size -= 16 * MB) {
        if (void* base = os_.Reserve(size)) {
            base_ = static_cast<char*>(base);
            reservedBytes_ = size;
            break;
        }
    }
    if (!base_) FatalExit(1, u"Failed to reserve virtual address space");
    usableSegments_ = 0;
    // One segment's worth of the range stays outside the count: a range of five SEGMENT_BYTES
    // gives four usable segments.
    while (usableSegments_ < SEGMENT_COUNT && (usableSegments_ + 2) * SEGMENT_BYTES <= reservedBytes_) {
        ++usableSegments_;
    }
    commitLimit_ = DEFAULT_COMMIT_LIMIT;
    // Keep 1 MB of physical memory free, less on a device that has little.
    ReadPhysicalPages();
    const uint64_t available = uint64_t(physicalPages_) << PAGE_SHIFT;
    uint64_t reserve = 1 * MB;
    // Below 21 MB the reserve is what exceeds 20 MB, but at least 512 KB: 20.75 MB available gives
    // 768 KB, 20.25 MB gives 512 KB.
    if (available < 21 * MB) reserve = std::max<uint64_t>(512 * 1024, available > 20 * MB ? available - 20 * MB : 0);
    configuredReserve_ = currentReserve_ = uint32_t(reserve >> PAGE_SHIFT);
}

// The range comes first because the registration needs its address and size. base_ is overwritten
// without a test, so an earlier range must have been released.
void MEMORY_MANAGER::Init() {
    ReserveAddressSpace(RANGE_BYTES);
    UnpoisonHeapBytes(base_, reservedBytes_);
    RegisterHeapRange(base_, reservedBytes_);
    std::fill(std::begin(segments_), std::end(segments_), nullptr);
    committedPages_ = 0;
    lowerings_ = 0;
    msBelowReserve_ = 0;
    lastLoweringTick_ = firstLoweringTick_ = lastExhaustionTick_ = 0;
    bytesAdmitted_ = 0;
    cachedPages_ = 0;
    counters_ = COUNTERS{};
    cache_ = PAGE_RUN_CACHE{};
    // Set after cache_ is replaced, which would otherwise wipe the capacities.
    for (uint32_t i = 0; i < PAGE_RUN_CACHE::BINS; ++i) cache_.bins[i].capacity = BIN_CAPACITIES[i];
}

// Drops the whole range without visiting its runs, so every block-heap pointer becomes invalid;
// AllocOsMemory blocks lie outside it and stay. A null base_ makes a repeated call harmless, as
// when the destructor follows an explicit Release.
void MEMORY_MANAGER::Release() {
    if (!base_) return;
    UnregisterHeapRange(base_, reservedBytes_);
    os_.Decommit(base_, reservedBytes_);
    os_.Release(base_, reservedBytes_);
    base_ = nullptr;
    reservedBytes_ = 0;
    usableSegments_ = 0;
    committedPages_ = 0;
    cachedPages_ = 0;
    std::fill(std::begin(segments_), std::end(segments_), nullptr);
    cache_ = PAGE_RUN_CACHE{};
}

// Moves nothing and answers false; a run changes its address only through ReallocPages.
bool MEMORY_MANAGER::Compact() { return false; }

void MEMORY_MANAGER::TopUpTrackingList() { TRACKING_LIST::TopUp(); }

// Release does not free the tracking list, so this has to be called separately.
void MEMORY_MANAGER::FreeTrackingList() { TRACKING_LIST::Free(); }
