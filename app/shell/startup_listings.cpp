/*
 * Keeps one folder listing scope alive from before the framework starts until start-up is over.
 * BeginStartupListings opens it; the hook at Running then arms three ways to end it: the screen's
 * next step, a timer and the start of closing. All three lead to End, and whichever comes first
 * does the work.
 */
#include "app/shell/startup_listings.h"

#include <memory>

#include "app/shell/mergebox_application.h"
#include "app/shell/mergebox_screen.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/iapplication.h"
#include "kvcore/interface/service_ref.h"
#include "platform/folder_listings.h"

namespace {

// Null without an application service, with an application of another type, or when it has no
// screen.
MERGEBOX_SCREEN* RunningScreen() {
    SERVICE_REF<IAPPLICATION> application;
    if (!application.Acquire()) return nullptr;
    auto* mergebox = dynamic_cast<MERGEBOX_APPLICATION*>(application.Get());
    return mergebox != nullptr ? mergebox->GetScreen() : nullptr;
}

// Begun before the framework starts, ended on its main thread.
class STARTUP_LISTINGS {
public:
    // On a repeated call the new scope is built before the old one is destroyed.
    void Begin() { scope_.reset(new platform::FOLDER_LISTING_SCOPE()); }

    // At Running: after the screen's next step, or a moment later at most.
    void EndAfterFirstFrame() {
        MERGEBOX_SCREEN* screen = RunningScreen();
        THREAD_SERVER* threads = GetThreadServer();
        WORKER_THREAD* main = threads != nullptr ? threads->GetMainThread() : nullptr;
        PROGRAM_DIRECTOR* director = GetProgramDirector();
        // With a part missing, or no scope begun, the listings end at once rather than wait for a
        // trigger that cannot be set.
        if (!scope_ || screen == nullptr || main == nullptr || director == nullptr) {
            End();
            return;
        }
        screen->CallAfterNextTick([this] { End(); });
        TIMER_SPEC spec{STARTUP_LISTINGS_LAST_MS, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        timer_ = main->AddTimer(NewCallback(this, &STARTUP_LISTINGS::OnTimer), &spec, 0, nullptr);
        const PHASE_CALLBACK_SPEC close{PHASE_CLOSE_START, nullptr, PHASE_AUTO_RELEASE, 1};
        director->RegisterPhaseCallback(nullptr, NewCallback(this, &STARTUP_LISTINGS::End), &close);
    }

    // May run several times: a frame step at 40 ms drops the timer and the scope, and the later
    // call at closing finds both empty.
    void End() {
        timer_.Reset(0);
        scope_.reset();
    }

private:
    void OnTimer(const TIMER_PAYLOAD*) { End(); }

    std::unique_ptr<platform::FOLDER_LISTING_SCOPE> scope_;
    CALLBACK_HOLDER timer_;
};

// Never destroyed: its timer would outlive the thread it runs on.
STARTUP_LISTINGS& Listings() {
    static STARTUP_LISTINGS* listings = new STARTUP_LISTINGS;
    return *listings;
}

void EndStartupListings(void*) { Listings().EndAfterFirstFrame(); }

HOOK_REGISTRATION g_endStartupListings(PHASE_RUNNING, &EndStartupListings, nullptr, 1);

}  // namespace

void BeginStartupListings() { Listings().Begin(); }
