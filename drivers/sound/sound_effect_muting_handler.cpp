/*
 * Runs the three-state handshake that silences external playback for sound effects. A mute request
 * goes to the playback manager, whose listener callback confirms it and triggers the ready
 * callback; an unmute request releases it directly or through a timer. The state stays muted while
 * that timer runs, which lets a new request continue without another handshake.
 */
#include "drivers/sound/sound_effect_muting_handler.h"

#include "basic/debug_logger.h"
#include "drivers/sound/sound_settings.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"

SOUND_EFFECT_MUTING_HANDLER::SOUND_EFFECT_MUTING_HANDLER(std::unique_ptr<READY_CALLBACK> ready)
    : ready_(std::move(ready)) {
    manager_.Acquire();
    log_ = sound_settings::LOG_SOUND_EFFECT_MUTING.Read();
    unmuteDelay_ = sound_settings::SOUND_EFFECT_UNMUTE_DELAY.Read();
    if (manager_) manager_->RegisterChannel(&client_, CSTRING::ConstructLiteral("effects"), true);
}

SOUND_EFFECT_MUTING_HANDLER::~SOUND_EFFECT_MUTING_HANDLER() {
    // The listener calls back into this object, so it is detached before any member is torn down.
    if (manager_) manager_->SetMuteListener(client_, nullptr);
    ready_.reset();
    // The handle goes back to its manager before the manager is released.
    client_.Reset();
    manager_.Release();
    unmuteTimer_.Reset(0);
}

void SOUND_EFFECT_MUTING_HANDLER::Log(const char* step) const {
    if (log_) LOG(ttsmanager, 3, "SOUND_EFFECT_MUTING_HANDLER::%s", step);
}

void SOUND_EFFECT_MUTING_HANDLER::RequestMute() {
    Log("RequestMute");
    // A pending release is cancelled first, or it would end the mute under the new effect. With a
    // 500 ms delay, a request 300 ms after the last unmute finds the state still muted and is
    // answered at once.
    unmuteTimer_.Reset(0);
    if (state_ == STATE_UNMUTED) {
        Mute();
    } else if (state_ == STATE_MUTED) {
        if (ready_) ready_->Invoke();
    }
}

void SOUND_EFFECT_MUTING_HANDLER::RequestUnmute() {
    Log("RequestUnmute");
    // A mute still awaiting confirmation is left standing, since effects may be waiting for it.
    if (state_ != STATE_MUTED) return;
    if (unmuteDelay_ < 1) {
        Unmute();
        return;
    }
    unmuteTimer_.Reset(0);
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    // Without a main thread no timer can run, so the mute is released now instead of being held
    // on.
    if (main == nullptr) {
        Unmute();
        return;
    }
    TIMER_SPEC spec{static_cast<uint32_t>(unmuteDelay_), TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED,
                    nullptr};
    unmuteTimer_ = main->AddTimer(NewCallback(this, &SOUND_EFFECT_MUTING_HANDLER::OnUnmuteDelayTimer), &spec, 0,
                                  nullptr);
}

void SOUND_EFFECT_MUTING_HANDLER::Mute() {
    Log("Mute");
    // Set before the listener is installed, because the confirmation can arrive inside
    // SetMuteListener and counts only in this state.
    state_ = STATE_MUTE_REQUESTED;
    if (!manager_) return;
    manager_->SetMuteRequest(client_, true);
    // The manager answers at once with the current state.
    manager_->SetMuteListener(client_, std::unique_ptr<EBP_MUTE_LISTENER>(
                                           NewCallback(this, &SOUND_EFFECT_MUTING_HANDLER::EPBMuteStateCallback)));
}

void SOUND_EFFECT_MUTING_HANDLER::Unmute() {
    Log("Unmute");
    state_ = STATE_UNMUTED;
    if (manager_) manager_->SetMuteRequest(client_, false);
}

void SOUND_EFFECT_MUTING_HANDLER::OnUnmuteDelayTimer(const TIMER_PAYLOAD*) {
    Log("OnUnmuteDelayTimer");
    unmuteTimer_.Reset(0);
    Unmute();
}

void SOUND_EFFECT_MUTING_HANDLER::EPBMuteStateCallback(bool muted) {
    if (log_) LOG(ttsmanager, 3, "SOUND_EFFECT_MUTING_HANDLER::EPBMuteStateCallback %d", muted ? 1 : 0);
    if (!muted) return;
    const int32_t previous = state_;
    state_ = STATE_MUTED;
    // Ready is called only for a request in progress, so a repeated confirmation does not trigger
    // it again.
    if (previous != STATE_MUTE_REQUESTED) return;
    // The listener being called goes; it touches nothing of its own after
    // this call returns.
    if (manager_) manager_->SetMuteListener(client_, nullptr);
    if (ready_) ready_->Invoke();
}
