/*
 * Runs allocations of other threads on one designated thread. Submit fills a slot under section_,
 * publishes it by advancing write_ and sleeps on the slot's event. Serve walks from read_ to
 * write_ on the designated thread, stores each result and signals the event. Events are kept for
 * reuse until the destructor closes them.
 */
#include "basic/alloc_request_ring.h"

#include "platform/event.h"
#include "platform/thread.h"
#include "platform/wait.h"

ALLOC_REQUEST_RING::ALLOC_REQUEST_RING() : designated_(platform::GetCurrentThreadId()) {}

ALLOC_REQUEST_RING::~ALLOC_REQUEST_RING() {
    for (ALLOC_REQUEST& slot : slots_) {
        if (slot.done) platform::CloseHandle(slot.done);
    }
}

void ALLOC_REQUEST_RING::SetDesignatedThread(uint32_t threadId) { designated_.store(threadId); }

uint32_t ALLOC_REQUEST_RING::GetDesignatedThread() const { return designated_.load(); }

size_t ALLOC_REQUEST_RING::GetExtraBudget() const { return extraBudget_.load(std::memory_order_relaxed); }

void* ALLOC_REQUEST_RING::Submit(int32_t kind, size_t size, void* argument) {
    if (platform::GetCurrentThreadId() == designated_.load()) return nullptr;
    ALLOC_REQUEST* slot;
    {
        platform::CRITICAL_SECTION_GUARD guard(section_);
        const uint32_t write = write_.load();
        const uint32_t next = (write + 1) % SLOT_COUNT;
        // One slot stays unused so that equal indexes can mean empty: with read_ 0 and write_ 31,
        // next is 0 and the ring counts as full.
        if (next == read_.load()) return nullptr;
        slot = &slots_[write];
        // The events are made on first use: the ring itself exists from
        // the first allocation, before the handle table may.
        if (!slot->done) slot->done = platform::CreateEvent(true, false);
        if (!slot->done) return nullptr;
        // The event is manual-reset and still signalled from the slot's last use; without this the
        // wait below would end at once.
        platform::ResetEvent(slot->done);
        slot->kind = kind;
        slot->size = size;
        slot->argument = argument;
        slot->result = nullptr;
        write_.store(next);
    }
    // Waits only after the guard is released, because Serve needs section_ to run the request.
    platform::WaitForSingleObject(slot->done, platform::INFINITE);
    return slot->result;
}

void ALLOC_REQUEST_RING::Serve(REQUEST_RUNNER run, void* context) {
    // The serving_ test turns away a nested call, made when `run` itself enters the allocator on
    // this thread.
    if (serving_.load() || read_.load() == write_.load() || platform::GetCurrentThreadId() != designated_.load()) {
        return;
    }
    platform::CRITICAL_SECTION_GUARD guard(section_);
    serving_.store(true);
    for (uint32_t read = read_.load(); read != write_.load(); read = (read + 1) % SLOT_COUNT) {
        ALLOC_REQUEST& slot = slots_[read];
        extraBudget_.store(SERVING_BUDGET);
        slot.result = run(slot, context);
        extraBudget_.store(0);
        // The result must be stored before this signal, since the submitter reads it on waking.
        platform::SetEvent(slot.done);
        read_.store((read + 1) % SLOT_COUNT);
    }
    serving_.store(false);
}
