/*
 * Turns a delay setting into milliseconds and runs a stored function once on the main thread, with
 * pending_ telling whether there is still a timer to remove.
 */
#include "drivers/muting/muting_timer.h"

#include "basic/config_text_lookup.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"

uint32_t ReadPauseSoonerDelayMs(uint32_t secondsBelow) {
    const uint32_t delay = static_cast<uint32_t>(ReadConfigInt(u"sound", u"pause_mp3_sooner", 0));
    // With a limit of 10, a setting of 3 gives 3000 and a setting of 10 gives 10; 0 stays 0, which
    // the devices take as no delay.
    return delay < secondsBelow ? delay * 1000 : delay;
}

bool MUTING_TIMER::Start(uint32_t delayMs, std::function<void()> onFire) {
    Cancel();
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server != nullptr ? server->GetMainThread() : nullptr;
    // The new function is not stored yet, so on false the caller has to do the work itself.
    if (main == nullptr) return false;
    onFire_ = std::move(onFire);
    TIMER_SPEC spec{delayMs, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    holder_ = main->AddTimer(NewCallback(this, &MUTING_TIMER::OnTimer), &spec, 0, nullptr);
    pending_ = true;
    return true;
}

void MUTING_TIMER::Cancel() {
    if (!pending_) return;
    pending_ = false;
    holder_.Reset(2);
}

void MUTING_TIMER::OnTimer(const TIMER_PAYLOAD*) {
    // Moved out first, so that the function may call Start, which assigns onFire_, without
    // replacing itself while it runs.
    std::function<void()> fire = std::move(onFire_);
    Cancel();
    if (fire) fire();
}
