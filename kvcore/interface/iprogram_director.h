// IPROGRAM_DIRECTOR: walks the application through its nineteen phases
// (kvcore/interface/director_phase.h), from First to CanDestroy.
//
// A component registers a callback for the phase in which it must act, on
// the thread where it must run, with a priority (smaller runs first). A
// phase is entered when everything holding it has let go: the callbacks of
// the phase before and any explicit locks.
//
//     PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
//     CALLBACK_HOLDER holder;
//     director->RegisterPhaseCallback(&holder, NewCallback(this, &CACHE_IMP::ReadConfig), &spec);
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IMPLEMENTATION_REGISTRY;
class WORKER_THREAD;

// Registration flags.
enum : uint32_t {
    // Released once the callback has run; no holder is returned.
    PHASE_AUTO_RELEASE = 0x1,
    // A start-up hook: a plain function called with the repository and
    // never destroyed. Only hook registries make such entries.
    PHASE_PLAIN_HOOK = 0x10000,
};

struct PHASE_CALLBACK_SPEC {
    DIRECTOR_PHASE phase;
    WORKER_THREAD* thread;  // null: the director's thread (the main thread)
    uint32_t flags;         // PHASE_AUTO_RELEASE; other bits are kept and ignored
    int32_t priority;       // smaller runs first; 100 is the common value
};

// What progress listeners receive.
struct PHASE_PROGRESS {
    DIRECTOR_PHASE currentPhase;
    int32_t percent;
};

typedef CALLBACK_OBJECT<void()> PHASE_CALLBACK;
typedef CALLBACK_OBJECT<void(const PHASE_PROGRESS*)> PROGRESS_LISTENER;

class IPROGRAM_DIRECTOR : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Takes ownership of `callback`. For a phase already entered the
    // callback runs at once on the calling thread, unless a callback of the
    // same thread with a priority not greater than this one is still
    // pending there. *holder is empty with PHASE_AUTO_RELEASE and when the
    // callback ran at once.
    virtual void RegisterPhaseCallback(CALLBACK_HOLDER* holder, PHASE_CALLBACK* callback,
                                       const PHASE_CALLBACK_SPEC* spec) = 0;
    // Holds `phase` until the holder is reset. A phase already entered
    // (other than First) gives an empty holder.
    virtual void LockPhase(CALLBACK_HOLDER* holder, DIRECTOR_PHASE phase) = 0;
    virtual DIRECTOR_PHASE GetCurrentPhase() = 0;
    // Starts the walk to CanDestroy (once; later requests are ignored).
    virtual void RequestClose(int32_t reason, int32_t code) = 0;
    // Lets the walk begin.
    virtual void Start() = 0;
    // Takes ownership. Phase-entry listeners (`atPhaseEntry` nonzero) hear
    // every start-up phase entry, step listeners every start-up callback.
    virtual void AddProgressListener(PROGRESS_LISTENER* listener, int32_t atPhaseEntry) = 0;
    // "First" ... "CanDestroy"; empty for any other index.
    virtual void GetPhaseName(WSTRING* name, DIRECTOR_PHASE phase) = 0;
    // Runs the registry's start-up hooks when `phase` is entered; they hold
    // the next phase until they have run.
    virtual void AddHookRegistry(DIRECTOR_PHASE phase, const IMPLEMENTATION_REGISTRY* registry) = 0;
    virtual bool IsClosing() = 0;
};
