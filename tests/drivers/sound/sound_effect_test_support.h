// Test tools for the sound effects: a sound system stand-in that records
// what it is asked to play and ends sounds when the test says so, an
// external playback manager that confirms mutes when the test says so,
// the "media" configuration from markup, and a recorder of
// SOUND_STATE_EVENT.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "drivers/sound/sound_events.h"
#include "drivers/sound/sound_effect_server.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/ihierarchical_config_server.h"

namespace sound_effect_test {

// Everything the stand-ins saw, in order: "play <type> <path> <root>
// <flags>", "stop <type>", "state <0|1> <channel>", "mute", "unmute",
// "listen", "unlisten", "done <name>".
class JOURNAL {
public:
    void Add(const std::string& line) { lines.push_back(line); }
    int32_t Count(const std::string& line) const;
    std::vector<std::string> lines;
};

class FAKE_EFFECT_PLAYER : public SOUND_SYSTEM::SOUND_EFFECT_PLAYER {
public:
    explicit FAKE_EFFECT_PLAYER(JOURNAL& journal) : journal_(journal) {}
    ~FAKE_EFFECT_PLAYER();

    int32_t AskEffectHooks(const SOUND_SYSTEM::EFFECT_REFERENCE& effect,
                           std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK>& done) override {
        return hooks.Ask(effect, done);
    }
    bool IsRunning() const override { return running; }
    bool IsTypeAudible(int32_t type) const override { return inaudible.count(type) == 0; }
    // "fx/<name>".
    WSTRING GetEffectPath(const CSTRING& name) override;
    void PlayFile(int32_t type, const WSTRING& name, const CSTRING& root, uint32_t flags,
                  SOUND_SYSTEM::SOUND_DONE_CALLBACK* completion) override;
    void StopType(int32_t type) override;

    // Ends the sound played `index`-th (from 0): its completion runs.
    void End(size_t index);
    size_t PlayedCount() const { return completions_.size(); }

    SOUND_SYSTEM::EFFECT_HOOK_LIST hooks;
    bool running = true;
    std::set<int32_t> inaudible;

private:
    JOURNAL& journal_;
    std::vector<std::unique_ptr<SOUND_SYSTEM::SOUND_DONE_CALLBACK>> completions_;
};

// Registered as "FAKE_EFFECT_PLAYBACK_MANAGER", least preferred (a test
// prefers it); the last one made is reached through Get.
class FAKE_PLAYBACK_MANAGER : public IEXTERNAL_PLAYBACK_MANAGER, private EBP_HANDLE_OWNER {
public:
    FAKE_PLAYBACK_MANAGER();
    ~FAKE_PLAYBACK_MANAGER() override;
    static FAKE_PLAYBACK_MANAGER* Get();
    static void SetJournal(JOURNAL* journal);

    void RegisterChannel(EBP_CLIENT_HANDLE* handle, const CSTRING& name, bool voice) override;
    void SetMuteRequest(const EBP_CLIENT_HANDLE& handle, bool on) override;
    void MuteFor(int32_t) override {}
    bool IsMuted(const EBP_CLIENT_HANDLE*) override { return muted; }
    void SetMuteListener(const EBP_CLIENT_HANDLE& handle, std::unique_ptr<EBP_MUTE_LISTENER> listener) override;
    int32_t GetMutingDelay() override { return 0; }
    void AddMutingDevice(MUTING_DEVICE*) override {}
    void RemoveMutingDevice(MUTING_DEVICE*) override {}
    void MuteStateChanged() override {}

    // The external playback is (now) muted or not: the listener hears it.
    void Report(bool state);

    bool muted = false;
    std::string channel;  // of the registration
    bool voice = false;
    int32_t handles = 0;  // registered and not given back

private:
    void ReleaseHandle(EBP_HANDLE* record) override;

    std::unique_ptr<EBP_MUTE_LISTENER> listener_;
};

// Loads the markup (between <config> and </config>) into "media" of the
// server (which the caller keeps while the configuration is used).
void LoadMedia(IHIERARCHICAL_CONFIG_SERVER* server, const std::string& markup);

// Journals every SOUND_STATE_EVENT while it exists.
class STATE_RECORDER {
public:
    explicit STATE_RECORDER(JOURNAL& journal);
    ~STATE_RECORDER();

private:
    void OnState(const SOUND_STATE* state);
    JOURNAL& journal_;
    CONNECTION_LIST connections_;
};

// A done callback that journals "done <name>" once called.
SOUND_SYSTEM::SOUND_DONE_CALLBACK* NewDone(JOURNAL& journal, const std::string& name, int32_t* destroyed = nullptr);

}  // namespace sound_effect_test
