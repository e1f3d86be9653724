// The device platform's Startup hooks as the program runs them: the
// muting devices join the external playback manager and the phone manager
// binds its provider.
#include "drivers/muting/muting_startup.h"

#include <gtest/gtest.h>

#include "basic/imodel.h"
#include "basic/implementation_registry.h"
#include "drivers/muting/std_external_muting_device.h"
#include "drivers/muting/waveout_based_muting_device.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/interface/iexternal_playback_manager.h"
#include "tests/drivers/muting/muting_test_support.h"
#include "tests/drivers/phone/phone_test_support.h"

namespace {

using phone_test::RECORDING_PHONE_PROVIDER;

// Runs the real startup hooks on the phone test platform, with a recording wave output in place of
// the system's.
class DriverStartupTest : public phone_test::PhoneTest {
protected:
    void StartWithHooks() {
        // The hooks must be registered before Start, because the startup phase runs while the
        // director advances to PHASE_RUNNING.
        director_->AddHookRegistry(PHASE_STARTUP, GetImplementationRegistry(PHASE_STARTUP, false));
        director_->Start();
        // A failed ASSERT leaves only this helper, not the calling test, which then goes on with
        // its own checks.
        ASSERT_TRUE(RoundsToPhase(PHASE_RUNNING));
    }
    void TearDown() override {
        // What the repository runs before it releases the services.
        RunCleanupChain(&g_releaseChains.preRelease);
        // Comes after the cleanup chain, so the muting devices and the phone manager are released
        // while the base fixture's services still exist. Tests that ran the chain themselves run
        // it a second time here.
        PhoneTest::TearDown();
    }
    // Installs itself on construction, so it is in place before a hook can create the wave output
    // device.
    muting_test::RECORDING_WAVE_OUTPUT output_;
};

TEST_F(DriverStartupTest, WithoutTheirSettingsNoMutingDeviceIsAdded) {
    StartWithHooks();
    EXPECT_EQ(capture_->Count("sound_bgp", 3, "STD_EXTERNAL_MUTING_DEVICE not added: flag1=0 flag2=0"), 1)
        << capture_->Dump();
    EXPECT_EQ(GetExternalMutingDevice(), nullptr);
    EXPECT_EQ(GetWaveoutMutingDevice(), nullptr);
    EXPECT_EQ(capture_->Count("waveout_based_ebp"), 0);
}

TEST_F(DriverStartupTest, TheDevicesJoinTheManagerAndLeaveBeforeTheServices) {
    // The hooks read these settings at startup, so they are set before StartWithHooks.
    config_->Set(u"sound", u"muting_device_needed", u"1");
    config_->Set(u"sound", u"enable_waveout_based_ebp", u"1");
    StartWithHooks();
    EXPECT_EQ(capture_->Count("sound_bgp", 3, "STD_EXTERNAL_MUTING_DEVICE added"), 1) << capture_->Dump();
    EXPECT_EQ(capture_->Count("sound_bgp", 1,
                              "you should be using the SILENCE_PLAYING_MUTING_DEVICE instead of the waveout_based_ebp!"),
              1);
    STD_EXTERNAL_MUTING_DEVICE* external = GetExternalMutingDevice();
    WAVEOUT_BASED_MUTING_DEVICE* waveout = GetWaveoutMutingDevice();
    ASSERT_NE(external, nullptr);
    ASSERT_NE(waveout, nullptr);
    EXPECT_NE(external->GetManager(), nullptr);
    // Both devices must have joined the same manager, otherwise the single MuteFor below could not
    // reach both.
    EXPECT_EQ(waveout->GetManager(), external->GetManager());

    // The manager's MUTE reaches both devices.
    external->GetManager()->MuteFor(1000);
    EXPECT_EQ(output_.open, 1) << "the wave output device holds its stream";
    EXPECT_EQ(external->GetMuted(), 1) << "message mode without delay";

    // Run by hand rather than left to TearDown, so that its effects can be checked: both devices
    // are gone and the stream is closed again.
    EXPECT_EQ(RunCleanupChain(&g_releaseChains.preRelease), 1);
    EXPECT_EQ(GetExternalMutingDevice(), nullptr);
    EXPECT_EQ(GetWaveoutMutingDevice(), nullptr);
    EXPECT_EQ(output_.open, 0);
}

TEST_F(DriverStartupTest, ThePhoneManagerIsBoundAtStartup) {
    config_->Set(u"phone", u"driver", u"recording");
    StartWithHooks();
    RECORDING_PHONE_PROVIDER* provider = RECORDING_PHONE_PROVIDER::Instance();
    ASSERT_NE(provider, nullptr);
    // The whole list is compared, so a second Init or a further call during startup would fail
    // here.
    EXPECT_EQ(provider->calls, std::vector<std::string>{"Init"});
    EXPECT_EQ(Int("other.phone.status"), 2);
    RunCleanupChain(&g_releaseChains.preRelease);
    EXPECT_EQ(provider->calls.back(), "Done");
    // Releasing the manager also removes its node from the model tree.
    EXPECT_EQ(Model(MODEL_KIND_NODE, "other.phone"), nullptr);
}

}  // namespace
