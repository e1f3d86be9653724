// VOLUME_MANAGER: the repository's IVOLUME_MANAGER ("VOLUME_MANAGER"),
// kept from core start-up to shut-down.
//
// At Startup it creates the user's settings ("sound"."effect_volume",
// "voice_volume", "alert_volume", "ding_volume", 0..255, and the four
// "..._muted") and reads [volume_channels]: "channels" lists the channel
// names by priority (first = most important), "volumefade" the fade time
// in ms; the section named like a listed channel maps other channel names
// to their level while it leads (0..100 % of their volume, -1 pauses
// them). A channel outside the list ranks after every listed one.
//
// A channel is active while its starts outnumber its stops
// (SOUND_STATE_EVENT, "channel_start"/"channel_stop", "user_start"/
// "user_stop" for "vmc_user"); a "vmc_voice" stop counts 500 ms later so
// that consecutive prompts keep the channel active. After each change the
// most significant active channel plays at its own volume, its rules lower
// or pause the others, and a channel that comes back after a more
// important one ended fades up in 50 ms steps. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/config_models.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ivolume_manager.h"

struct EMPTY_EVENT_PAYLOAD;
struct SOUND_STATE;
struct TIMER_PAYLOAD;

class VOLUME_MANAGER : public IVOLUME_MANAGER {
public:
    static constexpr int32_t FADE_PERIOD_MS = 50;
    static constexpr int32_t VOICE_STOP_DELAY_MS = 500;

    VOLUME_MANAGER();
    ~VOLUME_MANAGER() override;

    void AttachSink(const char* channel, VOLUME_SINK* sink) override;
    void DetachSink(VOLUME_SINK* sink) override;
    IMODEL* GetMutedModel(const char* channel) override;
    IMODEL* GetVolumeModel(const char* channel) override;

    // The Startup step: settings, configuration, first evaluation, events.
    // Runs once.
    void Load();
    // A start (true) or stop of a channel; unknown channels are ignored.
    void ChannelStart(const std::string& name);
    void ChannelStop(const std::string& name);
    // Picks the most significant channel and sets every channel's level.
    void Evaluate();

    // The volume last applied to a channel's sinks (-1 paused); -2 for a
    // channel that does not exist.
    int32_t RecordedVolume(const std::string& name) const;

private:
    struct CHANNEL;
    struct SETTING {
        CONFIG_RANGED_INT_MODEL volume;
        CONFIG_BOOL_MODEL muted;
    };
    struct PENDING_STOP {
        VOLUME_MANAGER* manager;
        CALLBACK_HOLDER timer;
    };

    CHANNEL* Find(const std::string& name) const;
    CHANNEL* FindOrCreate(const std::string& name);
    SETTING* SettingOf(const CHANNEL& channel) const;
    int32_t EffectiveVolume(const CHANNEL& channel) const;
    void SetAllSinks(const CHANNEL& channel, int32_t volume) const;
    void SetChannelVolume(CHANNEL* channel, int32_t target, int32_t fadeMs);
    void CancelFade(CHANNEL* channel);
    static void FadeTimer(CHANNEL* channel, const TIMER_PAYLOAD* payload);
    static void VoiceStopTimer(PENDING_STOP* stop, const TIMER_PAYLOAD* payload);
    void OnFadeTick(CHANNEL* channel, const TIMER_PAYLOAD* payload);
    void SetPaused(CHANNEL* channel, bool paused);
    void ChangeActivity(CHANNEL* channel, int32_t delta);
    void OnVoiceStopTimer(PENDING_STOP* stop, const TIMER_PAYLOAD*);
    void LoadConfiguration();
    void OnOsVolumeChanged(const EMPTY_EVENT_PAYLOAD*);
    void OnSoundState(const SOUND_STATE* state);
    void OnSettingChanged();
    void Publish(const char* name, IMODEL* model);

    std::map<std::string, std::unique_ptr<CHANNEL>> channels_;
    int32_t fadeMs_ = 0;
    CHANNEL* previous_ = nullptr;
    CONNECTION_LIST connections_;
    std::vector<std::unique_ptr<PENDING_STOP>> pendingStops_;
    std::vector<std::unique_ptr<SETTING>> settings_;
    std::vector<std::pair<const char*, std::unique_ptr<CALL_MODEL>>> commands_;
    MODEL_NODE channelsNode_;
    std::vector<std::pair<std::string, IMODEL*>> published_;
    CALLBACK_HOLDER startupCall_;
    bool loaded_ = false;
};
