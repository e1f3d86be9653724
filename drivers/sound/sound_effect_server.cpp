/*
 * Plays named sound effects as their entries in the "media" configuration describe. PlayEffect
 * checks the entry, offers the effect to the hooks, and then either starts it or queues it until
 * the muting handler reports that external playback is silent. Each started effect carries a
 * completion that leads back to OnEffectPlayDone, and the shared count of playing effects decides
 * when the sound state events are fired and the mute is released. OnStartup has to run before
 * effects can play, since it obtains the configuration and creates the muting handler.
 */
#include "drivers/sound/sound_effect_server.h"

#include <functional>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "config/hierarchical_config.h"
#include "databind/call_model.h"
#include "drivers/sound/sound_configuration.h"
#include "drivers/sound/sound_events.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "kvcore/interface/service_ref.h"

namespace SOUND_SYSTEM {
namespace {

constexpr int32_t WIDE_TEXT_ARGUMENT = 261;
const char* const SOUND_GROUP = "sound";
const char* const PLAY_EFFECT = "play_effect";

CSTRING Literal(const char* text) { return CSTRING::ConstructLiteral(text); }

// "play_effect": one text argument, the effect's name.
class PLAY_EFFECT_COMMAND : public CALL_FUNCTOR {
public:
    explicit PLAY_EFFECT_COMMAND(std::function<void(const CSTRING&)> run) : run_(std::move(run)) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 1;
        *requiredCount = 1;
    }
    // When the argument cannot be read as text, nothing is run, yet the result is 0 as well, so
    // the caller cannot tell the two cases apart. The name is converted to UTF-8 because effect
    // references hold narrow text.
    int32_t Invoke(CALL_ARGS& args) override {
        WSTRING name;
        if (!args.GetWString(0, name)) return 0;
        run_(WideToUtf8N(name.GetText(), name.GetLength()));
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? WIDE_TEXT_ARGUMENT : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    std::function<void(const CSTRING&)> run_;
};

}  // namespace

// The completion of one playing effect.
class SOUND_EFFECT_SERVER::EFFECT_DONE : public SOUND_DONE_CALLBACK {
public:
    EFFECT_DONE(std::weak_ptr<SOUND_EFFECT_SERVER*> server, std::unique_ptr<SOUND_DONE_CALLBACK> done,
                const CSTRING& channel)
        : server_(std::move(server)), done_(std::move(done)), channel_(channel) {}
    // Has to run once per started effect, since each call takes one off the server's count. While
    // the server lives, the caller's callback goes through it, so the count is settled first. Once
    // the server is gone, the callback is invoked directly, from a local that keeps it alive even
    // if this object is destroyed during the call.
    void Invoke() override {
        if (std::shared_ptr<SOUND_EFFECT_SERVER*> server = server_.lock()) {
            (*server)->OnEffectPlayDone(std::move(done_), channel_);
        } else if (done_) {
            std::unique_ptr<SOUND_DONE_CALLBACK> done = std::move(done_);
            done->Invoke();
        }
    }
    // The server's own: a detach of the caller's callbacks must not end
    // the effect uncounted.
    bool IsBoundTo(const void*) const override { return false; }

private:
    // Weak, because the player may still hold this completion after the server has been destroyed.
    std::weak_ptr<SOUND_EFFECT_SERVER*> server_;
    std::unique_ptr<SOUND_DONE_CALLBACK> done_;
    CSTRING channel_;
};

// The end of a channel test's file.
class SOUND_EFFECT_SERVER::CHANNEL_TEST_DONE : public SOUND_DONE_CALLBACK {
public:
    explicit CHANNEL_TEST_DONE(const CSTRING& channel) : channel_(channel) {}
    // Needs no server object, so a test that ends after the server's destruction can still report
    // its end.
    void Invoke() override { FireSoundState(0, channel_); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    CSTRING channel_;
};

// The command's lambda captures this object, and the player is kept by reference, so the player
// has to outlive the server. Effects started by the command carry only a name, leave the id at 0
// and have no done callback. The remaining setup waits for the two director phases.
SOUND_EFFECT_SERVER::SOUND_EFFECT_SERVER(SOUND_EFFECT_PLAYER& player)
    : player_(player),
      playEffect_(new CALL_MODEL(std::make_unique<PLAY_EFFECT_COMMAND>([this](const CSTRING& name) {
          std::unique_ptr<SOUND_DONE_CALLBACK> none;
          EFFECT_REFERENCE effect;
          effect.name = name;
          (void)PlayEffect(effect, none);
      }))),
      self_(std::make_shared<SOUND_EFFECT_SERVER*>(this)) {
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 103};
        director->RegisterPhaseCallback(&startupPhase_, NewCallback(this, &SOUND_EFFECT_SERVER::OnStartup), &startup);
        const PHASE_CALLBACK_SPEC prepare{PHASE_PREPARE_FOR_UI, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&prepareForUiPhase_, NewCallback(this, &SOUND_EFFECT_SERVER::OnPrepareForUI),
                                        &prepare);
    }
}

SOUND_EFFECT_SERVER::~SOUND_EFFECT_SERVER() {
    startupPhase_.Reset(0);
    prepareForUiPhase_.Reset(0);
    // From here on, completions of effects still playing can no longer lock the server and call
    // their callers' callbacks themselves.
    self_.reset();
    // Discarded unplayed: their done callbacks go uncalled.
    container_.clear();
    // The command is withdrawn before its model is freed, and only if publishing had succeeded.
    if (published_) WithdrawGroupChild(SOUND_GROUP, PLAY_EFFECT, playEffect_.get());
    playEffect_.reset();
    mutingHandler_.reset();
}

void SOUND_EFFECT_SERVER::OnStartup() {
    SERVICE_REF<IHIERARCHICAL_CONFIG_SERVER> server;
    if (server.Acquire()) media_ = server->GetOrCreate(Literal("media"));
    // The old handler is destroyed before the new one is built; otherwise both would be registered
    // as the client "effects" for a moment.
    mutingHandler_.reset();
    mutingHandler_ = std::make_unique<SOUND_EFFECT_MUTING_HANDLER>(
        std::unique_ptr<SOUND_EFFECT_MUTING_HANDLER::READY_CALLBACK>(
            NewCallback(this, &SOUND_EFFECT_SERVER::FlushContainer)));
    startupPhase_.Reset(0);
}

void SOUND_EFFECT_SERVER::OnPrepareForUI() {
    if (!published_) published_ = PublishGroupChild(SOUND_GROUP, PLAY_EFFECT, playEffect_.get());
    prepareForUiPhase_.Reset(0);
}

void SOUND_EFFECT_SERVER::Log(const char* format, const CSTRING& name) const {
    if (mutingHandler_ && mutingHandler_->IsLogging()) LOG(ttsmanager, 3, format, name.GetText());
}

void SOUND_EFFECT_SERVER::FireSoundState(int32_t started, const CSTRING& channel) {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server == nullptr) return;
    const SOUND_STATE payload{started, channel};
    SOUND_STATE_EVENT::Fire(SOUND_STATE_EVENT::GetSignal(server), &payload);
}

// Returns 1 when a hook took the effect or it was started or queued, and 0 when it will not play.
// The checks that can still fail come before `done` is moved into the record, so after those the
// caller keeps its callback. A muted entry is turned away before the hooks are asked, whereas the
// file and channel are examined after them, so a hook can take an effect that has no file name.
int32_t SOUND_EFFECT_SERVER::PlayEffect(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done) {
    Log("SOUND_EFFECT_SERVER::PlayEffect %s", effect.name);
    if (media_ == nullptr) return 0;
    const HCONFIG_HANDLE entry = media_->GetNode(effect.name);
    const CSTRING group = Literal(SOUND_GROUP);
    if (media_->GetBool(entry, group, Literal("muted"), 0) != 0) return 0;
    const int32_t answer = player_.AskEffectHooks(effect, done);
    if (answer == SOUND_EFFECT_HOOK::EFFECT_TAKEN) return 1;
    if (answer == SOUND_EFFECT_HOOK::EFFECT_REFUSED) return 0;
    const CSTRING channel = media_->GetNarrowString(entry, group, Literal("channel"), Literal("effect"));
    const WSTRING file = media_->GetString(entry, group, Literal("filename"), WSTRING());
    if (file.GetLength() == 0) return 0;
    const int32_t type = SoundTypeOfVolumeChannel(channel);
    if (type < 0 || !player_.IsRunning() || !player_.IsTypeAudible(type)) return 0;
    auto record = std::make_unique<EFFECT_RECORD>();
    record->effect = effect;
    record->done = std::move(done);
    if (media_->GetBool(entry, group, Literal("epb_muting_needed"), 0) != 0 && mutingHandler_) {
        // Queued before the request, because RequestMute calls FlushContainer at once when
        // playback is already muted; a record added afterwards would miss that flush.
        PushToContainer(std::move(record));
        mutingHandler_->RequestMute();
    } else {
        PlayEffectAndDelete(std::move(record));
    }
    return 1;
}

void SOUND_EFFECT_SERVER::PushToContainer(std::unique_ptr<EFFECT_RECORD> record) {
    Log("SOUND_EFFECT_SERVER::PushToContainer %s", record->effect.name);
    container_.push_back(std::move(record));
}

void SOUND_EFFECT_SERVER::FlushContainer() {
    Log("SOUND_EFFECT_SERVER::FlushContainer", CSTRING());
    // Each record leaves the queue before it is played, and the queue is examined afresh every
    // round. An effect queued from within a play is therefore handled as well, and none is played
    // twice.
    while (!container_.empty()) {
        std::unique_ptr<EFFECT_RECORD> record = std::move(container_.front());
        container_.pop_front();
        PlayEffectAndDelete(std::move(record));
    }
}

// The record holds only the reference and the callback, so channel and file are read from the
// configuration again. An effect that waited for the mute thus plays with the settings in force
// now.
void SOUND_EFFECT_SERVER::PlayEffectAndDelete(std::unique_ptr<EFFECT_RECORD> record) {
    Log("SOUND_EFFECT_SERVER::PlayEffectAndDelete %s", record->effect.name);
    const CSTRING group = Literal(SOUND_GROUP);
    const HCONFIG_HANDLE entry = media_ ? media_->GetNode(record->effect.name) : HCONFIG_HANDLE();
    const CSTRING channel =
        media_ ? media_->GetNarrowString(entry, group, Literal("channel"), Literal("effect")) : Literal("effect");
    const WSTRING file = media_ ? media_->GetString(entry, group, Literal("filename"), WSTRING()) : WSTRING();
    const int32_t type = SoundTypeOfVolumeChannel(channel);
    // Only the step from silence to sound is announced. For two overlapping effects the count runs
    // 1, 2, 1, 0, giving one start event and one end event. It is raised before PlayFile so that a
    // completion arriving during that call is counted correctly.
    if (playing_ == 0) FireSoundState(1, channel);
    ++playing_;
    auto* completion = new EFFECT_DONE(self_, std::move(record->done), channel);
    CSTRING name = WideToUtf8N(file.GetText(), file.GetLength());
    // The mark is added only when missing: "click.wav" becomes "!click.wav", while "!click.wav"
    // stays as it is. The length test comes first, so an empty name's first character is not read.
    if (name.GetLength() == 0 || name.GetText()[0] != '!') {
        const std::string marked = "!" + std::string(name.GetText(), size_t(name.GetLength()));
        name = CSTRING::ConstructFromChars(marked.data(), int32_t(marked.size()));
    }
    player_.PlayFile(type, player_.GetEffectPath(name), Literal("app"), EFFECT_REQUEST_FLAGS, completion);
}

void SOUND_EFFECT_SERVER::OnEffectPlayDone(std::unique_ptr<SOUND_DONE_CALLBACK> done, const CSTRING& channel) {
    Log("SOUND_EFFECT_SERVER::OnEffectPlayDone", CSTRING());
    if (playing_ > 0 && --playing_ == 0) {
        FireSoundState(0, channel);
        // Asked for without knowing whether any effect needed the mute; the handler ignores it
        // unless its state is muted.
        if (mutingHandler_) mutingHandler_->RequestUnmute();
    }
    // Invoked last, so that a callback which starts another effect finds the count settled, and
    // its mute request can cancel the release just scheduled.
    if (done) done->Invoke();
}

// Bypasses the hooks, the muting and the playing count, and fires its own start and end events.
// Only "alarmeffect" and "ding" are accepted; any other kind does nothing.
void SOUND_EFFECT_SERVER::PlayChannelTest(const CSTRING& kind, const WSTRING& file) {
    const WSTRING path = player_.GetEffectPath(WideToUtf8N(file.GetText(), file.GetLength()));
    const std::string text(kind.GetText(), size_t(kind.GetLength()));
    const int32_t type = text == "alarmeffect" ? SOUND_TYPE_ALARM : text == "ding" ? SOUND_TYPE_DING : -1;
    if (type < 0 || !player_.IsTypeAudible(type)) return;
    // Stopped before the start event is fired, so that an end event caused by this stop does not
    // follow the new start.
    player_.StopType(type);
    const CSTRING channel = Literal(SOUND_TYPE_VOLUME_CHANNELS[type]);
    FireSoundState(1, channel);
    player_.PlayFile(type, path, Literal("app"), EFFECT_REQUEST_FLAGS, new CHANNEL_TEST_DONE(channel));
}

}  // namespace SOUND_SYSTEM
