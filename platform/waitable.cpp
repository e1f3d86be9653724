/*
 * Turns handles into reference-counted objects and blocks threads until one or all of a set can be
 * taken. A wait first resolves each handle to an object with a reference of its own, then checks
 * and takes objects under the kernel lock, and between checks sleeps on a WAITER that lives on its
 * stack. The handle table has a separate mutex that covers only lookups and slot changes.
 * References are dropped after these locks are let go, because the last one runs a destructor.
 */
#include "platform/waitable.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/thread.h"
#include "platform/wait.h"

namespace platform {

namespace {

// Never destroyed: detached threads may still wait or signal while the
// process runs its exit handlers.
std::mutex& KernelMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

// The handle table. A handle is (generation << 32) | (slot + 1), so a closed
// handle whose slot was reused is still told apart.
struct HANDLE_SLOT {
    // Null marks a free slot; otherwise the slot owns one reference.
    WAITABLE* object = nullptr;
    // Kept when the handle closes, so the next use of the slot gets a different number.
    uint32_t generation = 0;
};

struct HANDLE_TABLE {
    std::mutex mutex;
    std::vector<HANDLE_SLOT> slots;
    std::vector<uint32_t> freeSlots;
};

constexpr size_t MAX_HANDLES = 1u << 20;

HANDLE_TABLE& Table() {
    static HANDLE_TABLE* table = new HANDLE_TABLE;
    return *table;
}

// Handle 0x0000000300000005 gives slot 4 and generation 3. A zero low half, as in a null handle,
// names no slot.
bool DecodeHandle(HANDLE handle, uint32_t* slot, uint32_t* generation) {
    const uint64_t value = reinterpret_cast<uintptr_t>(handle);
    const uint32_t low = static_cast<uint32_t>(value);
    if (low == 0) return false;
    *slot = low - 1;
    *generation = static_cast<uint32_t>(value >> 32);
    return true;
}

}  // namespace

struct WAITER {
    std::condition_variable wake;
};

WAITABLE::WAITABLE() : refs_(1) {}

WAITABLE::~WAITABLE() = default;

void WAITABLE::AddRef() {
    // Relaxed is enough, since the caller already holds a reference that keeps the object alive.
    refs_.fetch_add(1, std::memory_order_relaxed);
}

void WAITABLE::Release() {
    // The acquire-release order makes the other threads' earlier writes visible to the one that
    // deletes.
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// By default taking changes nothing, so the object stays ready for further waits.
bool WAITABLE::Acquire(uint32_t) {
    return false;
}

void WAITABLE::WakeWaiters() {
    // Each WAITER has a single sleeping thread, so notify_one reaches it. The entries stay listed
    // until that thread removes them itself.
    for (WAITER* waiter : waiters_) waiter->wake.notify_one();
}

void AddWaiter(WAITABLE* object, WAITER* waiter) {
    object->waiters_.push_back(waiter);
}

// Erases one entry per call. An object named twice in a wait-any is listed twice and needs both
// calls.
void RemoveWaiter(WAITABLE* object, WAITER* waiter) {
    auto& list = object->waiters_;
    auto it = std::find(list.begin(), list.end(), waiter);
    if (it != list.end()) list.erase(it);
}

KERNEL_LOCK::KERNEL_LOCK() {
    KernelMutex().lock();
}

KERNEL_LOCK::~KERNEL_LOCK() {
    KernelMutex().unlock();
}

HANDLE NewHandle(WAITABLE* object) {
    if (!object) return nullptr;
    HANDLE_TABLE& table = Table();
    uint32_t slot;
    uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        if (!table.freeSlots.empty()) {
            slot = table.freeSlots.back();
            table.freeSlots.pop_back();
        } else if (table.slots.size() < MAX_HANDLES) {
            slot = static_cast<uint32_t>(table.slots.size());
            table.slots.emplace_back();
        } else {
            slot = UINT32_MAX;
        }
        if (slot != UINT32_MAX) {
            // A new slot goes from 0 to 1, and 0x7FFFFFFF wraps to 1.
            HANDLE_SLOT& s = table.slots[slot];
            // Generations stay in 1..0x7FFFFFFF so no handle looks like -1.
            s.generation = s.generation % 0x7FFFFFFFu + 1;
            s.object = object;
            generation = s.generation;
        }
    }
    // Done outside the table mutex, so a destructor that uses handles does not lock it a second
    // time.
    if (slot == UINT32_MAX) {
        object->Release();
        return nullptr;
    }
    const uint64_t value = (static_cast<uint64_t>(generation) << 32) | (slot + 1u);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
}

WAITABLE* ReferenceHandle(HANDLE handle) {
    uint32_t slot;
    uint32_t generation;
    if (!DecodeHandle(handle, &slot, &generation)) return nullptr;
    HANDLE_TABLE& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (slot >= table.slots.size()) return nullptr;
    HANDLE_SLOT& s = table.slots[slot];
    if (!s.object || s.generation != generation) return nullptr;
    // Taken under the table mutex, so a CloseHandle on another thread cannot drop the last
    // reference between the lookup and this line.
    s.object->AddRef();
    return s.object;
}

bool CloseHandle(HANDLE handle) {
    uint32_t slot;
    uint32_t generation;
    if (!DecodeHandle(handle, &slot, &generation)) return false;
    WAITABLE* object = nullptr;
    {
        HANDLE_TABLE& table = Table();
        std::lock_guard<std::mutex> lock(table.mutex);
        if (slot >= table.slots.size()) return false;
        HANDLE_SLOT& s = table.slots[slot];
        // A second close of the same handle ends here, even when the slot already serves another
        // object.
        if (!s.object || s.generation != generation) return false;
        object = s.object;
        s.object = nullptr;
        table.freeSlots.push_back(slot);
    }
    object->Release();
    return true;
}

// The copy has its own slot and reference, so either handle can be closed first.
HANDLE DuplicateHandle(HANDLE handle) {
    WAITABLE* object = ReferenceHandle(handle);
    return object ? NewHandle(object) : nullptr;
}

namespace {

// With the kernel lock held: takes what satisfies the wait, if anything.
bool TryTake(WAITABLE* const* objects, uint32_t count, bool waitAll, uint32_t threadId, uint32_t* result) {
    // Two passes: nothing is taken until every object is ready, so a failed wait-all leaves them
    // all unchanged.
    if (waitAll) {
        for (uint32_t i = 0; i < count; ++i) {
            if (!objects[i]->IsReady(threadId)) return false;
        }
        // `count` stands for none. If objects 1 and 2 were both abandoned, the result is
        // WAIT_ABANDONED_0 + 1.
        uint32_t abandoned = count;
        for (uint32_t i = 0; i < count; ++i) {
            if (objects[i]->Acquire(threadId) && abandoned == count) abandoned = i;
        }
        *result = abandoned < count ? WAIT_ABANDONED_0 + abandoned : WAIT_OBJECT_0;
        return true;
    }
    // The lowest ready index wins, and only that object is taken.
    for (uint32_t i = 0; i < count; ++i) {
        if (objects[i]->IsReady(threadId)) {
            *result = (objects[i]->Acquire(threadId) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
            return true;
        }
    }
    return false;
}

}  // namespace

uint32_t WaitOnObjects(WAITABLE* const* objects, uint32_t count, bool waitAll, uint32_t timeoutMs,
                       WAITABLE* alsoAny) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !alsoAny) || (waitAll && alsoAny)) return WAIT_FAILED;
    for (uint32_t i = 0; i < count; ++i) {
        if (!objects[i]) return WAIT_FAILED;
        if (waitAll) {
            for (uint32_t j = 0; j < i; ++j) {
                // A repeated object could pass the ready check twice though it can be taken only
                // once.
                if (objects[j] == objects[i]) return WAIT_FAILED;
            }
        }
    }
    const uint32_t threadId = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    WAITER waiter;
    bool registered = false;
    uint32_t result = WAIT_TIMEOUT;
    bool timedOut = false;

    std::unique_lock<std::mutex> lock(KernelMutex());
    for (;;) {
        if (TryTake(objects, count, waitAll, threadId, &result)) break;
        if (alsoAny && alsoAny->IsReady(threadId)) {
            alsoAny->Acquire(threadId);
            result = WAIT_OBJECT_0 + count;
            break;
        }
        if (timeoutMs == 0 || timedOut) {
            result = WAIT_TIMEOUT;
            break;
        }
        // Registered under the same lock hold as the failed check, so a wake between the check and
        // the sleep is not lost.
        if (!registered) {
            for (uint32_t i = 0; i < count; ++i) AddWaiter(objects[i], &waiter);
            if (alsoAny) AddWaiter(alsoAny, &waiter);
            registered = true;
        }
        // A wake proves nothing by itself, as another thread may have taken the object first; the
        // loop checks again.
        if (timeoutMs == INFINITE) {
            waiter.wake.wait(lock);
        } else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
            timedOut = true;  // one last look, then give up
        }
    }
    // The waiter is a local variable, so no list may still point to it after the return.
    if (registered) {
        for (uint32_t i = 0; i < count; ++i) RemoveWaiter(objects[i], &waiter);
        if (alsoAny) RemoveWaiter(alsoAny, &waiter);
    }
    return result;
}

uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll, uint32_t timeoutMs) {
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) return WAIT_FAILED;
    WAITABLE* objects[MAXIMUM_WAIT_OBJECTS];
    uint32_t referenced = 0;
    uint32_t result = WAIT_FAILED;
    for (; referenced < count; ++referenced) {
        objects[referenced] = ReferenceHandle(handles[referenced]);
        if (!objects[referenced]) break;
    }
    if (referenced == count) result = WaitOnObjects(objects, count, waitAll, timeoutMs, nullptr);
    // Only the first `referenced` entries were filled: if handle 2 of 4 is bad, objects 0 and 1
    // are released.
    for (uint32_t i = 0; i < referenced; ++i) objects[i]->Release();
    return result;
}

uint32_t WaitForSingleObject(HANDLE handle, uint32_t timeoutMs) {
    return WaitForMultipleObjects(1, &handle, false, timeoutMs);
}

}  // namespace platform
