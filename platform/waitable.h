// The machinery behind every waitable object of the platform layer. Not for
// use above platform/: other folders see only handles (handle.h, wait.h).
//
// One process-wide kernel lock guards the state of all waitable objects and
// their waiter lists, so a wait-all can check and take several objects in one
// step. A waiting thread registers itself with each object it waits on and
// sleeps on its own condition variable; an object whose state turns
// signalled wakes its waiters, which check again under the lock.
//
// A new waitable kind (a thread's message queue, say) derives from WAITABLE,
// answers IsReady/Acquire under the kernel lock, and calls WakeWaiters when
// it becomes ready; WaitOnObjects can wait on one such object beside the
// handles and reports it as index `count`.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/handle.h"

namespace platform {

struct WAITER;

class WAITABLE {
public:
    WAITABLE(const WAITABLE&) = delete;
    WAITABLE& operator=(const WAITABLE&) = delete;

    void AddRef();
    // Deletes the object with its last reference. Never call it with the
    // kernel lock held.
    void Release();

    // With the kernel lock held: could a wait by thread `threadId` be
    // satisfied by this object now?
    virtual bool IsReady(uint32_t threadId) const = 0;
    // With the kernel lock held, once a wait by `threadId` is satisfied:
    // takes the object (an auto-reset event resets, a mutex becomes owned).
    // Answers true when the object was abandoned.
    virtual bool Acquire(uint32_t threadId);

protected:
    WAITABLE();
    virtual ~WAITABLE();

    // With the kernel lock held: wakes every thread waiting on this object.
    void WakeWaiters();

private:
    friend void AddWaiter(WAITABLE* object, WAITER* waiter);
    friend void RemoveWaiter(WAITABLE* object, WAITER* waiter);

    std::atomic<int32_t> refs_;
    std::vector<WAITER*> waiters_;
};

// Holds the process-wide kernel lock for its lifetime (not recursive).
class KERNEL_LOCK {
public:
    KERNEL_LOCK();
    ~KERNEL_LOCK();
    KERNEL_LOCK(const KERNEL_LOCK&) = delete;
    KERNEL_LOCK& operator=(const KERNEL_LOCK&) = delete;
};

// A new handle for `object`, taking over one reference of the caller;
// nullptr (and the reference released) when the handle table is full.
HANDLE NewHandle(WAITABLE* object);
// The object of a valid handle with one more reference for the caller;
// nullptr for a null, closed or unknown handle.
WAITABLE* ReferenceHandle(HANDLE handle);

// The wait itself, on objects the caller holds references to. `alsoAny`
// (may be null) is waited on beside them and reported as WAIT_OBJECT_0 +
// count when it is ready and no object was. A wait-all together with
// `alsoAny` is refused (WAIT_FAILED).
uint32_t WaitOnObjects(WAITABLE* const* objects, uint32_t count, bool waitAll, uint32_t timeoutMs,
                       WAITABLE* alsoAny);

// Called on a thread that ends: every mutex it still owns is released and
// marked abandoned.
void AbandonMutexesOfCurrentThread();

}  // namespace platform
