// The skin's button clicks: a press injected over the button of a headless
// run plays "effects.ui.button" of the sample device's "media"
// configuration through the effect server, and with "log_audio" the click
// file's samples reach "ovu_sound.wav".

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "tests/app/headless/sample_device.h"
#include "tests/support/test_support.h"

namespace headless_run {
namespace {

using testing_support::CountOf;
using testing_support::ReadFile;
using testing_support::WavSamples;

TEST(SoundEffectsRunTest, APressOnTheSkinsButtonPlaysItsClickIntoTheAudioLog) {
    SAMPLE_DEVICE device({"--fault", "no-medium"}, MERGEBOX_FAULTY_EXE);
    std::filesystem::create_directories(device.Path("mergebox/ovu/800_480/ui"));
    testing_support::WriteFile(device.Path("mergebox/ovu/800_480/ui/mergebox.ui"),
                               ReadFile(testing_support::FixturePath("ui/pointer_press/mergebox.ui")));
    device.AppendToSysSync("[sound]\nlog_audio = 1\nlog_sound_effect_muting = 1\n");
    // The samples of the click file are the reference for the search at the end. An empty
    // reference would be found in any non-empty log, so the size check keeps that comparison
    // meaningful.
    const std::vector<int16_t> click = WavSamples(ReadFile(device.Path("mergebox/audio/!click.wav")));
    ASSERT_GT(click.size(), 100u) << "the sample device's click";

    std::unique_ptr<CHILD> child = StartPressRun(device, "150,80", "click");
    ASSERT_NE(child, nullptr) << "the wait never began";
    auto logHas = [&](const std::string& text) { return WaitForLog(device, *child, text); };
    // Waiting for the screenshot line first gives the absence check a log that already covers
    // start-up. Its search text is also a prefix of "PlayEffectAndDelete", so it rules out both
    // calls.
    ASSERT_TRUE(logHas("Screenshot written to")) << device.LastRunLog();
    EXPECT_EQ(device.LastRunLog().find("SOUND_EFFECT_SERVER::PlayEffect"), std::string::npos) << "no click yet";
    child->Signal("USR2");
    ASSERT_TRUE(child->WaitForOutput("pointer press: injected", true)) << "the click was not taken";
    EXPECT_TRUE(logHas("the button was pressed")) << device.LastRunLog();
    // The end of playback must be logged before the interrupt, or the run could stop with only
    // part of the click in the audio log.
    EXPECT_TRUE(logHas("SOUND_EFFECT_SERVER::OnEffectPlayDone")) << "the click played to its end\n"
                                                                 << device.LastRunLog();
    child->Signal("INT");
    const RUN_RESULT run = child->Wait();
    EXPECT_EQ(run.exitCode, 1u) << run.out << run.err;

    const std::string log = device.LastRunLog();
    // The space after "PlayEffect" keeps this count from taking in the "PlayEffectAndDelete"
    // lines, which are counted separately.
    EXPECT_EQ(CountOf(log, "SOUND_EFFECT_SERVER::PlayEffect effects.ui.button"), 1u) << log;
    EXPECT_EQ(CountOf(log, "SOUND_EFFECT_SERVER::PlayEffectAndDelete effects.ui.button"), 1u) << log;
    EXPECT_EQ(CountOf(log, "Cannot open file"), 0u) << log;

    // Played on an effect channel at full volume: (sample x 65535) >> 16.
    const std::vector<int16_t> logged = WavSamples(ReadFile(device.Path("mergebox/ovu_sound.wav")));
    // The shift rounds down, so a positive sample loses one and a zero or negative one stays: 1000
    // gives 65535000 >> 16 = 999, while -1000 stays -1000.
    std::vector<int16_t> expected;
    for (int16_t sample : click) expected.push_back(static_cast<int16_t>((int64_t(sample) * 65535) >> 16));
    // The scaled click must appear as one unbroken, exact run, but may start anywhere, so other
    // audio before or after it does not matter.
    EXPECT_NE(std::search(logged.begin(), logged.end(), expected.begin(), expected.end()), logged.end())
        << "the click in the audio log (" << logged.size() << " samples)";
}

}  // namespace
}  // namespace headless_run
