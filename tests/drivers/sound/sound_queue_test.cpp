/*
 * Drives a SOUND_QUEUE by hand: buffers and control messages are pushed in and pulled out on the
 * test's own thread. The tests then compare what came out with what the queue told its listener
 * event, its position record and the shared AUDIO_ACTIVITY mask. A stopped queue keeps no push, so
 * every test calls Start before its first one. A request counts as completed when its end message
 * is destroyed, whether that message was pulled or dropped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "drivers/sound/audio_activity.h"
#include "drivers/sound/sound_queue.h"
#include "drivers/sound/sound_source.h"
#include "platform/wait.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// A source's event that remembers whether it is set and how often it changed.
class FLAG_EVENT : public SOUND_EVENT_OBJECT {
public:
    void Set() override {
        set = true;
        // Counts the call even when the flag is already set, so a redundant Set shows here though
        // the flag looks the same.
        ++sets;
    }
    void Reset() override {
        set = false;
        ++resets;
    }
    platform::HANDLE GetHandle() const override { return nullptr; }
    bool set = false;
    int32_t sets = 0;
    int32_t resets = 0;
};

// The zero timeout only polls, so an event that is not set gives false instead of blocking the
// test.
bool IsSignalled(platform::HANDLE event) { return platform::WaitForSingleObject(event, 0) == platform::WAIT_OBJECT_0; }

class SoundQueueTest : public ::testing::Test {
protected:
    SOUND_BUFFER_OWNER Slice(int32_t frames = 2205) {
        return kit.Make<int16_t>(kit.S16(1), std::vector<int16_t>(size_t(frames), 1));
    }
    // Pull results until nothing is delivered, as control kinds (negative) and frames.
    std::vector<int32_t> Drain(SOUND_QUEUE& queue) {
        // Any result other than PULL_DELIVERED ends the loop, so a queue that is paused or still
        // pre-buffering gives an empty trace.
        std::vector<int32_t> trace;
        SOUND_BUFFER_OWNER out;
        while (queue.Pull(&out, 0) == PULL_DELIVERED) {
            trace.push_back(out->IsControl() ? -out->controlKind : out->frames);
            out.reset();
        }
        return trace;
    }

    SOUND_KIT kit;
    AUDIO_ACTIVITY activity;
    FLAG_EVENT source;
    // The first number is the fill at which delivery begins, the second the fill at which the
    // queue is full and resets its source's event.
    const SOUND_QUEUE_THRESHOLDS speech{"tts", 4, 12};
    const SOUND_QUEUE_THRESHOLDS effects{"fx", 2, 8};
};

// Three slices stay below the pre-buffer of 4; the fourth starts delivery and raises bit 3, the
// index given to the constructor, before anything is pulled.
TEST_F(SoundQueueTest, DeliversOnceThePreBufferIsFilled) {
    SOUND_QUEUE queue(speech, &activity, 3);
    queue.Start();
    SOUND_BUFFER_OWNER out;
    for (int32_t i = 0; i < 3; ++i) queue.Push(Slice());
    EXPECT_EQ(queue.Pull(&out, 0), PULL_NOTHING_YET);
    EXPECT_EQ(activity.GetMask(), 0u);
    queue.Push(Slice());
    EXPECT_EQ(activity.GetMask(), 1u << 3);
    EXPECT_EQ(queue.Pull(&out, 0), PULL_DELIVERED);
    EXPECT_EQ(queue.GetCount(), 3);
}

// Start, data and end are three entries, fewer than the pre-buffer of 4, so the end message itself
// must release them. Without that rule a short sound would wait for slices that never come.
TEST_F(SoundQueueTest, AShortSoundDeliversAtItsEndMessage) {
    RECORDING_REQUEST request;
    SOUND_QUEUE queue(speech, &activity, 3);
    queue.Start();
    queue.Push(kit.Control(CTRL_START, &request));
    queue.Push(Slice(100));
    EXPECT_FALSE(queue.IsDelivering());
    queue.Push(kit.Control(CTRL_END, &request));
    EXPECT_EQ(Drain(queue), (std::vector<int32_t>{-CTRL_START, 100, -CTRL_END}));
    EXPECT_EQ(request.tags.size(), 1u);
    EXPECT_FALSE(queue.IsDelivering());
}

TEST_F(SoundQueueTest, AFullQueueThrottlesItsSource) {
    SOUND_QUEUE queue(effects, &activity, 0);
    queue.SetListener(&source);
    queue.Start();
    EXPECT_TRUE(source.set);
    for (int32_t i = 0; i < 7; ++i) queue.Push(Slice());
    EXPECT_TRUE(source.set);
    queue.Push(Slice());
    EXPECT_FALSE(source.set);
    SOUND_BUFFER_OWNER out;
    ASSERT_EQ(queue.Pull(&out, 0), PULL_DELIVERED);
    EXPECT_TRUE(source.set);
    // The flag is already true here and could not reveal a second Set, so the call count is
    // compared: the pull from 8 to 7 sets the event, the one from 7 to 6 must not.
    const int32_t sets = source.sets;
    ASSERT_EQ(queue.Pull(&out, 0), PULL_DELIVERED);
    EXPECT_EQ(source.sets, sets);  // only the pull from full sets it
}

// Pause resets the source's event although 3 of 8 slices leave room, and clears the activity bit.
// Resume restores both without a new push, since 3 slices still meet the pre-buffer of 2.
TEST_F(SoundQueueTest, APausedQueueKeepsItsSlices) {
    SOUND_QUEUE queue(effects, &activity, 1);
    queue.SetListener(&source);
    queue.Start();
    for (int32_t i = 0; i < 3; ++i) queue.Push(Slice());
    queue.Pause();
    SOUND_BUFFER_OWNER out;
    EXPECT_EQ(queue.Pull(&out, 0), PULL_NOT_RUNNING);
    EXPECT_FALSE(source.set);
    EXPECT_EQ(activity.GetMask(), 0u);
    EXPECT_EQ(queue.GetCount(), 3);
    queue.Resume();
    EXPECT_TRUE(source.set);
    EXPECT_EQ(activity.GetMask(), 1u << 1);
    EXPECT_EQ(Drain(queue).size(), 3u);
}

// Stopping a delivering queue drops the data and everything from the next CTRL_START on, but keeps
// the control messages ahead of it. The second request therefore completes inside Stop, the first
// only when its messages are pulled, and the last of those pulls moves the state from DRAINING to
// STOPPED.
TEST_F(SoundQueueTest, StopDrainsTheControlMessagesBeforeTheNextStart) {
    RECORDING_REQUEST first, second;
    SOUND_QUEUE queue(effects, &activity, 2);
    queue.Start();
    queue.Push(Slice());
    queue.Push(kit.Control(CTRL_END_JOINED, &first));
    queue.Push(kit.Control(CTRL_CAPTURE_END, &first));
    queue.Push(kit.Control(CTRL_START, &second));
    queue.Push(Slice());
    queue.Push(kit.Control(CTRL_END, &second));
    queue.Stop();
    EXPECT_EQ(queue.GetState(), SOUND_QUEUE::DRAINING);
    EXPECT_TRUE(first.tags.empty());
    EXPECT_EQ(second.tags.size(), 1u);  // its end message was dropped
    EXPECT_EQ(Drain(queue), (std::vector<int32_t>{-CTRL_END_JOINED, -CTRL_CAPTURE_END}));
    EXPECT_EQ(first.tags.size(), 1u);
    EXPECT_EQ(queue.GetState(), SOUND_QUEUE::STOPPED);
    queue.Push(Slice());  // released while stopped
    EXPECT_EQ(queue.GetCount(), 0);
}

// A paused queue skips DRAINING: Stop drops the end message at once, which completes its request
// without a pull.
TEST_F(SoundQueueTest, StopOfAQueueNotRunningDropsEverything) {
    RECORDING_REQUEST request;
    SOUND_QUEUE queue(effects, &activity, 2);
    queue.Start();
    queue.Push(kit.Control(CTRL_END, &request));
    queue.Pause();
    queue.Stop();
    EXPECT_EQ(queue.GetState(), SOUND_QUEUE::STOPPED);
    EXPECT_EQ(request.tags.size(), 1u);
}

TEST_F(SoundQueueTest, PositionIsPlayedPlusSeekBaseCappedAtTheDuration) {
    struct CASE {
        int32_t duration, seek, slices, position;
    };
    const CASE cases[] = {
        {5000, 0, 3, 300},      // 2205 frames at 22050 Hz: 100 ms each
        {5000, 1000, 3, 1300},  // counted from the seek
        {1250, 1000, 3, 1250},  // capped at the duration
        {0, 1000, 3, 0},        // no duration: stays 0
    };
    for (const CASE& c : cases) {
        SOUND_QUEUE queue(effects, &activity, 0);
        SOUND_POSITION position;
        position.duration = c.duration;
        queue.SetPositionRecord(&position);
        queue.Start();
        // Comes before the first push, so the base of c.seek applies to every slice: 1000 + 3 *
        // 100 = 1300, which a duration of 1250 cuts to 1250.
        queue.Seek(c.seek, 0);
        for (int32_t i = 0; i < c.slices; ++i) queue.Push(Slice());
        Drain(queue);
        EXPECT_EQ(position.position, c.position) << c.duration << " " << c.seek;
    }
}

// Both queues share one AUDIO_ACTIVITY, and two slices each are enough to start them. Draining the
// first clears only bit 0; bit 5 keeps the active event signalled, and the idle event follows when
// the mask reaches 0.
TEST_F(SoundQueueTest, ActivityEventsFollowTheDeliveringQueues) {
    SOUND_QUEUE a(effects, &activity, 0);
    SOUND_QUEUE b(effects, &activity, 5);
    a.Start();
    b.Start();
    a.Push(Slice());
    a.Push(Slice());
    b.Push(Slice());
    b.Push(Slice());
    EXPECT_EQ(activity.GetMask(), (1u << 0) | (1u << 5));
    EXPECT_TRUE(IsSignalled(activity.GetActiveEvent()));
    EXPECT_FALSE(IsSignalled(activity.GetIdleEvent()));
    Drain(a);
    EXPECT_TRUE(IsSignalled(activity.GetActiveEvent()));
    Drain(b);
    EXPECT_EQ(activity.GetMask(), 0u);
    EXPECT_FALSE(IsSignalled(activity.GetActiveEvent()));
    EXPECT_TRUE(IsSignalled(activity.GetIdleEvent()));
}

// With the pre-buffer left at 10, a source halted at 3 slices could never supply enough to start
// delivery.
TEST_F(SoundQueueTest, APreBufferAboveTheMaximumIsLoweredToIt) {
    SOUND_QUEUE queue({"fx", 10, 3}, &activity, 0);
    EXPECT_EQ(queue.GetPreBuffer(), 3);
    queue.Start();
    for (int32_t i = 0; i < 3; ++i) queue.Push(Slice());
    EXPECT_EQ(Drain(queue).size(), 3u);
}

}  // namespace
}  // namespace sound_test
