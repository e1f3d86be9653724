/*
 * Checks when the external playback manager mutes other players: which requests count, what it
 * sends to its muting devices and what its listeners hear. Clients register a handle, optionally
 * for a sound channel, and raise or drop a mute request on it. The manager combines these requests
 * with the system volume, the system mute state and the channel's own muted model, then calls Mute
 * or Unmute on the devices. The devices report back separately, and those reports drive IsMuted
 * and the listeners. Settings are written before the start, since each test brings the manager to
 * its running state before using it.
 */
#include "services/playback/external_playback_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/services/playback/playback_test_support.h"

namespace {

using playback_test::PlaybackTest;
using playback_test::RECORDING_DEVICE;
using CALLS = std::vector<std::string>;

const char MUTE_LINE[] = "EXTERNAL_PLAYBACK_MANAGER sending MUTE message";
const char UNMUTE_LINE[] = "EXTERNAL_PLAYBACK_MANAGER sending UN-MUTE message";

// Listener calls, recorded in order.
struct LISTENER_LOG {
    void OnState(bool muted) { states.push_back(muted); }
    std::vector<bool> states;
};

// The callback keeps the raw log pointer, so the log must stay alive for as long as a call can
// arrive. The callback itself belongs to the returned pointer.
std::unique_ptr<EBP_MUTE_LISTENER> ListenerOf(LISTENER_LOG* log) {
    return std::unique_ptr<EBP_MUTE_LISTENER>(NewCallback(log, &LISTENER_LOG::OnState));
}

TEST_F(PlaybackTest, ARequestMutesUnlessTheSystemIsMutedOrSilentAndDroppingItUnmutes) {
    PublishSoundModels();
    RECORDING_DEVICE first;
    RECORDING_DEVICE second;
    Manager()->AddMutingDevice(&first);
    Manager()->AddMutingDevice(&second);
    StartToRunning();
    EBP_CLIENT_HANDLE effects = Register("effects");

    Manager()->SetMuteRequest(effects, true);
    EXPECT_TRUE(Manager()->IsMuting());
    // One request reaches both devices, but the message is logged once, not once per device.
    EXPECT_EQ(first.calls, CALLS{"Mute"});
    EXPECT_EQ(second.calls, CALLS{"Mute"});
    EXPECT_EQ(capture_->Count("timedomain", 3, MUTE_LINE), 1) << capture_->Dump();

    // Each step: the change, whether muting follows, the call it sends.
    struct STEP {
        const char* what;
        std::function<void()> change;
        bool muting;
    };
    // The steps build on one another, so their order matters. The request stays raised through the
    // first four, which is why restoring the volume or the system sound mutes again without a new
    // request.
    const STEP steps[] = {
        {"volume 0", [this]() { osVolume_.Set(0); }, false},
        {"volume 5", [this]() { osVolume_.Set(5); }, true},
        {"os muted", [this]() { osMuted_.Set(true); }, false},
        {"os unmuted", [this]() { osMuted_.Set(false); }, true},
        {"request dropped", [&]() { Manager()->SetMuteRequest(effects, false); }, false},
        {"request raised", [&]() { Manager()->SetMuteRequest(effects, true); }, true},
        {"handle released", [&]() { effects.Reset(); }, false},
    };
    for (const STEP& step : steps) {
        // Cleared before the change, so the comparison below proves that the step sent exactly one
        // call.
        first.calls.clear();
        step.change();
        EXPECT_EQ(Manager()->IsMuting(), step.muting) << step.what;
        EXPECT_EQ(first.calls, CALLS{step.muting ? "Mute" : "Unmute"}) << step.what;
    }
    // The four are volume 0, system muted, request dropped and handle released.
    EXPECT_EQ(capture_->Count("timedomain", 3, UNMUTE_LINE), 4) << capture_->Dump();
    // Releasing the only handle gave its bit back.
    EXPECT_EQ(Manager()->GetAllocatedBits(), 0u);
}

TEST_F(PlaybackTest, ChannelsThatMayNotMuteOrAreMutedThemselvesDoNotMute) {
    struct CASE {
        const char16_t* dontMute;  // null: the key is absent
        bool effectsMuted;
        bool muting;
    };
    // Channel names are compared whole: "effects2" doesn't cover "effects", and the empty item
    // between the commas matches nothing here. The last two cases leave the key out and vary only
    // the channel's own muted model.
    for (const CASE& c : {CASE{u"nav,effects", false, false}, CASE{u"effects2,,nav", false, true},
                          CASE{nullptr, true, false}, CASE{nullptr, false, true}}) {
        // Each case needs a manager that starts with its own setting, so the fixture is taken down
        // and set up again before the setting is written.
        TearDown();
        SetUp();
        if (c.dontMute) config_->Set(u"sound", u"dont_mute_channels", c.dontMute);
        PublishSoundModels();
        effectsMuted_.Set(c.effectsMuted);
        RECORDING_DEVICE device;
        Manager()->AddMutingDevice(&device);
        StartToRunning();
        EBP_CLIENT_HANDLE effects = Register("effects");
        Manager()->SetMuteRequest(effects, true);
        EXPECT_EQ(Manager()->IsMuting(), c.muting) << (c.dontMute ? "listed" : "model") << " " << c.effectsMuted;
        // The request stays raised throughout. The manager follows the model while running, so
        // changing the model alone switches muting on and off.
        if (c.effectsMuted) {
            // The channel's own model releases it.
            effectsMuted_.Set(false);
            EXPECT_TRUE(Manager()->IsMuting());
            effectsMuted_.Set(true);
            EXPECT_FALSE(Manager()->IsMuting());
        }
    }
}

TEST_F(PlaybackTest, AChannelWithoutItsModelIsLoggedAndCountsAsNotMuted) {
    PublishSoundModels();
    StartToRunning();
    // The models have already been looked up by now, so the missing one is reported at
    // registration.
    EBP_CLIENT_HANDLE nav = Register("nav");
    EXPECT_EQ(capture_->Count("timedomain", 1, "EXTERNAL_PLAYBACK_MANAGER did not find model: sound.nav_muted"), 1)
        << capture_->Dump();
    Manager()->SetMuteRequest(nav, true);
    // Without a model the channel counts as audible, and the request takes effect.
    EXPECT_TRUE(Manager()->IsMuting());
}

TEST_F(PlaybackTest, ChannelsRegisteredBeforeUIReadyAreBoundWhenTheModelsAreLookedUp) {
    PublishSoundModels();
    effectsMuted_.Set(true);
    // Creates the manager before the director starts, so that the channel is registered while no
    // models have been looked up.
    Manager();
    EBP_CLIENT_HANDLE effects = Register("effects");
    director_->Start();
    ASSERT_TRUE(RoundsToPhase(PHASE_STARTUP));
    Manager()->SetMuteRequest(effects, true);
    // If the channel had stayed unbound it would count as not muted, and the request would have
    // muted.
    EXPECT_FALSE(Manager()->IsMuting()) << "the first update looks the models up and binds the channel";
    effectsMuted_.Set(false);
    EXPECT_TRUE(Manager()->IsMuting());
}

TEST_F(PlaybackTest, ThirtyTwoHandlesTakeTheBitsAndMoreTakeNoPart) {
    PublishSoundModels();
    StartToRunning();
    std::vector<EBP_CLIENT_HANDLE> handles;
    // Odd handles belong to the "effects" channel, even ones to no channel. Both kinds take a bit.
    for (int i = 0; i < 32; ++i) handles.push_back(Register(i % 2 ? "effects" : ""));
    EXPECT_EQ(Manager()->GetAllocatedBits(), 0xFFFFFFFFu);
    EBP_CLIENT_HANDLE extra = Register("effects");
    // All 32 bits are taken, so the extra handle gets 0. It remains a valid handle, but its
    // requests have no effect.
    EXPECT_EQ(extra.GetRecord()->bit, 0u);
    Manager()->SetMuteRequest(extra, true);
    EXPECT_FALSE(Manager()->IsMuting()) << "the 33rd handle never changes the state";

    // A released handle frees its bit for the next one and drops its request.
    const uint32_t fifth = handles[5].GetRecord()->bit;
    Manager()->SetMuteRequest(handles[5], true);
    EXPECT_TRUE(Manager()->IsMuting());
    handles[5].Reset();
    EXPECT_FALSE(Manager()->IsMuting());
    // Only the released bit is free. The extra handle doesn't move into it; the next registration
    // does.
    EXPECT_EQ(Manager()->GetAllocatedBits(), ~fifth);
    EBP_CLIENT_HANDLE next = Register("");
    EXPECT_EQ(next.GetRecord()->bit, fifth);

    // A channel-less handle's dropped request counts too.
    Manager()->SetMuteRequest(handles[4], true);
    EXPECT_TRUE(Manager()->IsMuting());
    handles[4].Reset();
    EXPECT_FALSE(Manager()->IsMuting());
}

TEST_F(PlaybackTest, NonVoiceHandlesTakeNoPartWhileNonVoicesAreAlwaysMuted) {
    config_->Set(u"sound", u"non_voices_always_muted", u"1");
    PublishSoundModels();
    RECORDING_DEVICE device;
    Manager()->AddMutingDevice(&device);
    StartToRunning();
    EBP_CLIENT_HANDLE music = Register("effects", false);
    // With this setting a non-voice handle gets no bit, just like a handle beyond the 32nd, so its
    // request below can't mute.
    EXPECT_EQ(music.GetRecord()->bit, 0u);
    EXPECT_TRUE(music.GetRecord()->voice);
    Manager()->SetMuteRequest(music, true);
    EXPECT_FALSE(Manager()->IsMuting());
    // The one device has not reported itself muted, so the answer is false.
    EXPECT_FALSE(Manager()->IsMuted(&music)) << "it gets the devices' answer";
    EBP_CLIENT_HANDLE voice = Register("effects", true);
    // The setting leaves voice handles alone: this one gets a bit as usual.
    EXPECT_NE(voice.GetRecord()->bit, 0u);
}

TEST_F(PlaybackTest, MutedOnlyOnceEveryDeviceReportsAndListenersHearEachChangeOnce) {
    PublishSoundModels();
    StartToRunning();
    // With no device left to wait for, the state counts as muted.
    EXPECT_TRUE(Manager()->IsMuted(nullptr)) << "without devices";
    RECORDING_DEVICE first;
    RECORDING_DEVICE second;
    Manager()->AddMutingDevice(&first);
    Manager()->AddMutingDevice(&second);
    EBP_CLIENT_HANDLE effects = Register("effects");
    LISTENER_LOG heard;
    // The request is still down and both devices are unmuted, so the first state heard is false.
    Manager()->SetMuteListener(effects, ListenerOf(&heard));
    EXPECT_EQ(heard.states, std::vector<bool>{false}) << "a new listener hears the state at once";

    Manager()->SetMuteRequest(effects, true);
    first.SetMuted(1);
    // Sending Mute is not enough: the second device has not reported yet.
    EXPECT_FALSE(Manager()->IsMuted(&effects));
    // Repeating the same report changes nothing. Just the second device's report completes the
    // change, so it is logged and passed on once.
    first.SetMuted(1);
    second.SetMuted(1);
    EXPECT_TRUE(Manager()->IsMuted(&effects));
    EXPECT_EQ(capture_->Count("timedomain", 3,
                              "EXTERNAL_PLAYBACK_MANAGER::MuteStateChanged, MuteState: true, LastReported: false"),
              1)
        << capture_->Dump();
    EXPECT_EQ(heard.states, (std::vector<bool>{false, true}));

    LISTENER_LOG later;
    // Replaces the first listener. The new one is told the current state, true, without waiting
    // for a change.
    Manager()->SetMuteListener(effects, ListenerOf(&later));
    EXPECT_EQ(later.states, std::vector<bool>{true});

    // A removed device no longer counts; one destroyed takes itself out.
    {
        RECORDING_DEVICE third;
        Manager()->AddMutingDevice(&third);
        // The third device starts unmuted, so adding it is enough to make the combined state
        // false.
        EXPECT_FALSE(Manager()->IsMuted(nullptr));
    }
    EXPECT_TRUE(Manager()->IsMuted(nullptr));
    Manager()->RemoveMutingDevice(&second);
    // Removal also resets the device: its muted state goes back to 0 and it no longer points to
    // the manager.
    EXPECT_EQ(second.GetMuted(), 0);
    EXPECT_EQ(second.GetManager(), nullptr);
}

TEST_F(PlaybackTest, MutingDelayIsTheOverrideOrTheLargestDeviceDelay) {
    struct CASE {
        const char16_t* override_;  // null: absent
        bool devices;
        int32_t delay;
    };
    // A value of -1 counts as no override. The largest delay is used, not the sum or the average:
    // 120 and 300 give 300. An override of 50 wins even though a device needs longer, and without
    // devices the delay is 0.
    for (const CASE& c : {CASE{nullptr, true, 300}, CASE{u"-1", true, 300}, CASE{u"50", true, 50},
                          CASE{nullptr, false, 0}}) {
        TearDown();
        SetUp();
        // Written before the start, and the delay is read once the manager is running.
        if (c.override_) config_->Set(u"sound", u"average_muting_delay_override", c.override_);
        RECORDING_DEVICE short_(120);
        RECORDING_DEVICE long_(300);
        if (c.devices) {
            Manager()->AddMutingDevice(&short_);
            Manager()->AddMutingDevice(&long_);
        }
        StartToRunning();
        EXPECT_EQ(Manager()->GetMutingDelay(), c.delay);
    }
}

TEST_F(PlaybackTest, TimedMuteUnmutesWhenItsTimerFiresAndClosesTheManager) {
    PublishSoundModels();
    RECORDING_DEVICE device;
    Manager()->AddMutingDevice(&device);
    StartToRunning();
    EBP_CLIENT_HANDLE effects = Register("effects");
    // Raises and drops a request first, so the timed mute starts from an unmuted state with no
    // request pending.
    Manager()->SetMuteRequest(effects, true);
    device.calls.clear();
    Manager()->SetMuteRequest(effects, false);
    device.calls.clear();

    const uint64_t start = clock_->Now();
    // Mutes without any client asking for it.
    Manager()->MuteFor(500);
    EXPECT_EQ(device.calls, CALLS{"Mute"});
    // Runs rounds until the timer has fired. The checks below show that closing also sent the
    // Unmute, and not before 500 had passed on the clock.
    ASSERT_TRUE(RoundsUntil([this]() { return Manager()->IsClosed(); }));
    EXPECT_GE(clock_->Now() - start, 500u);
    EXPECT_EQ(device.calls, (CALLS{"Mute", "Unmute"}));
    EXPECT_FALSE(Manager()->IsMuting());

    Manager()->SetMuteRequest(effects, true);
    EXPECT_EQ(device.calls, (CALLS{"Mute", "Unmute"})) << "closed for the rest of the run";
}

TEST_F(PlaybackTest, ToggleMuteFreezesTheStateAndApplicationCloseCloses) {
    PublishSoundModels();
    RECORDING_DEVICE device;
    Manager()->AddMutingDevice(&device);
    StartToRunning();
    {
        EBP_CLIENT_HANDLE effects = Register("effects");
        Manager()->SetMuteRequest(effects, true);
        Invoke("other.toggle_mute");
        EXPECT_EQ(device.calls, (CALLS{"Mute", "Mute"})) << "the current state is sent again";
        // Dropping the request and setting the volume to 0 would each have unmuted before the
        // toggle. Now neither sends a call.
        Manager()->SetMuteRequest(effects, false);
        osVolume_.Set(0);
        EXPECT_EQ(device.calls, (CALLS{"Mute", "Mute"})) << "no automatic updates after toggle_mute";
    }

    TearDown();
    SetUp();
    PublishSoundModels();
    RECORDING_DEVICE other;
    Manager()->AddMutingDevice(&other);
    StartToRunning();
    EBP_CLIENT_HANDLE nav = Register("effects");
    // The event takes its argument by address, so the value has to outlive the call.
    const int32_t code = 0;
    APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(GetGlobalEventServer()), &code);
    EXPECT_TRUE(Manager()->IsClosed());
    Manager()->SetMuteRequest(nav, true);
    // Nothing was muted before the close, so closing sends no Unmute, and the later request sends
    // no Mute.
    EXPECT_TRUE(other.calls.empty());
}

}  // namespace
