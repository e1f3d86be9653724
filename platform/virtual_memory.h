// Virtual memory: reserve a range of address space, commit pages inside it
// (readable and writable, zero-filled when first touched), decommit them
// (their contents are dropped and their memory returned) and release the
// range. Also the page size, the physical memory still available, and how
// the C runtime's allocator spreads its arenas over threads.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

size_t GetPageSize();

// Reserves `size` bytes (rounded up to pages) of inaccessible address
// space. nullptr when it cannot be reserved.
void* ReserveAddressSpace(size_t size);

// The ranges below are widened to whole pages and must lie inside a
// reservation. False when the system refuses (out of memory for a commit).
bool CommitPages(void* address, size_t size);
// Decommitted pages are inaccessible again and read as zeros once committed
// anew.
bool DecommitPages(void* address, size_t size);

// Makes the pages covering the range present at once, as writing each
// would, without touching their contents: memory that is about to be
// written whole then costs one call instead of a fault per page. Nothing
// happens where the system cannot.
void PrefaultPages(void* address, size_t size);

// Large pages: an aligned range of this size that the system backs with
// one page costs one fault when first touched instead of one per 4 KB page
// (each costly on a virtual machine).
constexpr size_t LARGE_PAGE_BYTES = size_t(2) << 20;

// Asks the system to back the large pages lying whole inside the range
// (read-write memory) each with one large page. Nothing happens where the
// system has none.
void AskForLargePages(void* address, size_t size);

// Commits the range like CommitPages and asks for large pages in it.
bool CommitLargePages(void* address, size_t size);

// Releases a whole reservation: `base` and `size` as given to and returned
// by ReserveAddressSpace.
bool ReleaseAddressSpace(void* base, size_t size);

// Bytes of physical memory available to new allocations without swapping
// (the kernel's estimate); 0 when it cannot be read.
uint64_t GetAvailablePhysicalMemory();

// The C runtime's allocator serves what the program's own heap does not
// (libraries, standard containers). By default each thread that allocates
// from it gets an arena of its own: a large reservation whose first pages
// are faulted in afresh. Threads here take little from it, so all of them
// share one. Call before any other thread starts.
void ShareOneRuntimeArena();

// A page touched for the first time costs a fault, and on a virtual
// machine a fault costs ten times as much as making the same page present
// along with others. Start-up fills its zero-initialised data and the
// first megabyte or so of the C runtime's heap anyway, so it brings them
// in at once.
//
// Makes the executable's zero-initialised data present.
void BringInStaticData();

// Has the C runtime's heap grow with `bytes` to spare from now on, and
// makes that much at its top present. Returns the bytes made present
// counted from the lowest block it took to grow the heap; 0 when the
// allocator does not grow by the break (a sanitizer's), or cannot.
size_t BringInRuntimeHeap(size_t bytes);

}  // namespace platform
