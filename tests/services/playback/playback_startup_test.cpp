/*
 * Runs the playback service's Startup hooks on the test main loop and checks the commands and
 * models they leave under the sound node. Configuration is written before StartWithHooks, because
 * the hooks decide from it whether a model-based muting device exists. After that a test invokes
 * the call models and compares the manager's answers, the device's muted state and the bool models
 * with one another. The model-based device is covered twice: once with the UI confirming the mute
 * through a model, once with a timer doing so.
 */
#include "services/playback/playback_startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "services/playback/ebp_script_models.h"
#include "services/playback/model_based_muting_device.h"
#include "tests/services/playback/playback_test_support.h"

namespace {

using playback_test::PlaybackTest;
using playback_test::RECORDING_DEVICE;

// The Startup hooks run from their registry, as in the program.
class PlaybackStartupTest : public PlaybackTest {
protected:
    void StartWithHooks() {
        // The registry has to be attached before the director starts; added later, its hooks would
        // miss the Startup phase.
        director_->AddHookRegistry(PHASE_STARTUP, GetImplementationRegistry(PHASE_STARTUP, false));
        StartToRunning();
    }
    bool ModelBool(const char* path) {
        IMODEL* model = Model(MODEL_KIND_BOOL, path);
        // ASSERT_NE needs a void function, so a missing model is recorded as a failure here and
        // then read as false.
        EXPECT_NE(model, nullptr) << path;
        return model && static_cast<BOOL_VALUE_MODEL*>(model)->Get();
    }
    void SetModelBool(const char* path, bool value) {
        IMODEL* model = Model(MODEL_KIND_BOOL, path);
        ASSERT_NE(model, nullptr) << path;
        static_cast<BOOL_VALUE_MODEL*>(model)->Set(value);
    }
};

TEST_F(PlaybackStartupTest, ScriptCommandsCountTheirIdsAndEpbIsMutedFollowsTheState) {
    PublishSoundModels();
    // With automatic reporting the device confirms inside Mute and Unmute, so the state can be
    // checked right after a command, without loop rounds.
    RECORDING_DEVICE device(0, true);
    Manager()->AddMutingDevice(&device);
    StartWithHooks();
    ASSERT_NE(GetEbpScriptModels(), nullptr);
    EXPECT_FALSE(ModelBool("sound.epb_is_muted"));

    struct STEP {
        const char* command;
        const char16_t* id;
        bool muting;
    };
    // Requests are counted per id. Unmuting "a" leaves "b" holding the mute, and "unknown"
    // releases nothing. "x" is requested twice, so its first unmute still leaves one request and
    // the second ends the mute; a third changes nothing, so the count does not go below zero.
    const STEP steps[] = {
        {"sound.epb_mute", u"a", true},      {"sound.epb_mute", u"b", true},
        {"sound.epb_unmute", u"a", true},    {"sound.epb_unmute", u"unknown", true},
        {"sound.epb_unmute", u"b", false},   {"sound.epb_mute", u"x", true},
        {"sound.epb_mute", u"x", true},      {"sound.epb_unmute", u"x", true},
        {"sound.epb_unmute", u"x", false},   {"sound.epb_unmute", u"x", false},
    };
    for (const STEP& step : steps) {
        Invoke(step.command, step.id);
        // Narrows just the first character of the id for the message, so "unknown" is printed as
        // "u".
        EXPECT_EQ(Manager()->IsMuting(), step.muting) << step.command << " " << std::string(step.id, step.id + 1);
        EXPECT_EQ(ModelBool("sound.epb_is_muted"), step.muting) << step.command;
    }
}

TEST_F(PlaybackStartupTest, TheModelBasedDeviceIsInstalledOnlyWhenEnabled) {
    StartWithHooks();
    EXPECT_EQ(GetModelBasedMutingDevice(), nullptr);
    EXPECT_EQ(Model(MODEL_KIND_BOOL, "sound.ebp_need_muting"), nullptr);
}

TEST_F(PlaybackStartupTest, ModelBasedDeviceWithoutIntervalWaitsForTheUIToReportMuted) {
    config_->Set(u"sound", u"enable_model_based_ebp", u"1");
    PublishSoundModels();
    StartWithHooks();
    MODEL_BASED_MUTING_DEVICE* device = GetModelBasedMutingDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetManager(), Manager());

    Invoke("sound.epb_mute", u"prompt");
    EXPECT_TRUE(ModelBool("sound.ebp_need_muting"));
    // The request alone raises ebp_need_muting; the manager counts as muted once ebp_is_muted has
    // been set.
    EXPECT_FALSE(Manager()->IsMuted(nullptr)) << "not before the UI reports";
    SetModelBool("sound.ebp_is_muted", true);
    EXPECT_EQ(device->GetMuted(), 1);
    EXPECT_TRUE(Manager()->IsMuted(nullptr));
    EXPECT_TRUE(ModelBool("sound.epb_is_muted"));
    EXPECT_EQ(capture_->Count("MuteStateChanged, MuteState: true, LastReported: false"), 1) << capture_->Dump();

    // Unmuting needs no answer from the UI: the device puts both models back to false itself,
    // which lets a later true count as a new report.
    Invoke("sound.epb_unmute", u"prompt");
    EXPECT_FALSE(ModelBool("sound.ebp_need_muting"));
    EXPECT_FALSE(ModelBool("sound.ebp_is_muted"));
    EXPECT_EQ(device->GetMuted(), 0);
    EXPECT_FALSE(ModelBool("sound.epb_is_muted"));

    // The next request is reported again.
    Invoke("sound.epb_mute", u"prompt");
    EXPECT_TRUE(ModelBool("sound.ebp_need_muting"));
    SetModelBool("sound.ebp_is_muted", true);
    EXPECT_EQ(device->GetMuted(), 1);
}

TEST_F(PlaybackStartupTest, ModelBasedDeviceWithAnIntervalReportsMutedWhenItsTimerFires) {
    config_->Set(u"sound", u"enable_model_based_ebp", u"1");
    config_->Set(u"sound", u"ebp_muting_interval", u"500");
    PublishSoundModels();
    StartWithHooks();
    MODEL_BASED_MUTING_DEVICE* device = GetModelBasedMutingDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Model(MODEL_KIND_BOOL, "sound.ebp_is_muted"), nullptr) << "the model stays private";

    const uint64_t start = clock_->Now();
    Invoke("sound.epb_mute", u"prompt");
    EXPECT_TRUE(ModelBool("sound.ebp_need_muting"));
    EXPECT_FALSE(device->GetIsMutedModel()->Get());
    // Nobody sets the model here; running loop rounds lets the device's own timer do it.
    ASSERT_TRUE(RoundsUntil([device]() { return device->GetMuted() == 1; }));
    // Just a lower bound, since the timer is noticed in a loop round that may come after the 500
    // ms.
    EXPECT_GE(clock_->Now() - start, 500u);
    EXPECT_TRUE(device->GetIsMutedModel()->Get());
    EXPECT_TRUE(ModelBool("sound.epb_is_muted"));

    Invoke("sound.epb_unmute", u"prompt");
    EXPECT_FALSE(device->GetIsMutedModel()->Get());
    EXPECT_FALSE(ModelBool("sound.ebp_need_muting"));
    EXPECT_EQ(device->GetMuted(), 0);
}

}  // namespace
