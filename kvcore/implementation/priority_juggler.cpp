/*
 * Rotates the main thread through a cycle of priorities, driven by a timer on a separate thread.
 * The startup hook creates the juggler, whose constructor registers Start for the Running phase;
 * Start reads the intervals and arms the first timer, and from then on OnTimer applies a state and
 * arms the next turn. The object owns itself: Start deletes it when the intervals leave nothing to
 * alternate, and OnApplicationClose deletes it at the end. Nothing may touch it after either.
 */
#include "kvcore/implementation/priority_juggler.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/thread.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"

// Indexed by STATE, so the order here must match the enum as well as KEYS and DEFAULTS in Start.
const int PRIORITY_JUGGLER::PRIORITIES[STATE_COUNT] = {THREAD::PRIORITY_BELOW_NORMAL, THREAD::PRIORITY_NORMAL,
                                                       THREAD::PRIORITY_ABOVE_NORMAL, THREAD::PRIORITY_IDLE};

namespace {

PRIORITY_JUGGLER* g_juggler = nullptr;

HOOK_REGISTRATION g_jugglerHook(PHASE_STARTUP, &InstallPriorityJuggler, nullptr, 100);
HOOK_REGISTRATION g_sleepEnforcerHook(PHASE_STARTUP, &WarnObsoleteSleepEnforcer, nullptr, 100);

}  // namespace

PRIORITY_JUGGLER* GetPriorityJuggler() {
    return g_juggler;
}

void InstallPriorityJuggler(void*) {
    if (g_juggler || !ReadConfigBool(u"scheduler", u"mt_priority_juggler_enabled", false)) return;
    THREAD_SERVER* server = GetThreadServer();
    if (!server) return;
    g_juggler = new PRIORITY_JUGGLER(server->GetMainThread());
}

void WarnObsoleteSleepEnforcer(void*) {
    if (ReadConfigInt(u"scheduler", u"sleep_per_second", 0) != 0) {
        LOG(scheduler, 1, "Sleep enforcer is obsolete! Use the thread priority juggler instead!");
    }
}

PRIORITY_JUGGLER::PRIORITY_JUGGLER(WORKER_THREAD* mainThread) : mainThread_(mainThread) {
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        // Flags 0 means no auto-release: the registration holds back the phase after Running until
        // start_ is reset.
        const PHASE_CALLBACK_SPEC spec{PHASE_RUNNING, nullptr, 0, 100};
        director->RegisterPhaseCallback(&start_, NewCallback(this, &PRIORITY_JUGGLER::Start), &spec);
    }
    CALLBACK_HOLDER holder;
    APPLICATION_CLOSE::Connect(GetGlobalEventServer(), &holder, NewCallback(this, &PRIORITY_JUGGLER::OnApplicationClose),
                               &connections_, 100);
    SHUTDOWN_INITIATED::Connect(GetGlobalEventServer(), &holder,
                                NewCallback(this, &PRIORITY_JUGGLER::OnShutdownInitiated), &connections_, 100);
}

PRIORITY_JUGGLER::~PRIORITY_JUGGLER() {
    if (g_juggler == this) g_juggler = nullptr;
    start_.Reset(0);
    // The timer runs on the juggler's thread: it is taken off there.
    if (thread_ && !timer_.IsEmpty()) {
        // Waits for the call, since the lambda uses this object and the timer's callback points to
        // it.
        WORKER_THREAD::CallOnThread(thread_, WORKER_THREAD::CALL_WAIT, [this]() { timer_.Reset(0); });
    }
    if (GetGlobalEventServer()) {
        connections_.Clear(0);
    } else {
        connections_.Forget();
    }
}

void PRIORITY_JUGGLER::Start() {
    // Lets go of the phase after Running, which this registration would otherwise hold back.
    start_.Reset(0);
    static const char16_t* const KEYS[STATE_COUNT] = {
        u"mt_priority_juggler_low_interval", u"mt_priority_juggler_normal_interval",
        u"mt_priority_juggler_high_interval", u"mt_priority_juggler_suspended_interval"};
    static const int32_t DEFAULTS[STATE_COUNT] = {250, 750, 0, 0};
    int invalid = 0;
    for (int state = 0; state < STATE_COUNT; ++state) {
        intervals_[state] = ReadConfigInt(u"scheduler", KEYS[state], DEFAULTS[state]);
        if (intervals_[state] <= 0) ++invalid;
    }
    // Turns need two usable states. The defaults 250, 750, 0, 0 have two invalid intervals and
    // pass; a third leaves at most one state. The check also guarantees that the search loop in
    // OnTimer ends.
    if (invalid >= 3) {
        LOG(scheduler, 1, "Too many of MT Priority Juggler's interval are invalid");
        delete this;
        return;
    }
    THREAD_SERVER* server = GetThreadServer();
    thread_ = server ? server->GetThread(THREAD_NAME) : nullptr;
    if (!thread_) return;
    thread_->SetPriority(THREAD::PRIORITY_HIGHEST);
    const int32_t delay = ReadConfigInt(u"scheduler", u"mt_priority_juggler_start_delay", 5000);
    // A delay of 0 or less becomes 1 ms; cast to unsigned, a negative one would turn into a huge
    // period.
    Arm(delay > 0 ? static_cast<uint32_t>(delay) : 1);
}

void PRIORITY_JUGGLER::Arm(uint32_t periodMs) {
    TIMER_SPEC spec{periodMs, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    timer_ = thread_->AddTimer(NewCallback(this, &PRIORITY_JUGGLER::OnTimer), &spec, 0, nullptr);
}

// With the default intervals the first call goes from state 0 to 1 and arms 750 ms; the next skips
// 2 and 3, wraps to 0 and arms 250 ms. The old timer is dropped first because the turns differ in
// length.
void PRIORITY_JUGGLER::OnTimer(const TIMER_PAYLOAD*) {
    timer_.Reset(0);
    do {
        state_ = (state_ + 1) % STATE_COUNT;
    } while (intervals_[state_] <= 0);
    // The suspended state lowers the thread to idle priority; it is never
    // suspended.
    mainThread_->SetPriority(PRIORITIES[state_]);
    Arm(static_cast<uint32_t>(intervals_[state_]));
}

void PRIORITY_JUGGLER::OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD*) {
    start_.Reset(0);
}

void PRIORITY_JUGGLER::OnApplicationClose(const int32_t*) {
    // The timer goes first, on its own thread, so that no later turn can overwrite the normal
    // priority restored below.
    if (thread_) WORKER_THREAD::CallOnThread(thread_, WORKER_THREAD::CALL_WAIT, [this]() { timer_.Reset(0); });
    mainThread_->SetPriority(THREAD::PRIORITY_NORMAL);
    delete this;
}
