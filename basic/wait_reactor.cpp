/*
 * Runs a wait loop over two parallel arrays, where the same index in both describes one
 * registration. Dispatch waits once with the caller's time-out, then polls ever shorter prefixes
 * of the arrays without blocking. DispatchOne runs the signalled handler and swaps its entry to
 * the end of the prefix, out of reach of the rest of the pass. Adding or removing a handler sets
 * changed_, which ends the pass before an outdated index is used.
 */
#include "basic/wait_reactor.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "basic/memory.h"
#include "platform/wait.h"

// Wait passes the platform's result through unchanged, and DispatchOne compares it with this
// class's own constant.
static_assert(WAIT_REACTOR::WAIT_TIMEOUT == platform::WAIT_TIMEOUT, "one time-out code");
static_assert(WAIT_REACTOR::MAX_HANDLERS == static_cast<int32_t>(platform::MAXIMUM_WAIT_OBJECTS),
              "a reactor waits on at most what one wait takes");

namespace {

const platform::HANDLE INVALID_HANDLE = reinterpret_cast<platform::HANDLE>(~uintptr_t(0));

template <typename T>
T* AllocArray(int32_t n) {
    return static_cast<T*>(AllocMemory(sizeof(T) * static_cast<size_t>(n)));
}

}  // namespace

WAIT_REACTOR::WAIT_REACTOR()
    : handles_(AllocArray<platform::HANDLE>(INITIAL_CAPACITY)),
      handlers_(AllocArray<WAIT_HANDLER*>(INITIAL_CAPACITY)),
      capacity_(INITIAL_CAPACITY) {
    // With one array missing both are dropped. Capacity 0 equals count_, so the first AddHandler
    // tries to allocate again through Grow.
    if (!handles_ || !handlers_) {
        FreeMemory(handles_);
        FreeMemory(handlers_);
        handles_ = nullptr;
        handlers_ = nullptr;
        capacity_ = 0;
    }
}

WAIT_REACTOR::~WAIT_REACTOR() {
    FreeMemory(handles_);
    FreeMemory(handlers_);
}

bool WAIT_REACTOR::Grow() {
    if (capacity_ >= MAX_HANDLERS) return false;
    int32_t capacity = capacity_ + INITIAL_CAPACITY;
    if (capacity > MAX_HANDLERS) capacity = MAX_HANDLERS;
    platform::HANDLE* handles = AllocArray<platform::HANDLE>(capacity);
    WAIT_HANDLER** handlers = AllocArray<WAIT_HANDLER*>(capacity);
    // Both new arrays must exist before the old ones are touched, so a failed growth leaves the
    // registrations as they were. Capacity goes 16, 32, 48, 64.
    if (!handles || !handlers) {
        FreeMemory(handles);
        FreeMemory(handlers);
        return false;
    }
    if (count_ > 0) {
        std::memcpy(handles, handles_, sizeof(platform::HANDLE) * static_cast<size_t>(count_));
        std::memcpy(handlers, handlers_, sizeof(WAIT_HANDLER*) * static_cast<size_t>(count_));
    }
    FreeMemory(handles_);
    FreeMemory(handlers_);
    handles_ = handles;
    handlers_ = handlers;
    capacity_ = capacity;
    return true;
}

bool WAIT_REACTOR::AddHandler(WAIT_HANDLER* handler, platform::HANDLE handle) {
    if (!handler || !handle || handle == INVALID_HANDLE) return false;
    if (count_ == capacity_ && !Grow()) return false;
    handles_[count_] = handle;
    handlers_[count_] = handler;
    ++count_;
    changed_ = true;
    return true;
}

bool WAIT_REACTOR::RemoveHandler(WAIT_HANDLER* handler) {
    if (!handler) return false;
    for (int32_t i = 0; i < count_; ++i) {
        if (handlers_[i] != handler) continue;
        const size_t tail = static_cast<size_t>(count_ - i - 1);
        std::memmove(handles_ + i, handles_ + i + 1, sizeof(platform::HANDLE) * tail);
        std::memmove(handlers_ + i, handlers_ + i + 1, sizeof(WAIT_HANDLER*) * tail);
        --count_;
        changed_ = true;
        // The entry is gone and changed_ is set before the destructor runs. A handler that removes
        // itself from OnSignalled is deleted during that call and must not use its members
        // afterwards.
        delete handler;
        return true;
    }
    return false;
}

uint32_t WAIT_REACTOR::Wait(uint32_t n, uint32_t timeoutMs) {
    if (changed_) return WAIT_TIMEOUT;
    return platform::WaitForMultipleObjects(n, handles_, false, timeoutMs);
}

bool WAIT_REACTOR::DispatchOne(uint32_t n, uint32_t timeoutMs, bool* activity) {
    const uint32_t r = Wait(n, timeoutMs);
    // Handle indexes end at n - 1, which leaves n free for a derived Wait to report an event of
    // its own.
    if (r == n) {
        *activity = true;
        return false;
    }
    if (r == WAIT_TIMEOUT) return false;
    *activity = true;
    if (r >= n) return false;  // failed or abandoned
    handlers_[r]->OnSignalled();
    // The handler may have shifted or replaced the arrays, so r need no longer name the entry that
    // ran.
    if (changed_) return false;
    // The handler that ran goes behind the range still to be polled.
    const uint32_t last = n - 1;
    // With n = 4 and r = 1, entries A B C D become A D C B, and the next poll covers A D C.
    platform::HANDLE handle = handles_[r];
    handles_[r] = handles_[last];
    handles_[last] = handle;
    WAIT_HANDLER* handler = handlers_[r];
    handlers_[r] = handlers_[last];
    handlers_[last] = handler;
    return true;
}

bool WAIT_REACTOR::Dispatch(uint32_t timeoutMs) {
    changed_ = false;
    bool activity = false;
    if (!DispatchOne(static_cast<uint32_t>(count_), timeoutMs, &activity)) return activity;
    // Only the first wait may block. The prefix shrinks by one each round, so a pass runs at most
    // as many handlers as there were entries.
    for (int32_t m = count_ - 1; !changed_ && m > 0; --m) {
        if (!DispatchOne(static_cast<uint32_t>(m), 0, &activity)) break;
    }
    return activity;
}
