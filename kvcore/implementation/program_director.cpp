/*
 * Drives the program through an ordered series of phases, from start-up to the closing of the main
 * window. A phase is entered when its hold count falls to zero; a callback registered for one
 * phase holds the next until it is released, and LockPhase holds a phase directly. LetGoOf posts
 * EnterPhase to the director thread, which has the callbacks run on their own threads and then
 * drops the director's own lock on the following phase. Start sets the chain going, and
 * RequestClose opens its closing part. The lists, counts and progress are guarded by lock_, while
 * a separate lock covers the lifetime of the global pointer.
 */
#include "kvcore/implementation/program_director.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/close_main_window.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ilateinit_handler.h"
#include "kvcore/interface/service_ref.h"

DEFINE_INTERFACE_NAME(IPROGRAM_DIRECTOR)

intptr_t g_directorCleanupChain = 0;

namespace {

std::atomic<PROGRAM_DIRECTOR*> g_director{nullptr};

// Held by PROGRAM_DIRECTOR_USE and by the director's destructor while it
// withdraws the director. Never destroyed: threads may still use it while
// the process ends.
platform::CRITICAL_SECTION& DirectorUseLock() {
    static platform::CRITICAL_SECTION* lock = new platform::CRITICAL_SECTION;
    return *lock;
}

class PROGRAM_DIRECTOR_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new PROGRAM_DIRECTOR; }
};

// Preference class 0, shutdown order 2.
constexpr int32_t PROGRAM_DIRECTOR_FLAGS = ImplFlagsWithShutdownOrder(0, 2);
static_assert(PROGRAM_DIRECTOR_FLAGS == 72, "registration flags of the program director");

PROGRAM_DIRECTOR_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPROGRAM_DIRECTOR::NAME(), "PROGRAM_DIRECTOR", PROGRAM_DIRECTOR_FLAGS);

bool IsPhase(DIRECTOR_PHASE phase) {
    return phase >= PHASE_FIRST && phase < PHASE_COUNT;
}

// Takes a deferred thread configuration step: "running_phase" becomes a
// Running callback on the thread that asked, "late_init_done" a done
// callback of the late-init handler.
void DeferThreadConfig(WORKER_THREAD* thread, WORKER_THREAD::CONFIG_MOMENT moment) {
    // Runs on the starting thread, which may race the director's end.
    WORKER_THREAD* main = nullptr;
    {
        // The use lock spans this block only: it keeps the director alive during the registration
        // and is left before the late-init handler is called.
        PROGRAM_DIRECTOR_USE use;
        PROGRAM_DIRECTOR* director = use.Get();
        if (moment == WORKER_THREAD::CONFIG_AT_RUNNING_PHASE && director) {
            // Auto-release, because nobody keeps a holder that could release this registration
            // later.
            const PHASE_CALLBACK_SPEC spec{PHASE_RUNNING, thread, PHASE_AUTO_RELEASE, 100};
            CALLBACK_HOLDER unused;
            director->RegisterPhaseCallback(&unused, NewCallback(thread, &WORKER_THREAD::ApplyConfigNow), &spec);
            return;
        }
        if (director) main = director->GetDirectorThread();
    }
    if (moment == WORKER_THREAD::CONFIG_AT_LATE_INIT_DONE) {
        ILATEINIT_HANDLER* handler = static_cast<ILATEINIT_HANDLER*>(AcquireServiceRef(ILATEINIT_HANDLER::NAME()));
        if (handler) {
            // The handler lives on the main thread; the reference is kept
            // until the call has run there.
            auto add = [handler, thread]() {
                handler->AddDoneCallback(NewCallback(thread, &WORKER_THREAD::ApplyConfigNow));
                ReleaseServiceRef(ILATEINIT_HANDLER::NAME(), handler);
            };
            // Without a known director thread the callback is added directly on the calling
            // thread.
            if (main) {
                WORKER_THREAD::CallOnThread(main, 0, add);
            } else {
                add();
            }
            return;
        }
    }
    LOG(scheduler, 2, "WORKER_THREAD::ApplyThreadConfig %s: nothing takes the step at %s; not applied",
        thread->GetName().GetText(),
        moment == WORKER_THREAD::CONFIG_AT_RUNNING_PHASE ? "running_phase" : "late_init_done");
}

}  // namespace

// Returns a bare pointer that does not keep the director alive. Threads that may race its
// destruction go through PROGRAM_DIRECTOR_USE instead.
PROGRAM_DIRECTOR* GetProgramDirector() {
    return g_director.load(std::memory_order_acquire);
}

// Holds the lock for the lifetime of the object, so the director's destructor waits until the use
// ends. The pointer may still be null.
PROGRAM_DIRECTOR_USE::PROGRAM_DIRECTOR_USE() {
    DirectorUseLock().Enter();
    director_ = g_director.load(std::memory_order_acquire);
}

PROGRAM_DIRECTOR_USE::~PROGRAM_DIRECTOR_USE() { DirectorUseLock().Leave(); }

PROGRAM_DIRECTOR::PROGRAM_DIRECTOR() {
    for (int32_t i = 0; i < PHASE_COUNT; ++i) {
        PHASE_RECORD& record = records_[i];
        record.head = nullptr;
        record.tail = nullptr;
        record.count = 0;
        record.nextRecord = i + 1 < PHASE_COUNT ? &records_[i + 1] : nullptr;
        record.director = this;
        record.holdCount = 0;
    }
    g_director.store(this, std::memory_order_release);
    // These locks keep a phase from being entered before the walk of the one before it has ended;
    // EnterPhase drops them one at a time.
    for (DIRECTOR_PHASE phase = PHASE_PRE_INIT; phase < PHASE_COUNT; ++phase) {
        LockPhase(&records_[phase].directorLock, phase);
    }
    LockPhase(&firstLock_, PHASE_FIRST);
    // A second hold besides the phase's directorLock: the first stands for the walk of the
    // preceding phase, this one for a close request. Without it the program would run straight on
    // into closing.
    LockPhase(&closeStartLock_, PHASE_CLOSE_START);

    WORKER_THREAD* thread = GetDirectorThread();
    // Registered without auto-release, so that the phase after it stays held until OnCanDestroy
    // resets the holder itself.
    RegisterOwn(&canDestroyHolder_, &PROGRAM_DIRECTOR::OnCanDestroy, PHASE_CAN_DESTROY, 0);
    CALLBACK_HOLDER unused;
    RegisterOwn(&unused, &PROGRAM_DIRECTOR::OnCloseSignal, PHASE_CLOSE_SIGNAL, PHASE_AUTO_RELEASE);
    if (!thread) {
        LOG(scheduler, 1, "PROGRAM_DIRECTOR::PROGRAM_DIRECTOR - no main thread; the phases cannot be entered");
        return;
    }
    // Threads configured for "running_phase" are applied at Running.
    WORKER_THREAD::SetConfigDeferral(&DeferThreadConfig);

    // Always posted, so the repository's start-up is scheduled from the thread's queue and not
    // from inside this constructor.
    WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, []() {
        if (REPOSITORY* repository = GetRepository()) repository->ScheduleStartup();
    });
}

PROGRAM_DIRECTOR::~PROGRAM_DIRECTOR() {
    {
        // Withdrawn first, once no other thread is using it.
        platform::CRITICAL_SECTION_GUARD guard(DirectorUseLock());
        PROGRAM_DIRECTOR* self = this;
        // Clears the global only if it still points to this object; the config deferral, which
        // relies on the director, is taken away with it.
        if (g_director.compare_exchange_strong(self, nullptr)) WORKER_THREAD::SetConfigDeferral(nullptr);
    }
    closeTimer_.Reset(0);
    for (PROGRESS_LISTENER* listener : stepListeners_) delete listener;
    for (PROGRESS_LISTENER* listener : entryListeners_) delete listener;
    stepListeners_.clear();
    entryListeners_.clear();
    // Registrations nobody released (a walk that did not end): their
    // holders must not be reset any more.
    for (PHASE_NODE* node : liveNodes_) delete node;
    liveNodes_.clear();
}

// Caches the thread once it is found. A null result is not stored, so later calls look again. The
// service reference is needed only while the pointer is read.
WORKER_THREAD* PROGRAM_DIRECTOR::GetDirectorThread() {
    WORKER_THREAD* thread = thread_.load(std::memory_order_acquire);
    if (thread) return thread;
    REPOSITORY* repository = GetRepository();
    SERVICE_OBJECT* service = repository ? repository->GetService(ITHREAD_SERVER::NAME()) : nullptr;
    if (service) {
        thread = static_cast<ITHREAD_SERVER*>(service)->GetMainThread();
        repository->ReleaseService(ITHREAD_SERVER::NAME(), service);
    } else if (THREAD_SERVER* server = GetThreadServer()) {
        thread = server->GetMainThread();
    }
    if (thread) thread_.store(thread, std::memory_order_release);
    return thread;
}

int32_t PROGRAM_DIRECTOR::GetProgress() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return progress_;
}

// Called with lock_ held. Nodes are also entered in liveNodes_, which lets ReleaseHolder recognise
// stale cookies and the destructor free what is left.
PHASE_NODE* PROGRAM_DIRECTOR::NewNode(DIRECTOR_PHASE releasePhase, WORKER_THREAD* thread, uint32_t flags,
                                      int32_t priority) {
    PHASE_NODE* node = new PHASE_NODE{releasePhase, nullptr, nullptr, thread, flags, priority, nullptr, nullptr, nullptr};
    liveNodes_.insert(node);
    return node;
}

void PROGRAM_DIRECTOR::FreeNode(PHASE_NODE* node) {
    liveNodes_.erase(node);
    delete node;
}

// A null before appends at the tail. The caller picks the position and thereby keeps the list
// sorted by priority.
void PROGRAM_DIRECTOR::LinkBefore(PHASE_RECORD* record, PHASE_NODE* node, PHASE_NODE* before) {
    node->list = record;
    node->next = before;
    node->prev = before ? before->prev : record->tail;
    if (node->prev) {
        node->prev->next = node;
    } else {
        record->head = node;
    }
    if (before) {
        before->prev = node;
    } else {
        record->tail = node;
    }
    ++record->count;
}

// Does nothing for a node that is in no list. Release depends on this: phase locks are never
// linked, and RunThreadCallbacks unlinks a node before running it. The hold count is left alone.
void PROGRAM_DIRECTOR::Unlink(PHASE_NODE* node) {
    PHASE_RECORD* record = node->list;
    if (!record) return;
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        record->head = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        record->tail = node->prev;
    }
    node->next = nullptr;
    node->prev = nullptr;
    node->list = nullptr;
    --record->count;
}

// Takes ownership of the callback, also when the registration is refused. For a phase still to
// come the callback is queued; for one already reached it may run at once, on the calling thread
// and with lock_ held.
void PROGRAM_DIRECTOR::RegisterPhaseCallback(CALLBACK_HOLDER* holder, PHASE_CALLBACK* given,
                                             const PHASE_CALLBACK_SPEC* spec) {
    if (holder) *holder = CALLBACK_HOLDER();
    std::unique_ptr<PHASE_CALLBACK> callback(given);
    if (!callback) return;
    if (!spec || !IsPhase(spec->phase)) {
        LOG(scheduler, 1, "PROGRAM_DIRECTOR::RegisterPhaseCallback - invalid phase %d", spec ? spec->phase : -1);
        return;
    }
    // Callback objects are never plain hooks; only hook registries make those.
    const uint32_t flags = spec->flags & ~PHASE_PLAIN_HOOK;
    WORKER_THREAD* thread = spec->thread ? spec->thread : GetDirectorThread();

    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const DIRECTOR_PHASE current = currentPhase_.load(std::memory_order_relaxed);
    if (spec->phase <= current) {
        PHASE_NODE* first = records_[spec->phase].head;
        while (first && first->thread != thread) first = first->next;
        // The list is sorted, so the first node of this thread has its lowest priority number. If
        // 100 is waiting, a new 50 runs now, while a new 100 is queued behind it. A waiting node
        // also means this thread's walk has not finished, so the queued one will still be reached.
        if (!first || first->priority > spec->priority) {
            // Nothing of this thread runs before it in this phase: now, here.
            if (current < PHASE_RUNNING) UpdateProgress(false);
            callback->Invoke();
            return;
        }
    }
    PHASE_NODE* node = NewNode(spec->phase + 1, thread, flags, spec->priority);
    node->callback = std::move(callback);
    PHASE_RECORD* record = &records_[spec->phase];
    // Equal priorities are passed over, so callbacks of one priority run in the order of
    // registration.
    PHASE_NODE* before = record->head;
    while (before && before->priority <= spec->priority) before = before->next;
    LinkBefore(record, node, before);
    if (node->releasePhase != PHASE_NONE) ++records_[node->releasePhase].holdCount;
    if (spec->phase < PHASE_RUNNING) ++startupTotal_;
    // An auto-release node is freed by the director after it has run, so the caller's holder is
    // left empty and cannot point to it.
    if (holder && !(flags & PHASE_AUTO_RELEASE)) *holder = CALLBACK_HOLDER(this, node);
}

void PROGRAM_DIRECTOR::LockPhase(CALLBACK_HOLDER* holder, DIRECTOR_PHASE phase) {
    *holder = CALLBACK_HOLDER();
    if (!IsPhase(phase)) {
        LOG(scheduler, 1, "PROGRAM_DIRECTOR::LockPhase - invalid phase %d", phase);
        return;
    }
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const DIRECTOR_PHASE current = currentPhase_.load(std::memory_order_relaxed);
    // First is exempt because the constructor has to lock it before anything has been entered.
    if (phase != PHASE_FIRST && phase <= current) {
        LOG(scheduler, 1, "Trying to lock a phase that is already passed! Current phase: %d, phase to lock: %d", current,
            phase);
        return;
    }
    // A lock is a node without list, thread or callback. It holds the named phase itself, whereas
    // a callback holds the phase after its own.
    PHASE_NODE* node = NewNode(phase, nullptr, 0, 0);
    ++records_[phase].holdCount;
    *holder = CALLBACK_HOLDER(this, node);
}

void PROGRAM_DIRECTOR::ReleaseHolder(CALLBACK_HOLDER* holder, int code) {
    (void)code;
    PHASE_NODE* node = static_cast<PHASE_NODE*>(holder->cookie);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // The cookie is only looked up here, not dereferenced, as the node may have been freed
    // already. Release then enters lock_ a second time on the same thread, so the lock has to be
    // recursive.
    if (liveNodes_.find(node) == liveNodes_.end()) {
        LOG(scheduler, 1, "PROGRAM_DIRECTOR::Release - registration already released");
        return;
    }
    Release(node);
}

void PROGRAM_DIRECTOR::Release(PHASE_NODE* node) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    Unlink(node);
    LetGoOf(node->releasePhase);
    FreeNode(node);
}

// Called with lock_ held. The count drops even when the phase has been entered before; only the
// entry itself is limited to once.
void PROGRAM_DIRECTOR::LetGoOf(DIRECTOR_PHASE phase) {
    // A phase is entered once: a lock on First taken later lets go of
    // nothing.
    if (phase != PHASE_NONE && --records_[phase].holdCount == 0 && phase > enteredPhase_) {
        enteredPhase_ = phase;
        // The phase counts as current from here on, before its walk begins, so registrations for
        // it already take the late path in RegisterPhaseCallback.
        currentPhase_.store(phase, std::memory_order_release);
        if (WORKER_THREAD* thread = GetDirectorThread()) {
            // Always posted: the caller holds lock_ and may be in the middle of another phase's
            // walk, which must not nest the new one.
            WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, this, &PROGRAM_DIRECTOR::EnterPhase,
                                        phase);
        }
    }
}

void PROGRAM_DIRECTOR::EnterPhase(DIRECTOR_PHASE phase) {
    WORKER_THREAD* own = GetDirectorThread();
    std::vector<WORKER_THREAD*> others;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (phase < PHASE_RUNNING) UpdateProgress(true);
        // Gathers the other threads under the lock, each once, so that a thread with several
        // callbacks gets a single call.
        for (PHASE_NODE* node = records_[phase].head; node; node = node->next) {
            if (node->thread == own) continue;
            bool known = false;
            for (WORKER_THREAD* thread : others) known = known || thread == node->thread;
            if (!known) others.push_back(node->thread);
        }
    }
    RunThreadCallbacks(own, phase);
    for (WORKER_THREAD* thread : others) {
        if (thread->IsCurrentThread()) {
            // Its queue has been handed to this thread.
            RunThreadCallbacks(thread, phase);
        } else {
            WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, this,
                                        &PROGRAM_DIRECTOR::RunThreadCallbacks, thread, phase);
        }
    }
    // Last step, dropping the director's hold on the next phase. With three callbacks here that
    // phase starts with four holds; whichever release brings the count to zero enters it, possibly
    // one on another thread.
    if (phase + 1 < PHASE_COUNT) records_[phase + 1].directorLock.Reset(0);
}

// Runs this thread's callbacks for the phase in priority order. The search restarts at the head on
// each pass, since lock_ is free during a callback and the list may change meanwhile.
void PROGRAM_DIRECTOR::RunThreadCallbacks(WORKER_THREAD* thread, DIRECTOR_PHASE phase) {
    for (;;) {
        PHASE_NODE* node;
        bool skip;
        // Without auto-release the callback may release its own node.
        uint32_t flags;
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            node = records_[phase].head;
            while (node && node->thread != thread) node = node->next;
            if (!node) return;
            // Unlinked before it runs, so it cannot be picked twice and late registrations compare
            // themselves only with nodes still waiting. Its hold on the next phase remains.
            Unlink(node);
            if (currentPhase_.load(std::memory_order_relaxed) < PHASE_RUNNING) {
                UpdateProgress(false);
                ++startupDone_;
            }
            // Once closing has begun, start-up callbacks are only released.
            skip = IsClosing() && currentPhase_.load(std::memory_order_relaxed) <= PHASE_RUNNING;
            flags = node->flags;
            if (skip && !(flags & PHASE_AUTO_RELEASE)) {
                // Such a callback lets go of its node when it runs; skipped,
                // nothing would, and the close would wait for ever. Its hold
                // goes now; the node stays until its holder is reset, so the
                // registrant's holder remains valid.
                const DIRECTOR_PHASE held = node->releasePhase;
                // Cleared so that the later Release of this node does not drop the same hold
                // twice.
                node->releasePhase = PHASE_NONE;
                LetGoOf(held);
            }
        }
        if (!skip) {
            if (flags & PHASE_PLAIN_HOOK) {
                node->hook(GetRepository());
            } else {
                node->callback->Invoke();
            }
        }
        // Released only after the call, so the next phase cannot be entered while an auto-release
        // callback is still running.
        if (flags & PHASE_AUTO_RELEASE) Release(node);
    }
}

// Called with lock_ held, so the listeners run under it too. The percentage is recomputed only at
// phase entry; the step listeners get the last value.
void PROGRAM_DIRECTOR::UpdateProgress(bool recount) {
    if (recount) {
        const int32_t percent = startupTotal_ ? startupDone_ * 100 / startupTotal_ : 0;
        // Late registrations raise the total, but the value never falls: after 10 of 20 (50), 12
        // of 40 would give 30 and is ignored.
        if (percent > progress_) progress_ = percent;
    }
    const PHASE_PROGRESS progress{currentPhase_.load(std::memory_order_relaxed), progress_};
    Notify(recount ? entryListeners_ : stepListeners_, progress);
}

void PROGRAM_DIRECTOR::Notify(const std::vector<PROGRESS_LISTENER*>& listeners, const PHASE_PROGRESS& progress) {
    // By index: a listener may add another one.
    for (size_t i = 0; i < listeners.size(); ++i) listeners[i]->Invoke(&progress);
}

// Takes ownership; the destructor deletes the listeners. A non-zero atPhaseEntry means one call at
// the entry of each phase before Running, zero means calls as start-up callbacks are run.
void PROGRAM_DIRECTOR::AddProgressListener(PROGRESS_LISTENER* listener, int32_t atPhaseEntry) {
    if (!listener) return;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    (atPhaseEntry ? entryListeners_ : stepListeners_).push_back(listener);
}

void PROGRAM_DIRECTOR::GetPhaseName(WSTRING* name, DIRECTOR_PHASE phase) {
    *name = IsPhase(phase) ? WSTRING::ConstructLiteral(PHASE_NAMES[phase]) : WSTRING();
}

void PROGRAM_DIRECTOR::AddHookRegistry(DIRECTOR_PHASE phase, const IMPLEMENTATION_REGISTRY* registry) {
    if (!registry) return;
    // The upper bound keeps phase + 1 inside records_, as the hooks hold that phase.
    if (phase < PHASE_FIRST || phase >= PHASE_CAN_DESTROY) {
        LOG(scheduler, 1, "PROGRAM_DIRECTOR::AddHookRegistry - invalid phase %d", phase);
        return;
    }
    WORKER_THREAD* thread = GetDirectorThread();
    const INIT_HOOK* hooks = registry->GetHooks();
    const int32_t count = static_cast<int32_t>(registry->GetHookCount());
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // One hold per hook, dropped as the hooks are auto-released. Unlike RegisterPhaseCallback this
    // runs nothing at once, so a registry has to be added before its phase is walked.
    records_[phase + 1].holdCount += count;
    if (phase < PHASE_RUNNING) startupTotal_ += count;
    PHASE_RECORD* record = &records_[phase];
    // Hooks go ahead of callbacks of equal priority and keep their
    // registry order; each search goes on from the previous insertion.
    PHASE_NODE* before = record->head;
    // A merge in one forward pass, which needs the hooks in ascending order. Hooks 50 and 100
    // merged into callbacks 100 and 200 give hook 50, hook 100, callback 100, callback 200.
    for (int32_t i = 0; i < count; ++i) {
        PHASE_NODE* node = NewNode(phase + 1, thread, PHASE_AUTO_RELEASE | PHASE_PLAIN_HOOK, hooks[i].order);
        node->hook = hooks[i].function;
        while (before && before->priority < hooks[i].order) before = before->next;
        LinkBefore(record, node, before);
    }
}

void PROGRAM_DIRECTOR::Start() {
    firstLock_.Reset(0);
}

// Moves itself to the director thread first, so requests from different threads are handled one
// after another there. The first one wins; the reason and code of later ones are dropped.
void PROGRAM_DIRECTOR::RequestClose(int32_t reason, int32_t code) {
    WORKER_THREAD* thread = GetDirectorThread();
    if (thread && !thread->IsCurrentThread()) {
        WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, this, &PROGRAM_DIRECTOR::RequestClose,
                                    reason, code);
        return;
    }
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (IsClosing()) return;
        closeRequested_.store(1, std::memory_order_release);
        closeCode_ = code;
    }
    // Fired after lock_ has been left, so listeners do not run under it.
    const SHUTDOWN_INITIATED_PAYLOAD payload{reason, code};
    SHUTDOWN_INITIATED::Fire(SHUTDOWN_INITIATED::GetSignal(GetGlobalEventServer()), &payload);
    if (!thread) return;
    if (currentPhase_.load(std::memory_order_acquire) >= PHASE_RUNNING) {
        closeStartLock_.Reset(0);
    } else {
        // Before Running the remaining start-up phases are still entered in order, with their
        // callbacks skipped by RunThreadCallbacks, because closing waits for the holds of the
        // phases before it.
        WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, [this]() { closeStartLock_.Reset(0); });
    }
    // One wake-up of the main thread ten seconds after the request.
    TIMER_SPEC spec{10000, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED | TIMER_SPEC::KEEP_AFTER_CLOSE,
                    nullptr};
    closeTimer_ = thread->AddTimer(NewCallback(this, &PROGRAM_DIRECTOR::OnCloseTimer), &spec, 0, nullptr);
}

void PROGRAM_DIRECTOR::OnCloseTimer(const TIMER_PAYLOAD* payload) {
    (void)payload;
    // Dropping the timer at its first call makes it fire once.
    closeTimer_.Reset(0);
}

// Sends the code stored by RequestClose to the listeners of APPLICATION_CLOSE.
void PROGRAM_DIRECTOR::OnCloseSignal() {
    const int32_t code = closeCode_;
    APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(GetGlobalEventServer()), &code);
}

void PROGRAM_DIRECTOR::OnCanDestroy() {
    // The clean-up chain runs while the holder still blocks the next phase. Resetting the holder
    // merely posts that phase's entry to this thread, so CloseMainWindow is called before it is
    // walked.
    RunCleanupChain(&g_directorCleanupChain);
    canDestroyHolder_.Reset(0);
    CloseMainWindow();
}

// The null thread in the spec selects the director thread, so the director's own callbacks run
// there, at priority 100.
void PROGRAM_DIRECTOR::RegisterOwn(CALLBACK_HOLDER* holder, void (PROGRAM_DIRECTOR::*function)(),
                                   DIRECTOR_PHASE phase, uint32_t flags) {
    const PHASE_CALLBACK_SPEC spec{phase, nullptr, flags, 100};
    RegisterPhaseCallback(holder, NewCallback(this, function), &spec);
}
