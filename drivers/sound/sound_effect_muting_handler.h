// SOUND_EFFECT_MUTING_HANDLER: mutes the device's external playback (a
// radio, another player) for the sound effects that ask for it. The effect
// server asks with RequestMute and is called back through its ready
// callback once the external playback manager confirms the mute (at once
// when it already is muted); RequestUnmute, after the last effect, releases
// the mute at once or "sound_effect_unmute_delay" ms later, so that a quick
// succession of effects keeps the playback muted.
//
//   0 unmuted --RequestMute--> 1 requested --confirmed--> 2 muted (ready)
//   2 --RequestUnmute--> (delay) --> 0
//
// Main thread only. Logs its steps on "ttsmanager" while
// "log_sound_effect_muting" is set.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/service_ref.h"

class SOUND_EFFECT_MUTING_HANDLER {
public:
    typedef CALLBACK_OBJECT<void()> READY_CALLBACK;
    enum STATE : int32_t { STATE_UNMUTED = 0, STATE_MUTE_REQUESTED = 1, STATE_MUTED = 2 };

    // Looks the external playback manager up, reads the two settings of
    // section "sound" and registers the client "effects". `ready` (owned)
    // is called whenever the effects may play.
    explicit SOUND_EFFECT_MUTING_HANDLER(std::unique_ptr<READY_CALLBACK> ready);
    ~SOUND_EFFECT_MUTING_HANDLER();
    SOUND_EFFECT_MUTING_HANDLER(const SOUND_EFFECT_MUTING_HANDLER&) = delete;
    SOUND_EFFECT_MUTING_HANDLER& operator=(const SOUND_EFFECT_MUTING_HANDLER&) = delete;

    // Effects that need the external playback muted wait: mutes, or calls
    // the ready callback at once when already muted (cancelling a pending
    // release); nothing while a mute is being confirmed.
    void RequestMute();
    // The last effect has ended: releases a confirmed mute, after the delay
    // when one is set.
    void RequestUnmute();

    int32_t GetState() const { return state_; }
    bool IsLogging() const { return log_; }
    bool HasPendingUnmute() const { return !unmuteTimer_.IsEmpty(); }

private:
    void Mute();
    void Unmute();
    void OnUnmuteDelayTimer(const TIMER_PAYLOAD* payload);
    void EPBMuteStateCallback(bool muted);
    void Log(const char* step) const;

    bool log_ = false;
    int32_t state_ = STATE_UNMUTED;
    int32_t unmuteDelay_ = 0;
    CALLBACK_HOLDER unmuteTimer_;
    EBP_CLIENT_HANDLE client_;
    SERVICE_REF<IEXTERNAL_PLAYBACK_MANAGER> manager_;
    std::unique_ptr<READY_CALLBACK> ready_;
};
