#include "basic/virtual_memory_provider.h"

#include <atomic>
#include <new>

#include "basic/warm_pages.h"
#include "platform/clock.h"
#include "platform/virtual_memory.h"

namespace {

std::atomic<bool> g_processEnding{false};

// Decommitted pages stay warm for the next commit, up to a bound.
class SYSTEM_VIRTUAL_MEMORY : public VIRTUAL_MEMORY_PROVIDER {
public:
    void* Reserve(size_t bytes) override { return platform::ReserveAddressSpace(bytes); }
    bool Commit(void* address, size_t bytes) override {
        return warm_.TakeBack(address, bytes) || platform::CommitPages(address, bytes);
    }
    bool Decommit(void* address, size_t bytes) override {
        // Pages left committed are taken back by a later commit like any
        // warm page (a commit of a committed page changes nothing).
        if (g_processEnding.load(std::memory_order_relaxed)) return true;
        return warm_.Decommit(address, bytes);
    }
    // Pages committed ahead wait among the warm ones, as if decommitted.
    void CommitAhead(void* address, size_t bytes) override {
        if (platform::CommitLargePages(address, bytes)) warm_.Decommit(address, bytes);
    }
    bool Release(void* base, size_t bytes) override {
        warm_.Forget(base, bytes);
        return platform::ReleaseAddressSpace(base, bytes);
    }
    uint64_t GetAvailablePhysicalMemory() override { return platform::GetAvailablePhysicalMemory(); }
    uint64_t GetTickCount64() override { return platform::GetTickCount64(); }

private:
    WARM_PAGES warm_{platform::DecommitPages};
};

}  // namespace

void VIRTUAL_MEMORY_PROVIDER::SetProcessEnding(bool ending) { g_processEnding.store(ending); }

VIRTUAL_MEMORY_PROVIDER& VIRTUAL_MEMORY_PROVIDER::System() {
    // Built in place and never destroyed: the heap outlives static destruction.
    alignas(SYSTEM_VIRTUAL_MEMORY) static unsigned char storage[sizeof(SYSTEM_VIRTUAL_MEMORY)];
    static VIRTUAL_MEMORY_PROVIDER* provider = new (storage) SYSTEM_VIRTUAL_MEMORY;
    return *provider;
}
