// ALLOC_REQUEST ring: allocation requests that other threads hand to one
// designated thread (the main thread) and wait for. The designated thread
// serves them whenever it enters the block allocator, with an extra byte
// budget for the memory pressure hook while a request is served.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/critical_section.h"
#include "platform/handle.h"

struct ALLOC_REQUEST {
    enum KIND : int32_t {
        SMALL = 0,   // DAZU_malloc(size)
        BLOCK = 1,   // DAZU_blockmalloc(size, argument != null)
        RESIZE = 2,  // ReallocLarge(argument, size)
    };
    int32_t kind;
    size_t size;
    void* result;
    void* argument;
    platform::HANDLE done;  // manual-reset; signalled when served
};

class ALLOC_REQUEST_RING {
public:
    static constexpr uint32_t SLOT_COUNT = 32;
    static constexpr size_t SERVING_BUDGET = 128000;

    // The designated thread is the constructing thread until set.
    ALLOC_REQUEST_RING();
    ~ALLOC_REQUEST_RING();
    ALLOC_REQUEST_RING(const ALLOC_REQUEST_RING&) = delete;
    ALLOC_REQUEST_RING& operator=(const ALLOC_REQUEST_RING&) = delete;

    void SetDesignatedThread(uint32_t threadId);
    uint32_t GetDesignatedThread() const;
    // 128000 while a request is served, else 0.
    size_t GetExtraBudget() const;

    // From any thread but the designated one, holding no allocator lock:
    // queues the request and waits until the designated thread has served
    // it; its result. Null at once when the ring is full or the caller is
    // the designated thread.
    void* Submit(int32_t kind, size_t size, void* argument);

    typedef void* (*REQUEST_RUNNER)(const ALLOC_REQUEST& request, void* context);
    // On the designated thread, when nobody serves the ring yet: runs every
    // queued request through `run` and wakes its submitter.
    void Serve(REQUEST_RUNNER run, void* context);

private:
    platform::CRITICAL_SECTION section_;
    ALLOC_REQUEST slots_[SLOT_COUNT] = {};
    std::atomic<uint32_t> read_{0};
    std::atomic<uint32_t> write_{0};
    std::atomic<bool> serving_{false};
    std::atomic<size_t> extraBudget_{0};
    std::atomic<uint32_t> designated_;
};
