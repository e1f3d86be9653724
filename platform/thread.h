// Threads: named threads with a stack size and a priority, created running
// or held at a start gate until resumed. A thread handle is waitable: it is
// signalled when the thread's entry has returned, and its exit code is the
// entry's result. Threads are never stopped or suspended from outside: a
// thread ends by returning from its entry; its owner joins with a time-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handle.h"
#include "platform/slots.h"

namespace platform {

// Exit code reported while a thread or process is still running.
constexpr uint32_t STILL_ACTIVE = 259;
constexpr uint32_t RESUME_FAILED = 0xFFFFFFFFu;

typedef uint32_t (*THREAD_ENTRY)(void* argument);

// The smallest stack a thread gets: the stack sizes the system asks for were
// chosen for a device and are too small for this platform's code.
constexpr size_t MIN_THREAD_STACK = 256 * 1024;

struct THREAD_OPTIONS {
    // Kept whole in the thread object; the operating system sees the first
    // 15 bytes (cut at a character boundary).
    std::string name;
    // Stack size in bytes, 0 for the default; raised to MIN_THREAD_STACK
    // and rounded up to whole pages.
    size_t stackSize = 0;
    // Nice value (-20 highest .. 19 lowest); 0 keeps the creator's.
    int priority = 0;
    // Created held at the start gate: the entry runs after ResumeThread.
    bool suspended = false;
};

// Starts `entry(argument)` on a new thread. With `threadId` given it waits
// for the new thread to have started and sets its id; without, it returns
// at once. nullptr when the thread could not be created. A priority that
// cannot be applied is reported on the debug output; the thread runs all
// the same.
HANDLE CreateThread(THREAD_ENTRY entry, void* argument, const THREAD_OPTIONS& options, uint32_t* threadId);

// Opens the start gate of a suspended thread (one never resumed stays at
// its gate for good, even when all its handles are closed). Answers the previous suspend
// count (1 when the thread was held, 0 when it already ran), RESUME_FAILED
// for a handle that is not a thread.
uint32_t ResumeThread(HANDLE thread);

// True when the thread has ended within `timeoutMs` (INFINITE waits).
bool JoinThread(HANDLE thread, uint32_t timeoutMs);

// The entry's result, or STILL_ACTIVE while the thread runs. False for a
// handle that is not a thread.
bool GetExitCodeThread(HANDLE thread, uint32_t* exitCode);

// The full name given at creation. False for a handle that is not a thread.
bool GetThreadName(HANDLE thread, std::string* name);

// The thread's id, waiting for a thread just created to have started (0
// for a handle that is not a thread).
uint32_t GetThreadId(HANDLE thread);

// Sets the nice value of a running or suspended thread. False for a thread
// that has ended, or when the system refuses (raising priority needs the
// right to).
bool SetThreadPriority(HANDLE thread, int priority);
// The nice value of a thread that has not ended; false otherwise.
bool GetThreadPriority(HANDLE thread, int* priority);

// The calling thread's id (the operating system's thread id, never 0).
uint32_t GetCurrentThreadId();

// The processors this process may run on (its affinity), at least 1.
unsigned GetUsableProcessorCount();

}  // namespace platform
