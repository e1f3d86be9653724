/*
 * Each process-wide callback is an atomic pointer that one thread may swap while others call
 * through it; a thread's own out-of-memory handler sits in a platform thread slot. After a failed
 * allocation, OutOfMemoryHandler picks the handler, marks it in t_running for the length of the
 * call and runs it. NON_FATAL_ALLOCATION_SCOPE swaps the thread's handler for one that simply
 * returns, so that the failed request can answer null.
 */
#include "basic/memory_hooks.h"

#include <algorithm>
#include <atomic>

#include "basic/assertion.h"
#include "basic/debug_logger.h"
#include "basic/fatal_exit.h"
#include "basic/format_engine.h"
#include "basic/platform_helpers.h"
#include "platform/debug_output.h"
#include "platform/thread_slots.h"

namespace {

int32_t ReleaseNothing(size_t, bool) { return 0; }

// Not null at any time: the setter stores ReleaseNothing in place of null, so MemoryPressureHook
// calls through it without a test.
std::atomic<MEMORY_PRESSURE_HOOK> g_pressureHook{ReleaseNothing};
std::atomic<OUT_OF_MEMORY_HANDLER> g_processHandler{DefaultOutOfMemoryHandler};
std::atomic<CACHE_BYTES_QUERY> g_cacheTotal{nullptr};
std::atomic<CACHE_BYTES_QUERY> g_cacheIdle{nullptr};

// The handler this thread is running, if any.
thread_local OUT_OF_MEMORY_HANDLER t_running = nullptr;

// The slot is taken once, on the first call, even when threads race for it. A failed TlsAlloc is
// remembered as well and not tried again.
uint32_t HandlerSlot() {
    static const uint32_t slot = [] {
        const uint32_t index = platform::TlsAlloc();
        if (index == platform::TLS_OUT_OF_INDEXES) {
            LOG(main, 1, "THREAD_LOCAL_STORAGE::THREAD_LOCAL_STORAGE - TlsAlloc, err: %d", 0);
        }
        return index;
    }();
    return slot;
}

OUT_OF_MEMORY_HANDLER ThreadHandler() {
    const uint32_t slot = HandlerSlot();
    if (slot == platform::TLS_OUT_OF_INDEXES) return nullptr;
    return reinterpret_cast<OUT_OF_MEMORY_HANDLER>(platform::TlsGetValue(slot));
}

void ReturnNull(size_t) {}

// Caps instead of cutting off high bits: 5 GB is reported as 4294967295, not as 1 GB.
uint32_t Clamp32(uint64_t value) { return uint32_t(std::min<uint64_t>(value, UINT32_MAX)); }

}  // namespace

MEMORY_PRESSURE_HOOK SetMemoryPressureHook(MEMORY_PRESSURE_HOOK hook) {
    return g_pressureHook.exchange(hook ? hook : ReleaseNothing);
}

int32_t MemoryPressureHook(size_t bytesWanted, bool urgent) { return g_pressureHook.load()(bytesWanted, urgent); }

OUT_OF_MEMORY_HANDLER SetThreadOutOfMemoryHandler(OUT_OF_MEMORY_HANDLER handler) {
    const uint32_t slot = HandlerSlot();
    if (slot == platform::TLS_OUT_OF_INDEXES) return nullptr;
    OUT_OF_MEMORY_HANDLER previous = ThreadHandler();
    platform::TlsSetValue(slot, reinterpret_cast<void*>(handler));
    return previous;
}

OUT_OF_MEMORY_HANDLER SetProcessOutOfMemoryHandler(OUT_OF_MEMORY_HANDLER handler) {
    return g_processHandler.exchange(handler ? handler : DefaultOutOfMemoryHandler);
}

void OutOfMemoryHandler(size_t bytes) {
    // The handler's own allocations may fail too. They must not recurse;
    // when the default report itself runs out of memory, the program ends
    // as the report would have ended it.
    if (t_running) {
        if (t_running == DefaultOutOfMemoryHandler && !CRASH_FLAGS::GetDoNotExit()) ExitProgram(1);
        return;
    }
    OUT_OF_MEMORY_HANDLER handler = ThreadHandler();
    if (!handler) handler = g_processHandler.load();
    t_running = handler;
    // Clears the mark on every way out, an exception included. Left set, it would make the
    // thread's next failure look like a nested one.
    struct RESET {
        ~RESET() { t_running = nullptr; }
    } reset;
    handler(bytes);
}

void DefaultOutOfMemoryHandler(size_t bytes) {
    LOG(time_manager, 1, "Memory full when asked for %lu bytes!", Clamp32(bytes));
    char16_t text[80];
    FormatToBuffer(text, 80, u"Out of memory.\nRequested: %u\nCache: %u", Clamp32(bytes),
                   Clamp32(GetCacheTotalBytes()));
    platform::OutputDebugString(text);
    ShowMessageBox(text, u"Error", 0);
    CRASH_RECORD::SetRequestedSize(Clamp32(bytes));
    WriteCrashLog();
    KV_ASSERT_MSG(false, "Out of memory");
    if (!CRASH_FLAGS::GetDoNotExit()) ExitProgram(1);
}

NON_FATAL_ALLOCATION_SCOPE::NON_FATAL_ALLOCATION_SCOPE() : previous_(SetThreadOutOfMemoryHandler(ReturnNull)) {}

// A null previous_ brings the process-wide handler back into force. The slot belongs to the
// thread, so a scope must end on the thread that began it, innermost first.
NON_FATAL_ALLOCATION_SCOPE::~NON_FATAL_ALLOCATION_SCOPE() { SetThreadOutOfMemoryHandler(previous_); }

void SetCacheBytesQueries(CACHE_BYTES_QUERY totalBytes, CACHE_BYTES_QUERY idleBytes) {
    g_cacheTotal.store(totalBytes);
    g_cacheIdle.store(idleBytes);
}

uint64_t GetCacheTotalBytes() {
    CACHE_BYTES_QUERY query = g_cacheTotal.load();
    return query ? query() : 0;
}

uint64_t GetCacheIdleBytes() {
    CACHE_BYTES_QUERY query = g_cacheIdle.load();
    return query ? query() : 0;
}
