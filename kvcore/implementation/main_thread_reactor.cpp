/*
 * Waits for handles and window messages together and pumps the messages on the main thread. Wait
 * registers the phase callbacks on its first call after Init, blocks, and calls Pump when messages
 * woke it; its result tells the loop whether a handle, messages or the time-out ended the wait.
 * Pump turns WM_QUIT into a stop of the main loop, holds back stale input, offers mouse messages
 * to the sink and dispatches the rest until the queue is empty or the breakout delay has passed.
 * While quitting, both look specially for WM_QUIT.
 */
#include "kvcore/implementation/main_thread_reactor.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/interface/mouse_sink.h"
#include "kvcore/interface/service_object.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "platform/wait.h"
#include "platform/window.h"

namespace {

class REACTOR_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new MAIN_THREAD_REACTOR(); }
};

// Gets the service and gives the reference straight back: the get matters for its effect, bringing
// the reactor into being in the first phase. A null argument falls back to the global repository.
void CreateReactorAtStart(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        repository->ReleaseService(IMAIN_THREAD_REACTOR::NAME(), repository->GetService(IMAIN_THREAD_REACTOR::NAME()));
    }
}

REACTOR_FACTORY g_factory;
// Class 0 with shut-down order 0: the reactor is freed last.
IMPL_REGISTRATION g_registration(&g_factory, &IMAIN_THREAD_REACTOR::NAME(), "MAIN_THREAD_REACTOR",
                                 ImplFlagsWithShutdownOrder(0, 0));
HOOK_REGISTRATION g_startupHook(PHASE_FIRST, &CreateReactorAtStart, nullptr, 0);

bool IsKeyboardInput(uint32_t message) { return message >= 0x100 && message <= 0x108; }
// Runs from WM_MOUSEMOVE (0x200) through WM_MOUSEWHEEL (0x20A), so buttons and wheel count as well
// as movement.
bool IsMouseInput(uint32_t message) { return message >= 0x200 && message <= 0x20A; }

// Adds the horizontal and vertical differences instead of taking the straight line. The low word
// of each value is x, the next one y: (100, 200) and (103, 196) are 3 + 4 = 7 apart.
uint32_t Distance(platform::LPARAM a, platform::LPARAM b) {
    const int32_t ax = int32_t(uint32_t(a) & 0xFFFFu);
    const int32_t ay = int32_t((uint32_t(a) >> 16) & 0xFFFFu);
    const int32_t bx = int32_t(uint32_t(b) & 0xFFFFu);
    const int32_t by = int32_t((uint32_t(b) >> 16) & 0xFFFFu);
    const int32_t dx = ax > bx ? ax - bx : bx - ax;
    const int32_t dy = ay > by ? ay - by : by - ay;
    return uint32_t(dx + dy);
}

}  // namespace

MAIN_THREAD_REACTOR::MAIN_THREAD_REACTOR() = default;

MAIN_THREAD_REACTOR::~MAIN_THREAD_REACTOR() = default;

void MAIN_THREAD_REACTOR::Init() {
    // The main thread builds its loop while the thread server is being
    // made: the director can take callbacks once the loop waits.
    registrationPending_ = true;
}

// The flag is cleared before the director is looked up, so each Init leads to one attempt, whether
// or not a director is found.
void MAIN_THREAD_REACTOR::RegisterPhaseCallbacks() {
    registrationPending_ = false;
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (!director) return;
    const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(this, &MAIN_THREAD_REACTOR::ReadBreakoutDelay),
                                    &startup);
    const PHASE_CALLBACK_SPEC closeSignal{PHASE_CLOSE_SIGNAL, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&unused, NewCallback(this, &MAIN_THREAD_REACTOR::ClearMouseSink),
                                    &closeSignal);
}

// A negative setting turns into a very large unsigned delay: -1 becomes 4294967295, which in
// practice leaves Pump without a time limit.
void MAIN_THREAD_REACTOR::ReadBreakoutDelay() {
    const int32_t delay =
        ReadConfigInt(u"scheduler", u"message_pump_breakout_delay", int32_t(DEFAULT_BREAKOUT_DELAY_MS));
    breakoutDelay_ = uint32_t(delay);
}

// Sets a moment, not a one-time purge: the queue is untouched here, and IsStale compares input
// with the latest moment from then on.
void MAIN_THREAD_REACTOR::DiscardPendingInput() {
    discard_ = true;
    discardTime_ = Now();
}

void MAIN_THREAD_REACTOR::SetQuitting(bool quitting) { quitting_ = quitting; }

void MAIN_THREAD_REACTOR::SetMouseSink(MOUSE_SINK* sink) { sink_ = sink; }

// Has to be the clock that stamps MSG::time, because IsStale compares the two directly.
uint32_t MAIN_THREAD_REACTOR::Now() { return platform::MessageTickCount(); }

void MAIN_THREAD_REACTOR::Pause(uint32_t ms) { platform::Sleep(ms); }

void MAIN_THREAD_REACTOR::StopLoop() {
    THREAD_SERVER* server = GetThreadServer();
    if (!server) return;
    static_cast<MAIN_THREAD*>(server->GetMainThread())->StopMainLoop();
}

platform::HWND MAIN_THREAD_REACTOR::MainWindow() const {
    if (sink_ && sink_->GetWindow()) return sink_->GetWindow();
    return platform::FindWindow(WIN_APP_MAIN::WINDOW_CLASS, nullptr);
}

// Results below `n` name a signalled handle and `n` itself stands for messages. With three
// handles, a wake by messages gives 3 at first; if the poll after Pump then finds handle 1
// signalled, 1 is returned, else 3.
uint32_t MAIN_THREAD_REACTOR::Wait(uint32_t n, uint32_t timeoutMs) {
    if (registrationPending_) RegisterPhaseCallbacks();
    // A sub-range is polled: the queue is left alone.
    if (n != uint32_t(GetCount())) return WAIT_REACTOR::Wait(n, timeoutMs);
    // Looks for WM_QUIT alone before blocking, so the quit is noticed without working through
    // other messages first. The time-out result lets the caller return and see the cleared running
    // flag.
    if (quitting_) {
        platform::MSG quit;
        if (platform::PeekMessage(&quit, nullptr, platform::WM_QUIT, platform::WM_QUIT, platform::PM_REMOVE)) {
            StopLoop();
            return WAIT_TIMEOUT;
        }
    }
    // MWMO_INPUTAVAILABLE makes the call return for queued messages that an earlier peek has
    // already seen. Pump can leave messages behind when it breaks out; without the flag they could
    // lie there until new input arrived.
    const uint32_t result = platform::MsgWaitForMultipleObjectsEx(n, GetHandles(), timeoutMs, platform::QS_ALLINPUT,
                                                                  platform::MWMO_INPUTAVAILABLE);
    const uint32_t start = Now();
    if (result != platform::WAIT_OBJECT_0 + n) {
        if (quitting_) LOG(main, 3, "MAIN_THREAD_REACTOR::Wait exit ok");
        return result;
    }
    Pump(start);
    // Handles signalled meanwhile are served in the same turn; otherwise
    // the messages were what happened.
    const uint32_t handles = WAIT_REACTOR::Wait(n, 0);
    return handles == WAIT_TIMEOUT ? n : handles;
}

// The time is checked after each message, so at least one is handled per call, and a flood of
// messages cannot starve timers and frames. What remains waits for the next call. WM_QUIT does not
// end the pumping by itself.
void MAIN_THREAD_REACTOR::Pump(uint32_t start) {
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
        if (message.message == platform::WM_QUIT) {
            LOG(main, 3, "MAIN_THREAD_REACTOR -- WM_QUIT received. (2)");
            StopLoop();
        } else {
            const bool stale = IsStale(message);
            const bool taken = !stale && PreFilterMouse(message);
            // Stale or taken messages are withheld only from the main window; stale input for
            // other windows is still dispatched. The order of the test spares the window lookup
            // for ordinary messages.
            if (!((stale || taken) && message.hwnd == MainWindow())) {
                platform::TranslateMessage(&message);
                platform::DispatchMessage(&message);
            }
            if (quitting_) DrainUntilQuit();
        }
        if (Now() - start > breakoutDelay_) break;
    }
}

// Removes messages without dispatching them, pausing after each, until WM_QUIT turns up or the
// queue is empty. An empty queue returns without stopping the loop, and Wait then goes on looking.
void MAIN_THREAD_REACTOR::DrainUntilQuit() {
    platform::MSG message;
    while (platform::PeekMessage(&message, nullptr, 0, 0, platform::PM_REMOVE)) {
        if (message.message == platform::WM_QUIT) {
            LOG(main, 3, "MAIN_THREAD_REACTOR -- WM_QUIT received. (3)");
            StopLoop();
            return;
        }
        LOG(main, 3, "Peek message remove: 0x%x", message.message);
        Pause(QUIT_DRAIN_PAUSE_MS);
        LOG(main, 3, "MAIN_THREAD_REACTOR -- wait for WM_QUIT (3)");
    }
}

bool MAIN_THREAD_REACTOR::IsStale(const platform::MSG& message) {
    if (!discard_ || !(IsKeyboardInput(message.message) || IsMouseInput(message.message))) return false;
    // Posted no later than the discard moment, wrap-safe.
    const uint32_t now = Now();
    // Compares ages instead of times. At 1000 with a discard at 900, a message from 880 is 120 old
    // against 100 and is stale; one from 950 is only 50 old and passes.
    return now - message.time >= now - discardTime_;
}

// True means that the sink has dealt with the message and Pump need not dispatch it. Other
// messages, and those for other windows, take the normal way.
bool MAIN_THREAD_REACTOR::PreFilterMouse(const platform::MSG& message) {
    if (!sink_ || message.hwnd != sink_->GetWindow()) return false;
    switch (message.message) {
        case platform::WM_MOUSEMOVE:
            sink_->OnMouseMove(message);
            return true;
        case platform::WM_LBUTTONDOWN:
            sink_->OnButtonDown(message);
            return true;
        case platform::WM_MOUSEWHEEL:
            sink_->OnWheel(message);
            return true;
        case platform::WM_LBUTTONUP:
            return HandleButtonUp(message);
        default:
            return false;
    }
}

// Decides whether a release really ends the touch. With a double-tap time set, it holds the main
// thread for up to that long, looking for the next press; with the default of 0 the release goes
// to the sink at once.
bool MAIN_THREAD_REACTOR::HandleButtonUp(const platform::MSG& up) {
    // Read at the first release and kept, so later changes to the settings have no effect on this
    // object.
    if (!doubleTapRead_) {
        doubleTapMs_ = uint32_t(ReadConfigInt(u"interface", u"min_doubletap_ms", 0));
        doubleTapPx_ = uint32_t(ReadConfigInt(u"interface", u"min_doubletap_px", 0));
        doubleTapRead_ = true;
    }
    if (doubleTapMs_ != 0) {
        const uint32_t t0 = Now();
        platform::MSG down;
        for (;;) {
            // Peeks without removing, so a press that does not qualify stays queued for Pump to
            // deliver as a new touch.
            if (platform::PeekMessage(&down, up.hwnd, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONDOWN,
                                      platform::PM_NOREMOVE)) {
                // Both limits are exclusive. With 250 ms and 20 px, a press 120 ms later and 5 + 8
                // = 13 px away joins the touch, while one 15 + 10 = 25 px away does not. A press
                // stamped before the release wraps to a huge difference and fails.
                if (down.time - up.time < doubleTapMs_ && Distance(down.lParam, up.lParam) < doubleTapPx_) {
                    // The second tap goes on with the first touch.
                    platform::PeekMessage(&down, up.hwnd, platform::WM_LBUTTONDOWN, platform::WM_LBUTTONDOWN,
                                          platform::PM_REMOVE);
                    sink_->OnMouseMove(down);
                    // The sink sees a move in place of the release and the new press, so its touch
                    // continues. False leaves the release itself to normal dispatch.
                    return false;
                }
                break;
            }
            if (Now() - t0 >= doubleTapMs_) break;
            Pause(1);
        }
    }
    sink_->OnButtonUp(up);
    return true;
}
