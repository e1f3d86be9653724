/*
 * Runs a framework thread: an OS thread with a loop that serves timers, waitable handles and a
 * queue of posted calls. Other threads append calls under the queue lock and set the wake event;
 * the loop's wake handler then swaps the queue out and runs it in batches. Stopping, pausing and
 * changes to timers or handlers travel through that same queue, which keeps the loop's state on
 * its own thread. Events answer the waiting side, and a thread-local record tells each method who
 * is calling. CreateLoop has to come before timers or handlers are added, and once the queue is
 * handed over, new posts go to the delegate.
 */
#include "kvcore/implementation/worker_thread.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/string_format.h"
#include "basic/text_convert.h"
#include "basic/thread.h"
#include "basic/wait_reactor.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/thread_pause.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/implementation/timer_set.h"
#include "platform/event.h"
#include "platform/thread_slots.h"
#include "platform/wait.h"

namespace {

// The threads the calling thread holds paused.
std::vector<const WORKER_THREAD*>& PausedByThisThread() {
    // One list per calling thread, so it needs no lock; Pause and Unpause keep it and PostMessage
    // reads it.
    thread_local std::vector<const WORKER_THREAD*> held;
    return held;
}

}  // namespace

namespace {

std::atomic<CONFIG_TEXT_LOOKUP*> g_configLookup{nullptr};
// Held shared while a thread reads its section through g_configLookup, and
// exclusively while the lookup is replaced.
std::shared_mutex g_configLookupLock;
std::atomic<WORKER_THREAD::CONFIG_DEFERRAL> g_configDeferral{nullptr};

}  // namespace

// The OS thread's work: the framework thread's body.
class WORKER_THREAD::BODY : public THREAD_DELEGATE {
public:
    explicit BODY(WORKER_THREAD* thread) : thread_(thread) {}
    void Run() override { thread_->Body(true); }

private:
    WORKER_THREAD* thread_;
};

// The wake event's handler in the thread's reactor.
class WORKER_THREAD::WAKE_HANDLER : public WAIT_HANDLER {
public:
    explicit WAKE_HANDLER(WORKER_THREAD* thread) : thread_(thread) {}
    // The stop message may delete this handler while it runs: nothing of
    // it is touched after the call.
    void OnSignalled() override { thread_->ProcessMessages(); }

private:
    WORKER_THREAD* thread_;
};

// Run by a paused thread among its messages: parks it until Unpause.
class WORKER_THREAD::PARKING_CALL : public POSTED_CALL {
public:
    explicit PARKING_CALL(WORKER_THREAD* thread) : thread_(thread) {}
    void Run() override {
        // Reports first and waits afterwards: Pause is blocked on this event, and the resume can
        // only come once Pause has returned.
        platform::SetEvent(thread_->pausedEvent_.get());
        platform::WaitForSingleObject(thread_->resumeEvent_.get(), platform::INFINITE);
    }

private:
    WORKER_THREAD* thread_;
};

// The watch of an asynchronous stop with a deadline, on the stopping
// thread: a timer reports the target when it is late, the stop event ends
// the watch.
class WORKER_THREAD::STOP_WATCH : public WAIT_HANDLER {
public:
    STOP_WATCH(const CSTRING& targetName, uint32_t timeoutMs)
        : event_(platform::CreateEvent(false, false)), targetName_(targetName), timeoutMs_(timeoutMs) {}

    static void Expired(STOP_WATCH* watch, const TIMER_PAYLOAD*) {
        LOG(main, 1, "WORKER_THREAD::Stop thread %s did not stop within %u ms; left to end on its own",
            watch->targetName_.GetText(), static_cast<unsigned>(watch->timeoutMs_));
        // Removes the timer, so a late target is reported once. The wait handler stays until the
        // target really ends.
        watch->timer_.Reset(0);
    }

    // The target has ended. Removing the handler deletes this object.
    void OnSignalled() override {
        timer_.Reset(0);
        // The holder is copied to the stack because the reset frees this object, and handler_ with
        // it.
        CALLBACK_HOLDER handler = handler_;
        handler.Reset(0);
    }

    // Set by the target when it ends.
    HANDLE_OWNER event_;
    CALLBACK_HOLDER timer_;
    // Filled through the second argument of AddWaitHandler, before the handler can be signalled.
    CALLBACK_HOLDER handler_;

private:
    CSTRING targetName_;
    uint32_t timeoutMs_;
};

void WORKER_THREAD::SetConfigDeferral(CONFIG_DEFERRAL deferral) {
    g_configDeferral.store(deferral);
}

void WORKER_THREAD::SetConfigLookup(CONFIG_TEXT_LOOKUP* lookup) {
    // Waits for a thread that is reading the previous lookup: the caller may
    // destroy it as soon as this returns.
    std::unique_lock<std::shared_mutex> guard(g_configLookupLock);
    g_configLookup.store(lookup);
}

// Read without the lock, so the pointer is good only as long as nobody replaces the lookup.
CONFIG_TEXT_LOOKUP* WORKER_THREAD::GetConfigLookup() { return g_configLookup.load(); }

WORKER_THREAD::WORKER_THREAD(THREAD_SERVER* server, uint32_t tlsIndex, const char* name, int32_t configFlag)
    : tlsIndex_(tlsIndex),
      stopEvent_(platform::CreateEvent(false, false)),
      name_(CSTRING::ConstructCopy(name)),
      configFlag_(configFlag),
      ownThread_(new THREAD(name, new BODY(this))),
      thread_(ownThread_.get()),
      wakeEvent_(platform::CreateEvent(false, false)),
      replyEvent_(platform::CreateEvent(false, false)),
      server_(server),
      pausedEvent_(platform::CreateEvent(false, false)),
      resumeEvent_(platform::CreateEvent(false, false)) {
    // The record is filled here but becomes visible to CurrentRecord only when Body stores it in
    // the thread's slot.
    tlsRecord_.thread = this;
    tlsRecord_.replyEvent = replyEvent_.get();
}

WORKER_THREAD::~WORKER_THREAD() {
    if (ownThread_ && ownThread_->IsRunning()) {
        // Its body still uses this object: ask the loop to end and wait.
        if (loop_) loop_->SetRunning(false);
        // Wakes the loop out of its wait so that it sees the cleared running flag. The limit on
        // the join below only decides when the delay is logged; the reset of ownThread_ still
        // waits for the end.
        platform::SetEvent(wakeEvent_.get());
        if (!ownThread_->Join(DESTROY_JOIN_MS)) {
            LOG(main, 1, "WORKER_THREAD::~WORKER_THREAD thread %s is still running; waiting for it to end",
                name_.GetText());
        }
    }
    // The OS thread object waits for a thread that has not ended yet.
    ownThread_.reset();
    thread_ = nullptr;
    // The loop goes after the OS thread, which uses its reactor and timers until it ends.
    DestroyLoop();
    // Matters when the object is destroyed on the very thread it describes, as with a borrowed
    // thread: the slot would otherwise point at a dead record.
    if (CurrentRecord(tlsIndex_) == &tlsRecord_) platform::TlsSetValue(tlsIndex_, nullptr);
}

THREAD_TLS_RECORD* WORKER_THREAD::CurrentRecord(uint32_t tlsIndex) {
    return static_cast<THREAD_TLS_RECORD*>(platform::TlsGetValue(tlsIndex));
}

// After a hand-over any thread that has a record counts as this one, so Pause and Unpause return
// at once there. A thread without a record never does.
bool WORKER_THREAD::IsCurrentThread() const {
    const THREAD_TLS_RECORD* record = CurrentRecord(tlsIndex_);
    return record && (record->thread == this || IsDelegated());
}

// The cookie is the REGISTRATION made when the timer or handler was added; a null one comes from a
// refused request and needs nothing. The code is passed on as the call flags.
void WORKER_THREAD::ReleaseHolder(CALLBACK_HOLDER* holder, int code) {
    REGISTRATION* registration = static_cast<REGISTRATION*>(holder->cookie);
    if (!registration) return;
    CallOnThread(this, static_cast<uint32_t>(code), [this, registration]() { Unregister(registration); });
}

void WORKER_THREAD::Unregister(REGISTRATION* registration) {
    // A null callback marks a handler the reactor refused and that is already deleted; only the
    // registration itself is left to free.
    if (registration->callback) {
        if (registration->kind == REGISTRATION::TIMER) {
            registration->loop->GetTimers()->Remove(static_cast<TIMER_CALLBACK*>(registration->callback));
        } else if (registration->kind == REGISTRATION::WAIT_HANDLER) {
            registration->loop->GetReactor()->RemoveHandler(static_cast<WAIT_HANDLER*>(registration->callback));
        }
    }
    delete registration;
}

// Takes ownership of the handler, also on failure, when it is deleted and the holder comes back
// empty. The returned holder and *second share one registration: releasing either frees it, so the
// other must not be released as well.
CALLBACK_HOLDER WORKER_THREAD::AddWaitHandler(WAIT_HANDLER* handler, platform::HANDLE handle, uint32_t callFlags,
                                              CALLBACK_HOLDER* second) {
    // All bits set is the platform's invalid handle value, refused here just as null is.
    const platform::HANDLE invalid = reinterpret_cast<platform::HANDLE>(~uintptr_t(0));
    if (!handle || handle == invalid || !handler || !loop_) {
        delete handler;
        if (second) *second = CALLBACK_HOLDER();
        return CALLBACK_HOLDER();
    }
    REGISTRATION* registration = new REGISTRATION{loop_.get(), handler, REGISTRATION::WAIT_HANDLER};
    const CALLBACK_HOLDER holder(this, registration);
    // Stored before the handler is registered, because the handler may run before this method
    // returns and may need its own holder, as STOP_WATCH does.
    if (second) *second = holder;
    CallOnThread(this, callFlags, [this, registration, handler, handle]() {
        if (!registration->loop->GetReactor()->AddHandler(handler, handle)) {
            LOG(main, 1, "WORKER_THREAD::AddWaitHandler thread %s: the reactor refused the handler", name_.GetText());
            // Tells Unregister that nothing is left to remove, and WatchStop that its watch is
            // gone.
            registration->callback = nullptr;
            delete handler;
        }
    });
    return holder;
}

CALLBACK_HOLDER WORKER_THREAD::AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec, uint32_t callFlags,
                                        CALLBACK_HOLDER* second) {
    const TIMER_SPEC timer = *spec;
    // The copy keeps the ownership flag and the caller's spec loses it, so timer.data has one
    // owner. When the timer is refused below, the data is freed here for that reason.
    spec->flags &= ~static_cast<uint32_t>(TIMER_SPEC::OWNS_DATA);
    if (!callback || !loop_) {
        delete callback;
        if (timer.flags & TIMER_SPEC::OWNS_DATA) delete timer.data;
        if (second) *second = CALLBACK_HOLDER();
        return CALLBACK_HOLDER();
    }
    REGISTRATION* registration = new REGISTRATION{loop_.get(), callback, REGISTRATION::TIMER};
    const CALLBACK_HOLDER holder(this, registration);
    if (second) *second = holder;
    THREAD_LOOP* loop = loop_.get();
    CallOnThread(this, callFlags, [loop, callback, timer]() { loop->GetTimers()->Add(callback, timer); });
    return holder;
}

// Called by Stop on the stopping thread's own object, with the thread to be stopped as target.
void WORKER_THREAD::WatchStop(WORKER_THREAD* target, uint32_t timeoutMs) {
    STOP_WATCH* watch = new STOP_WATCH(target->GetName(), timeoutMs);
    const platform::HANDLE event = watch->event_.get();
    CALLBACK_HOLDER handler = AddWaitHandler(watch, event, 0, &watch->handler_);
    const REGISTRATION* registration = static_cast<const REGISTRATION*>(handler.cookie);
    if (!registration || !registration->callback) {
        // Refused: the watch is gone already.
        handler.Reset(0);
        return;
    }
    TIMER_SPEC spec{timeoutMs, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    watch->timer_ = AddTimer(NewCallback(watch, &STOP_WATCH::Expired), &spec, 0, nullptr);
    // Given to the target last, when handler and timer are in place, so that the end of the target
    // cannot come before the watch is complete.
    target->SetStopReply(event);
}

// Returns with pauseLock_ held until the matching Unpause, so both must be called by the same
// thread and another pausing thread waits its turn. Pauses nest: two in a row count 1 and 2, only
// the first parks the thread, and the thread goes on when the second Unpause brings the count to
// 0.
void WORKER_THREAD::Pause() {
    if (IsCurrentThread()) return;
    pauseLock_.Enter();
    if (++pauseNesting_ == 1) {
        // Posted without waiting, since the call does not return before the resume; pausedEvent_
        // tells when the thread is parked.
        PostMessage(new PARKING_CALL(this), false);
        platform::WaitForSingleObject(pausedEvent_.get(), platform::INFINITE);
        PausedByThisThread().push_back(this);
    }
}

void WORKER_THREAD::Unpause() {
    if (IsCurrentThread()) return;
    if (--pauseNesting_ == 0) {
        std::vector<const WORKER_THREAD*>& held = PausedByThisThread();
        auto found = std::find(held.begin(), held.end(), this);
        // Taken off the list before the thread is released, so that this thread stops running
        // calls on its behalf.
        if (found != held.end()) held.erase(found);
        platform::SetEvent(resumeEvent_.get());
    }
    pauseLock_.Leave();
}

bool IsPausedByCaller(const WORKER_THREAD* thread) {
    const std::vector<const WORKER_THREAD*>& held = PausedByThisThread();
    return std::find(held.begin(), held.end(), thread) != held.end();
}

// Takes ownership of the call. With wait set it returns after the call has run, or at once when
// the call was dropped for lack of memory.
void WORKER_THREAD::PostMessage(POSTED_CALL* call, bool wait) {
    // The caller holds this thread parked: the call runs here.
    if (wait && IsPausedByCaller(this)) {
        // Waiting for a parked thread would never end, as it runs no messages until this caller
        // resumes it.
        call->Run();
        delete call;
        return;
    }
    platform::HANDLE reply = nullptr;
    HANDLE_OWNER temporary;  // a reply event of this call's own
    if (wait) {
        const THREAD_TLS_RECORD* record = CurrentRecord(tlsIndex_);
        if (record && record->replyEvent) {
            // A thread waits for one reply at a time, so the event in its record can be reused;
            // threads without a record get a temporary one.
            reply = record->replyEvent;
        } else {
            temporary.reset(platform::CreateEvent(false, false));
            reply = temporary.get();
        }
    }
    queueLock_.Enter();
    // Checked under the lock that HandOverQueue holds while it sets the delegate: a post is either
    // in the queue before the hand-over and drained there, or goes to the delegate.
    if (IsDelegated()) {
        WORKER_THREAD* delegate = delegate_;
        queueLock_.Leave();
        temporary.reset();
        delegate->PostMessage(call, wait);
        return;
    }
    // A waiting post needs two entries, the call and its reply. Reserving both first means no call
    // is queued whose reply then finds no room.
    if (!posting_.Reserve(wait ? 2 : 1)) {
        queueLock_.Leave();
        LOG(main, 1, "WORKER_THREAD::PostMessage out of memory; a call to thread %s is dropped", name_.GetText());
        delete call;
        return;
    }
    posting_.Append(call, nullptr);
    // Directly behind its call and under the same lock, so no other post comes between the two.
    if (wait) posting_.Append(nullptr, reply);
    platform::SetEvent(wakeEvent_.get());
    queueLock_.Leave();
    if (wait) platform::WaitForSingleObject(reply, platform::INFINITE);
}

void WORKER_THREAD::ProcessMessages() {
    ProcessBatches(processing_);
}

// Calls run outside the lock, so they may post more calls to this thread. Such a post lands in
// posting_ and is taken by the next swap: if call A posts B and the limit is above 2, batch 1 runs
// A, batch 2 runs B, and the third swap comes back empty and ends the loop.
void WORKER_THREAD::ProcessBatches(MESSAGE_BUFFER& processing) {
    {
        platform::CRITICAL_SECTION_GUARD guard(queueLock_);
        posting_.Swap(processing);
    }
    for (int batch = 1;; ++batch) {
        processing.RunAll();
        // The rest waits for the next wake-up; the wake event is still set.
        if (batch == BATCHES_PER_WAKE) return;
        platform::CRITICAL_SECTION_GUARD guard(queueLock_);
        posting_.Swap(processing);
        if (processing.IsEmpty()) return;
        // Its messages are taken now. Reset under the lock, so that a post
        // made after this swap sets it again.
        platform::ResetEvent(wakeEvent_.get());
    }
}

void WORKER_THREAD::HandOverQueue(WORKER_THREAD* delegate) {
    {
        platform::CRITICAL_SECTION_GUARD guard(queueLock_);
        delegate_ = delegate;
        // Set after delegate_ and with release order, so that a thread which sees the flag also
        // sees the delegate.
        delegated_.store(true, std::memory_order_release);
    }
    // A buffer of its own: a late thread may still be running a batch of
    // its processing buffer.
    MESSAGE_BUFFER handedOver;
    ProcessBatches(handedOver);
    ProcessBatches(handedOver);
}

void WORKER_THREAD::SetPriority(int priority) {
    if (thread_) thread_->SetPriority(priority, false);
}

bool WORKER_THREAD::Start() {
    // Set before the thread starts: a thread that ended quickly would otherwise have its cleared
    // flag overwritten with true.
    running_.store(true, std::memory_order_release);
    if (!thread_ || !thread_->StartEx(STACK_SIZE, false, true)) {
        running_.store(false, std::memory_order_release);
        return false;
    }
    return true;
}

void WORKER_THREAD::PostStop() {
    // Travels as a posted call, so calls queued earlier get their turn before the loop ends.
    CallOnThread(this, CALL_ALWAYS_POST, [this]() { EndLoop(); });
}

void WORKER_THREAD::EndLoop() {
    // Only the flag: at the hand-over this may run on the main thread while
    // a late thread is still inside its reactor.
    if (loop_) loop_->SetRunning(false);
}

// Works in three ways: a thread stopping itself only posts the stop, as waiting would block it for
// good; without wait the stop is posted and may be watched for lateness; with wait the caller
// blocks until the thread ends or the time is up. A thread that is not running is left alone.
void WORKER_THREAD::Stop(bool wait, uint32_t timeoutMs) {
    if (!IsRunning()) return;
    const THREAD_TLS_RECORD* record = CurrentRecord(tlsIndex_);
    WORKER_THREAD* caller = record ? record->thread : nullptr;
    if (caller == this) {
        SetStopReply(stopEvent_.get());
        PostStop();
        return;
    }
    if (!wait) {
        // Nobody waits for the caller's stop event: a late end must not
        // satisfy a later stop made by the same caller. A deadline watch
        // has an event of its own.
        SetStopReply(nullptr);
        if (timeoutMs != platform::INFINITE && caller) caller->WatchStop(this, timeoutMs);
        PostStop();
        return;
    }
    // The event belongs to the waiting side, so it does not depend on the life of the thread being
    // stopped.
    platform::HANDLE event = caller ? caller->stopEvent_.get() : nullptr;
    HANDLE_OWNER temporary;  // a stop event of this call's own
    if (!event) {
        temporary.reset(platform::CreateEvent(false, false));
        event = temporary.get();
    }
    // Clears a signal left by an earlier stop, which would end the wait too soon. The reply is set
    // before the stop is posted, because the thread may end right after that.
    platform::ResetEvent(event);
    SetStopReply(event);
    PostStop();
    if (platform::WaitForSingleObject(event, timeoutMs) != platform::WAIT_OBJECT_0) {
        LOG(main, 1, "WORKER_THREAD::Stop thread %s did not stop within %u ms; marked stopped, left to end on its own",
            name_.GetText(), static_cast<unsigned>(timeoutMs));
        running_.store(false, std::memory_order_release);
        // Here and in Body the exchange lets one side alone take the event. Getting it back means
        // the ending thread will not touch it any more; null means that thread has it and is about
        // to set it, so the temporary event must not be closed yet.
        if (stopReply_.exchange(nullptr) == nullptr) {
            // The thread is ending right now and sets the event.
            platform::WaitForSingleObject(event, platform::INFINITE);
        }
        platform::SetEvent(event);
    }
}

bool WORKER_THREAD::SuspendOsThread() {
    return thread_ && thread_->Suspend();
}

bool WORKER_THREAD::ResumeOsThread() {
    return thread_ && thread_->Resume();
}

void WORKER_THREAD::DestroyLoop() {
    // Needs the reactor, so it precedes the loop's reset. The removed handler is gone as well,
    // hence the cleared pointer.
    if (wakeHandler_ && loop_) loop_->GetReactor()->RemoveHandler(wakeHandler_);
    wakeHandler_ = nullptr;
    loop_.reset();
}

THREAD_LOOP* WORKER_THREAD::NewLoop() {
    return new THREAD_LOOP;
}

void WORKER_THREAD::CreateLoop() {
    if (loop_) return;
    loop_.reset(NewLoop());
    // The event server belongs to the main thread: subscribe there.
    IEVENT_SERVER* events = GetGlobalEventServer();
    if (events) {
        // Without a server this thread stands in for the main thread and subscribes itself.
        WORKER_THREAD* main = server_ ? server_->GetMainThread() : this;
        TIMER_SET* timers = loop_->GetTimers();
        CallOnThread(main, 0, [timers, events, main, this]() { timers->Subscribe(events, this, main); });
    }
    WAKE_HANDLER* handler = new WAKE_HANDLER(this);
    // The reactor owns the handler only if it accepts it. After a refusal wakeHandler_ stays null
    // and DestroyLoop has nothing to remove.
    if (loop_->GetReactor()->AddHandler(handler, wakeEvent_.get())) {
        wakeHandler_ = handler;
    } else {
        LOG(main, 1, "WORKER_THREAD::CreateLoop thread %s: the reactor refused the wake event", name_.GetText());
        delete handler;
    }
}

void WORKER_THREAD::Run(THREAD* caller) {
    (void)caller;
}

void WORKER_THREAD::Body(bool applyConfig) {
    // Comes first, so that code run from here on finds its own thread through CurrentRecord.
    platform::TlsSetValue(tlsIndex_, &tlsRecord_);
    if (applyConfig) ApplyThreadConfig();
    if (loop_) loop_->Run();
    // Cleared before the reply is set, so that a waiter in Stop finds the thread no longer running
    // when it wakes.
    running_.store(false, std::memory_order_release);
    platform::HANDLE reply = stopReply_.exchange(nullptr);
    if (reply) platform::SetEvent(reply);
}

// Replaces the thread object made by the constructor with one owned elsewhere. As ownThread_ is
// then empty, the destructor neither stops nor joins the borrowed thread.
void WORKER_THREAD::BorrowOsThread(THREAD* thread) {
    ownThread_.reset();
    thread_ = thread;
}

namespace {

// A thread named "Loader" reads the section "thread.loader".
WSTRING ConfigSectionOf(const CSTRING& threadName) {
    WSTRING name = Utf8ToWString(threadName.GetText(), threadName.GetLength());
    name.MakeLower();
    return FormatWString(u"thread.%s", name.GetText());
}

bool IsKnownConfigMoment(const WSTRING& value) {
    // An empty value is valid and means the same as "creation".
    return value.IsEmpty() || value.Compare(u"creation") == 0 || value.Compare(u"running_phase") == 0 ||
           value.Compare(u"late_init_done") == 0;
}

}  // namespace

WSTRING WORKER_THREAD::GetConfigSectionName() const { return ConfigSectionOf(name_); }

// For a THREAD without a WORKER_THREAD around it. The moment is only checked for a known word; the
// priority is applied at once even for "late_init_done". False means there was no thread or no
// lookup, while an unknown word is logged and still gives true.
bool WORKER_THREAD::ApplyConfigOfPlainThread(THREAD* thread) {
    if (!thread) return false;
    const WSTRING section = ConfigSectionOf(thread->GetName());
    std::shared_lock<std::shared_mutex> guard(g_configLookupLock);
    CONFIG_TEXT_LOOKUP* lookup = g_configLookup.load();
    if (!lookup) return false;
    WSTRING value;
    lookup->GetText(section, WSTRING::ConstructLiteral(u"apply_config_at"), &value);
    if (!IsKnownConfigMoment(value)) {
        LOG(scheduler, 1, "Invalid config for %s. ApplyConfigAt unrecognized: %s", WideToUtf8(section.GetText()).GetText(),
            WideToUtf8(value.GetText()).GetText());
        return true;
    }
    thread->ApplyConfigPriority(*lookup, section);
    return true;
}

// Applies the section at once for "creation" or an empty value, and otherwise passes the thread
// and the moment to the installed deferral. Without a lookup the value stays empty and ApplyConfig
// returns having done nothing.
void WORKER_THREAD::ApplyThreadConfig() {
    const WSTRING section = GetConfigSectionName();
    WSTRING value;
    {
        // Held only in this block: the deferral below may lead to ApplyConfigNow, which takes the
        // same lock, and a shared_mutex must not be locked twice by one thread.
        std::shared_lock<std::shared_mutex> guard(g_configLookupLock);
        CONFIG_TEXT_LOOKUP* lookup = g_configLookup.load();
        if (lookup) lookup->GetText(section, WSTRING::ConstructLiteral(u"apply_config_at"), &value);
        if (value.IsEmpty() || value.Compare(u"creation") == 0) {
            ApplyConfig(lookup);
            return;
        }
    }
    CONFIG_MOMENT moment;
    if (value.Compare(u"running_phase") == 0) {
        moment = CONFIG_AT_RUNNING_PHASE;
    } else if (value.Compare(u"late_init_done") == 0) {
        moment = CONFIG_AT_LATE_INIT_DONE;
    } else {
        LOG(scheduler, 1, "Invalid config for %s. ApplyConfigAt unrecognized: %s", WideToUtf8(section.GetText()).GetText(),
            WideToUtf8(value.GetText()).GetText());
        return;
    }
    const CONFIG_DEFERRAL deferral = g_configDeferral.load();
    if (deferral) {
        deferral(this, moment);
    } else {
        LOG(scheduler, 2, "WORKER_THREAD::ApplyThreadConfig %s: nothing takes the step at %s; not applied",
            WideToUtf8(section.GetText()).GetText(), WideToUtf8(value.GetText()).GetText());
    }
}

// The step for a deferred thread: it does not look at apply_config_at again, and it reads the
// lookup installed now, which may differ from the one that named the moment.
void WORKER_THREAD::ApplyConfigNow() {
    std::shared_lock<std::shared_mutex> guard(g_configLookupLock);
    ApplyConfig(g_configLookup.load());
}

// Callers hold g_configLookupLock shared, so that the lookup cannot be replaced while the priority
// is read from it.
void WORKER_THREAD::ApplyConfig(CONFIG_TEXT_LOOKUP* lookup) {
    if (!thread_ || !lookup) return;
    thread_->ApplyConfigPriority(*lookup, GetConfigSectionName());
}
