/*
 * Tests WAVEOUT_PLAY_SAFE, which passes buffers to a real device and turns to a null device when
 * that one fails. The simulated driver fails on request, at opening or at writing. The failed
 * state ends through the retry timer, a sound-available event or Close, and the next PlayBuffer
 * then tries the real device again. Both devices report to the same owner, so owner.returned shows
 * the buffers of either.
 */
#include "drivers/sound/waveout_play_safe.h"

#include <gtest/gtest.h>

#include "drivers/sound/sound_events.h"
#include "drivers/sound/waveout_win32.h"
#include "kvcore/implementation/event_server.h"
#include "tests/drivers/sound/device_test_support.h"
#include "tests/drivers/sound/simulated_wave_output.h"
#include "tests/support/log_capture.h"

namespace sound_test {
namespace {

// The fail-safe device around a WAVEOUT_WIN32 on the simulated driver.
class PlaySafeTest : public DeviceTest {
protected:
    void SetUp() override {
        EVENT_SERVER::SetGlobal(&events_);
        owner.format = kit.Format(44100, 2, SAMPLE_S16);
        settings.Set("speaker_retry_play", "1000");
    }
    void TearDown() override {
        // The device goes first, while the event server is still installed and the base fixture
        // has not been torn down.
        device_.reset();
        DeviceTest::TearDown();
        EVENT_SERVER::SetGlobal(nullptr);
    }
    WAVEOUT_PLAY_SAFE* Make() {
        device_.reset(new WAVEOUT_PLAY_SAFE(&owner, &thread,
                                            WAVEOUT_DEVICE_HANDLE(new WAVEOUT_WIN32(&owner, &thread))));
        return static_cast<WAVEOUT_PLAY_SAFE*>(device_.get());
    }
    // 441 stereo frames at 44100 Hz: 10 ms.
    int32_t PlayOne() {
        SOUND_BUFFER_OWNER buffer = Audio(441, 44100, 2);
        return device_->PlayBuffer(buffer);
    }
    void SoundAvailable(bool available) {
        OS_SOUND_STATE_CHANGED_EVENT::Fire(OS_SOUND_STATE_CHANGED_EVENT::GetSignal(GetGlobalEventServer()),
                                           &available);
    }
    static constexpr const char* SWITCH = "WAVEOUT_PLAY_SAFE::PlayBuffer(): decorated device fails";

    EVENT_SERVER events_;
    SIMULATED_WAVE_OUTPUT driver{&thread};
    WAVEOUT_DEVICE_HANDLE device_;
};

TEST_F(PlaySafeTest, AFailingDeviceIsReplacedByTheNullDeviceUntilTheRetry) {
    test_support::LOG_CAPTURE log("sound2");
    driver.openFails = true;
    WAVEOUT_PLAY_SAFE* safe = Make();
    const uint32_t start = thread.Now();
    // The failure and the switch happen within one call, so the caller sees an ordinary answer.
    EXPECT_EQ(PlayOne(), 2) << "the null device took it";
    EXPECT_TRUE(safe->IsFailed());
    EXPECT_EQ(log.Count("sound2", 2, SWITCH), 1);
    EXPECT_EQ(driver.opens.size(), 1u);
    // Within the retry period everything goes to the null device, at the pace of real playing.
    for (int i = 0; i < 50; ++i) {
        while (device_->HasFreeSlot()) ASSERT_GE(PlayOne(), 0);
        thread.Advance(10);
    }
    EXPECT_EQ(driver.opens.size(), 1u) << "the real device is not asked again before the retry";
    EXPECT_EQ(log.Count("sound2", 2, SWITCH), 1);
    ASSERT_GE(owner.returned.size(), 3u);
    for (size_t i = 0; i < owner.returned.size(); ++i) {
        // Each round fills the three slots and advances 10 ms, so buffers 0 to 2 return at 10 ms,
        // 3 to 5 at 20 ms and so on.
        EXPECT_EQ(owner.returned[i].tick - start, 10 * (i / 3 + 1)) << i;
    }

    // The loop took 500 ms, so this reaches 1000 ms after the failure. The failed state ends
    // although the driver still cannot open; the next PlayOne finds that out and switches again.
    thread.Advance(500);  // past the retry period
    EXPECT_FALSE(safe->IsFailed());
    EXPECT_GE(PlayOne(), 0);
    EXPECT_EQ(driver.opens.size(), 2u) << "tried again";
    EXPECT_EQ(log.Count("sound2", 2, SWITCH), 2) << "logged at each switch";

    driver.openFails = false;
    // The second failure started a new period of 1000 ms, which has to pass before the repaired
    // driver is asked.
    thread.Advance(1000);
    const size_t back = owner.returned.size();
    EXPECT_EQ(PlayOne(), 2);
    EXPECT_EQ(driver.OpenStreams(), 1) << "the real device plays again";
    thread.Advance(10);
    EXPECT_EQ(owner.returned.size(), back + 1);
}

TEST_F(PlaySafeTest, SoundBecomingAvailableEndsTheFailureAtOnce) {
    driver.openFails = true;
    WAVEOUT_PLAY_SAFE* safe = Make();
    ASSERT_EQ(PlayOne(), 2);
    ASSERT_TRUE(safe->IsFailed());
    SoundAvailable(false);
    EXPECT_TRUE(safe->IsFailed()) << "no sound: nothing changes";
    driver.openFails = false;
    // No time has passed since the failure, so it is the event and not the retry timer that ends
    // it.
    SoundAvailable(true);
    EXPECT_FALSE(safe->IsFailed());
    EXPECT_EQ(thread.TimerCount(), 1) << "only the null device's timer; the retry is cancelled";
    // The answer counts the real device's slots; the buffer still in the null device takes none of
    // them.
    EXPECT_EQ(PlayOne(), 2);
    EXPECT_EQ(driver.OpenStreams(), 1);
}

TEST_F(PlaySafeTest, TheNullDevicesBuffersKeepItPlayingAndControlWhileFailedIsReleased) {
    driver.openFails = true;
    Make();
    ASSERT_EQ(PlayOne(), 2);
    RECORDING_REQUEST request;
    device_->QueueControl(EndMessage(&request));
    EXPECT_EQ(request.tags, (std::vector<int32_t>{WAVEOUT_FAILED_CONTROL}));
    SoundAvailable(true);
    // The failure is over, yet a buffer is still running in the null device, so IsPlaying has to
    // take both devices into account.
    EXPECT_TRUE(device_->IsPlaying()) << "the null device still holds a buffer";
    thread.Advance(10);
    EXPECT_FALSE(device_->IsPlaying());
    EXPECT_EQ(owner.returned.size(), 1u);
}

TEST_F(PlaySafeTest, CloseEndsTheFailureAndReleaseLetsBothDevicesFinish) {
    test_support::LOG_CAPTURE log("sound2");
    Make();
    ASSERT_EQ(PlayOne(), 2);  // on the real device
    // The real device is already open and holds a buffer, so the failure has to come from writing.
    driver.writeFails = true;
    ASSERT_EQ(PlayOne(), 2);  // on the null device
    auto* safe = static_cast<WAVEOUT_PLAY_SAFE*>(device_.get());
    ASSERT_TRUE(safe->IsFailed());
    device_->Close();
    EXPECT_EQ(log.Count("sound2", 3, "WAVEOUT_PLAY_SAFE::Close()"), 1);
    EXPECT_FALSE(safe->IsFailed());
    // Runs what is pending without moving the clock: the real device's buffer comes back, while
    // the one in the null device still has its 10 ms to go.
    thread.Run();
    EXPECT_EQ(owner.returned.size(), 1u) << "the reset real device gave its buffer back";

    driver.writeFails = false;
    // This count includes the null device's buffer. The next PlayOne adds one, and after the
    // release both are gone, which leaves before - 1.
    const int32_t before = kit.pool.GetInUseCount();  // the null device still holds one
    ASSERT_EQ(PlayOne(), 2);
    device_.reset();
    thread.Advance(20);
    EXPECT_EQ(kit.pool.GetInUseCount(), before - 1) << "the null device's buffer and the real one's are released";
    // Still the one from before: a released device gives its buffers to the pool and not to the
    // owner.
    EXPECT_EQ(owner.returned.size(), 1u);
    EXPECT_EQ(driver.OpenStreams(), 0);
    EXPECT_EQ(thread.TimerCount(), 0);
    EXPECT_EQ(thread.WaitCount(), 0);
}

}  // namespace
}  // namespace sound_test
