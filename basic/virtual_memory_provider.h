// VIRTUAL_MEMORY_PROVIDER: what the memory manager asks of the operating
// system (reserve, commit, decommit and release address space, the
// physical memory still available and the millisecond clock). The system
// provider forwards to the platform layer, keeping decommitted pages warm
// for their next commit up to a bound (warm_pages.h), so a recommitted page
// may hold its old contents; tests plug in fakes that refuse reservations,
// report chosen physical memory or move the clock.
#pragma once

#include <cstddef>
#include <cstdint>

class VIRTUAL_MEMORY_PROVIDER {
public:
    virtual ~VIRTUAL_MEMORY_PROVIDER() = default;
    // Inaccessible address space, or null.
    virtual void* Reserve(size_t bytes) = 0;
    // Read-write pages inside a reservation; false when refused.
    virtual bool Commit(void* address, size_t bytes) = 0;
    virtual bool Decommit(void* address, size_t bytes) = 0;
    virtual bool Release(void* base, size_t bytes) = 0;
    // Commits ahead, in one step, a range inside a reservation that the
    // caller will commit page by page: where the system can, it becomes
    // one large page. Commit then takes its pages without a system call
    // or a fault of their own. Providers without it do nothing.
    virtual void CommitAhead(void* address, size_t bytes) {
        (void)address;
        (void)bytes;
    }
    // Bytes of physical memory available to new allocations.
    virtual uint64_t GetAvailablePhysicalMemory() = 0;
    virtual uint64_t GetTickCount64() = 0;

    // The provider over the platform layer (never destroyed).
    static VIRTUAL_MEMORY_PROVIDER& System();
    // While set, the system provider's decommits keep the pages as they
    // are: the process is ending and hands every page back at once when it
    // is gone, so clearing pages one free at a time would only cost
    // system calls and flushes of the address translations. Cleared again
    // when the process lives on after all (a restart).
    static void SetProcessEnding(bool ending);
};
