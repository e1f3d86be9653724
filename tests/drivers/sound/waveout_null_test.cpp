/*
 * Tests WAVEOUT_NULL, which makes no sound but keeps each buffer for as long as its audio would
 * last and then hands it back to its owner. The clock moves through thread.Advance, which runs the
 * timers that fall due, and owner.returned records the tick and frame count of what came back.
 * After a release, buffers go back to the pool without passing through the owner.
 */
#include "drivers/sound/waveout_null.h"

#include <gtest/gtest.h>

#include "tests/drivers/sound/device_test_support.h"
#include "tests/support/log_capture.h"

namespace sound_test {
namespace {

using NullDeviceTest = DeviceTest;

TEST_F(NullDeviceTest, SlotsFillUpAndARefusedBufferStaysWithTheCaller) {
    test_support::LOG_CAPTURE log("sound2");
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    EXPECT_FALSE(device->IsPlaying());
    // PlayBuffer answers with the number of slots still free, so three slots give 2, 1, 0 and a
    // full device gives -1. The caller's pointer is emptied only when the buffer is taken.
    for (int32_t expected : {2, 1, 0}) {
        EXPECT_TRUE(device->HasFreeSlot());
        SOUND_BUFFER_OWNER buffer = Audio(1024);
        EXPECT_EQ(device->PlayBuffer(buffer), expected);
        EXPECT_EQ(buffer, nullptr) << "taken";
    }
    EXPECT_FALSE(device->HasFreeSlot());
    EXPECT_TRUE(device->IsPlaying());
    SOUND_BUFFER_OWNER fourth = Audio(1024);
    EXPECT_EQ(device->PlayBuffer(fourth), -1);
    ASSERT_NE(fourth, nullptr) << "a refused buffer stays with the caller";
    EXPECT_EQ(log.Count("sound2", 1, "WAVEOUT_NULL::PlayBuffer error because IsInUse is true"), 1);

    // The three buffers were queued at the same tick and come back together after 46 ms: their
    // durations run side by side and are not added up.
    thread.Advance(46);
    EXPECT_EQ(owner.returned.size(), 3u);
    EXPECT_EQ(device->PlayBuffer(fourth), 2) << "the slots are free again";
}

TEST_F(NullDeviceTest, ABufferComesBackAfterItsOwnDuration) {
    const struct {
        int32_t frames;
        int32_t rate;
        uint32_t ms;
    } cases[] = {{1024, 22050, 46}, {441, 44100, 10}, {8000, 8000, 1000}, {100, 44100, 2}};
    for (const auto& c : cases) {
        WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
        // Owner and clock are shared by the cases, so the list is emptied and times are measured
        // from the tick of queueing.
        owner.returned.clear();
        const uint32_t queued = thread.Now();
        SOUND_BUFFER_OWNER buffer = Audio(c.frames, c.rate);
        ASSERT_EQ(device->PlayBuffer(buffer), 2);
        thread.Advance(c.ms - 1);
        EXPECT_TRUE(owner.returned.empty()) << c.frames << " frames at " << c.rate;
        thread.Advance(1);
        ASSERT_EQ(owner.returned.size(), 1u) << c.frames << " frames at " << c.rate;
        EXPECT_EQ(owner.returned[0].tick - queued, c.ms);
        EXPECT_EQ(owner.returned[0].frames, c.frames);
        EXPECT_FALSE(device->IsPlaying());
    }
}

TEST_F(NullDeviceTest, BuffersComeBackInOrderEachTimedFromItsOwnStart) {
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    const uint32_t start = thread.Now();
    SOUND_BUFFER_OWNER first = Audio(2205);  // 100 ms
    ASSERT_EQ(device->PlayBuffer(first), 2);
    thread.Advance(30);
    SOUND_BUFFER_OWNER second = Audio(441);  // 20 ms, ends at 50
    ASSERT_EQ(device->PlayBuffer(second), 1);
    thread.Advance(100);
    // The second buffer was due at 30 + 20 = 50 ms but is held until the first returns at 100,
    // which keeps the order.
    ASSERT_EQ(owner.returned.size(), 2u);
    EXPECT_EQ(owner.returned[0].frames, 2205);
    EXPECT_EQ(owner.returned[0].tick - start, 100u);
    EXPECT_EQ(owner.returned[1].frames, 441) << "a shorter buffer behind waits for the one before";
    EXPECT_EQ(owner.returned[1].tick - start, 100u);
}

TEST_F(NullDeviceTest, TheOwnerCanQueueTheNextBufferFromItsDoneCall) {
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    owner.onDone = [&](SOUND_BUFFER_OWNER&) {
        // The owner records a buffer before it calls onDone, so the first three returns each queue
        // another and the fourth ends the series: 2 + 3 = 5 buffers. Those queued at 20 and 40 ms
        // come back at 40 and 60.
        if (owner.returned.size() >= 4) return;
        SOUND_BUFFER_OWNER next = Audio(441);
        EXPECT_GE(device->PlayBuffer(next), 0);
    };
    const uint32_t start = thread.Now();
    SOUND_BUFFER_OWNER first = Audio(441);
    SOUND_BUFFER_OWNER second = Audio(882);
    ASSERT_EQ(device->PlayBuffer(first), 2);
    ASSERT_EQ(device->PlayBuffer(second), 1);
    thread.Advance(200);
    ASSERT_EQ(owner.returned.size(), 5u);
    std::vector<uint32_t> ticks;
    for (const auto& r : owner.returned) ticks.push_back(r.tick - start);
    EXPECT_EQ(ticks, (std::vector<uint32_t>{20, 40, 40, 60, 60}));
    EXPECT_EQ(thread.TimerCount(), 0) << "one timer at a time, none when idle";
}

TEST_F(NullDeviceTest, AControlMessageIsReleasedAtOnce) {
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    SOUND_BUFFER_OWNER audio = Audio(1024);
    ASSERT_EQ(device->PlayBuffer(audio), 2);
    RECORDING_REQUEST request;
    device->QueueControl(EndMessage(&request));
    // The clock has not moved, so the message did not wait behind the 46 ms of audio in front of
    // it.
    EXPECT_EQ(request.tags, (std::vector<int32_t>{WAVEOUT_NULL_CONTROL}));
}

TEST_F(NullDeviceTest, ReleaseWaitsForTheBuffersInFlightAndKeepsThemFromTheOwner) {
    const int32_t idle = kit.pool.GetInUseCount();
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    SOUND_BUFFER_OWNER first = Audio(1024);   // 46 ms
    ASSERT_EQ(device->PlayBuffer(first), 2);
    thread.Advance(10);
    SOUND_BUFFER_OWNER second = Audio(1024);  // ends 56 ms after the start
    ASSERT_EQ(device->PlayBuffer(second), 1);
    // Gives up the handle, but the device lives on until its buffers have run out.
    device.reset();  // Release
    EXPECT_EQ(kit.pool.GetInUseCount(), idle + 2);
    EXPECT_EQ(thread.TimerCount(), 1) << "still timing its buffers";
    // 10 + 36 = 46 ms, the end of the first buffer; the second ends 10 ms later.
    thread.Advance(36);
    EXPECT_EQ(kit.pool.GetInUseCount(), idle + 1);
    thread.Advance(10);
    EXPECT_EQ(kit.pool.GetInUseCount(), idle);
    EXPECT_TRUE(owner.returned.empty()) << "a closing device releases its buffers itself";
    EXPECT_EQ(thread.TimerCount(), 0) << "deleted with its timer";
}

// A thread that will not serve the device again cannot time its buffers
// out: the released device is given up at once, buffers and timer with it.
TEST_F(NullDeviceTest, AReleasedDeviceIsGivenUpWithWhatItHoldsWhenItsThreadServesNoMore) {
    const int32_t idle = kit.pool.GetInUseCount();
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    for (int32_t free : {2, 1}) {
        SOUND_BUFFER_OWNER buffer = Audio(1024);
        ASSERT_EQ(device->PlayBuffer(buffer), free);
    }
    device.reset();
    EXPECT_EQ(WAVEOUT_DEVICE::CountReleased(&thread), 1);
    WAVEOUT_DEVICE::AbandonReleased(nullptr);
    EXPECT_EQ(WAVEOUT_DEVICE::CountReleased(&thread), 1) << "only the named thread's devices go";
    // The clock never advances in this test, so the buffers and the timer can only have gone
    // through this call.
    WAVEOUT_DEVICE::AbandonReleased(&thread);
    EXPECT_EQ(WAVEOUT_DEVICE::CountReleased(&thread), 0);
    EXPECT_EQ(thread.TimerCount(), 0);
    EXPECT_EQ(kit.pool.GetInUseCount(), idle);
    EXPECT_TRUE(owner.returned.empty());
}

TEST_F(NullDeviceTest, TheOwnerMayReleaseTheDeviceFromItsDoneCall) {
    const int32_t idle = kit.pool.GetInUseCount();
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    // Resets the handle while the device is still inside its own call, so the device has to
    // outlive the reset until that call returns. Both buffers are due at 20 ms; the first triggers
    // the release and the second goes straight to the pool.
    owner.onDone = [&](SOUND_BUFFER_OWNER&) { device.reset(); };
    for (int i = 0; i < 2; ++i) {
        SOUND_BUFFER_OWNER buffer = Audio(441);
        ASSERT_GE(device->PlayBuffer(buffer), 0);
    }
    thread.Advance(20);
    EXPECT_EQ(owner.returned.size(), 1u) << "the second buffer came back to a closing device";
    EXPECT_EQ(kit.pool.GetInUseCount(), idle);
    EXPECT_EQ(thread.TimerCount(), 0);
}

TEST_F(NullDeviceTest, TheSlotCountIsConfigured) {
    settings.Set("speaker_number_of_buffers", "5");
    WAVEOUT_DEVICE_HANDLE device(new WAVEOUT_NULL(&owner, &thread));
    std::vector<int32_t> answers;
    for (int i = 0; i < 6; ++i) {
        SOUND_BUFFER_OWNER buffer = Audio(100);
        answers.push_back(device->PlayBuffer(buffer));
    }
    // Five slots count down from 4 to 0, and the sixth buffer is refused.
    EXPECT_EQ(answers, (std::vector<int32_t>{4, 3, 2, 1, 0, -1}));
}

}  // namespace
}  // namespace sound_test
