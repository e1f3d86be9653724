// EXTERNAL_PLAYBACK_MANAGER: the registered implementation of
// IEXTERNAL_PLAYBACK_MANAGER (log channel "timedomain").
//
// Three 32-bit masks carry the state: the bits in use (one per handle),
// the handles that ask for muting, and the handles whose channel is muted
// by its own model ("sound.<channel>_muted"). The operating system's
// "sound.os_muted" and "sound.os_volume" are looked up at UIReady, or on
// the first update before that.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "databind/callback_viewer.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iexternal_playback_manager.h"

class CALL_MODEL;
struct TIMER_PAYLOAD;
struct EBP_CHANNEL;

// One registration.
struct EBP_HANDLE {
    EBP_CHANNEL* channel = nullptr;  // none: no channel
    uint32_t bit = 0;                // 0: takes no part
    bool voice = false;
    std::unique_ptr<EBP_MUTE_LISTENER> listener;
};

// A named channel: its handles' bits and its own mute model.
struct EBP_CHANNEL {
    std::string name;
    uint32_t mask = 0;
    bool mayMute = true;  // false when listed in "dont_mute_channels"
    std::unique_ptr<BOOL_CALLBACK_VIEWER> model;  // null: no model found
};

class EXTERNAL_PLAYBACK_MANAGER : public IEXTERNAL_PLAYBACK_MANAGER, private EBP_HANDLE_OWNER {
public:
    static constexpr int32_t NO_OVERRIDE = -1;

    // Registers the Startup and UIReady callbacks, listens for
    // APPLICATION_CLOSE and publishes "other"."toggle_mute".
    EXTERNAL_PLAYBACK_MANAGER();
    ~EXTERNAL_PLAYBACK_MANAGER() override;

    void RegisterChannel(EBP_CLIENT_HANDLE* handle, const CSTRING& name, bool voice) override;
    void SetMuteRequest(const EBP_CLIENT_HANDLE& handle, bool on) override;
    void MuteFor(int32_t ms) override;
    bool IsMuted(const EBP_CLIENT_HANDLE* handle) override;
    void SetMuteListener(const EBP_CLIENT_HANDLE& handle, std::unique_ptr<EBP_MUTE_LISTENER> listener) override;
    int32_t GetMutingDelay() override;
    void AddMutingDevice(MUTING_DEVICE* device) override;
    void RemoveMutingDevice(MUTING_DEVICE* device) override;
    void MuteStateChanged() override;

    // The Startup settings of section "sound".
    void ReadSoundSettings();
    // Finds "sound.os_muted" and "sound.os_volume" and watches them, then
    // binds every channel to its model; nothing once "sound.os_muted" was
    // found.
    void LookUpSoundModels();
    // "toggle_mute": stops the automatic updates and sends the current
    // state.
    void ToggleMute();

    // The state sent to the devices last.
    bool IsMuting() const { return muting_; }
    bool IsClosed() const { return closed_; }
    uint32_t GetAllocatedBits() const { return allocated_; }

private:
    void ReleaseHandle(EBP_HANDLE* record) override;

    // The record of a handle of this manager, or null.
    EBP_HANDLE* RecordOf(const EBP_CLIENT_HANDLE& handle) const;
    EBP_CHANNEL* FindOrCreateChannel(const CSTRING& name);
    void BindChannelModel(EBP_CHANNEL* channel);
    void OnChannelModel(EBP_CHANNEL* channel, SOME_MODEL<bool, MODEL_KIND_BOOL>* bound);
    void UpdateMuting();
    void SendMuteState();
    void OnUIReady();
    void OnStartup();
    void OnTimedMuteEnd(const TIMER_PAYLOAD* payload);
    void OnApplicationClose(const int32_t* code);

    std::list<EBP_HANDLE> handles_;
    std::map<std::string, std::unique_ptr<EBP_CHANNEL>> channels_;
    uint32_t allocated_ = 0;
    uint32_t requests_ = 0;
    uint32_t channelMuted_ = 0;
    std::vector<MUTING_DEVICE*> devices_;

    bool muting_ = false;
    bool lastReported_ = false;
    bool closed_ = false;
    bool toggled_ = false;
    bool modelsLookedUp_ = false;
    // While the models are being bound, updates wait for its end.
    bool binding_ = false;
    CALLBACK_HOLDER timedMute_;

    std::unique_ptr<BOOL_CALLBACK_VIEWER> osMuted_;
    std::unique_ptr<INT_CALLBACK_VIEWER> osVolume_;
    std::unique_ptr<CALL_MODEL> toggleMute_;
    bool togglePublished_ = false;

    bool nonVoicesAlwaysMuted_ = false;
    int32_t delayOverride_ = NO_OVERRIDE;

    CALLBACK_HOLDER startup_;
    CALLBACK_HOLDER uiReady_;
    CONNECTION_LIST connections_;
};
