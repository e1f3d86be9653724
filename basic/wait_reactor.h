// WAIT_REACTOR: the event demultiplexer a thread's loop waits in. It holds
// up to 64 wait handles, each with the handler that runs when it is
// signalled, and dispatches them fairly: a handle that is always signalled
// cannot starve the others.
//
// A reactor belongs to one thread; handlers are added, removed and
// dispatched there. A handler may add or remove handlers from OnSignalled,
// which ends the current dispatch.
#pragma once

#include <cstdint>

#include "platform/handle.h"

class WAIT_HANDLER {
public:
    virtual ~WAIT_HANDLER() = default;
    virtual void OnSignalled() = 0;
};

class WAIT_REACTOR {
public:
    static constexpr int32_t MAX_HANDLERS = 64;
    static constexpr int32_t INITIAL_CAPACITY = 16;
    static constexpr uint32_t WAIT_TIMEOUT = 258;

    WAIT_REACTOR();
    // Frees the arrays only: handlers still held are not deleted, so their
    // owner removes them (RemoveHandler) before the reactor goes.
    virtual ~WAIT_REACTOR();
    WAIT_REACTOR(const WAIT_REACTOR&) = delete;
    WAIT_REACTOR& operator=(const WAIT_REACTOR&) = delete;

    // Deletes the reactor; null-safe.
    static void Destroy(WAIT_REACTOR* reactor) { delete reactor; }

    // Takes `handler` for `handle` and answers true. Refused, false, with
    // the handler left to the caller: a null handle, the invalid handle
    // (all bits set), a null handler, or a full set of 64.
    bool AddHandler(WAIT_HANDLER* handler, platform::HANDLE handle);
    // Removes the first entry of `handler` and deletes the handler; false
    // (nothing deleted) when the reactor does not hold it.
    bool RemoveHandler(WAIT_HANDLER* handler);

    // Waits up to `timeoutMs` for a signalled handle, runs its handler and
    // then every other handle that is signalled by now, each once. True
    // when anything happened (a handler ran, the wait failed, or a derived
    // reactor handled something of its own).
    bool Dispatch(uint32_t timeoutMs);

    int32_t GetCount() const { return count_; }

protected:
    // Waits for any of the first `n` handles. WAIT_TIMEOUT at once while the
    // set changed since the dispatch began. Derived reactors that also wait
    // for other things answer `n` when they handled those.
    virtual uint32_t Wait(uint32_t n, uint32_t timeoutMs);

    // One wait on the first `n` entries and the handler of the signalled
    // one; sets `*activity` when something happened. True when the dispatch
    // may go on: the set did not change, and the entry that ran moved
    // behind the range.
    bool DispatchOne(uint32_t n, uint32_t timeoutMs, bool* activity);

    // The registered handles, in the order a wait sees them.
    const platform::HANDLE* GetHandles() const { return handles_; }

private:
    bool Grow();

    platform::HANDLE* handles_;
    WAIT_HANDLER** handlers_;
    int32_t capacity_;
    int32_t count_ = 0;
    bool changed_ = false;
};
