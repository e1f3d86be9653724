// The volume channels: the user's settings, the configured priorities and
// rules, ducking and pausing the other channels, fades of a channel that
// comes back, and the channel activity from events and commands.
#include "drivers/volume/volume_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/variant_array.h"
#include "config/config_file.h"
#include "databind/call_model.h"
#include "drivers/sound/sound_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/kvcore/main_loop_test_support.h"
#include "tests/support/log_capture.h"

namespace volume_channel_test {

using TEXTS = std::vector<std::string>;
using VOLUMES = std::vector<int32_t>;

// Records what a channel asks of it.
class RECORDING_SINK : public VOLUME_SINK {
public:
    void SetVolume(uint16_t volume) override {
        volumes.push_back(volume);
        // Volumes are kept in both lists: volumes for their values alone, calls for their order
        // among the pauses and resumes.
        calls.push_back("volume " + std::to_string(volume));
    }
    int32_t IsMuted() override { return paused ? 1 : 0; }
    void SetMuted(bool pause) override {
        paused = pause;
        calls.push_back(pause ? "pause" : "resume");
    }
    VOLUMES TakeVolumes() {
        VOLUMES taken;
        taken.swap(volumes);
        // Both records are cleared, so take the order from calls before asking for the volumes.
        calls.clear();
        return taken;
    }
    // Answers -1 when nothing was set since the last take, which can't be confused with a volume
    // of 0.
    int32_t Last() const { return volumes.empty() ? -1 : volumes.back(); }

    bool paused = false;
    VOLUMES volumes;
    TEXTS calls;
};

class VolumeChannelTest : public main_loop_test::MainLoopDirectorTest {
protected:
    void SetUp() override {
        MainLoopDirectorTest::SetUp();
        log_.reset();
        config_->Set(u"debug", u"log_1", u"test_capture:sound2:5");
        capture_.reset(new test_support::LOG_CAPTURE("sound2"));
        sysConfig_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
        ASSERT_NE(sysConfig_, nullptr);
        sysConfig_->AddLayer(sysConfig_->NewFile(false), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
    }
    void TearDown() override {
        // The manager holds pointers to the sinks, and these are declared after it and so
        // destroyed before it. It has to end here, not with the members.
        manager_.reset();
        if (sysConfig_) repository_->ReleaseService(ISYSCONFIG::NAME(), sysConfig_);
        capture_.reset();
        MainLoopDirectorTest::TearDown();
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        auto wide = [](const std::string& text) {
            return WSTRING::ConstructFromNarrow(text.data(), static_cast<int32_t>(text.size()));
        };
        sysConfig_->SetString(wide(section), wide(key), wide(value));
    }
    // The manager with the three-channel list and the sinks attached, loaded.
    VOLUME_MANAGER* Make(const std::string& channels = "vmc_phone,vmc_voice,vmc_effect") {
        // The channel list and the rules have to be set before Load. The sinks are attached in the
        // reverse of the default list's order, so the priorities can't come from the order of
        // attaching.
        Set("volume_channels", "channels", channels);
        manager_.reset(new VOLUME_MANAGER());
        manager_->AttachSink("vmc_effect", &effect_);
        manager_->AttachSink("vmc_voice", &voice_);
        manager_->AttachSink("vmc_phone", &phone_);
        manager_->Load();
        // Drops what loading sent to the sinks, so a test sees only the effects of its own steps.
        for (RECORDING_SINK* sink : {&effect_, &voice_, &phone_}) sink->TakeVolumes();
        return manager_.get();
    }
    void State(int32_t started, const char* channel) {
        const SOUND_STATE state{started, CSTRING::ConstructCopy(channel)};
        SOUND_STATE_EVENT::Fire(SOUND_STATE_EVENT::GetSignal(GetGlobalEventServer()), &state);
    }
    IMODEL* Model(int32_t kind, const std::string& path) {
        return GetSysModelLookup()->TryGetModel(kind, path.c_str(), static_cast<int32_t>(path.size()), false, 0);
    }
    void Invoke(const char* path, const char* argument = nullptr) {
        IMODEL* model = Model(MODEL_KIND_CALL, path);
        // In a helper the ASSERT leaves only the helper: the test goes on after a missing command,
        // though it is marked as failed.
        ASSERT_NE(model, nullptr) << path;
        VARIANT_ARRAY stack;
        int32_t count = 0;
        if (argument) {
            const WSTRING wide = WSTRING::ConstructFromNarrow(argument, static_cast<int32_t>(strlen(argument)));
            stack.AddEmpty()->SetWString(wide.GetText());
            count = 1;
        }
        CALL_ARGS args(&stack, 0, count, -1);
        static_cast<CALL_MODEL*>(model)->Invoke(args);
    }
    // Runs the timers through `ms` of fake time in 10 ms steps.
    void Pass(int32_t ms) {
        // The steps are shorter than the 50 ms period of a fade, so its ticks are run one by one.
        // The condition is never true, which makes each call use up its three rounds.
        for (int32_t t = 0; t < ms; t += 10) {
            clock_->Advance(10);
            RoundsUntil([] { return false; }, 3);
        }
    }
    bool Playing(const std::string& channel) {
        IMODEL* model = Model(MODEL_KIND_BOOL, "sound.channels." + channel + ".is_playing");
        EXPECT_NE(model, nullptr) << channel;
        return model && static_cast<BOOL_VALUE_MODEL*>(model)->Get();
    }

    std::unique_ptr<test_support::LOG_CAPTURE> capture_;
    std::unique_ptr<VOLUME_MANAGER> manager_;
    ISYSCONFIG* sysConfig_ = nullptr;
    RECORDING_SINK effect_, voice_, phone_;
};

TEST_F(VolumeChannelTest, SettingsLiveUnderSoundKeptInRangeAndMutedMeansSilent) {
    Set("sound", "voice_volume", "300");
    Set("sound", "ding_muted", "1");
    Make();
    for (const char* key : {"effect_volume", "voice_volume", "alert_volume", "ding_volume"}) {
        EXPECT_NE(Model(MODEL_KIND_INT, std::string("sound.") + key), nullptr) << key;
    }
    for (const char* key : {"effect_muted", "voice_muted", "alert_muted", "ding_muted"}) {
        EXPECT_NE(Model(MODEL_KIND_BOOL, std::string("sound.") + key), nullptr) << key;
    }
    EXPECT_EQ(static_cast<INT_MODEL*>(manager_->GetVolumeModel("vmc_voice"))->Get(), 255);
    // The volume was clamped in the configuration as well, not just in the model: the 300 set
    // above reads back as 255.
    EXPECT_EQ(sysConfig_->GetInt(WSTRING::ConstructCopy(u"sound"), WSTRING::ConstructCopy(u"voice_volume"), -1), 255);
    EXPECT_EQ(manager_->GetVolumeModel("vmc_phone"), nullptr);
    EXPECT_EQ(manager_->GetMutedModel("vmc_tts"), nullptr);

    RECORDING_SINK ding;
    manager_->AttachSink("vmc_ding", &ding);
    manager_->Evaluate();  // nothing active: every sink gets its effective volume
    EXPECT_EQ(ding.Last(), 0);
    EXPECT_EQ(voice_.Last(), 255);
    EXPECT_EQ(phone_.Last(), 255);  // no setting: full
    // Changing the setting is enough to evaluate the channels again, as no call to Evaluate
    // follows.
    static_cast<CONFIG_BOOL_MODEL*>(manager_->GetMutedModel("vmc_ding"))->Set(false);
    EXPECT_EQ(ding.Last(), 255);
    // The sink is a local and would be gone before the manager, so it has to be detached.
    manager_->DetachSink(&ding);
}

TEST_F(VolumeChannelTest, ACallDucksTheEffectsAndItsEndRestoresEveryChannelAtOnce) {
    Set("volume_channels", "volumefade", "1000");
    Set("vmc_phone", "vmc_effect", "30");
    Set("vmc_phone", "enter_script", "-1");
    Set("sound", "effect_volume", "200");
    Make();
    State(1, "vmc_phone");
    // The rule is a percentage of the channel's own volume: 30 percent of 200 is 60.
    EXPECT_EQ(effect_.TakeVolumes(), VOLUMES{60});
    EXPECT_EQ(capture_->Count("MostSignificantVolumeChannel: ===== vmc_phone ====="), 1) << capture_->Dump();
    EXPECT_TRUE(Playing("vmc_phone"));
    State(0, "vmc_phone");
    EXPECT_FALSE(Playing("vmc_phone"));
    // With no channel left active the volumes return at once, although a fade of 1000 ms is
    // configured. The wait below shows that no fade was started beside it.
    EXPECT_EQ(effect_.TakeVolumes(), VOLUMES{200});
    EXPECT_EQ(voice_.Last(), 255);
    EXPECT_EQ(phone_.Last(), 255);
    Pass(200);
    EXPECT_EQ(effect_.TakeVolumes(), VOLUMES{});
}

TEST_F(VolumeChannelTest, TheVoiceFadesUpInFiftyMillisecondStepsWhenTheCallEnds) {
    Set("volume_channels", "volumefade", "1000");
    Set("vmc_phone", "vmc_effect", "30");
    Make();
    State(1, "vmc_phone");
    // The voice starts while the call leads. It is still active when the call ends, so it becomes
    // the leader and fades up instead of being restored at once.
    State(1, "vmc_voice");
    voice_.TakeVolumes();
    State(0, "vmc_phone");
    EXPECT_EQ(voice_.TakeVolumes(), VOLUMES{});
    EXPECT_EQ(manager_->RecordedVolume("vmc_voice"), 100);
    Pass(1100);
    VOLUMES expected;
    // 1000 ms in periods of 50 ms give 20 steps from the recorded 100 up to 255. In whole numbers
    // the first is 100 + 155 / 20 = 107 and the nineteenth 247. The last one is set to the target
    // itself.
    for (int32_t step = 1; step < 20; ++step) expected.push_back(100 + step * 155 / 20);
    expected.push_back(255);
    EXPECT_EQ(voice_.TakeVolumes(), expected);
    EXPECT_EQ(manager_->RecordedVolume("vmc_voice"), 255);
}

TEST_F(VolumeChannelTest, AFadeShorterThanOnePeriodEndsAtTheFirstTick) {
    Set("volume_channels", "volumefade", "30");
    Make();
    State(1, "vmc_phone");
    State(1, "vmc_voice");
    voice_.TakeVolumes();
    State(0, "vmc_phone");
    EXPECT_EQ(voice_.TakeVolumes(), VOLUMES{});
    // 30 ms hold no full period of 50 ms, so the first tick goes straight to the target. 60 ms are
    // enough to reach that tick.
    Pass(60);
    EXPECT_EQ(voice_.TakeVolumes(), VOLUMES{255});
}

TEST_F(VolumeChannelTest, APauseRuleHoldsTheChannelUntilItIsSetAgain) {
    Set("vmc_phone", "vmc_voice", "-1");
    Make();
    State(1, "vmc_phone");
    EXPECT_TRUE(voice_.paused);
    // -1 is the pause rule's own value in the record, distinct from 0, which stands for a silenced
    // channel.
    EXPECT_EQ(manager_->RecordedVolume("vmc_voice"), -1);
    State(0, "vmc_phone");
    EXPECT_TRUE(voice_.paused);  // the no-channel path leaves pauses alone
    voice_.calls.clear();
    State(1, "vmc_voice");
    // The volume goes to 0 before the sink resumes, so it can't be heard for a moment at its old
    // level.
    EXPECT_EQ(voice_.calls, (TEXTS{"volume 0", "resume", "volume 255"}));
    EXPECT_EQ(manager_->RecordedVolume("vmc_voice"), 255);
}

TEST_F(VolumeChannelTest, AMutedLeaderIsSilencedAndTheNextChannelLeads) {
    Make();
    State(1, "vmc_effect");
    State(1, "vmc_voice");
    EXPECT_EQ(capture_->Count("===== vmc_voice ====="), 1);
    voice_.TakeVolumes();
    static_cast<CONFIG_BOOL_MODEL*>(manager_->GetMutedModel("vmc_voice"))->Set(true);
    // Silenced as a candidate, then again as a channel the new leader has no rule for.
    EXPECT_EQ(voice_.TakeVolumes(), (VOLUMES{0, 0}));
    EXPECT_EQ(manager_->RecordedVolume("vmc_voice"), 0);
    // Effect led once when it started alone and leads again now that the muted voice is passed
    // over.
    EXPECT_EQ(capture_->Count("===== vmc_effect ====="), 2) << capture_->Dump();
}

TEST_F(VolumeChannelTest, OnlyTheFirstStartAndTheLastStopEvaluate) {
    Make();
    struct STEP {
        int32_t started;
        bool evaluates;
    };
    // The starts are counted: 1, 2, 1, 0. Only the steps from 0 to 1 and from 1 to 0 evaluate, and
    // a stop at 0 is ignored rather than counted below it.
    const STEP steps[] = {{1, true}, {1, false}, {0, false}, {0, true}, {0, false}};
    for (const STEP& step : steps) {
        // The phone sink serves as the witness, since an evaluation sends it a volume even though
        // another channel started.
        const size_t before = phone_.volumes.size();
        State(step.started, "vmc_effect");
        EXPECT_EQ(phone_.volumes.size() > before, step.evaluates) << step.started;
    }
}

TEST_F(VolumeChannelTest, VoiceStopsCountHalfASecondLaterEach) {
    Make();
    State(1, "vmc_voice");
    State(1, "vmc_voice");
    const uint64_t first = clock_->Now();
    State(0, "vmc_voice");
    clock_->Advance(100);
    State(0, "vmc_voice");
    effect_.TakeVolumes();
    EXPECT_TRUE(Playing("vmc_voice"));
    // Each stop waits 500 ms of its own: the first was fired at 0, the second at 100, so they
    // count at 500 and 600.
    const uint64_t expected[] = {500, 600};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(RoundsUntil([this] { return !effect_.volumes.empty(); }, 1000));
        EXPECT_EQ(clock_->Now() - first, expected[i]);
        EXPECT_EQ(effect_.TakeVolumes(), VOLUMES{255});  // evaluated
        // Two starts need two counted stops, so the voice still plays after the first. That first
        // stop evaluates all the same, unlike the first of two effect stops.
        EXPECT_EQ(Playing("vmc_voice"), i == 0);
    }
}

TEST_F(VolumeChannelTest, CommandsAndChannelsOutsideTheListBehaveAsLeftOpen) {
    Set("vmc_phone", "vmc_nowhere", "20");  // names no channel: nothing
    // The effect channel is left out of the list here, though its sink is attached, so it and the
    // user channel rank as unlisted.
    Make("vmc_phone,vmc_voice");
    RECORDING_SINK user;
    Invoke("sound.user_start");  // no "vmc_user" yet: nothing
    manager_->AttachSink("vmc_user", &user);
    Invoke("sound.user_start");
    EXPECT_TRUE(Playing("vmc_user"));
    EXPECT_EQ(capture_->Count("===== vmc_user ====="), 1);
    Invoke("sound.channel_start", "vmc_effect");  // unlisted too: the first by name wins the tie
    EXPECT_EQ(capture_->Count("===== vmc_effect ====="), 1);
    Invoke("sound.channel_start", "vmc_voice");
    EXPECT_EQ(capture_->Count("===== vmc_voice ====="), 1);  // listed beats unlisted
    // The phone stands before the voice in the list and so takes the lead from it, although both
    // are active.
    Invoke("sound.channel_start", "vmc_phone");
    EXPECT_EQ(capture_->Count("===== vmc_phone ====="), 1);
    Invoke("sound.channel_start", "vmc_unknown");  // nothing
    Invoke("sound.user_stop");
    // A stop without a matching start changes nothing.
    Invoke("sound.user_stop");
    EXPECT_FALSE(Playing("vmc_user"));
    manager_->DetachSink(&user);
}

}  // namespace volume_channel_test
