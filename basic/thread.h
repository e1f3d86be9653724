// THREAD: one operating-system thread with a name, a stack reservation and
// a priority, created held at a start gate and started by Resume.
//
// Threads are never killed or suspended from outside. Stop asks: it sets
// the stop flag, signals the stop event and joins for a short time; a thread
// that does not end is reported and keeps running. A thread's own loop
// watches IsStopRequested() or waits on GetStopEvent().
//
// Priorities are the system's levels 0 (time critical) to 7 (idle), 3 being
// normal; they map onto nice values.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "basic/handle_owner.h"
#include "basic/kvstring.h"
#include "platform/handle.h"

class CONFIG_TEXT_LOOKUP;

// The work of a thread, run on it instead of THREAD::Run.
class THREAD_DELEGATE {
public:
    virtual ~THREAD_DELEGATE() = default;
    virtual void Run() = 0;
};

class THREAD {
public:
    // Priority levels.
    static constexpr int PRIORITY_TIME_CRITICAL = 0;
    static constexpr int PRIORITY_HIGHEST = 1;
    static constexpr int PRIORITY_ABOVE_NORMAL = 2;
    static constexpr int PRIORITY_NORMAL = 3;
    static constexpr int PRIORITY_BELOW_NORMAL = 4;
    static constexpr int PRIORITY_LOWEST = 5;
    static constexpr int PRIORITY_IDLE = 7;

    // How long Stop waits for the thread to end.
    static constexpr uint32_t STOP_JOIN_MS = 100;

    // `name` may be null (empty name); `delegate` may be null and is owned.
    THREAD(const char* name, THREAD_DELEGATE* delegate);
    // Stops the thread (see Stop); when it does not end, waits for it, as
    // it still uses this object. Then deletes the delegate.
    virtual ~THREAD();
    THREAD(const THREAD&) = delete;
    THREAD& operator=(const THREAD&) = delete;

    // Creates the thread held at its start gate. `stackSize` 0 takes the
    // default. False when the thread could not be created (logged) or
    // already exists. `plainEntry` chose between a plain and a crash-guarded
    // entry; here the crash handler's signal handlers guard every thread of
    // the process, so both entries are the same.
    bool Create(size_t stackSize, bool plainEntry);
    // Create with the plain entry, then Resume unless `staySuspended`.
    bool Start(size_t stackSize, bool staySuspended);
    bool StartEx(size_t stackSize, bool staySuspended, bool plainEntry);

    // Opens the start gate. False (logged) without a thread.
    bool Resume();
    // True only for a thread still held at its start gate; a running thread
    // is not suspended from outside: refused, logged, false.
    bool Suspend();
    // Gives up the handle (the thread runs on). Null afterwards.
    void CloseHandle();
    // From another thread while this one runs: sets the stop flag, signals
    // the stop event (opening the start gate of a held thread, which then
    // skips its work), joins for STOP_JOIN_MS and closes the handle when the
    // thread ended. A thread that did not end is logged and keeps its
    // handle; the answer is false. Otherwise closes the handle; true.
    bool Stop();
    // True without a handle or when the thread ended within `timeoutMs`.
    bool Join(uint32_t timeoutMs);
    // A handle exists and the thread has not ended.
    bool IsRunning() const;

    // Sets the priority level. Ignored when a configured priority is locked
    // in and `fromConfig` is false. Levels other than 0..5 and 7 are logged
    // as unusual and applied all the same. The lock flag becomes
    // `fromConfig`.
    void SetPriority(int priority, bool fromConfig);
    // Reads "win32_priority" of the thread's configuration section
    // ("thread." and its lower-case name) and applies it with
    // SetPriority(level, true). An absent value changes nothing.
    void ApplyConfigPriority(CONFIG_TEXT_LOOKUP& config, const WSTRING& section);
    // The level last set (PRIORITY_NORMAL until then).
    int GetPriority() const { return priority_; }
    bool IsPriorityLocked() const { return priorityLocked_; }

    bool IsStopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
    // A manual-reset event, signalled by Stop; null when it could not be
    // made.
    platform::HANDLE GetStopEvent() const { return stopEvent_.get(); }

    // Waits for a thread just created to have started.
    uint32_t GetThreadId() const;
    platform::HANDLE GetHandle() const { return handle_; }
    const CSTRING& GetName() const { return name_; }

protected:
    // The thread's work when there is no delegate. Does nothing.
    virtual void Run();
    // On the creating thread, once the thread exists and before it passes
    // its start gate. Does nothing.
    virtual void OnCreated();

private:
    static uint32_t Entry(void* parameter);

    platform::HANDLE handle_ = nullptr;
    std::unique_ptr<THREAD_DELEGATE> delegate_;
    CSTRING name_;
    bool priorityLocked_ = false;
    int priority_ = PRIORITY_NORMAL;
    bool heldAtGate_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> skipWork_{false};  // stopped while held at the gate
    HANDLE_OWNER stopEvent_;
};
