// Critical sections: a light, recursive lock that is not waitable. The
// thread that holds it may enter again; each Enter needs its Leave.
#pragma once

namespace platform {

class CRITICAL_SECTION {
public:
    CRITICAL_SECTION();
    ~CRITICAL_SECTION();
    CRITICAL_SECTION(const CRITICAL_SECTION&) = delete;
    CRITICAL_SECTION& operator=(const CRITICAL_SECTION&) = delete;

    void Enter();
    // True when the lock was taken (or already held by the caller).
    bool TryEnter();
    void Leave();

private:
    // Room for the operating system's lock, kept in place so that a critical
    // section never allocates (the allocator itself uses one).
    alignas(16) unsigned char storage_[64];
};

// Holds a critical section for the lifetime of the guard.
class CRITICAL_SECTION_GUARD {
public:
    explicit CRITICAL_SECTION_GUARD(CRITICAL_SECTION& section) : section_(section) { section_.Enter(); }
    ~CRITICAL_SECTION_GUARD() { section_.Leave(); }
    CRITICAL_SECTION_GUARD(const CRITICAL_SECTION_GUARD&) = delete;
    CRITICAL_SECTION_GUARD& operator=(const CRITICAL_SECTION_GUARD&) = delete;

private:
    CRITICAL_SECTION& section_;
};

}  // namespace platform
