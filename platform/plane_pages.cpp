/*
 * Hands out page-rounded blocks of memory, first from one shared region of 8 MiB and, when no free
 * range there is large enough, from a mapping of their own. Each PLANE_PAGES owns one block and
 * remembers which source it came from, because Free must return it the same way. The region is
 * mapped at the first request, and its free list is shared by all threads under a mutex.
 */
#include "platform/plane_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/virtual_memory.h"

namespace platform {

namespace {

constexpr size_t REGION_BYTES = size_t(8) << 20;

// Address space for planes, aligned to a large page; free ranges kept in
// address order, merged when they meet. Freed ranges read as zeros again.
class PLANE_REGION {
public:
    // Takes the front of the lowest free range that is large enough. Null sends the caller to a
    // mapping of its own.
    void* Take(size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!MadeLocked()) return nullptr;
        for (size_t i = 0; i < free_.size(); ++i) {
            RANGE& range = free_[i];
            if (range.bytes < bytes) continue;
            char* taken = range.begin;
            range.begin += bytes;
            range.bytes -= bytes;
            if (range.bytes == 0) free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
            return taken;
        }
        return nullptr;
    }

    void Give(void* address, size_t bytes) {
        // The pages are dropped before the range is listed as free: afterwards another thread
        // could take it, and its new data would be lost.
        madvise(address, bytes, MADV_DONTNEED);
        std::lock_guard<std::mutex> lock(mutex_);
        char* begin = static_cast<char*>(address);
        size_t i = 0;
        while (i < free_.size() && free_[i].begin < begin) ++i;
        free_.insert(free_.begin() + static_cast<std::ptrdiff_t>(i), RANGE{begin, bytes});
        // Merges with the following range first, while index i still fits. With 0..4096 and
        // 8192..12288 free, giving back 4096..8192 leaves a single range of 12288 bytes.
        if (i + 1 < free_.size() && begin + bytes == free_[i + 1].begin) {
            free_[i].bytes += free_[i + 1].bytes;
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i + 1));
        }
        if (i > 0 && free_[i - 1].begin + free_[i - 1].bytes == begin) {
            free_[i - 1].bytes += free_[i].bytes;
            free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

private:
    struct RANGE {
        char* begin;
        size_t bytes;
    };

    // Maps the region on first use: twice the alignment more than needed,
    // then the unaligned ends go back.
    bool MadeLocked() {
        if (base_ != nullptr) return true;
        if (failed_) return false;
        // An aligned start lies less than one large page above any address, so this surplus always
        // leaves room for the full region.
        const size_t mapped = REGION_BYTES + LARGE_PAGE_BYTES;
        void* area = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (area == MAP_FAILED) {
            // The failure is remembered, so later requests do not try to map the region again.
            failed_ = true;
            return false;
        }
        char* start = static_cast<char*>(area);
        char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + LARGE_PAGE_BYTES - 1) &
                                                ~uintptr_t(LARGE_PAGE_BYTES - 1));
        if (aligned > start) munmap(start, static_cast<size_t>(aligned - start));
        char* end = aligned + REGION_BYTES;
        if (start + mapped > end) munmap(end, static_cast<size_t>(start + mapped - end));
        AskForLargePages(aligned, LARGE_PAGE_BYTES);
        base_ = aligned;
        free_.push_back(RANGE{base_, REGION_BYTES});
        return true;
    }

    // Guards the members below; MadeLocked expects it to be held.
    std::mutex mutex_;
    char* base_ = nullptr;
    bool failed_ = false;
    std::vector<RANGE> free_;
};

// Never destroyed: planes may be freed while the process exits.
PLANE_REGION& Region() {
    static PLANE_REGION* region = new PLANE_REGION;
    return *region;
}

}  // namespace

PLANE_PAGES::PLANE_PAGES(size_t bytes) {
    const size_t page = GetPageSize();
    // The upper limit keeps the rounding below from overflowing.
    if (bytes == 0 || bytes > SIZE_MAX - page) return;
    // Rounds up to whole pages, 5000 to 8192 with pages of 4096 bytes. This also keeps ranges in
    // the region page-aligned, as madvise requires.
    const size_t rounded = (bytes + page - 1) & ~(page - 1);
    void* data = Region().Take(rounded);
    if (data == nullptr) {
        data = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data == MAP_FAILED) return;
        ownMapping_ = true;
    }
    data_ = data;
    bytes_ = rounded;
    PrefaultPages(data_, bytes_);
}

PLANE_PAGES::~PLANE_PAGES() { Free(); }

// The source is left empty, so its destructor returns nothing.
PLANE_PAGES::PLANE_PAGES(PLANE_PAGES&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      ownMapping_(std::exchange(other.ownMapping_, false)) {}

PLANE_PAGES& PLANE_PAGES::operator=(PLANE_PAGES&& other) noexcept {
    if (this != &other) {
        // Returns the old block before taking over the new one; the self-check keeps that from
        // freeing the very block being moved.
        Free();
        data_ = std::exchange(other.data_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
        ownMapping_ = std::exchange(other.ownMapping_, false);
    }
    return *this;
}

void PLANE_PAGES::Free() {
    if (data_ == nullptr) return;
    if (ownMapping_) {
        munmap(data_, bytes_);
    } else {
        Region().Give(data_, bytes_);
    }
    data_ = nullptr;
    bytes_ = 0;
    ownMapping_ = false;
}

}  // namespace platform
