/*
 * Plays sounds on a running sound system to show that muting or zero volume ends an ordinary sound
 * early, while the silence device keeps its channel busy. The second test takes the device's debug
 * waveform straight from the queue of channel 7. Volumes live partly in the system and partly in a
 * static recording volume manager, so both have to be restored.
 */
#include "drivers/muting/silence_playing_muting_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "drivers/sound/sound_queue.h"
#include "drivers/sound/sound_system.h"
#include "kvcore/implementation/worker_thread.h"
#include "tests/drivers/phone/phone_test_support.h"
#include "tests/drivers/sound/sound_system_fixture.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_system_test {

// The silence device on a running sound system.
using SilenceOnTheGraphTest = SoundSystemTest;

TEST_F(SilenceOnTheGraphTest, SilentTypesCompleteAtOnceButSilencePlays) {
    // 441000 samples, long enough that an early completion can only come from the silencing and
    // not from the end of the sound.
    Write("long.wav", WavBytes(std::vector<int16_t>(22050 * 20, 100)));
    phone_test::RECORDING_VOLUME_MANAGER::Enable(true);
    phone_test::RECORDING_VOLUME_MANAGER::muted = 0;
    phone_test::RECORDING_VOLUME_MANAGER::volume = 255;
    ASSERT_NE(Start(), nullptr);
    const std::vector<std::function<void()>> silencers = {
        [this]() { system_->SetMuted(0, true); },
        [this]() { system_->SetVolume(0, 0); },
        []() { phone_test::RECORDING_VOLUME_MANAGER::muted = 1; },
        []() { phone_test::RECORDING_VOLUME_MANAGER::volume = 0; },
    };
    for (size_t i = 0; i < silencers.size(); ++i) {
        SCOPED_TRACE(i);
        silencers[i]();
        // A new log for each pass, so the expected count is 1 every time.
        DONE_LOG log;
        Play(0, u"long.wav", log);
        ASSERT_TRUE(PumpUntil([&] { return log.calls.load() == 1; }));
        EXPECT_EQ(Busy(0).first, false);
        // The silence type plays whatever the volumes say.
        SILENCE_PLAYING_MUTING_DEVICE device(system_);
        device.Mute();
        EXPECT_TRUE(Busy(7).first);
        device.Unmute();
        EXPECT_FALSE(Busy(7).first);
        // Undoes all four silencers whichever was applied, so the next pass tests its own alone.
        system_->SetMuted(0, false);
        system_->SetVolume(0, 255);
        phone_test::RECORDING_VOLUME_MANAGER::muted = 0;
        phone_test::RECORDING_VOLUME_MANAGER::volume = 255;
    }
    Stop();
    // The manager's state is static and would otherwise carry over into later tests.
    phone_test::RECORDING_VOLUME_MANAGER::Enable(false);
}

TEST_F(SilenceOnTheGraphTest, TheSilenceDeviceSawtoothOnChannelSeven) {
    Set("silence_playing_muting_debug_saw", "1");
    ASSERT_NE(Start(), nullptr);
    SILENCE_PLAYING_MUTING_DEVICE device(system_);
    device.Mute();
    std::vector<int16_t> samples;
    ASSERT_TRUE(PumpUntil([&] {
        FlushSoundThread();
        // The sound thread must be parked while the test pulls from the queue, or both would
        // compete for the same buffers.
        THREAD_PAUSE_GUARD parked(sound_);
        SOUND_QUEUE* queue = system_->Channel(7)->GetQueue();
        SOUND_BUFFER_OWNER out;
        // Control buffers are skipped and the first one with samples ends the loop. If none is
        // queued yet, PumpUntil tries again.
        while (samples.empty() && queue->Pull(&out, 0) == PULL_DELIVERED) {
            if (!out->IsControl()) samples = sound_test::Values<int16_t>(*out);
        }
        return !samples.empty();
    }));
    ASSERT_GE(samples.size(), 5u);
    // The sawtooth rises by 8192 per sample: 0, 8192, 16384, 24576, and then 32768, which wraps to
    // -32768 in 16 bits.
    EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 5),
              (std::vector<int16_t>{0, 8192, 16384, 24576, -32768}));
    device.Unmute();
    EXPECT_FALSE(Busy(7).first);
}

}  // namespace sound_system_test
