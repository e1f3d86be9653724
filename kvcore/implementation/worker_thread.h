// WORKER_THREAD: a framework thread. It wraps an OS thread (THREAD) and
// gives it a message queue that any thread can post calls to, a loop that
// waits in the thread's wait reactor, and timers.
//
// Calls reach a thread through CallOnThread:
//
//     WORKER_THREAD::CallOnThread(thread, 0, [=] { DoWork(job); });
//     WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_WAIT, this, &CACHE_IMP::Flush);
//
// Posts from many threads keep their order per queue. A waiting post must
// not be made to the calling thread's own queue (CallOnThread calls
// directly there) nor to a thread that is waiting for the poster.
//
// Threads are never killed: Stop asks the loop to end and, with a time-out,
// reports a thread that does not come back in time.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "basic/handle_owner.h"
#include "basic/kvstring.h"
#include "kvcore/implementation/thread_message.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "platform/critical_section.h"
#include "platform/handle.h"

class CONFIG_TEXT_LOOKUP;
class THREAD;
class THREAD_LOOP;
class THREAD_SERVER;
class WAIT_HANDLER;

class WORKER_THREAD;

// What a framework thread keeps in thread-local storage.
struct THREAD_TLS_RECORD {
    WORKER_THREAD* thread;
    platform::HANDLE replyEvent;  // the thread's own event for waiting posts
};

class WORKER_THREAD : public CALLBACK_OWNER {
public:
    // CallOnThread flags.
    enum : uint32_t {
        CALL_ALWAYS_POST = 1,  // post even when called on the thread itself
        CALL_WAIT = 2,         // wait until the call has run
        CALL_PAUSED = 4,       // run on the calling thread while the target is paused
    };

    // When a deferred thread configuration is applied.
    enum CONFIG_MOMENT { CONFIG_AT_RUNNING_PHASE, CONFIG_AT_LATE_INIT_DONE };
    // Takes a deferred configuration step: calls thread->ApplyConfigNow()
    // at `moment`. Installed by the part that owns the moment.
    typedef void (*CONFIG_DEFERRAL)(WORKER_THREAD* thread, CONFIG_MOMENT moment);
    static void SetConfigDeferral(CONFIG_DEFERRAL deferral);
    // Where the threads' configuration sections are read; null (the
    // default) reads nothing. The configuration server installs itself
    // while it exists.
    static void SetConfigLookup(CONFIG_TEXT_LOOKUP* lookup);
    static CONFIG_TEXT_LOOKUP* GetConfigLookup();
    // Applies the section of a thread that runs no worker loop and is made
    // when it is needed (the file queue's "transfer"): its priority at
    // once, as every moment of "apply_config_at" has passed or is now. An
    // unknown moment is logged as for the worker threads. False when there
    // is no configuration to read yet.
    static bool ApplyConfigOfPlainThread(THREAD* thread);

    static constexpr size_t STACK_SIZE = 0x40000;
    static constexpr int BATCHES_PER_WAKE = 3;
    // How long a destructor waits for a thread that was asked to end.
    static constexpr uint32_t DESTROY_JOIN_MS = 100;

    // A thread of `server` (may be null) with its OS thread object, not yet
    // started. `configFlag` is 1 for threads made by name, else 0.
    WORKER_THREAD(THREAD_SERVER* server, uint32_t tlsIndex, const char* name, int32_t configFlag);
    // Asks a running thread to end and waits for it (see the .cpp), then
    // frees the queue, the loop and the events.
    virtual ~WORKER_THREAD();
    WORKER_THREAD(const WORKER_THREAD&) = delete;
    WORKER_THREAD& operator=(const WORKER_THREAD&) = delete;

    // The owner operation of the thread's holders: undoes the registration
    // on the thread with CallOnThread (flags = the reset code), then frees
    // its record.
    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override;
    // Adds `handler` (owned) for `handle` to the thread's reactor, on the
    // thread (CallOnThread with `callFlags`). A null or invalid handle is
    // refused at once: the handler is deleted and the holder is empty. A
    // handler the full reactor refuses later is deleted there. `second`,
    // when given, receives the holder too.
    virtual CALLBACK_HOLDER AddWaitHandler(WAIT_HANDLER* handler, platform::HANDLE handle, uint32_t callFlags,
                                           CALLBACK_HOLDER* second);
    // Adds a timer firing `callback` (owned) on this thread. OWNS_DATA is
    // cleared in the caller's spec: the data now belongs to the timer.
    virtual CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec, uint32_t callFlags,
                                     CALLBACK_HOLDER* second);

    // True when the calling thread is this one, or when this queue has been
    // handed to another thread and the caller is a framework thread.
    virtual bool IsCurrentThread() const;
    virtual const CSTRING& GetName() const { return name_; }

    // From another thread: parks this thread at a message boundary until
    // Unpause. Nests; one thread at a time pauses a given thread. Nothing
    // when called on the thread itself.
    virtual void Pause();
    virtual void Unpause();

    // Appends a call (owned) to the queue and wakes the thread; with `wait`
    // returns once the call has run. A handed-over queue forwards to its
    // delegate.
    virtual void PostMessage(POSTED_CALL* call, bool wait);

    virtual THREAD_SERVER* GetServer() const { return server_; }
    // The OS priority, not locked like a configured one.
    virtual void SetPriority(int priority);
    virtual bool IsRunning() const { return running_.load(std::memory_order_acquire); }

    // Sets the running flag and starts the OS thread; false (flag clear)
    // when it could not be started.
    virtual bool Start();
    // Only while running. On the thread itself: posts the end of the loop.
    // From another thread it posts the same, then: with `wait`, waits up to
    // `timeoutMs`; a thread that has not ended by then is reported, marked
    // stopped and left to leave its loop when its current work ends.
    // Without `wait` and with a finite time-out, the calling framework
    // thread reports the target when it has not ended in time.
    virtual void Stop(bool wait, uint32_t timeoutMs);
    virtual bool SuspendOsThread();
    virtual bool ResumeOsThread();

    // Creates the loop (once) and registers the wake event in its reactor.
    virtual void CreateLoop();
    // Does nothing for a worker; the main thread runs itself on the
    // caller's thread.
    virtual void Run(THREAD* caller);

    // Runs what was posted, at most BATCHES_PER_WAKE batches: the wake
    // event's handler.
    void ProcessMessages();
    // Hands the queue to `delegate`: whatever is still posted runs now on
    // the calling thread, later posts go to the delegate.
    void HandOverQueue(WORKER_THREAD* delegate);
    bool IsDelegated() const { return delegated_.load(std::memory_order_acquire); }

    // Reads "apply_config_at" of the thread's configuration section and
    // applies the section now, or defers it, or reports a bad value.
    void ApplyThreadConfig();
    // Applies the section's "win32_priority" now.
    void ApplyConfigNow();
    // "thread." and the lower-case name.
    WSTRING GetConfigSectionName() const;

    THREAD_LOOP* GetLoop() const { return loop_.get(); }
    THREAD* GetOsThread() const { return thread_; }
    int32_t GetConfigFlag() const { return configFlag_; }

    // The calling thread's record, null for a thread that has none.
    static THREAD_TLS_RECORD* CurrentRecord(uint32_t tlsIndex);

    // The common way of running something on a thread: with CALL_PAUSED on
    // the calling thread while `thread` is paused; else directly when called
    // on `thread` without CALL_ALWAYS_POST; else posted (waiting with
    // CALL_WAIT).
    template <typename F>
    static void CallOnThread(WORKER_THREAD* thread, uint32_t flags, F&& function);
    // The same for a member function of `object` with its arguments (copied).
    template <typename T, typename C, typename... P, typename... A>
    static void CallOnThread(WORKER_THREAD* thread, uint32_t flags, T* object, void (C::*function)(P...),
                             A... args) {
        CallOnThread(thread, flags, [object, function, args...]() { (object->*function)(args...); });
    }

protected:
    // What the cookie of a thread holder names. Touched on the thread only.
    struct REGISTRATION {
        enum KIND { TIMER = 0, IDLE_TASK = 1, FRAME_LISTENER = 2, TICK_LISTENER = 3, WAIT_HANDLER = 4 };
        THREAD_LOOP* loop;
        void* callback;  // the timer's callback or the wait handler; null once refused
        int kind;
    };
    // Undoes a registration on the thread and frees its record; the main
    // thread adds its own kinds.
    virtual void Unregister(REGISTRATION* registration);

    // Creates the loop object; the main thread makes its own kind.
    virtual THREAD_LOOP* NewLoop();
    // Removes the wake handler and destroys the loop (once).
    void DestroyLoop();
    // The thread's life: TLS record, configuration, loop, end.
    void Body(bool applyConfig);
    // Ends the loop after its current round.
    void EndLoop();

    void SetStopReply(platform::HANDLE event) { stopReply_.store(event, std::memory_order_release); }
    void SetRunningFlag(bool running) { running_.store(running, std::memory_order_release); }
    // Runs on a borrowed OS thread object instead of the own one, which is
    // freed; the main thread runs on its caller's.
    void BorrowOsThread(THREAD* thread);

    uint32_t tlsIndex_;
    THREAD_TLS_RECORD tlsRecord_;
    HANDLE_OWNER stopEvent_;

private:
    // Applies the thread's section from `lookup`; the caller holds the
    // lookup's lock.
    void ApplyConfig(CONFIG_TEXT_LOOKUP* lookup);
    class BODY;
    class WAKE_HANDLER;
    class PARKING_CALL;
    class STOP_WATCH;

    void ProcessBatches(MESSAGE_BUFFER& processing);
    // The end-of-loop call posted by Stop.
    void PostStop();
    // On this (the calling) thread: reports `target` when it has not ended
    // within `timeoutMs`, and stops watching once it has.
    void WatchStop(WORKER_THREAD* target, uint32_t timeoutMs);

    CSTRING name_;
    int32_t configFlag_;
    std::atomic<bool> delegated_{false};
    // The OS thread made for this object; none once a borrowed one is used.
    std::unique_ptr<THREAD> ownThread_;
    // The OS thread in use: the own one or a borrowed one.
    THREAD* thread_;
    HANDLE_OWNER wakeEvent_;
    HANDLE_OWNER replyEvent_;
    std::atomic<platform::HANDLE> stopReply_{nullptr};
    MESSAGE_BUFFER posting_;
    MESSAGE_BUFFER processing_;
    WAIT_HANDLER* wakeHandler_ = nullptr;
    THREAD_SERVER* server_;
    platform::CRITICAL_SECTION queueLock_;
    WORKER_THREAD* delegate_ = nullptr;
    HANDLE_OWNER pausedEvent_;
    HANDLE_OWNER resumeEvent_;
    platform::CRITICAL_SECTION pauseLock_;
    int32_t pauseNesting_ = 0;
    std::atomic<bool> running_{false};
    std::unique_ptr<THREAD_LOOP> loop_;
};

// Holds `thread` paused for the guard's lifetime (WORKER_THREAD::Pause and
// Unpause); a null thread, or the thread itself, holds nothing.
class THREAD_PAUSE_GUARD {
public:
    explicit THREAD_PAUSE_GUARD(WORKER_THREAD* thread) : thread_(thread) {
        if (thread_ != nullptr) thread_->Pause();
    }
    ~THREAD_PAUSE_GUARD() {
        if (thread_ != nullptr) thread_->Unpause();
    }
    THREAD_PAUSE_GUARD(const THREAD_PAUSE_GUARD&) = delete;
    THREAD_PAUSE_GUARD& operator=(const THREAD_PAUSE_GUARD&) = delete;

private:
    WORKER_THREAD* thread_;
};

template <typename F>
void WORKER_THREAD::CallOnThread(WORKER_THREAD* thread, uint32_t flags, F&& function) {
    if (flags & CALL_PAUSED) {
        thread->Pause();
        function();
        thread->Unpause();
        return;
    }
    if (!(flags & CALL_ALWAYS_POST) && thread->IsCurrentThread()) {
        function();
        return;
    }
    thread->PostMessage(new POSTED_FUNCTION<typename std::decay<F>::type>(std::forward<F>(function)),
                        (flags & CALL_WAIT) != 0);
}
