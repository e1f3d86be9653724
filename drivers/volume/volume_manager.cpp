/*
 * Mixes named sound channels by priority and pushes the resulting levels into the sinks attached
 * to them. Commands and sound events move a channel's activity count; when that count leaves or
 * returns to zero, Evaluate picks the active channel with the lowest priority number, applies its
 * rules to the others and gives the rest their own level. Setting changes and OS volume events run
 * the same Evaluate, so a level is recomputed from current state and not patched. Load must come
 * first, because it creates the settings, priorities and rules that Evaluate reads. Main-thread
 * timers carry fades and delayed voice stops, and they hold raw pointers into objects the manager
 * owns.
 */
#include "drivers/volume/volume_manager.h"

#include <functional>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/settings_store.h"
#include "basic/variant_array.h"
#include "config/config_tree_node.h"
#include "databind/change_hook.h"
#include "drivers/sound/sound_events.h"
#include "drivers/sound/sound_system.h"
#include "drivers/volume/os_volume_events.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Serves twice: as the settings section of the volume and mute keys, and as the group under which
// the models are published.
constexpr const char* SECTION = "sound";
constexpr int32_t CHANNEL_COUNT = 8;
constexpr int32_t UNLISTED = 0x7FFFFFFF;  // after every listed channel
// Fades keep to their grid: 0x01 | 0x02 | FIXED_RATE.
constexpr uint32_t FADE_TIMER_FLAGS = 11;
constexpr uint32_t STOP_TIMER_FLAGS = TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED;
constexpr int32_t WIDE_TEXT_ARGUMENT = 261;

// A channel's position in CHANNEL_TABLE is also its index in settings_, so both are always looked
// up through ChannelIndex.
struct CHANNEL_INFO {
    const char* name;
    const char* volumeKey;  // null: no setting
    const char* mutedKey;
    int32_t soundTypes[2];  // the sound system's types, -1 none
};
constexpr CHANNEL_INFO CHANNEL_TABLE[CHANNEL_COUNT] = {
    {"vmc_effect", "effect_volume", "effect_muted", {0, -1}},
    {"vmc_tts", nullptr, nullptr, {-1, -1}},
    {"vmc_voice", "voice_volume", "voice_muted", {1, 2}},
    {"vmc_alarmeffect", "alert_volume", "alert_muted", {3, -1}},
    {"vmc_ding", "ding_volume", "ding_muted", {4, -1}},
    {"vmc_vr", nullptr, nullptr, {-1, -1}},
    {"vmc_user", nullptr, nullptr, {-1, -1}},
    {"vmc_ipod", nullptr, nullptr, {-1, -1}},
};

// Returns -1 for a name outside the table. Such a channel can still exist through the
// configuration or AttachSink, but it has no user setting.
int32_t ChannelIndex(const std::string& name) {
    for (int32_t i = 0; i < CHANNEL_COUNT; ++i) {
        if (name == CHANNEL_TABLE[i].name) return i;
    }
    return -1;
}

// Whether the sound system has paused one of the channel's sound types.
bool AnySoundTypePaused(const std::string& name) {
    const int32_t index = ChannelIndex(name);
    SOUND_SYSTEM::OVU_SOUND_GRAPH* sound = SOUND_SYSTEM::GetSoundSystem();
    if (index < 0 || sound == nullptr) return false;
    // One paused type is enough: for vmc_voice, types 1 and 2 are both asked, and -1 entries are
    // skipped.
    for (int32_t type : CHANNEL_TABLE[index].soundTypes) {
        if (type >= 0 && sound->IsPaused(type) != 0) return true;
    }
    return false;
}

class VOLUME_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new VOLUME_MANAGER(); }
    int IsAvailable() override { return 1; }
};
VOLUME_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IVOLUME_MANAGER::NAME(), "VOLUME_MANAGER", 2);

// The manager lives from core start-up to shut-down.
IVOLUME_MANAGER* g_kept = nullptr;
// Uses the repository passed as the argument, or the global one when there is none. The g_kept
// test keeps a second call from taking another reference that ReleaseManager, which releases once,
// would not give back.
void KeepManager(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository && g_kept == nullptr) {
        g_kept = static_cast<IVOLUME_MANAGER*>(repository->GetService(IVOLUME_MANAGER::NAME()));
    }
}
void ReleaseManager() {
    REPOSITORY* repository = GetRepository();
    if (repository && g_kept) repository->ReleaseService(IVOLUME_MANAGER::NAME(), g_kept);
    g_kept = nullptr;
}
HOOK_REGISTRATION g_hook(PHASE_FIRST, &KeepManager, &ReleaseManager, 100);

// A command: no argument, or one channel name.
class CHANNEL_COMMAND : public CALL_FUNCTOR {
public:
    typedef std::function<void(const std::string&)> RUN;
    CHANNEL_COMMAND(bool named, RUN run) : named_(named), run_(std::move(run)) {}
    // Both counts are equal, so the name of a named command is required and not optional.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = named_ ? 1 : 0;
        *requiredCount = *argCount;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        WSTRING name;
        // A name that cannot be read ends the call before run_, with the same result 0 as a
        // completed command.
        if (named_ && !args.GetWString(0, name)) return 0;
        run_(named_ ? std::string(name.ToNarrow().GetText()) : std::string());
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return named_ && index == 0 ? WIDE_TEXT_ARGUMENT : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    bool named_;
    RUN run_;
};

// Adapter for the settings' change hooks. The first argument is the manager that Load passed as
// hook context, so a moved slider or mute switch takes effect at once.
void OnSettingHook(void* manager, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<VOLUME_MANAGER*>(manager)->Evaluate();
}

// The text as Latin-1: each character's low 8 bits.
std::string Latin1Of(const WSTRING& text) {
    // The narrow copy is kept in a local because GetText points into it while the std::string is
    // built.
    const CSTRING narrow = text.ToNarrow();
    return narrow.GetText() ? std::string(narrow.GetText()) : std::string();
}

}  // namespace

// Held by unique_ptr in channels_, so its address stays fixed while the map grows. The fade timer,
// previous_ and channelsNode_ rely on that.
struct VOLUME_MANAGER::CHANNEL {
    VOLUME_MANAGER* manager = nullptr;
    // Fade progress and length are counted in 50 ms periods, not in milliseconds.
    int32_t fadeStep = 0;
    int32_t fadeLength = 0;
    int32_t fadeStart = 0;
    int32_t fadeTarget = 0;
    // Starts minus stops, never below zero; isPlaying mirrors whether it is above zero.
    int32_t activity = 0;
    BOOL_VALUE_MODEL isPlaying;
    MODEL_NODE node;
    std::string name;
    // A lower number is more important; the first listed channel has 0.
    int32_t priority = UNLISTED;
    // Applied only while this channel leads: other channel's name to a percentage, or -1 to pause
    // it.
    std::map<std::string, int32_t> rules;
    // Recorded level, with -1 meaning paused. SetAllSinks does not touch it; SetChannelVolume,
    // SetPaused and the last fade tick do.
    int32_t volume = 0;
    // Borrowed pointers: a sink must be detached before it is destroyed.
    std::vector<VOLUME_SINK*> sinks;
    CALLBACK_HOLDER fadeTimer;
};

// The commands use Find and not FindOrCreate, so a start or stop for a channel that does not exist
// yet has no effect. They capture this, which is why the destructor withdraws them.
VOLUME_MANAGER::VOLUME_MANAGER() {
    commands_.emplace_back("user_start", std::make_unique<CALL_MODEL>(std::make_unique<CHANNEL_COMMAND>(
                                             false, [this](const std::string&) {
                                                 if (CHANNEL* user = Find("vmc_user")) ChangeActivity(user, 1);
                                             })));
    commands_.emplace_back("user_stop", std::make_unique<CALL_MODEL>(std::make_unique<CHANNEL_COMMAND>(
                                            false, [this](const std::string&) {
                                                if (CHANNEL* user = Find("vmc_user")) ChangeActivity(user, -1);
                                            })));
    commands_.emplace_back("channel_start", std::make_unique<CALL_MODEL>(std::make_unique<CHANNEL_COMMAND>(
                                                true, [this](const std::string& name) {
                                                    if (CHANNEL* channel = Find(name)) ChangeActivity(channel, 1);
                                                })));
    // Calls ChangeActivity directly, so a vmc_voice stop given by this command counts at once,
    // without the delay that ChannelStop adds.
    commands_.emplace_back("channel_stop", std::make_unique<CALL_MODEL>(std::make_unique<CHANNEL_COMMAND>(
                                               true, [this](const std::string& name) {
                                                   if (CHANNEL* channel = Find(name)) ChangeActivity(channel, -1);
                                               })));
    for (auto& command : commands_) Publish(command.first, command.second.get());
    Publish("channels", &channelsNode_);
    // Loading waits for the startup phase; until then settings_ is empty and the setting lookups
    // return null.
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC spec{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&startupCall_, NewCallback(this, &VOLUME_MANAGER::Load), &spec);
    }
}

// The startup callback goes first so that Load cannot run on a dying object. Fade and stop timers
// follow, because their callbacks point into channels_ and pendingStops_.
VOLUME_MANAGER::~VOLUME_MANAGER() {
    startupCall_.Reset(2);
    for (auto& entry : channels_) CancelFade(entry.second.get());
    for (auto& stop : pendingStops_) stop->timer.Reset(2);
    pendingStops_.clear();
    // Without an event server there is nothing left to disconnect from, so the list is only
    // forgotten.
    if (GetGlobalEventServer()) {
        connections_.Clear(2);
    } else {
        connections_.Forget();
    }
    // The node's entries and the published models are raw pointers, so they are taken out before
    // the channels and settings behind them are freed.
    channelsNode_.ClearEntries();
    for (auto& entry : published_) WithdrawGroupChild(SECTION, entry.first.c_str(), entry.second);
    settings_.clear();
    channels_.clear();
}

void VOLUME_MANAGER::Publish(const char* name, IMODEL* model) {
    // Only accepted models are recorded, so the destructor withdraws exactly what was published.
    if (PublishGroupChild(SECTION, name, model)) published_.emplace_back(name, model);
}

// ---- channels and sinks ----

VOLUME_MANAGER::CHANNEL* VOLUME_MANAGER::Find(const std::string& name) const {
    auto found = channels_.find(name);
    return found == channels_.end() ? nullptr : found->second.get();
}

// A new channel starts unlisted, inactive and without rules. Hanging its node under channelsNode_
// makes its is_playing value reachable by channel name.
VOLUME_MANAGER::CHANNEL* VOLUME_MANAGER::FindOrCreate(const std::string& name) {
    if (CHANNEL* channel = Find(name)) return channel;
    auto channel = std::make_unique<CHANNEL>();
    channel->manager = this;
    channel->name = name;
    channel->node.SetChild(&channel->isPlaying, "is_playing");
    // Taken before the move, which leaves the unique_ptr empty.
    CHANNEL* created = channel.get();
    channels_[name] = std::move(channel);
    channelsNode_.SetChild(&created->node, name.c_str());
    return created;
}

// May run before Load: the channel is then created here, and LoadConfiguration later finds it and
// gives it its priority. The sink receives no level at this point, only with the next one pushed
// to the channel.
void VOLUME_MANAGER::AttachSink(const char* name, VOLUME_SINK* sink) {
    if (name == nullptr || sink == nullptr) return;
    FindOrCreate(name)->sinks.push_back(sink);
}

void VOLUME_MANAGER::DetachSink(VOLUME_SINK* sink) {
    for (auto& entry : channels_) {
        std::vector<VOLUME_SINK*>& sinks = entry.second->sinks;
        // Removes every occurrence in every channel. erase already returns the following element,
        // so the iterator advances only past sinks that stay.
        for (auto it = sinks.begin(); it != sinks.end();) it = *it == sink ? sinks.erase(it) : it + 1;
    }
}

IMODEL* VOLUME_MANAGER::GetMutedModel(const char* name) {
    const int32_t index = name ? ChannelIndex(name) : -1;
    // Null before Load, for an unknown name and for a table channel without keys, such as vmc_tts.
    // A returned model belongs to the manager.
    if (index < 0 || index >= static_cast<int32_t>(settings_.size()) || !settings_[index]) return nullptr;
    return &settings_[index]->muted;
}

IMODEL* VOLUME_MANAGER::GetVolumeModel(const char* name) {
    const int32_t index = name ? ChannelIndex(name) : -1;
    if (index < 0 || index >= static_cast<int32_t>(settings_.size()) || !settings_[index]) return nullptr;
    return &settings_[index]->volume;
}

int32_t VOLUME_MANAGER::RecordedVolume(const std::string& name) const {
    const CHANNEL* channel = Find(name);
    return channel ? channel->volume : -2;
}

VOLUME_MANAGER::SETTING* VOLUME_MANAGER::SettingOf(const CHANNEL& channel) const {
    const int32_t index = ChannelIndex(channel.name);
    if (index < 0 || index >= static_cast<int32_t>(settings_.size())) return nullptr;
    return settings_[index].get();
}

// Level on the 0 to 255 scale. A channel without a setting plays at full 255; one set to 180 gives
// 180, or 0 while muted.
int32_t VOLUME_MANAGER::EffectiveVolume(const CHANNEL& channel) const {
    SETTING* setting = SettingOf(channel);
    if (setting == nullptr) return 255;
    return setting->muted.Get() ? 0 : setting->volume.Get();
}

void VOLUME_MANAGER::SetAllSinks(const CHANNEL& channel, int32_t volume) const {
    for (VOLUME_SINK* sink : channel.sinks) sink->SetVolume(static_cast<uint16_t>(volume));
}

// ---- loading ----

void VOLUME_MANAGER::Load() {
    // A second run would replace the settings and connect the events twice.
    if (loaded_) return;
    loaded_ = true;
    // Fills the vector with null entries, which is how SettingOf reports a channel that has no
    // setting.
    settings_.resize(CHANNEL_COUNT);
    // Stops before the last table entry, which has no keys.
    for (int32_t i = 0; i < CHANNEL_COUNT - 1; ++i) {
        const CHANNEL_INFO& info = CHANNEL_TABLE[i];
        if (info.volumeKey == nullptr) continue;
        auto setting = std::make_unique<SETTING>();
        setting->volume.Init(SECTION, info.volumeKey, 255);
        setting->volume.SetRange(0, 255);
        setting->muted.Init(SECTION, info.mutedKey, false);
        // Hooks are added after Init and SetRange, so setting up the model cannot trigger Evaluate
        // before the configuration is read.
        setting->volume.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnSettingHook, this));
        setting->muted.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnSettingHook, this));
        settings_[i] = std::move(setting);
    }
    LoadConfiguration();
    LOG(sound2, 3, "VOLUME_MANAGER: loaded \"volume_channels\" (%d channels)", static_cast<int32_t>(channels_.size()));
    Evaluate();
    // Connected last, so the first event already finds settings, priorities and rules in place.
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        OS_VOLUME_CHANGED_EVENT::Connect(server, &holder, NewCallback(this, &VOLUME_MANAGER::OnOsVolumeChanged),
                                         &connections_, 100);
        SOUND_STATE_EVENT::Connect(server, &holder, NewCallback(this, &VOLUME_MANAGER::OnSoundState), &connections_,
                                   100);
    }
}

// Each missing layer (service, tree root, section, list) ends the read early and leaves the
// channels as they are. Without a list no channel gets a priority, so they all tie as UNLISTED.
void VOLUME_MANAGER::LoadConfiguration() {
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    CONFIG_TREE_GUARD view = config->LockTree();
    if (view.GetRoot() == nullptr) return;
    SETTINGS_STORE* section = view.GetRoot()->GetSubSection(WSTRING::ConstructCopy(u"volume_channels"), false);
    if (section == nullptr) return;
    section->GetInt(WSTRING::ConstructCopy(u"volumefade"), fadeMs_);
    WSTRING list;
    if (!section->GetString(WSTRING::ConstructCopy(u"channels"), list)) return;
    const std::string names = Latin1Of(list);
    if (names.empty()) return;
    int32_t priority = 0;
    size_t begin = 0;
    // Splits at commas without trimming: "vmc_voice,vmc_effect" gives vmc_voice priority 0 and
    // vmc_effect priority 1, while a space after the comma would become part of the name. A name
    // listed twice keeps its later position.
    for (;;) {
        const size_t comma = names.find(',', begin);
        const std::string name = names.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        CHANNEL* channel = FindOrCreate(name);
        channel->volume = 100;
        channel->priority = priority++;
        const WSTRING wideName = WSTRING::ConstructFromNarrow(name.data(), static_cast<int32_t>(name.size()));
        if (SETTINGS_STORE* rules = view.GetRoot()->GetSubSection(wideName, false)) {
            WSTRING_SET keys;
            rules->ListValueNames(keys);
            for (const WSTRING& key : keys) {
                const std::string other = Latin1Of(key);
                // This key shares the section with the rules but names no channel.
                if (other == "enter_script") continue;
                int32_t level = 0;
                if (rules->GetInt(key, level)) channel->rules[other] = level;
            }
        }
        if (comma == std::string::npos) break;
        begin = comma + 1;
    }
}

// ---- evaluation ----

void VOLUME_MANAGER::Evaluate() {
    CHANNEL* best = nullptr;
    for (auto& entry : channels_) {
        CHANNEL* channel = entry.second.get();
        if (channel->activity == 0) continue;
        // On equal priority the channel seen first stays. channels_ is ordered by name, so of two
        // active unlisted channels the alphabetically first one leads.
        if (best != nullptr && channel->priority >= best->priority) continue;
        SETTING* setting = SettingOf(*channel);
        // A muted channel cannot lead, or its rules would lower the others for something nobody
        // hears. It is silenced and the search goes on.
        if (setting != nullptr && setting->muted.Get()) {
            SetChannelVolume(channel, 0, 0);
            continue;
        }
        best = channel;
    }
    // With no leader, every channel gets its own level. Clearing previous_ means the next leader
    // starts without a fade.
    if (best == nullptr) {
        for (auto& entry : channels_) SetAllSinks(*entry.second, EffectiveVolume(*entry.second));
        previous_ = nullptr;
        return;
    }
    LOG(sound2, 3, "MostSignificantVolumeChannel: ===== %s =====", best->name.c_str());
    // Fades only when the lead passes from a more important channel to a lesser one, for example
    // from priority 0 to 2. The other way round the new leader is at full level immediately.
    const int32_t fade = previous_ != nullptr && previous_->priority < best->priority ? fadeMs_ : 0;
    SetChannelVolume(best, EffectiveVolume(*best), fade);
    std::vector<CHANNEL*> handled{best};
    for (const auto& rule : best->rules) {
        CHANNEL* other = Find(rule.first);
        if (other == nullptr) continue;
        // Marked before the checks below, so the last pass skips this channel even if its rule
        // does nothing, as with a value under -1.
        handled.push_back(other);
        if (other->sinks.empty()) continue;
        const int32_t value = rule.second;
        if (value >= 0) {
            SETTING* setting = SettingOf(*other);
            // The percentage scales full volume, or the user's volume if there is one: 50 gives 50
            // * 255 / 100 = 127, and with a setting of 200 it gives 100.
            int32_t level = value * 255 / 100;
            if (setting != nullptr) level = setting->muted.Get() ? 0 : value * setting->volume.Get() / 100;
            SetChannelVolume(other, level, fade);
        } else if (value == -1 && other->volume != -1) {
            // Leaves a channel alone if the sound system has already paused one of its types.
            if (!AnySoundTypePaused(other->name)) {
                // A fade still running would write its next level and, at the end, overwrite the
                // recorded -1.
                CancelFade(other);
                SetPaused(other, true);
            }
        }
    }
    // Channels that neither lead nor appear in a rule play at their own level.
    for (auto& entry : channels_) {
        CHANNEL* channel = entry.second.get();
        bool done = false;
        for (CHANNEL* h : handled) done = done || h == channel;
        if (!done) SetAllSinks(*channel, EffectiveVolume(*channel));
    }
    previous_ = best;
}

void VOLUME_MANAGER::CancelFade(CHANNEL* channel) {
    if (!channel->fadeTimer.IsEmpty()) channel->fadeTimer.Reset(2);
}

// Cancelling first lets the newest target win over a fade in progress.
void VOLUME_MANAGER::SetChannelVolume(CHANNEL* channel, int32_t target, int32_t fadeMs) {
    CancelFade(channel);
    if (channel->volume == -1) {
        // Levels drop to 0 before the sinks are unmuted, so nothing sounds at the old level.
        // SetPaused then records 0, which is where a fade starts.
        SetAllSinks(*channel, 0);
        SetPaused(channel, false);
    }
    THREAD_SERVER* threads = GetThreadServer();
    WORKER_THREAD* main = threads ? threads->GetMainThread() : nullptr;
    // Only a rise is faded; a drop, a zero fade time or a missing main thread applies the target
    // directly.
    if (fadeMs != 0 && channel->volume < target && main != nullptr) {
        channel->fadeStart = channel->volume;
        channel->fadeTarget = target;
        // 500 ms gives 10 steps. A time under 50 ms gives 0, and the first tick then goes straight
        // to the target without reaching the division by fadeLength.
        channel->fadeLength = fadeMs / FADE_PERIOD_MS;
        channel->fadeStep = 0;
        TIMER_SPEC spec{static_cast<uint32_t>(FADE_PERIOD_MS), FADE_TIMER_FLAGS, nullptr};
        channel->fadeTimer = main->AddTimer(NewCallback(channel, &VOLUME_MANAGER::FadeTimer), &spec, 0, nullptr);
        return;
    }
    SetAllSinks(*channel, target);
    channel->volume = target;
}

// The timer callback is bound to the channel, so the manager is reached through its back pointer.
void VOLUME_MANAGER::FadeTimer(CHANNEL* channel, const TIMER_PAYLOAD* payload) {
    channel->manager->OnFadeTick(channel, payload);
}

void VOLUME_MANAGER::VoiceStopTimer(PENDING_STOP* stop, const TIMER_PAYLOAD* payload) {
    stop->manager->OnVoiceStopTimer(stop, payload);
}

void VOLUME_MANAGER::OnFadeTick(CHANNEL* channel, const TIMER_PAYLOAD* payload) {
    // Advances by the number of periods reported, so a tick that covers several skips the levels
    // in between.
    channel->fadeStep += static_cast<int32_t>(payload ? payload->periods : 1);
    if (channel->fadeStep < channel->fadeLength) {
        // Linear steps: from 0 to 255 over 10 steps, step 3 gives 3 * 255 / 10 = 76. The recorded
        // volume stays at the start value until the fade ends.
        SetAllSinks(*channel, channel->fadeStart + channel->fadeStep * (channel->fadeTarget - channel->fadeStart) /
                                                       channel->fadeLength);
        return;
    }
    CancelFade(channel);
    // Sets the exact target, so rounding in the steps leaves no remainder.
    SetAllSinks(*channel, channel->fadeTarget);
    channel->volume = channel->fadeTarget;
}

void VOLUME_MANAGER::SetPaused(CHANNEL* channel, bool paused) {
    for (VOLUME_SINK* sink : channel->sinks) {
        // Touches only sinks whose state differs from the wanted one.
        if ((sink->IsMuted() != 0) != paused) sink->SetMuted(paused);
    }
    if (paused) {
        channel->volume = -1;
    } else if (channel->volume == -1) {
        channel->volume = 0;
    }
}

// ---- activity ----

void VOLUME_MANAGER::ChangeActivity(CHANNEL* channel, int32_t delta) {
    const int32_t before = channel->activity;
    // Clamped at zero, so a surplus stop does not cancel out a later start.
    channel->activity = before + delta < 0 ? 0 : before + delta;
    channel->isPlaying.Set(channel->activity > 0);
    // Only the first start and the last stop can change the leader: 0 to 1 and 1 to 0 evaluate,
    // while 1 to 2 and a stop at 0 do not.
    if ((delta > 0 && before == 0) || (delta < 0 && before > 0 && channel->activity == 0)) Evaluate();
}

void VOLUME_MANAGER::ChannelStart(const std::string& name) {
    if (CHANNEL* channel = Find(name)) ChangeActivity(channel, 1);
}

void VOLUME_MANAGER::ChannelStop(const std::string& name) {
    CHANNEL* channel = Find(name);
    if (channel == nullptr) return;
    if (name != "vmc_voice") {
        ChangeActivity(channel, -1);
        return;
    }
    THREAD_SERVER* threads = GetThreadServer();
    WORKER_THREAD* main = threads ? threads->GetMainThread() : nullptr;
    if (main == nullptr) return;
    // Each stop gets its own entry and timer, so several can be pending. If a new prompt starts
    // within the delay, activity goes 1, 2, 1 and never touches zero. The unique_ptr keeps the
    // address given to the timer valid when the vector grows.
    pendingStops_.push_back(std::make_unique<PENDING_STOP>());
    PENDING_STOP* stop = pendingStops_.back().get();
    stop->manager = this;
    TIMER_SPEC spec{static_cast<uint32_t>(VOICE_STOP_DELAY_MS), STOP_TIMER_FLAGS, nullptr};
    stop->timer = main->AddTimer(NewCallback(stop, &VOLUME_MANAGER::VoiceStopTimer), &spec, 0, nullptr);
}

void VOLUME_MANAGER::OnVoiceStopTimer(PENDING_STOP* stop, const TIMER_PAYLOAD*) {
    stop->timer.Reset(2);
    if (CHANNEL* voice = Find("vmc_voice")) {
        voice->activity = voice->activity > 0 ? voice->activity - 1 : 0;
        voice->isPlaying.Set(voice->activity > 0);
        Evaluate();
    }
    // Erasing frees the object behind stop, so this comes last and nothing may use stop
    // afterwards.
    for (auto it = pendingStops_.begin(); it != pendingStops_.end(); ++it) {
        if (it->get() == stop) {
            pendingStops_.erase(it);
            break;
        }
    }
}

void VOLUME_MANAGER::OnOsVolumeChanged(const EMPTY_EVENT_PAYLOAD*) { Evaluate(); }

void VOLUME_MANAGER::OnSoundState(const SOUND_STATE* state) {
    // A missing source text is rejected here because the std::string built from it below must not
    // get null.
    if (state == nullptr || state->source.GetText() == nullptr) return;
    if (state->state != 0) {
        ChannelStart(state->source.GetText());
    } else {
        ChannelStop(state->source.GetText());
    }
}
