#include "platform/virtual_memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Linux 5.14 and later; older kernels refuse it, and the pages then come
// as they are touched.
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

namespace platform {

namespace {

// The page-aligned range covering [address, address + size).
bool PageRange(void* address, size_t size, char** start, size_t* length) {
    if (!address || size == 0) return false;
    const uintptr_t page = GetPageSize();
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(address) + size;
    if (end < begin) return false;
    *start = reinterpret_cast<char*>(begin);
    *length = (end - begin + page - 1) & ~(page - 1);
    return true;
}

// "MemAvailable:" of /proc/meminfo in bytes; 0 when absent.
uint64_t MemAvailableFromProc() {
    FILE* file = fopen("/proc/meminfo", "re");
    if (!file) return 0;
    char line[256];
    uint64_t bytes = 0;
    while (fgets(line, sizeof line, file)) {
        if (strncmp(line, "MemAvailable:", 13) == 0) {
            char* end = nullptr;
            const unsigned long long kilobytes = strtoull(line + 13, &end, 10);
            if (end != line + 13) bytes = kilobytes * 1024ull;
            break;
        }
    }
    fclose(file);
    return bytes;
}

}  // namespace

size_t GetPageSize() {
    static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* ReserveAddressSpace(size_t size) {
    if (size == 0) return nullptr;
    const size_t page = GetPageSize();
    if (size > SIZE_MAX - page) return nullptr;
    size = (size + page - 1) & ~(page - 1);
    void* base = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

bool CommitPages(void* address, size_t size) {
    char* start;
    size_t length;
    return PageRange(address, size, &start, &length) && mprotect(start, length, PROT_READ | PROT_WRITE) == 0;
}

bool DecommitPages(void* address, size_t size) {
    char* start;
    size_t length;
    return PageRange(address, size, &start, &length) && madvise(start, length, MADV_DONTNEED) == 0 &&
           mprotect(start, length, PROT_NONE) == 0;
}

void PrefaultPages(void* address, size_t size) {
    char* start;
    size_t length;
    if (PageRange(address, size, &start, &length)) madvise(start, length, MADV_POPULATE_WRITE);
}

void AskForLargePages(void* address, size_t size) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
    if (!address || size < LARGE_PAGE_BYTES || begin > UINTPTR_MAX - size) return;
    const uintptr_t first = (begin + LARGE_PAGE_BYTES - 1) & ~uintptr_t(LARGE_PAGE_BYTES - 1);
    const uintptr_t end = (begin + size) & ~uintptr_t(LARGE_PAGE_BYTES - 1);
    if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

bool CommitLargePages(void* address, size_t size) {
    if (!CommitPages(address, size)) return false;
    AskForLargePages(address, size);
    return true;
}

bool ReleaseAddressSpace(void* base, size_t size) {
    char* start;
    size_t length;
    return PageRange(base, size, &start, &length) && start == base && munmap(start, length) == 0;
}

uint64_t GetAvailablePhysicalMemory() {
    if (const uint64_t bytes = MemAvailableFromProc()) return bytes;
    struct sysinfo info;
    if (sysinfo(&info) != 0) return 0;
    return static_cast<uint64_t>(info.freeram) * info.mem_unit;
}

void ShareOneRuntimeArena() { mallopt(M_ARENA_MAX, 1); }

// The bounds of the executable's zero-initialised data, set by the linker.
extern "C" char __bss_start[];
extern "C" char _end[];

void BringInStaticData() { PrefaultPages(__bss_start, static_cast<size_t>(_end - __bss_start)); }

size_t BringInRuntimeHeap(size_t bytes) {
    if (bytes == 0 || bytes > size_t(INT_MAX)) return 0;
    if (mallopt(M_TOP_PAD, static_cast<int>(bytes)) != 1) return 0;
    // Blocks smaller than those the allocator maps on their own come from
    // the heap's top: take them until the heap has grown by the padding,
    // then give them back, which leaves the padding as the top.
    constexpr size_t PROBE_BYTES = 32 * 1024;
    constexpr int MOST_PROBES = 64;
    void* probes[MOST_PROBES];
    int taken = 0;
    char* const breakBefore = static_cast<char*>(sbrk(0));
    bool grown = false;
    while (!grown && taken < MOST_PROBES) {
        void* const probe = malloc(PROBE_BYTES);
        if (!probe) break;
        probes[taken++] = probe;
        char* const breakNow = static_cast<char*>(sbrk(0));
        grown = breakNow != breakBefore;
        // Not below the break: this allocator's heap grows some other way.
        if (static_cast<char*>(probe) >= breakNow) break;
    }
    char* const first = taken > 0 ? static_cast<char*>(probes[0]) : nullptr;
    while (taken > 0) free(probes[--taken]);
    // An allocator that does not take its heap from the break (a
    // sanitizer's) leaves it as it was.
    char* const end = static_cast<char*>(sbrk(0));
    if (!grown || !first || first >= end || size_t(end - first) > bytes + MOST_PROBES * PROBE_BYTES) return 0;
    PrefaultPages(first, static_cast<size_t>(end - first));
    return static_cast<size_t>(end - first);
}

}  // namespace platform
