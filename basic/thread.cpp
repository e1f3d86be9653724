/*
 * Runs one operating-system thread through its life: Create makes it held at a gate, Resume lets
 * it into Entry, and Stop asks it to end and joins it. The handle marks whether the object has a
 * thread, and heldAtGate_ whether that thread has yet to be released. Stopping is cooperative,
 * through a flag and an event the work must watch. Priority is kept apart from the handle, so it
 * can be set before Create and is applied there.
 */
#include "basic/thread.h"

#include <cerrno>
#include <cstring>

#include "basic/assertion.h"
#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace {

// The system's error code for a handle that names nothing.
constexpr uint32_t ERROR_INVALID_HANDLE = 6;

// Levels 0..7 in steps of five nice values around normal (3 -> 0).
int NiceOfPriority(int priority) {
    // Level 0 gives -15 and level 5 gives 10; level 7 gives 20 and is capped at 19.
    const long nice = 5L * (static_cast<long>(priority) - THREAD::PRIORITY_NORMAL);
    if (nice < -20) return -20;
    if (nice > 19) return 19;
    return static_cast<int>(nice);
}

// Level 6 lies between lowest and idle and counts as unusual.
bool IsUsualPriority(int priority) {
    return (priority >= THREAD::PRIORITY_TIME_CRITICAL && priority <= THREAD::PRIORITY_LOWEST) ||
           priority == THREAD::PRIORITY_IDLE;
}

// Raising a priority needs privileges the program usually lacks; that is
// said once per run, not for every thread.
std::atomic<bool> g_priorityRefusalLogged{false};

}  // namespace

THREAD::THREAD(const char* name, THREAD_DELEGATE* delegate)
    : delegate_(delegate), name_(CSTRING::ConstructCopy(name)), stopEvent_(platform::CreateEvent(true, false)) {}

THREAD::~THREAD() {
    // Stop answers false only when its short join timed out, and then the handle is still there to
    // wait on.
    if (!Stop()) {
        // The thread still runs on this object: it has to end first.
        LOG(main, 1, "THREAD::~THREAD waiting for thread %s to end", name_.GetText());
        platform::JoinThread(handle_, platform::INFINITE);
        CloseHandle();
    }
}

void THREAD::Run() {}

void THREAD::OnCreated() {}

uint32_t THREAD::Entry(void* parameter) {
    THREAD* thread = static_cast<THREAD*>(parameter);
    // Stopped before it was ever resumed: the work does not start.
    if (thread->skipWork_.load(std::memory_order_acquire)) return 0;
    if (thread->delegate_) {
        thread->delegate_->Run();
    } else {
        thread->Run();
    }
    return 0;
}

uint32_t THREAD::GetThreadId() const { return handle_ ? platform::GetThreadId(handle_) : 0; }

bool THREAD::Create(size_t stackSize, bool plainEntry) {
    (void)plainEntry;
    // A thread that has ended still occupies the object until Stop or CloseHandle drops its
    // handle.
    if (handle_) {
        LOG(main, 1, "THREAD::Create thread %s exists already", name_.GetText());
        return false;
    }
    // Traces of an earlier Stop are cleared before the new thread exists, or it would see itself
    // as already stopped.
    stopRequested_.store(false, std::memory_order_release);
    skipWork_.store(false, std::memory_order_release);
    if (stopEvent_) platform::ResetEvent(stopEvent_.get());

    platform::THREAD_OPTIONS options;
    options.name = name_.GetText();
    options.stackSize = stackSize;
    // Held, so that the priority and OnCreated are done before the work begins.
    options.suspended = true;
    errno = 0;
    handle_ = platform::CreateThread(&THREAD::Entry, this, options, nullptr);
    if (!handle_) {
        // Saved at once, as the assertion and the logger may change errno.
        const int error = errno;
        KV_ASSERT(false);
        LOG(main, 1, "!!!! CreateThread() failed with error '%u'", static_cast<unsigned>(error));
        return false;
    }
    heldAtGate_ = true;
    // A priority set before the thread existed.
    if (priority_ != PRIORITY_NORMAL) platform::SetThreadPriority(handle_, NiceOfPriority(priority_));
    OnCreated();
    return true;
}

bool THREAD::Start(size_t stackSize, bool staySuspended) {
    return StartEx(stackSize, staySuspended, true);
}

bool THREAD::StartEx(size_t stackSize, bool staySuspended, bool plainEntry) {
    if (!Create(stackSize, plainEntry)) return false;
    // When staySuspended is set, the caller has to call Resume later for the work to run.
    return staySuspended || Resume();
}

bool THREAD::Resume() {
    if (!handle_ || platform::ResumeThread(handle_) == platform::RESUME_FAILED) {
        KV_ASSERT(false);
        LOG(main, 1, "!!!! ResumeThread() failed with error '%u'", static_cast<unsigned>(ERROR_INVALID_HANDLE));
        return false;
    }
    heldAtGate_ = false;
    return true;
}

bool THREAD::Suspend() {
    if (handle_ && heldAtGate_) return true;
    LOG(main, 1, "!!!! SuspendThread() refused for thread %s: a running thread is not suspended from outside",
        name_.GetText());
    return false;
}

void THREAD::CloseHandle() {
    if (!handle_) return;
    if (!platform::CloseHandle(handle_)) {
        KV_ASSERT(false);
        LOG(main, 1, "!!!! CloseHandle() failed with error '%u'", static_cast<unsigned>(ERROR_INVALID_HANDLE));
    }
    // Cleared even when closing failed, so the same handle is not closed twice.
    handle_ = nullptr;
    heldAtGate_ = false;
}

bool THREAD::Stop() {
    // A thread calling Stop on itself would wait for its own end, so in that case, as for an ended
    // thread, only the handle is closed and no stop is requested.
    if (handle_ && platform::GetCurrentThreadId() != GetThreadId() && IsRunning()) {
        // The flag is set before the event, so a thread woken by the event finds the flag set.
        stopRequested_.store(true, std::memory_order_release);
        if (stopEvent_) platform::SetEvent(stopEvent_.get());
        if (heldAtGate_) {
            // A held thread has to pass the gate to end at all. skipWork_ must be set before it is
            // resumed, or Entry could start the work.
            skipWork_.store(true, std::memory_order_release);
            platform::ResumeThread(handle_);
            heldAtGate_ = false;
        }
        if (!platform::JoinThread(handle_, STOP_JOIN_MS)) {
            LOG(main, 1, "THREAD::Stop thread %s did not end within %u ms; it is left running", name_.GetText(),
                static_cast<unsigned>(STOP_JOIN_MS));
            // The handle is kept, so a later Stop or the destructor can join again.
            return false;
        }
    }
    CloseHandle();
    return true;
}

bool THREAD::Join(uint32_t timeoutMs) {
    return !handle_ || platform::JoinThread(handle_, timeoutMs);
}

bool THREAD::IsRunning() const {
    // A join with no waiting time only asks whether the thread has ended.
    return handle_ && !platform::JoinThread(handle_, 0);
}

void THREAD::SetPriority(int priority, bool fromConfig) {
    // A configured level can be replaced only by another configured one. Since other calls return
    // here, the lock stays on once set.
    if (priorityLocked_ && !fromConfig) return;
    if (!IsUsualPriority(priority)) {
        LOG(main, 2, "Setting an unusual priority: %d. This might or might not be an error. You're the boss.",
            priority);
    }
    if (handle_) {
        errno = 0;
        const bool applied = platform::SetThreadPriority(handle_, NiceOfPriority(priority));
        // Taken before IsRunning and the logger can change errno.
        const int error = errno;
        // Kept as the thread's level all the same; an ended thread needs none.
        if (!applied && IsRunning() && !g_priorityRefusalLogged.exchange(true)) {
            LOG(main, 5, "THREAD::SetPriority the system refused priority %d (nice %d) for thread %s: %s", priority,
                NiceOfPriority(priority), name_.GetText(), std::strerror(error));
        }
    }
    priority_ = priority;
    priorityLocked_ = fromConfig;
}

void THREAD::ApplyConfigPriority(CONFIG_TEXT_LOOKUP& config, const WSTRING& section) {
    WSTRING value;
    if (!config.GetText(section, WSTRING::ConstructLiteral(u"win32_priority"), &value)) return;
    const CSTRING text = WideToUtf8(value.GetText());
    struct NAMED {
        const char* name;
        int priority;
    };
    // Idle has no name here and is reached by its number, 7.
    static const NAMED names[] = {
        {"lowest", PRIORITY_LOWEST}, {"below_normal", PRIORITY_BELOW_NORMAL}, {"normal", PRIORITY_NORMAL},
        {"above_normal", PRIORITY_ABOVE_NORMAL}, {"highest", PRIORITY_HIGHEST},
        {"time_critical", PRIORITY_TIME_CRITICAL},
    };
    for (const NAMED& named : names) {
        if (text.Compare(named.name) == 0) {
            SetPriority(named.priority, true);
            return;
        }
    }
    int32_t number = 0;
    if (!text.ToInt(&number, 10)) {
        LOG(main, 1, "Invalid priority setting for thread %s. Setting is \"%s\". Using Normal priority setting",
            name_.GetText(), text.GetText());
        return;
    }
    // The number's range is not checked here: 12 is logged as unusual, and its nice value of 45 is
    // capped at 19.
    SetPriority(number, true);
}
