// COUNTED_LOCK: a recursive critical section that counts how deeply it is
// held. The allocator and the service repository use it to tell whether the
// lock is held at all (count above 0) and when the last Leave lets it go.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/critical_section.h"

class COUNTED_LOCK {
public:
    COUNTED_LOCK() = default;
    COUNTED_LOCK(const COUNTED_LOCK&) = delete;
    COUNTED_LOCK& operator=(const COUNTED_LOCK&) = delete;

    // Enters the critical section, then counts one more level.
    void Enter();
    // Counts one level less, then leaves the critical section. True when
    // this Leave ended the outermost Enter (the count went from 1 to 0).
    bool Leave();

    // The nesting depth. Meaningful to the holder; other threads read a
    // value that may change at once.
    int32_t GetCount() const { return count_.load(std::memory_order_relaxed); }

private:
    platform::CRITICAL_SECTION section_;
    std::atomic<int32_t> count_{0};
};

// Holds a COUNTED_LOCK for the lifetime of the guard.
class COUNTED_LOCK_GUARD {
public:
    explicit COUNTED_LOCK_GUARD(COUNTED_LOCK& lock) : lock_(lock) { lock_.Enter(); }
    ~COUNTED_LOCK_GUARD() { lock_.Leave(); }
    COUNTED_LOCK_GUARD(const COUNTED_LOCK_GUARD&) = delete;
    COUNTED_LOCK_GUARD& operator=(const COUNTED_LOCK_GUARD&) = delete;

private:
    COUNTED_LOCK& lock_;
};
