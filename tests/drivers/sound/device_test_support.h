// Test tools for the wave-out devices: an owner that records the buffers
// it gets back, with the time they came back, and a fixture with a
// manual thread, the "sound" settings and a kit of formats and buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "drivers/sound/waveout_device.h"
#include "tests/drivers/sound/manual_thread.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {

class RECORDING_OWNER : public WAVEOUT_DEVICE_OWNER {
public:
    struct RETURNED {
        uint32_t tick;
        int32_t frames;
    };
    explicit RECORDING_OWNER(MANUAL_THREAD* thread) : thread_(thread) {}
    void OnBufferDone(SOUND_BUFFER_OWNER buffer) override {
        returned.push_back({thread_->Now(), buffer->frames});
        if (onDone) onDone(buffer);
    }
    const SOUND_FORMAT* GetDeviceFormat() const override { return format; }

    std::vector<RETURNED> returned;
    // Sees each returned buffer (and may keep it by moving it out).
    std::function<void(SOUND_BUFFER_OWNER&)> onDone;
    const SOUND_FORMAT* format = nullptr;

private:
    MANUAL_THREAD* thread_;
};

class DeviceTest : public ::testing::Test {
protected:
    // Devices given up with buffers in flight finish and delete themselves.
    void TearDown() override { thread.Advance(2000); }
    // Mono 16-bit at `rate` with `frames` frames.
    SOUND_BUFFER_OWNER Audio(int32_t frames, int32_t rate = 22050, uint16_t channels = 1) {
        return kit.Make<int16_t>(kit.Format(rate, channels, SAMPLE_S16),
                                 std::vector<int16_t>(size_t(frames) * channels, 7));
    }
    // An end message whose completion `request` records.
    SOUND_BUFFER_OWNER EndMessage(RECORDING_REQUEST* request) { return kit.Control(CTRL_END, request); }

    SOUND_SETTINGS settings;
    SOUND_KIT kit;
    MANUAL_THREAD thread;
    RECORDING_OWNER owner{&thread};
};

}  // namespace sound_test
