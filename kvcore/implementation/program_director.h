// PROGRAM_DIRECTOR: the phase walk. One record per phase keeps the
// callbacks registered for it (in priority order) and the count of what
// holds it; a phase is entered when that count drops to 0, and the entry
// is always a message on the director's thread (the main thread), so
// entries never nest.
//
// Registrations, locks and releases may come from any thread: they run
// under the director's recursive lock. Callbacks dispatched at a phase
// entry run outside the lock, each on its registered thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "kvcore/interface/iprogram_director.h"
#include "platform/critical_section.h"

struct PHASE_RECORD;
struct TIMER_PAYLOAD;

// One registration or one lock.
struct PHASE_NODE {
    DIRECTOR_PHASE releasePhase;  // the phase this node holds; PHASE_NONE for none
    std::unique_ptr<PHASE_CALLBACK> callback;  // none for a lock or a hook
    void (*hook)(void* repository);  // set for a hook (PHASE_PLAIN_HOOK)
    WORKER_THREAD* thread;
    uint32_t flags;
    int32_t priority;
    PHASE_NODE* next;
    PHASE_NODE* prev;
    PHASE_RECORD* list;  // the record whose list holds the node; null when unlinked
};

struct PHASE_RECORD {
    PHASE_NODE* head;
    PHASE_NODE* tail;
    int32_t count;
    CALLBACK_HOLDER directorLock;  // the director's own lock on this phase
    PHASE_RECORD* nextRecord;
    class PROGRAM_DIRECTOR* director;
    int32_t holdCount;
};

class PROGRAM_DIRECTOR : public IPROGRAM_DIRECTOR, private CALLBACK_OWNER {
public:
    // Publishes itself, locks every phase, registers its own CloseSignal
    // and CanDestroy callbacks and posts the repository's start-up
    // registration to its thread.
    PROGRAM_DIRECTOR();
    ~PROGRAM_DIRECTOR() override;

    void RegisterPhaseCallback(CALLBACK_HOLDER* holder, PHASE_CALLBACK* callback,
                               const PHASE_CALLBACK_SPEC* spec) override;
    void LockPhase(CALLBACK_HOLDER* holder, DIRECTOR_PHASE phase) override;
    DIRECTOR_PHASE GetCurrentPhase() override { return currentPhase_.load(std::memory_order_acquire); }
    void RequestClose(int32_t reason, int32_t code) override;
    void Start() override;
    void AddProgressListener(PROGRESS_LISTENER* listener, int32_t atPhaseEntry) override;
    void GetPhaseName(WSTRING* name, DIRECTOR_PHASE phase) override;
    void AddHookRegistry(DIRECTOR_PHASE phase, const IMPLEMENTATION_REGISTRY* registry) override;
    bool IsClosing() override { return closeRequested_.load(std::memory_order_acquire) != 0; }

    // The thread the phases are entered on; asked of the thread server on
    // first use.
    WORKER_THREAD* GetDirectorThread();
    // The stored start-up percentage.
    int32_t GetProgress();

    // Dispatches the callbacks of `phase` (posted to the director's thread
    // when the phase's hold count drops to 0).
    void EnterPhase(DIRECTOR_PHASE phase);
    // Runs, one by one, the callbacks of `phase` registered for `thread`.
    void RunThreadCallbacks(WORKER_THREAD* thread, DIRECTOR_PHASE phase);

private:
    // The release interface: resetting a holder releases its node.
    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override;
    void Release(PHASE_NODE* node);
    // Drops one hold on `phase` (PHASE_NONE: nothing); the last one enters it.
    // The caller holds lock_.
    void LetGoOf(DIRECTOR_PHASE phase);

    PHASE_NODE* NewNode(DIRECTOR_PHASE releasePhase, WORKER_THREAD* thread, uint32_t flags, int32_t priority);
    void FreeNode(PHASE_NODE* node);
    // Inserts before `before` (null: at the end).
    static void LinkBefore(PHASE_RECORD* record, PHASE_NODE* node, PHASE_NODE* before);
    static void Unlink(PHASE_NODE* node);
    void RegisterOwn(CALLBACK_HOLDER* holder, void (PROGRAM_DIRECTOR::*function)(), DIRECTOR_PHASE phase,
                     uint32_t flags);
    void UpdateProgress(bool recount);
    static void Notify(const std::vector<PROGRESS_LISTENER*>& listeners, const PHASE_PROGRESS& progress);

    void OnCloseSignal();
    void OnCanDestroy();
    void OnCloseTimer(const TIMER_PAYLOAD* payload);

    std::atomic<DIRECTOR_PHASE> currentPhase_{PHASE_FIRST};
    // The last phase whose entry was posted; -1 before First.
    DIRECTOR_PHASE enteredPhase_ = -1;
    std::atomic<WORKER_THREAD*> thread_{nullptr};
    platform::CRITICAL_SECTION lock_;
    std::atomic<int32_t> closeRequested_{0};
    PHASE_RECORD records_[PHASE_COUNT];
    int32_t closeCode_ = 0;
    CALLBACK_HOLDER firstLock_;
    CALLBACK_HOLDER closeStartLock_;
    CALLBACK_HOLDER canDestroyHolder_;
    std::vector<PROGRESS_LISTENER*> stepListeners_;
    std::vector<PROGRESS_LISTENER*> entryListeners_;
    int32_t startupTotal_ = 0;
    int32_t startupDone_ = 0;
    int32_t progress_ = 0;
    CALLBACK_HOLDER closeTimer_;
    // Every node not yet freed: what is left at destruction is freed then.
    std::unordered_set<PHASE_NODE*> liveNodes_;
};

// The process-wide director, null when there is none.
PROGRAM_DIRECTOR* GetProgramDirector();

// Has `function` run on `object` when the director reaches `phase` (on
// the director's thread, released once it ran); `function` is a member
// function or a function taking the object. False, and nothing registered,
// while there is no director. The way to reach the close phases, which
// hook registrations do not serve.
template <typename OBJECT, typename FUNCTION>
bool RegisterPhaseCall(DIRECTOR_PHASE phase, OBJECT* object, FUNCTION function, int32_t priority = 100) {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (!director) return false;
    const PHASE_CALLBACK_SPEC spec{phase, nullptr, PHASE_AUTO_RELEASE, priority};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(object, function), &spec);
    return true;
}

// Has `function` run on `object` when the configuration is ready
// (ConfigReady, priority 100).
template <typename OBJECT, typename FUNCTION>
bool RegisterConfigReadyCall(OBJECT* object, FUNCTION function) {
    return RegisterPhaseCall(PHASE_CONFIG_READY, object, function);
}

// The director for a use from a thread that does not own it: while the
// object lives the director is not destroyed (its destructor waits for the
// use to end). Get() is null when there is no director any more, which
// leaves nothing to register. Keep the use short.
class PROGRAM_DIRECTOR_USE {
public:
    PROGRAM_DIRECTOR_USE();
    ~PROGRAM_DIRECTOR_USE();
    PROGRAM_DIRECTOR_USE(const PROGRAM_DIRECTOR_USE&) = delete;
    PROGRAM_DIRECTOR_USE& operator=(const PROGRAM_DIRECTOR_USE&) = delete;

    PROGRAM_DIRECTOR* Get() const { return director_; }

private:
    PROGRAM_DIRECTOR* director_;
};

// The clean-up chain the director runs when CanDestroy is entered.
extern intptr_t g_directorCleanupChain;
