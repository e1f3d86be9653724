// The speech bridge on the program's sound system (null device,
// "log_audio"): collecting ahead of playback up to the limit, the drain
// into the speech channel in order, the ends of a speech, a stop on the
// sound side, the buffers' ownership, and an engine thread feeding while
// the channel attaches, drains and stops.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/handle_owner.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/tts_presay_queue.h"
#include "kvcore/interface/itts_controller.h"
#include "platform/event.h"
#include "platform/wait.h"
#include "tests/drivers/sound/sound_system_fixture.h"

namespace sound_system_test {
namespace {

// The controller as the bridge sees it: its event, the engine's rate and
// the stops reported by the bridge.
class BRIDGE_CONTROLLER : public ITTS_CONTROLLER {
public:
    explicit BRIDGE_CONTROLLER(int32_t rate = 22050) : event_(platform::CreateEvent(true, false)), rate_(rate) {}
    ~BRIDGE_CONTROLLER() override = default;

    WORKER_THREAD* GetLock() override { return nullptr; }
    platform::HANDLE GetEvent() override { return event_.get(); }
    // The tests hand audio straight to the bridge, so the controller's own entry points refuse it.
    int32_t PutSamples(const int16_t*, uint32_t) override { return -1; }
    int32_t PutData(const void*, uint32_t) override { return -1; }
    void SayEnded() override {}
    int32_t SetEngineParameter(int32_t, int32_t) override { return 0; }
    // Atomic because the engine thread reads the count while the stop may be reported from another
    // thread.
    void Stop_ByBridge() override { stops.fetch_add(1); }
    int32_t GetSampleRate() override { return rate_; }
    // The functor is handed over to the controller, so it is deleted here although it is not used.
    void SetSayDoneFunctor(SAY_DONE_FUNCTOR* functor) override { delete functor; }
    void PrepareToSay(const SPEECH_REQUEST&) override {}
    void Say() override {}
    void Stop_ByTTSManager() override {}

    // A zero timeout makes this a poll of the event's present state.
    bool Signalled() { return platform::WaitForSingleObject(event_.get(), 0) == platform::WAIT_OBJECT_0; }
    // True once the event is signalled, false when `stop` came first.
    bool WaitForRoom(const std::atomic<bool>& stop) {
        // Waits in slices of 20 ms so that a `stop` set during the wait is noticed soon, even if
        // the event is not signalled again. Without the slices, joining the engine thread could
        // block.
        while (!stop.load()) {
            if (platform::WaitForSingleObject(event_.get(), 20) == platform::WAIT_OBJECT_0) return true;
        }
        return false;
    }

    std::atomic<int32_t> stops{0};

private:
    HANDLE_OWNER event_;
    int32_t rate_;
};

// Distinct non-zero samples per chunk.
std::vector<int16_t> Chunk(size_t count, int32_t seed) {
    std::vector<int16_t> samples(count);
    // Values run from 500 to 15499, which fits 16 bits and cannot be mistaken for silence. With
    // seed 11 the first sample is 500 + 77 = 577 and the second 588.
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(500 + (int32_t(i) * seed + seed * 7) % 15000);
    return samples;
}

// Repeats the mixer's arithmetic for full volume, which is 65535 / 65536 and not quite 1. The
// shift rounds down, so a positive sample loses one: 577 becomes 576. Comparing the log with the
// unscaled chunks would fail.
std::vector<int16_t> AtFullVolume(const std::vector<int16_t>& samples) {
    std::vector<int16_t> gained;
    for (int16_t sample : samples) gained.push_back(static_cast<int16_t>((int64_t(sample) * 65535) >> 16));
    return gained;
}

class PresayQueueTest : public SoundSystemTest {
protected:
    void SetUp() override {
        SoundSystemTest::SetUp();
        Set("log_audio", "1");
        ASSERT_NE(Start(), nullptr);
        ASSERT_TRUE(system_->IsRunning());
        // Taken once the system runs, so that buffers held by the graph itself are not counted
        // against a bridge.
        idle_ = system_->GetBufferPool().GetInUseCount();
    }
    void TearDown() override {
        // The count is shared by all bridges, so one left over here would also upset the counts of
        // later tests. A test therefore has to Drop its bridge, and wait for the deletion where
        // the sound side may still hold it.
        EXPECT_EQ(TTS_PRESAY_QUEUE::GetLiveCount(), 0) << "every bridge is deleted";
        SoundSystemTest::TearDown();
    }
    TTS_PRESAY_QUEUE* NewBridge(BRIDGE_CONTROLLER& controller) {
        TTS_PRESAY_QUEUE* bridge = system_->CreatePresayQueue(&controller);
        EXPECT_NE(bridge, nullptr);
        return bridge;
    }
    int32_t InUse() { return system_->GetBufferPool().GetInUseCount(); }
    // The samples of the audio log, after the system has shut down.
    std::vector<int16_t> Logged() {
        // The system must stop before the log is read, so this belongs at the end of a test:
        // nothing can be played afterwards. The samples start after the 44-byte WAV header.
        Stop();
        const std::string log = device_.Read("/app/ovu_sound.wav");
        EXPECT_GT(log.size(), 44u);
        std::vector<int16_t> samples((log.size() - 44) / 2);
        if (!samples.empty()) std::memcpy(samples.data(), log.data() + 44, samples.size() * 2);
        return samples;
    }
    // The chunks one after the other, at full volume, in the log.
    void ExpectInOrder(const std::vector<std::vector<int16_t>>& chunks) {
        std::vector<int16_t> expected;
        for (const auto& chunk : chunks) {
            const std::vector<int16_t> gained = AtFullVolume(chunk);
            expected.insert(expected.end(), gained.begin(), gained.end());
        }
        const std::vector<int16_t> logged = Logged();
        // Searches for one unbroken run. Silence before or after the speech is accepted, but a
        // lost, repeated or inserted sample between two chunks makes the search fail.
        EXPECT_NE(std::search(logged.begin(), logged.end(), expected.begin(), expected.end()), logged.end())
            << "the " << chunks.size() << " chunks in order";
    }

    int32_t idle_ = 0;
};

TEST_F(PresayQueueTest, CollectsUpToTheLimitThenTheChannelsRoomDrainsInOrder) {
    BRIDGE_CONTROLLER controller;
    TTS_PRESAY_QUEUE* bridge = NewBridge(controller);
    EXPECT_EQ(bridge->GetLimit(), 5);
    EXPECT_EQ(bridge->GetFormat()->Rate(), 22050);
    EXPECT_EQ(bridge->GetFormat()->Channels(), 1);
    EXPECT_TRUE(controller.Signalled()) << "the engine may render at once";
    std::vector<std::vector<int16_t>> chunks;
    for (int32_t i = 0; i < 6; ++i) {
        chunks.push_back(Chunk(1500, 11 + i));
        EXPECT_EQ(bridge->PutSamples(chunks.back().data(), uint32_t(chunks.back().size())), 1500);
        // The limit of 5 is a signal, not a refusal: the sixth buffer is still taken whole and
        // listed, and only then does the event go down. An engine that waits for the event thus
        // ends up one buffer past the limit.
        EXPECT_EQ(controller.Signalled(), i < 5) << "after buffer " << i + 1;
    }
    EXPECT_EQ(bridge->GetListedCount(), 6);
    EXPECT_EQ(bridge->GetMode(), TTS_PRESAY_QUEUE::MODE_COLLECTING);

    DONE_LOG finished;
    EXPECT_NE(bridge->Start(Done(finished)), nullptr) << "the speech channel's queue";
    ASSERT_TRUE(Eventually([&] { return bridge->GetMode() == TTS_PRESAY_QUEUE::MODE_ATTACHED && bridge->GetListedCount() == 0; }));
    chunks.push_back(Chunk(1200, 29));
    ASSERT_TRUE(Eventually([&] { return controller.Signalled(); })) << "the queue paces the engine now";
    // PutData counts bytes where PutSamples counts samples: 1200 samples are 2400 bytes, both
    // passed in and returned.
    EXPECT_EQ(bridge->PutData(chunks.back().data(), uint32_t(chunks.back().size() * 2)), 2400);
    bridge->SayEnded();
    ASSERT_TRUE(Eventually([&] { return finished.calls.load() == 1; }));
    EXPECT_EQ(finished.onMain.load(), 1);
    EXPECT_EQ(controller.stops.load(), 0) << "the speech ended by itself";
    bridge->Drop();
    // Checked without waiting: the source has already finished, so Drop is the last step and
    // deletes the bridge at once.
    EXPECT_EQ(TTS_PRESAY_QUEUE::GetLiveCount(), 0);
    ExpectInOrder(chunks);
}

TEST_F(PresayQueueTest, TheEndOfTheSpeechFinishesTheSourceBeforeOrAfterTheStart) {
    std::vector<std::vector<int16_t>> heard;
    {
        SCOPED_TRACE("ended before the start, dropped right after it");
        BRIDGE_CONTROLLER controller;
        TTS_PRESAY_QUEUE* bridge = NewBridge(controller);
        heard.push_back(Chunk(900, 5));
        heard.push_back(Chunk(700, 9));
        for (const auto& chunk : heard) bridge->PutSamples(chunk.data(), uint32_t(chunk.size()));
        bridge->SayEnded();
        DONE_LOG finished;
        bridge->Start(Done(finished));
        // The test gives up its hold while the channel may still be playing. From here the pointer
        // must not be used; the bridge lives on until the sound side is done with it, and only
        // then does the live count fall.
        bridge->Drop();
        ASSERT_TRUE(Eventually([&] { return finished.calls.load() == 1; }));
        // Waiting inside this scope also keeps the controller alive for as long as the bridge may
        // call it.
        ASSERT_TRUE(Eventually([&] { return TTS_PRESAY_QUEUE::GetLiveCount() == 0; })) << "deleted once destroyed";
        EXPECT_EQ(controller.stops.load(), 0);
    }
    {
        SCOPED_TRACE("ended while attached with nothing listed");
        BRIDGE_CONTROLLER controller;
        TTS_PRESAY_QUEUE* bridge = NewBridge(controller);
        DONE_LOG finished;
        bridge->Start(Done(finished));
        ASSERT_TRUE(Eventually([&] { return bridge->GetMode() == TTS_PRESAY_QUEUE::MODE_ATTACHED; }));
        // Lets the sound thread work through what is pending, so that a completion sent too early
        // would show up in the next check.
        FlushSoundThread();
        EXPECT_EQ(finished.calls.load(), 0) << "a speech still to come keeps the channel";
        bridge->SayEnded();
        ASSERT_TRUE(Eventually([&] { return finished.calls.load() == 1; }));
        EXPECT_EQ(controller.stops.load(), 0);
        bridge->Drop();
    }
    // Only the first part put any audio in, so its two chunks are the whole expected speech.
    ExpectInOrder(heard);
}

TEST_F(PresayQueueTest, AStopOfTheSpeechChannelTellsTheControllerOnceAndLaterAudioIsReleased) {
    BRIDGE_CONTROLLER controller;
    TTS_PRESAY_QUEUE* bridge = NewBridge(controller);
    DONE_LOG finished;
    bridge->Start(Done(finished));
    ASSERT_TRUE(Eventually([&] { return bridge->GetMode() == TTS_PRESAY_QUEUE::MODE_ATTACHED; }));
    const std::vector<int16_t> chunk = Chunk(4000, 3);
    bridge->PutSamples(chunk.data(), uint32_t(chunk.size()));
    system_->StopType(SOUND_TYPE_SPEECH);
    ASSERT_TRUE(Eventually([&] { return finished.calls.load() == 1; }));
    // A speech cut off on the sound side is reported to the controller, whereas one that ends by
    // itself leaves this count at 0.
    EXPECT_EQ(controller.stops.load(), 1);
    EXPECT_EQ(bridge->GetMode(), TTS_PRESAY_QUEUE::MODE_DETACHED);

    // Detached: what the engine still feeds is released at once.
    FlushSoundThread();
    // A new baseline, taken after the flush, since buffers of the stopped speech may be released
    // on the sound thread until then.
    const int32_t settled = InUse();
    bridge->PutSamples(chunk.data(), uint32_t(chunk.size()));
    void* data = bridge->GetBuffer(800);
    ASSERT_NE(data, nullptr);
    // The last argument says whose memory it is: true returns a buffer obtained from GetBuffer,
    // false has the bridge copy the caller's data. The content does not matter here because a
    // detached bridge lists nothing.
    bridge->Feed(data, 800, true);
    EXPECT_EQ(bridge->GetListedCount(), 0);
    EXPECT_EQ(InUse(), settled);
    bridge->SayEnded();
    EXPECT_EQ(controller.stops.load(), 1) << "once";
    // Deletion takes both sides: the sound system has let go of the bridge, but the object stays
    // valid for its user until Drop. That is why the calls after the stop are allowed.
    EXPECT_EQ(TTS_PRESAY_QUEUE::GetLiveCount(), 1) << "destroyed but not yet dropped";
    bridge->Drop();
    EXPECT_EQ(TTS_PRESAY_QUEUE::GetLiveCount(), 0);
}

TEST_F(PresayQueueTest, BuffersFedInPlaceOrCopiedBelongToTheBridgeUntilReleased) {
    BRIDGE_CONTROLLER controller;
    TTS_PRESAY_QUEUE* bridge = NewBridge(controller);
    // A request for no bytes gets no buffer, so there is nothing to feed back.
    EXPECT_EQ(bridge->GetBuffer(0), nullptr);
    void* unused = bridge->GetBuffer(600);
    ASSERT_NE(unused, nullptr);
    EXPECT_EQ(InUse(), idle_ + 1);
    bridge->Feed(unused, 0, true);
    EXPECT_EQ(InUse(), idle_) << "an empty in-place feed releases the buffer";
    EXPECT_EQ(bridge->GetListedCount(), 0);

    auto* filled = static_cast<int16_t*>(bridge->GetBuffer(600));
    ASSERT_NE(filled, nullptr);
    for (int i = 0; i < 150; ++i) filled[i] = int16_t(i + 1);
    // Sizes are in bytes: 150 samples are 300 bytes, half of what was requested. A feed may use
    // less than the buffer holds.
    bridge->Feed(filled, 300, true);
    const int16_t copy[4] = {1, 2, 3, 4};
    bridge->Feed(const_cast<int16_t*>(copy), 8, false);
    bridge->Feed(const_cast<int16_t*>(copy), 0, false);
    // The filled buffer and the copied one are listed; the empty copied feed adds nothing.
    EXPECT_EQ(bridge->GetListedCount(), 2);
    EXPECT_EQ(InUse(), idle_ + 2);
    // Never started: dropping releases the collected audio and the bridge.
    bridge->Drop();
    EXPECT_EQ(InUse(), idle_);
    EXPECT_EQ(TTS_PRESAY_QUEUE::GetLiveCount(), 0);
}

TEST_F(PresayQueueTest, AnEngineThreadFeedingWhileTheChannelAttachesDrainsAndStopsLosesNothing) {
    constexpr int32_t ROUNDS = 24;
    int32_t finishedRounds = 0;
    for (int32_t round = 0; round < ROUNDS; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        BRIDGE_CONTROLLER controller;
        TTS_PRESAY_QUEUE* bridge = NewBridge(controller);
        std::atomic<bool> stop{false};
        std::atomic<int32_t> fed{0};
        // Every third round is stopped early and every second one starts with audio collected. The
        // pattern repeats after 6 rounds, so 24 rounds meet each combination of the two at least
        // four times.
        const bool stopEarly = round % 3 == 2;
        std::thread engine([&] {
            for (int32_t i = 0; i < 30; ++i) {
                if (!controller.WaitForRoom(stop)) break;
                // After a reported stop there is no point in rendering more, so the engine leaves
                // as a real one would.
                if (controller.stops.load() > 0) break;
                if (i % 2 == 0) {
                    auto* data = static_cast<int16_t*>(bridge->GetBuffer(400));
                    if (data == nullptr) break;
                    for (int32_t k = 0; k < 200; ++k) data[k] = int16_t(i * 200 + k + 1);
                    bridge->Feed(data, 400, true);
                } else {
                    const std::vector<int16_t> chunk = Chunk(200, i + 1);
                    bridge->PutSamples(chunk.data(), uint32_t(chunk.size()));
                }
                fed.fetch_add(1);
            }
            // Reached from every exit of the loop. Without it an attached bridge would keep
            // waiting for more speech, and a round that is not stopped would never complete.
            bridge->SayEnded();
        });
        DONE_LOG finished;
        if (round % 2 == 0) {
            // Started with audio collected, or before the engine fed any.
            const bool collected = Eventually([&] { return fed.load() >= 3; });
            EXPECT_TRUE(collected);
        }
        bridge->Start(Done(finished));
        if (stopEarly) {
            // The stop should meet a bridge that has left collecting. Testing for "not collecting"
            // rather than "attached" also accepts one that has already moved past that mode.
            ASSERT_TRUE(Eventually([&] { return bridge->GetMode() != TTS_PRESAY_QUEUE::MODE_COLLECTING; }));
            system_->StopType(SOUND_TYPE_SPEECH);
        }
        const bool ended = Eventually([&] { return finished.calls.load() == 1; });
        stop.store(true);
        engine.join();
        // Checked only after the join: a failed assertion returns from the test, and destroying a
        // thread that is still joinable ends the process.
        ASSERT_TRUE(ended);
        // The engine uses the bridge until its last call, SayEnded, so dropping has to wait for
        // the join.
        bridge->Drop();
        EXPECT_LE(controller.stops.load(), 1);
        finishedRounds += finished.calls.load();
        // Gives a second completion, if one were queued, time to arrive before the count is
        // checked again.
        PumpFor(5);
        EXPECT_EQ(finished.calls.load(), 1) << "completed once";
    }
    EXPECT_EQ(finishedRounds, ROUNDS);
    ASSERT_TRUE(Eventually([&] { return TTS_PRESAY_QUEUE::GetLiveCount() == 0; }));
    // With the graph gone every buffer is back in the pool.
    system_->OnCloseSignal();
    // The target is 0 and not idle_, because the buffers the graph held for itself must come back
    // as well.
    ASSERT_TRUE(Eventually([&] { return PLAY_REQUEST::ListedCount() == 0 && InUse() == 0; }))
        << "buffers kept: " << InUse();
}

}  // namespace
}  // namespace sound_system_test
