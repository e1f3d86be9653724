/*
 * Runs the muting device against a recording wave output and a recording owner, then compares the
 * calls, the buffer and the owner's change count. A successful Mute opens, prepares and writes one
 * looped buffer, and Unmute resets and closes it. A failure on the way must leave no stream, no
 * muted state and no change told to the owner. With a pause delay set, the muted state arrives
 * later, from a timer.
 */
#include "drivers/muting/waveout_based_muting_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drivers/muting/muting_test_support.h"
#include "tests/drivers/phone/phone_test_support.h"

namespace {

using muting_test::RECORDING_OWNER;
using muting_test::RECORDING_WAVE_OUTPUT;
using STRINGS = std::vector<std::string>;

class WaveoutMutingTest : public phone_test::PhoneTest {
protected:
    // Registers the device with owner_, which is how owner_.changes comes to count its state
    // changes. Tests that need a setting store it before calling this.
    std::unique_ptr<WAVEOUT_BASED_MUTING_DEVICE> Make() {
        auto device = std::make_unique<WAVEOUT_BASED_MUTING_DEVICE>();
        owner_.AddMutingDevice(device.get());
        return device;
    }
    // As fixture members, these outlive a device held by a test body, so the calls made by its
    // destructor are still recorded.
    RECORDING_WAVE_OUTPUT output_;
    RECORDING_OWNER owner_;
};

TEST_F(WaveoutMutingTest, MuteHoldsALoopedStreamOfTheFillValueUntilUnmute) {
    config_->Set(u"sound", u"waveout_based_muting_fill_value", u"7");
    auto device = Make();
    device->Mute();
    EXPECT_EQ(output_.calls, (STRINGS{"Open(-1)", "Prepare", "Write"}));
    const platform::WAVE_FORMAT& format = output_.format;
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.channels, 1);
    // The rates must agree: one 16-bit channel takes 2 bytes a sample, and 22050 * 2 = 44100 bytes
    // a second.
    EXPECT_EQ(format.samplesPerSec, 22050u);
    EXPECT_EQ(format.avgBytesPerSec, 44100u);
    EXPECT_EQ(format.blockAlign, 2);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.extraSize, 18);
    EXPECT_EQ(output_.written.bufferLength, 512u);
    // Begin-loop is 4 and end-loop is 8, so 12 means both are set and the single buffer is the
    // whole loop.
    EXPECT_EQ(output_.written.flags & (platform::WHDR_BEGINLOOP | platform::WHDR_ENDLOOP), 12u);
    EXPECT_EQ(output_.written.loops, 0xFFFFFFFFu);
    EXPECT_EQ(output_.samples, std::vector<int16_t>(512, 7));
    EXPECT_EQ(device->GetMuted(), 1);
    EXPECT_EQ(owner_.changes, 1);
    EXPECT_EQ(capture_->Count("sound_bgp", 3, "WAVEOUT_BASED_MUTING_DEVICE::Mute"), 1) << capture_->Dump();

    // Cleared so that the next comparison sees the calls of Unmute alone.
    output_.calls.clear();
    device->Unmute();
    EXPECT_EQ(output_.calls, (STRINGS{"Reset", "Close"}));
    EXPECT_EQ(output_.open, 0);
    EXPECT_EQ(device->GetMuted(), 0);
    EXPECT_EQ(owner_.changes, 2);
    EXPECT_EQ(capture_->Count("WAVEOUT_BASED_MUTING_DEVICE::Unmute"), 1);
}

TEST_F(WaveoutMutingTest, TheDebugSawtooth) {
    config_->Set(u"sound", u"waveout_based_muting_debug_saw", u"1");
    auto device = Make();
    device->Mute();
    ASSERT_EQ(output_.samples.size(), 512u);
    // The ramp climbs by 80 a sample: sample 99 is 7920, sample 100 would be 8000 and wraps to 0,
    // and the last one, 511, is 40880 % 8000 = 880.
    for (int i = 0; i < 512; ++i) ASSERT_EQ(output_.samples[i], (i * 80) % 8000) << i;
    EXPECT_EQ(output_.samples[100], 0) << "8000 wraps to 0";
}

TEST_F(WaveoutMutingTest, FailuresLeaveTheStateAndNoStream) {
    struct CASE {
        const char* failing;
        const char* line;
        STRINGS calls;
    };
    // A failed Open leaves nothing to close, while a later failure must still go through Reset and
    // Close.
    const CASE cases[] = {
        {"Open", "WAVEOUT_BASED_MUTING_DEVICE::Mute() - waveOutOpen failed", {"Open(-1)"}},
        {"Prepare", "WAVEOUT_BASED_MUTING_DEVICE::Mute() - waveOutOpen failed", {"Open(-1)", "Prepare", "Reset", "Close"}},
        {"Write", "WAVEOUT_BASED_MUTING_DEVICE::Mute() - waveOutWrite failed",
         {"Open(-1)", "Prepare", "Write", "Reset", "Close"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.failing);
        output_.failing = c.failing;
        output_.calls.clear();
        capture_->Clear();
        auto device = Make();
        device->Mute();
        EXPECT_EQ(capture_->Count("sound_bgp", 3, c.line), 1) << capture_->Dump();
        EXPECT_EQ(output_.calls, c.calls);
        EXPECT_EQ(output_.open, 0);
        EXPECT_FALSE(device->IsStreamOpen());
        EXPECT_EQ(device->GetMuted(), 0);
        // owner_ is shared by the three rounds, so 0 here also covers the rounds before.
        EXPECT_EQ(owner_.changes, 0);
    }
}

TEST_F(WaveoutMutingTest, ThePauseDelayCountsSecondsBelowTen) {
    // 9 is read as seconds and gives 9000 ms, while 10 is already taken as milliseconds and stays
    // 10.
    for (const auto& c : {std::make_pair(u"3", 3000u), std::make_pair(u"9", 9000u), std::make_pair(u"10", 10u),
                          std::make_pair(u"30", 30u), std::make_pair(u"500", 500u)}) {
        SCOPED_TRACE(c.second);
        config_->Set(u"sound", u"pause_mp3_sooner", c.first);
        auto device = Make();
        EXPECT_EQ(device->GetPauseDelayMs(), c.second);
        const uint64_t start = clock_->Now();
        device->Mute();
        // With a delay, Mute returns before the device counts as muted.
        EXPECT_EQ(device->GetMuted(), 0);
        ASSERT_TRUE(RoundsUntil([&device] { return device->GetMuted() == 1; }));
        EXPECT_GE(clock_->Now() - start, c.second);
        EXPECT_LT(clock_->Now() - start, c.second + 100);
        device->Unmute();
    }
    EXPECT_EQ(capture_->Count("WAVEOUT_BASED_MUTING_DEVICE::OnMutingTimer"), 5);

    // Destroyed while the timer runs: unmuted first, the stream closed.
    auto device = Make();
    // The setting still holds 500 from the last round, and no rounds run between Mute and reset,
    // so the timer is still pending at destruction.
    output_.calls.clear();
    device->Mute();
    device.reset();
    EXPECT_EQ(output_.calls, (STRINGS{"Open(-1)", "Prepare", "Write", "Reset", "Close"}));
    EXPECT_EQ(output_.open, 0);
}

}  // namespace
