/*
 * Runs tone, silence and file sources into a sink that records each buffer, then checks the order
 * of messages and the samples. Tone and silence are stepped by calling Wake on the test's own
 * thread; the file source runs on a real worker thread and is steered through its event. Tone and
 * file sources are wired in the same order: Capture connects the output, SetRequest names the
 * sound, and Start comes before any production. A request completes through the destruction of its
 * end message, or directly when the source never sent anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>

#include "drivers/sound/file_sound_source.h"
#include "drivers/sound/generated_sources.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

class RECORDING_HOST : public SOUND_SOURCE_HOST {
public:
    // When true, the source closes its sound with CTRL_END_JOINED even if the request lacks
    // REQUEST_JOIN_NEXT.
    bool HasRequestWaiting() override { return waiting; }
    void OnSourceFinished(SOUND_SOURCE&) override { ++finished; }
    bool waiting = false;
    int32_t finished = 0;
};

class SourceTest : public ::testing::Test {
protected:
    void SetUp() override { kit.pool.SetDeviceFormat(2, 2, 22050, 400); }

    // Wakes the source until it has finished (at most limit times).
    static void RunToEnd(SOUND_SOURCE& source, int32_t limit = 1000) {
        // The limit keeps a source that never finishes from hanging the test, so callers still
        // have to check IsFinished afterwards.
        for (int32_t i = 0; i < limit && !source.IsFinished(); ++i) source.Wake();
    }

    SOUND_KIT kit;
    RECORDING_REQUEST request;
    RECORDING_HOST host;
    CAPTURE_NODE capture;
};

TEST_F(SourceTest, FramesEverySoundWithItsStartAndEndMessages) {
    struct CASE {
        uint32_t flags;
        bool otherWaiting;
        std::vector<int32_t> trace;  // control kinds negative, data as frames
    };
    // Capture begin goes between the start message and the audio, capture end after the end
    // message. Joining, by flag or by a waiting request, only changes the kind of the end message.
    const CASE cases[] = {
        {0, false, {-CTRL_START, 50, -CTRL_END}},
        {REQUEST_CAPTURE_BEGIN, false, {-CTRL_START, -CTRL_CAPTURE_BEGIN, 50, -CTRL_END}},
        {REQUEST_JOIN_NEXT, false, {-CTRL_START, 50, -CTRL_END_JOINED}},
        {0, true, {-CTRL_START, 50, -CTRL_END_JOINED}},
        {REQUEST_CAPTURE_END, false, {-CTRL_START, 50, -CTRL_END, -CTRL_CAPTURE_END}},
        {REQUEST_CAPTURE_BEGIN | REQUEST_CAPTURE_END | REQUEST_JOIN_NEXT, false,
         {-CTRL_START, -CTRL_CAPTURE_BEGIN, 50, -CTRL_END_JOINED, -CTRL_CAPTURE_END}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " waiting " << c.otherWaiting);
        // Declared before the sink and the source, so it is destroyed after them; the recorded
        // messages point to it as their payload.
        RECORDING_REQUEST played;
        played.flags = c.flags;
        RECORDING_HOST channel;
        channel.waiting = c.otherWaiting;
        CAPTURE_NODE out;
        TONE_SOURCE tone(kit.Parts(), false, 0.5f, 440);
        Capture(tone, out);
        tone.SetRequest(&played);
        tone.SetHost(&channel);
        tone.Start();
        tone.Wake();
        // The flag alone sends nothing: the next Wake sees it and sends the closing messages
        // instead of another period.
        tone.SetStopFlag();
        tone.Wake();
        EXPECT_EQ(out.Trace(), c.trace);
        EXPECT_EQ(out.received.front()->payload, &played);
        EXPECT_EQ(played.parks, 1);
        EXPECT_EQ(channel.finished, 1);
        EXPECT_TRUE(played.tags.empty()) << "completes only when the end message leaves the graph";
        // Destroys the recorded end message, and only that gives the request its tag.
        out.received.clear();
        EXPECT_EQ(played.tags.size(), 1u);
    }
}

// No start message went out, so no end message can carry the completion: Stop has to complete the
// request itself, and the second Stop must add neither a tag nor a park.
TEST_F(SourceTest, StoppedBeforeItsFirstBufferCompletesOnceAndSendsNothing) {
    TONE_SOURCE tone(kit.Parts(), false, 0.5f, 440);
    Capture(tone, capture);
    tone.SetRequest(&request);
    tone.Start();
    tone.Stop();
    tone.Stop();
    EXPECT_TRUE(capture.received.empty());
    EXPECT_EQ(request.tags.size(), 1u);
    EXPECT_EQ(request.parks, 1);
    EXPECT_TRUE(tone.IsFinished());
}

// A period is 22050 / 440 = 50 whole frames. Each buffer holds exactly one, so consecutive buffers
// join without a jump in the wave.
TEST_F(SourceTest, ToneIsOnePeriodPerBufferUntilTheStopFlag) {
    const float amplitude = 0.75f;
    TONE_SOURCE tone(kit.Parts(), false, amplitude, 440);
    Capture(tone, capture);
    tone.SetRequest(&request);
    tone.Start();
    tone.Wake();
    tone.Wake();
    ASSERT_EQ(capture.Trace(), (std::vector<int32_t>{-CTRL_START, 50, 50}));
    EXPECT_EQ(capture.received[1]->format->Rate(), 22050);
    EXPECT_EQ(capture.received[1]->format->SampleType(), SAMPLE_S16);
    const std::vector<int16_t> samples = capture.AllSamples<int16_t>();
    for (size_t i = 0; i < samples.size(); ++i) {
        const size_t k = i % 50;
        // For k = 12 the sine is about 0.998, giving 32767 * 0.75 * 0.998, or 24526 after
        // truncation. The tolerance of 1 absorbs differences in rounding.
        const int16_t expected = static_cast<int16_t>(32767.0 * amplitude * std::sin(2.0 * k * M_PI / 50.0));
        EXPECT_NEAR(samples[i], expected, 1) << "sample " << i;
    }
    EXPECT_EQ(samples[12], samples[62]) << "the second buffer continues the period";
    tone.SetStopFlag();
    tone.Wake();
    EXPECT_TRUE(tone.IsFinished());
    EXPECT_EQ(capture.Trace().back(), -CTRL_END);
}

// At 30000 Hz the period is 22050 / 30000 = 0 whole frames, and 0 Hz has none at all. The table
// stays empty, and the source must finish without sending even a start message.
TEST_F(SourceTest, ToneWithoutAPeriodGivesNoAudioAndCompletesOnce) {
    for (uint32_t frequency : {30000u, 0u}) {
        SCOPED_TRACE(frequency);
        RECORDING_REQUEST played;
        CAPTURE_NODE out;
        TONE_SOURCE tone(kit.Parts(), false, 1.0f, frequency);
        Capture(tone, out);
        tone.SetRequest(&played);
        tone.Start();
        RunToEnd(tone, 3);
        EXPECT_TRUE(tone.IsFinished());
        EXPECT_TRUE(out.received.empty());
        EXPECT_EQ(played.tags.size(), 1u);
        EXPECT_TRUE(tone.GetTable().empty());
    }
}

// Needs neither a request nor Start, and sends no control messages. The saw climbs by 8192 per
// sample, not per frame, and wraps in 16 bits: 24576 + 8192 = 32768 becomes -32768.
TEST_F(SourceTest, SilenceFillsTheDeviceFormat) {
    const SOUND_FORMAT* device = kit.Format(22050, 2, SAMPLE_S16);
    struct CASE {
        int16_t fill;
        bool saw;
        std::vector<int16_t> first;
    };
    const CASE cases[] = {
        {0, false, {0, 0, 0, 0, 0, 0}},
        {-7, false, {-7, -7, -7, -7, -7, -7}},
        {0, true, {0, 8192, 16384, 24576, -32768, -24576}},
    };
    for (const CASE& c : cases) {
        CAPTURE_NODE out;
        SILENCE_SOURCE silence(kit.Parts(), device, c.fill, c.saw);
        Capture(silence, out);
        silence.Wake();
        ASSERT_EQ(out.received.size(), 1u);
        EXPECT_EQ(out.received[0]->format, device);
        // The pool's 400 bytes divided by 2 channels of 2 bytes give 100 frames.
        EXPECT_EQ(out.received[0]->frames, 100);
        const std::vector<int16_t> samples = Values<int16_t>(*out.received[0]);
        EXPECT_EQ(std::vector<int16_t>(samples.begin(), samples.begin() + 6), c.first);
        EXPECT_FALSE(silence.IsFinished());
    }
}

// A file source on the real "soundsystem" thread, whose sink plays the
// full queue: it resets the source's event after every third block.
class ThrottleTest : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        server_.Init();
        thread_ = server_.GetThread("soundsystem");
        ASSERT_NE(thread_, nullptr);
    }
    void Settle() {
        // Each call returns once the thread has run it, so work queued earlier is done. The
        // repeats give a turn to work which that work queued in its place.
        for (int i = 0; i < 3; ++i) WORKER_THREAD::CallOnThread(thread_, WORKER_THREAD::CALL_WAIT, [] {});
    }

    THREAD_SERVER server_;
    WORKER_THREAD* thread_ = nullptr;
};

TEST_F(ThrottleTest, ProducesOnlyWhileItsEventIsSetAndResumesWhereItPaused) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes.push_back(static_cast<char>(i));
    BYTES_STREAM stream(bytes);
    // Blocks of this format carry 4 bytes and count as 4 frames, which the trace and the final
    // byte count rely on.
    const SOUND_FORMAT* raw = kit.Format(0, 0, 0, 4);
    std::mutex lock;
    std::condition_variable changed;
    // The sink's callback uses this, the mutex and the condition on the sound thread, so all three
    // live outside the block and outlast the source.
    int32_t blocks = 0;
    {
        FILE_SOUND_SOURCE source(kit.Parts(thread_), raw, &stream, 200, 0, -1);
        capture.onPush = [&](const SOUND_BUFFER& buffer) {
            if (buffer.IsControl()) return;
            std::lock_guard<std::mutex> guard(lock);
            // Resetting from inside the push means the event is already off when the source
            // considers its next block, so it halts exactly after blocks 3 and 6.
            if (++blocks % 3 == 0) source.GetEventObject().Reset();
            changed.notify_all();
        };
        Capture(source, capture);
        source.SetRequest(&request);
        source.Start();
        Settle();
        EXPECT_TRUE(capture.received.empty()) << "nothing while the queue has no room";

        auto waitFor = [&](int32_t count) {
            std::unique_lock<std::mutex> guard(lock);
            // The predicate covers blocks that arrived before the wait began; after ten seconds
            // without enough of them the result is false and the test fails.
            return changed.wait_for(guard, std::chrono::seconds(10), [&] { return blocks >= count; });
        };
        source.GetEventObject().Set();
        ASSERT_TRUE(waitFor(3));
        // The wait ends while the third push may still be running. Settling lets the thread finish
        // before the record is read, and gives a wrong fourth block time to appear.
        Settle();
        EXPECT_EQ(capture.Trace(), (std::vector<int32_t>{-CTRL_START, 4, 4, 4}));

        source.Pause();
        // Signals room during the pause; the count must stay at one start message and three
        // blocks.
        source.GetEventObject().Set();
        Settle();
        EXPECT_EQ(capture.received.size(), 4u) << "paused: no production";

        source.Resume();
        // No Set follows Resume, so resuming alone has to bring blocks 4 to 6.
        ASSERT_TRUE(waitFor(6));
        Settle();
        source.Stop();
    }
    const std::vector<uint8_t> played = capture.AllSamples<uint8_t>();
    // Six blocks of 4 bytes. Byte i of the stream has the value i, so a block lost or repeated
    // across the pause would break the run from 0 to 23.
    ASSERT_EQ(played.size(), 24u);
    for (size_t i = 0; i < played.size(); ++i) EXPECT_EQ(played[i], i) << "byte " << i;
}

}  // namespace
}  // namespace sound_test
