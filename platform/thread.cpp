#include "platform/thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/debug_output.h"
#include "platform/fault_signals.h"
#include "platform/virtual_memory.h"
#include "platform/wait.h"
#include "platform/waitable.h"

namespace platform {

namespace {

class THREAD_OBJECT : public WAITABLE {
public:
    THREAD_OBJECT(THREAD_ENTRY entry, void* argument, std::string name)
        : entry_(entry), argument_(argument), name_(std::move(name)) {}

    bool IsReady(uint32_t) const override { return finished_; }

    const std::string& Name() const { return name_; }

    // On the new thread: publishes its id, then waits at the gate.
    void Run() {
        {
            std::unique_lock<std::mutex> lock(gateMutex_);
            threadId_ = GetCurrentThreadId();
            gateChanged_.notify_all();
            gateChanged_.wait(lock, [this] { return gateOpen_; });
        }
        EnsureAlternateSignalStack();
        const uint32_t code = entry_(argument_);
        AbandonMutexesOfCurrentThread();
        {
            KERNEL_LOCK lock;
            exitCode_ = code;
            finished_ = true;
            WakeWaiters();
        }
    }

    uint32_t WaitForThreadId() {
        std::unique_lock<std::mutex> lock(gateMutex_);
        gateChanged_.wait(lock, [this] { return threadId_ != 0; });
        return threadId_;
    }

    uint32_t OpenGate() {
        std::lock_guard<std::mutex> lock(gateMutex_);
        if (gateOpen_) return 0;
        gateOpen_ = true;
        gateChanged_.notify_all();
        return 1;
    }

    uint32_t ExitCode() {
        KERNEL_LOCK lock;
        return finished_ ? exitCode_ : STILL_ACTIVE;
    }

    // The thread cannot finish while the kernel lock is held, so its id
    // still names it and not a reused one.
    bool SetPriority(int priority) {
        const uint32_t id = WaitForThreadId();
        KERNEL_LOCK lock;
        if (finished_) return false;
        return setpriority(PRIO_PROCESS, id, priority) == 0;
    }

    bool GetPriority(int* priority) {
        const uint32_t id = WaitForThreadId();
        KERNEL_LOCK lock;
        if (finished_) return false;
        errno = 0;
        const int value = getpriority(PRIO_PROCESS, id);
        if (value == -1 && errno != 0) return false;
        *priority = value;
        return true;
    }

private:
    const THREAD_ENTRY entry_;
    void* const argument_;
    const std::string name_;

    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    uint32_t threadId_ = 0;  // guarded by gateMutex_
    bool gateOpen_ = false;  // guarded by gateMutex_

    bool finished_ = false;        // guarded by the kernel lock
    uint32_t exitCode_ = 0;        // guarded by the kernel lock
};

// The operating system keeps 15 bytes of a thread name; cut before a
// UTF-8 continuation byte so the name stays valid text.
std::string SystemThreadName(const std::string& name) {
    size_t length = name.size();
    if (length > 15) {
        length = 15;
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    }
    return name.substr(0, length);
}

// A stack is made present page by page as it deepens, each page a fault;
// most threads go about this deep. Every stack made here is far deeper
// (MIN_THREAD_STACK at least, or the system's default).
constexpr size_t STACK_AHEAD_BYTES = 32 * 1024;
static_assert(STACK_AHEAD_BYTES * 4 <= MIN_THREAD_STACK, "the pages ahead stay well inside the stack");

// Makes the pages below the calling frame present at once.
void BringInStackAhead() {
    char here = 0;
    const uintptr_t frame = reinterpret_cast<uintptr_t>(&here);
    PrefaultPages(reinterpret_cast<void*>(frame - STACK_AHEAD_BYTES), STACK_AHEAD_BYTES);
}

void* ThreadStart(void* parameter) {
    BringInStackAhead();
    THREAD_OBJECT* thread = static_cast<THREAD_OBJECT*>(parameter);
    if (!thread->Name().empty()) pthread_setname_np(pthread_self(), SystemThreadName(thread->Name()).c_str());
    thread->Run();
    thread->Release();
    return nullptr;
}

// The thread object of a handle, with a reference; null when the handle is
// not a thread.
THREAD_OBJECT* ReferenceThread(HANDLE handle) {
    WAITABLE* object = ReferenceHandle(handle);
    if (!object) return nullptr;
    THREAD_OBJECT* thread = dynamic_cast<THREAD_OBJECT*>(object);
    if (!thread) object->Release();
    return thread;
}

// Releases the reference of a ReferenceThread result at scope end.
struct THREAD_REF {
    explicit THREAD_REF(HANDLE handle) : thread(ReferenceThread(handle)) {}
    ~THREAD_REF() {
        if (thread) thread->Release();
    }
    THREAD_REF(const THREAD_REF&) = delete;
    THREAD_REF& operator=(const THREAD_REF&) = delete;
    THREAD_OBJECT* thread;
};

}  // namespace

uint32_t GetCurrentThreadId() {
    static thread_local uint32_t id = static_cast<uint32_t>(gettid());
    return id;
}

namespace {
std::atomic<THREAD_CREATE_FAULT_HOOK> g_createFaultHook{nullptr};
}  // namespace

THREAD_CREATE_FAULT_HOOK SetThreadCreateFaultHook(THREAD_CREATE_FAULT_HOOK hook) {
    return g_createFaultHook.exchange(hook);
}

HANDLE CreateThread(THREAD_ENTRY entry, void* argument, const THREAD_OPTIONS& options, uint32_t* threadId) {
    if (!entry) return nullptr;
    const THREAD_CREATE_FAULT_HOOK faultHook = g_createFaultHook.load();
    if (faultHook && faultHook(options.name)) {
        errno = EAGAIN;
        return nullptr;
    }
    THREAD_OBJECT* thread = new THREAD_OBJECT(entry, argument, options.name);
    thread->AddRef();  // the running thread's own reference
    HANDLE handle = NewHandle(thread);
    if (!handle) {
        thread->Release();
        return nullptr;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    int error = 0;
    if (options.stackSize > 0) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t size = options.stackSize < MIN_THREAD_STACK ? MIN_THREAD_STACK : options.stackSize;
        size = (size + page - 1) / page * page;
        if (size < static_cast<size_t>(PTHREAD_STACK_MIN)) size = PTHREAD_STACK_MIN;
        error = pthread_attr_setstacksize(&attr, size);
    }
    pthread_t native;
    if (error == 0) error = pthread_create(&native, &attr, ThreadStart, thread);
    pthread_attr_destroy(&attr);
    if (error != 0) {
        OutputDebugStringUtf8((std::string("CreateThread: cannot create thread ") + options.name + ": " +
                               std::strerror(error)).c_str());
        thread->Release();
        CloseHandle(handle);
        return nullptr;
    }

    // The new thread publishes its id first thing; only a caller that wants
    // it now waits for it.
    const uint32_t id = threadId != nullptr ? thread->WaitForThreadId() : 0;
    if (options.priority != 0 && !thread->SetPriority(options.priority)) {
        OutputDebugStringUtf8((std::string("CreateThread: cannot set priority ") + std::to_string(options.priority) +
                               " of thread " + options.name + ": " + std::strerror(errno)).c_str());
    }
    if (!options.suspended) thread->OpenGate();
    if (threadId) *threadId = id;
    return handle;
}

uint32_t ResumeThread(HANDLE handle) {
    THREAD_REF ref(handle);
    return ref.thread ? ref.thread->OpenGate() : RESUME_FAILED;
}

bool JoinThread(HANDLE handle, uint32_t timeoutMs) {
    THREAD_REF ref(handle);
    if (!ref.thread) return false;
    WAITABLE* object = ref.thread;
    return WaitOnObjects(&object, 1, false, timeoutMs, nullptr) == WAIT_OBJECT_0;
}

bool GetExitCodeThread(HANDLE handle, uint32_t* exitCode) {
    THREAD_REF ref(handle);
    if (!ref.thread || !exitCode) return false;
    *exitCode = ref.thread->ExitCode();
    return true;
}

bool GetThreadName(HANDLE handle, std::string* name) {
    THREAD_REF ref(handle);
    if (!ref.thread || !name) return false;
    *name = ref.thread->Name();
    return true;
}

uint32_t GetThreadId(HANDLE handle) {
    THREAD_REF ref(handle);
    return ref.thread ? ref.thread->WaitForThreadId() : 0;
}

bool SetThreadPriority(HANDLE handle, int priority) {
    THREAD_REF ref(handle);
    return ref.thread && ref.thread->SetPriority(priority);
}

bool GetThreadPriority(HANDLE handle, int* priority) {
    THREAD_REF ref(handle);
    return ref.thread && priority && ref.thread->GetPriority(priority);
}

unsigned GetUsableProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? unsigned(online) : 1;
}

}  // namespace platform
