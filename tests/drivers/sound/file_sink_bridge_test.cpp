/*
 * Checks the bridge that writes captured audio to files provided by a sink, and holds back a
 * request's end message until its file is complete. Control messages drive it from idle to
 * capturing, then to finishing, and the sink's completion callback brings it back to idle. The
 * fake sink keeps that callback until the test delivers it, so the states in between can be
 * examined. The last test checks which sound channels end in such a bridge.
 */
#include "drivers/sound/file_sink_bridge.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/implementation_registry.h"
#include "drivers/sound/audio_activity.h"
#include "drivers/sound/mixer.h"
#include "drivers/sound/sound_channel.h"
#include "drivers/sound/sound_queue.h"
#include "drivers/sound/sound_source.h"
#include "filesys/memory_block_stream.h"
#include "platform/wait.h"
#include "tests/drivers/sound/sound_test_support.h"
#include "tests/filesys/app_root_test_support.h"

namespace file_sink_bridge_test {

using sound_test::RECORDING_REQUEST;
using sound_test::SOUND_KIT;
using S16 = std::vector<int16_t>;

// A sink the test owns: hands out memory streams (or none) and keeps the
// completion until the test delivers it.
class FAKE_SINK : public ITTS_FILE_SINK {
public:
    void Destroy() override {}  // the test owns it

    // The attempt is counted even when no stream is given. The caller gets a plain pointer while
    // files keeps ownership, so the stream stays readable after the capture until files is
    // cleared.
    FILE_STREAM* BeginFile() override {
        ++begun;
        if (!givesStreams) return nullptr;
        files.push_back(std::make_unique<MEMORY_BLOCK_STREAM>(256));
        return files.back().get();
    }
    void EndFile() override { ++ended; }
    // Takes ownership of the callback and does not invoke it, which leaves the bridge in its
    // finishing state until Complete is called.
    void FinishFile(FINISHED_CALLBACK* finished) override {
        ++finishing;
        pending.reset(finished);
    }
    // Deletes the callback without invoking it, so a later Complete finds nothing and returns
    // false.
    void CancelFinish() override {
        ++cancelled;
        pending.reset();
    }
    // Reports the pending finish complete; false when none is pending.
    bool Complete() {
        if (!pending) return false;
        // The callback moves to a local first, so pending is already empty during Invoke and a new
        // FinishFile or CancelFinish made from inside it cannot delete the running callback.
        std::unique_ptr<FINISHED_CALLBACK> finished = std::move(pending);
        finished->Invoke();
        return true;
    }
    // Returns the whole content from the start, header included, and moves the stream's position.
    // An index without a file throws.
    std::string File(size_t index) {
        MEMORY_BLOCK_STREAM& stream = *files.at(index);
        std::string bytes(static_cast<size_t>(stream.GetSize()), '\0');
        EXPECT_TRUE(stream.Seek(0, SEEK_FROM_START));
        if (!bytes.empty()) {
            EXPECT_EQ(stream.Read(&bytes[0], uint32_t(bytes.size())), int32_t(bytes.size()));
        }
        return bytes;
    }

    bool givesStreams = true;
    int begun = 0, ended = 0, finishing = 0, cancelled = 0;
    std::vector<std::unique_ptr<MEMORY_BLOCK_STREAM>> files;
    std::unique_ptr<FINISHED_CALLBACK> pending;
};

// The factory's Create takes no arguments, so the current test's sink reaches it through this
// pointer, which must be set before an instance is asked for.
FAKE_SINK* g_sink = nullptr;

class SINK_FACTORY : public IMPL_FACTORY {
public:
    // Hands out the test's own object instead of a new one; that works because Destroy does
    // nothing.
    SERVICE_OBJECT* Create() override { return g_sink; }
};

class FileSinkBridgeTest : public testing::Test {
protected:
    void SetUp() override {
        // The sink has to be in place and registered before the bridge is set up, or there would
        // be none for it to use.
        g_sink = &sink_;
        const IMPL_ENTRY entry{&factory_, &ITTS_FILE_SINK::NAME(), "TEST_FILE_SINK", 2};
        folder_.Register(&entry, 1);
        bridge_ = std::make_unique<FILE_SINK_BRIDGE>();
        bridge_->Setup();
    }
    void TearDown() override {
        // The bridge goes first, while the sink, the folder and the kit it may still use exist.
        bridge_.reset();
        g_sink = nullptr;
    }

    void Push(int32_t kind, SOUND_REQUEST* request = nullptr) { bridge_->Push(kit_.Control(kind, request)); }
    void PushData(const S16& samples) { bridge_->Push(kit_.Make(kit_.S16(1), samples)); }
    // A capture of the samples, framed as a source frames a capturing request.
    void Capture(RECORDING_REQUEST& request, const S16& samples) {
        Push(CTRL_START, &request);
        Push(CTRL_CAPTURE_BEGIN, &request);
        PushData(samples);
        // The end message comes before the end of the capture, so it arrives while the bridge is
        // capturing and is held. The request must outlive its completion, since the messages refer
        // to it.
        Push(CTRL_END, &request);
        Push(CTRL_CAPTURE_END, &request);
    }

    // The sink outlives the repository, which keeps its instance.
    SINK_FACTORY factory_;
    FAKE_SINK sink_;
    filesys_test::APP_ROOT folder_;
    SOUND_KIT kit_;
    std::unique_ptr<FILE_SINK_BRIDGE> bridge_;
};

TEST_F(FileSinkBridgeTest, ARequestCompletesOnlyAfterItsFileIsComplete) {
    RECORDING_REQUEST request;
    Push(CTRL_START, &request);
    Push(CTRL_CAPTURE_BEGIN, &request);
    EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::CAPTURING);
    PushData({1, 2});
    PushData({3});
    Push(CTRL_END, &request);
    EXPECT_TRUE(request.tags.empty()) << "the end message is held while capturing";
    Push(CTRL_CAPTURE_END, &request);
    EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::FINISHING);
    EXPECT_EQ(sink_.finishing, 1);
    EXPECT_TRUE(request.tags.empty()) << "held until the sink completes the file";
    // Just the end message is held; the start and capture messages do not count.
    EXPECT_EQ(bridge_->GetHeldCount(), 1);

    const std::string file = sink_.File(0);
    // The header takes 44 bytes and the three 16-bit samples 6, which makes 50.
    ASSERT_EQ(file.size(), 44u + 6u);
    EXPECT_EQ(file.substr(0, 4), "RIFF") << "the header is complete when the sink finishes";
    // Samples are stored low byte first. The length is given explicitly because the text contains
    // zero bytes and would otherwise end after the first one.
    EXPECT_EQ(file.substr(44), std::string("\1\0\2\0\3\0", 6));

    ASSERT_TRUE(sink_.Complete());
    EXPECT_EQ(request.tags.size(), 1u);
    EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::IDLE);
    EXPECT_EQ(bridge_->GetHeldCount(), 0);

    PushData({9});
    EXPECT_EQ(sink_.File(0).size(), 50u) << "audio outside a capture goes nowhere";
    EXPECT_EQ(sink_.begun, 1);
    // A capture that runs to its end goes through FinishFile; EndFile is for a file given up while
    // capturing.
    EXPECT_EQ(sink_.ended, 0);
}

TEST_F(FileSinkBridgeTest, TheSinkMayCompleteFromAnotherThread) {
    RECORDING_REQUEST request;
    Capture(request, {1});
    std::thread sinkThread([this] { EXPECT_TRUE(sink_.Complete()); });
    // Joining before the checks makes the other thread's changes to the request and the bridge
    // visible here without a race.
    sinkThread.join();
    EXPECT_EQ(request.tags.size(), 1u);
    EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::IDLE);
    RECORDING_REQUEST next;
    Capture(next, {2});
    EXPECT_EQ(sink_.begun, 2) << "the next capture starts as usual";
    ASSERT_TRUE(sink_.Complete());
    EXPECT_EQ(next.tags.size(), 1u);
}

TEST_F(FileSinkBridgeTest, ASecondBeginWhileCapturingOrFinishingIsIgnored) {
    struct CASE {
        const char* name;
        bool finishing;
    };
    for (const CASE& c : {CASE{"capturing", false}, CASE{"finishing", true}}) {
        SCOPED_TRACE(c.name);
        // Both cases share one bridge and one sink. Clearing the files is possible because the
        // bridge is idle here and writes to none of them.
        sink_.begun = 0;
        sink_.files.clear();
        RECORDING_REQUEST request;
        Push(CTRL_CAPTURE_BEGIN, &request);
        PushData({1});
        if (c.finishing) Push(CTRL_CAPTURE_END, &request);
        const int32_t state = bridge_->GetState();
        Push(CTRL_CAPTURE_BEGIN, &request);
        EXPECT_EQ(sink_.begun, 1);
        EXPECT_EQ(bridge_->GetState(), state);
        if (!c.finishing) {
            PushData({2});
            Push(CTRL_CAPTURE_END, &request);
        }
        EXPECT_EQ(sink_.files.size(), 1u);
        ASSERT_TRUE(sink_.Complete());
        EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::IDLE);
        // An ignored begin must neither start a new file nor disturb the current one: while
        // capturing, sample 2 still lands behind sample 1 in the same file, and while finishing
        // the file keeps its single sample.
        EXPECT_EQ(sink_.File(0).substr(44), c.finishing ? std::string("\1\0", 2) : std::string("\1\0\2\0", 4));
    }
}

TEST_F(FileSinkBridgeTest, ASinkWithoutAStreamCapturesNothing) {
    sink_.givesStreams = false;
    RECORDING_REQUEST request;
    Capture(request, {1, 2});
    EXPECT_EQ(sink_.begun, 1);
    // Without a stream there is no file to finish, so nothing would ever release a held end
    // message; it has to pass straight through.
    EXPECT_EQ(sink_.finishing, 0);
    EXPECT_EQ(request.tags.size(), 1u) << "the end message is released at once";
    EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::IDLE);
}

TEST_F(FileSinkBridgeTest, StopGivesUpTheFileAndReleasesTheHeldEndMessages) {
    struct CASE {
        const char* name;
        bool finishing;
        int ended;
        int cancelled;
    };
    // Stopping while capturing ends the open file, and stopping while finishing cancels the
    // pending finish. Exactly one of the two calls is expected in each case.
    for (const CASE& c : {CASE{"capturing", false, 1, 0}, CASE{"finishing", true, 0, 1}}) {
        SCOPED_TRACE(c.name);
        sink_.ended = sink_.cancelled = 0;
        RECORDING_REQUEST request;
        Push(CTRL_CAPTURE_BEGIN, &request);
        PushData({1});
        Push(CTRL_END, &request);
        if (c.finishing) Push(CTRL_CAPTURE_END, &request);
        EXPECT_TRUE(request.tags.empty());

        bridge_->Stop();
        EXPECT_EQ(sink_.ended, c.ended);
        EXPECT_EQ(sink_.cancelled, c.cancelled);
        // In the capturing case no finish was ever requested; in the finishing case CancelFinish
        // has dropped the callback.
        EXPECT_FALSE(sink_.Complete()) << "a cancelled finish never completes";
        EXPECT_EQ(request.tags.size(), 1u) << "the request still completes";
        EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::IDLE);

        RECORDING_REQUEST next;
        Capture(next, {5});
        EXPECT_EQ(bridge_->GetState(), FILE_SINK_BRIDGE::FINISHING) << "the next capture works";
        ASSERT_TRUE(sink_.Complete());
        EXPECT_EQ(next.tags.size(), 1u);
    }
}

TEST_F(FileSinkBridgeTest, TheListenerIsSetAtOnceAndNothingIsPulled) {
    MANUAL_RESET_EVENT_OBJECT listener;
    bridge_->SetListener(&listener);
    // A timeout of 0 polls without waiting, so this passes only if SetListener has already set the
    // event.
    EXPECT_EQ(platform::WaitForSingleObject(listener.GetHandle(), 0), platform::WAIT_OBJECT_0);
    SOUND_BUFFER_OWNER out;
    EXPECT_EQ(bridge_->Pull(&out, 0), PULL_NOT_PULLABLE);
    EXPECT_FALSE(out);
}

TEST(FileSinkChannelTest, TheSpeechChannelEndsInTheBridgeWhileASinkIsRegistered) {
    struct CASE {
        bool sink;
        int32_t index;
        bool bridge;
    };
    // Both conditions are needed: a registered sink and channel index 3. The sound type is speech
    // in all three cases, so it is not what tells them apart.
    for (const CASE& c : {CASE{true, 3, true}, CASE{true, 2, false}, CASE{false, 3, false}}) {
        SCOPED_TRACE(std::to_string(c.index) + (c.sink ? " with a sink" : " without a sink"));
        // The sink and the factory are declared outside the inner block so that they outlive the
        // folder and the channel.
        FAKE_SINK sink;
        SINK_FACTORY factory;
        g_sink = &sink;
        {
            filesys_test::APP_ROOT folder;
            if (c.sink) {
                const IMPL_ENTRY entry{&factory, &ITTS_FILE_SINK::NAME(), "TEST_FILE_SINK", 2};
                folder.Register(&entry, 1);
            }
            SOUND_KIT kit;
            AUDIO_ACTIVITY activity;
            SOUND_MIXER mixer(kit.S16(1));
            mixer.Setup();
            SOUND_CHANNEL_CONTEXT context;
            context.parts = kit.Parts();
            context.activity = &activity;
            context.mixer = &mixer;
            // Declared last, the channel is destroyed first, before the mixer and the activity
            // object that its context points to.
            auto channel = std::make_unique<SOUND_CHANNEL>(context);
            channel->SetUp(c.index, SOUND_TYPE_SPEECH);
            EXPECT_EQ(dynamic_cast<FILE_SINK_BRIDGE*>(channel->GetTerminal()) != nullptr, c.bridge);
            // The bridge takes the place of the queue, so a channel has one or the other.
            EXPECT_EQ(channel->GetQueue() != nullptr, !c.bridge);
            EXPECT_EQ(mixer.GetInput(c.index) != nullptr, !c.bridge) << "a captured channel feeds no mixer input";
        }
        // Cleared once the block has destroyed the channel and the folder, so the next case starts
        // without a leftover pointer.
        g_sink = nullptr;
    }
}

}  // namespace file_sink_bridge_test
