// SOUND_EFFECT_SERVER: plays the named sound effects ("effects.ui.button"
// and the others) that the UI, the scripts and the services ask for. Each
// name is an entry of the hierarchical configuration "media", whose group
// "sound" says whether the effect is muted ("muted"), the volume channel
// it plays on ("channel", one of the sound types' channels), its file
// ("filename", played as "!<name>" from the effect folder) and whether
// the device's external playback must be muted first
// ("epb_muting_needed"). Such effects wait in the container until the
// muting handler confirms the mute.
//
// The start of the first playing effect and the end of the last one are
// announced with SOUND_STATE_EVENT {1 / 0, channel}, which the volume
// channels duck by. A member of the sound system; main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include "basic/kvstring.h"
#include "drivers/sound/sound_effect_hooks.h"
#include "drivers/sound/sound_effect_muting_handler.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iovu_sound_graph.h"

class CALL_MODEL;
class HIERARCHICAL_CONFIG;

namespace SOUND_SYSTEM {

// What the server needs of the sound system.
class SOUND_EFFECT_PLAYER {
public:
    // The effect hooks' answer (SOUND_EFFECT_HOOK); `done` as there.
    virtual int32_t AskEffectHooks(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done) = 0;
    // The graph is built and running.
    virtual bool IsRunning() const = 0;
    virtual bool IsTypeAudible(int32_t type) const = 0;
    // The path of an effect file by its name (no extension).
    virtual WSTRING GetEffectPath(const CSTRING& name) = 0;
    // Plays the file; `completion` (owned, may be null) is called once on
    // the main thread when the request has ended, played or not.
    virtual void PlayFile(int32_t type, const WSTRING& name, const CSTRING& root, uint32_t flags,
                          SOUND_DONE_CALLBACK* completion) = 0;
    virtual void StopType(int32_t type) = 0;

protected:
    ~SOUND_EFFECT_PLAYER() = default;
};

class SOUND_EFFECT_SERVER {
public:
    // The request flags of effect files: opened through the sound cache.
    static constexpr uint32_t EFFECT_REQUEST_FLAGS = 32;

    // Registers the Startup (103) and PrepareForUI (100) phase callbacks.
    explicit SOUND_EFFECT_SERVER(SOUND_EFFECT_PLAYER& player);
    // Queued effects are discarded unplayed, their done callbacks destroyed
    // uncalled; then the command and the muting handler go.
    ~SOUND_EFFECT_SERVER();
    SOUND_EFFECT_SERVER(const SOUND_EFFECT_SERVER&) = delete;
    SOUND_EFFECT_SERVER& operator=(const SOUND_EFFECT_SERVER&) = delete;

    // 1: accepted (played, queued, or taken over by a hook), `done` is then
    // the server's (or the hook's) and is called once when the effect has
    // ended; 0: not played, `done` stays the caller's.
    int32_t PlayEffect(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done);
    // The channel test: kind "alarmeffect" plays the file on the alarm
    // type, "ding" on the ding type (stopping what the type plays first);
    // any other kind does nothing.
    void PlayChannelTest(const CSTRING& kind, const WSTRING& file);

    // The phases: the "media" configuration and the muting handler, and
    // the command "sound"."play_effect".
    void OnStartup();
    void OnPrepareForUI();

    int32_t GetPlayingCount() const { return playing_; }
    size_t GetQueuedCount() const { return container_.size(); }
    SOUND_EFFECT_MUTING_HANDLER* GetMutingHandler() const { return mutingHandler_.get(); }

private:
    struct EFFECT_RECORD {
        EFFECT_REFERENCE effect;
        std::unique_ptr<SOUND_DONE_CALLBACK> done;
    };
    class EFFECT_DONE;
    class CHANNEL_TEST_DONE;

    void PushToContainer(std::unique_ptr<EFFECT_RECORD> record);
    // The muting handler's ready callback.
    void FlushContainer();
    void PlayEffectAndDelete(std::unique_ptr<EFFECT_RECORD> record);
    void OnEffectPlayDone(std::unique_ptr<SOUND_DONE_CALLBACK> done, const CSTRING& channel);
    static void FireSoundState(int32_t started, const CSTRING& channel);
    void Log(const char* format, const CSTRING& name) const;

    SOUND_EFFECT_PLAYER& player_;
    std::deque<std::unique_ptr<EFFECT_RECORD>> container_;
    int32_t playing_ = 0;
    std::unique_ptr<SOUND_EFFECT_MUTING_HANDLER> mutingHandler_;
    HIERARCHICAL_CONFIG* media_ = nullptr;
    std::unique_ptr<CALL_MODEL> playEffect_;
    bool published_ = false;
    CALLBACK_HOLDER startupPhase_;
    CALLBACK_HOLDER prepareForUiPhase_;
    // What the completions of playing effects reach the server by; a
    // completion that outlives the server only calls its done callback.
    std::shared_ptr<SOUND_EFFECT_SERVER*> self_;
};

}  // namespace SOUND_SYSTEM
