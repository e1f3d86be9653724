/*
 * Plays scripted requests through channels and checks what arrives in each channel's queue. Script
 * prepares a request's buffers; PlayRequest wraps them in a SCRIPTED_SOURCE and installs it,
 * called either by a test or by the channel when a waiting request is due, so a request that is to
 * be heard needs its script beforehand. The tests stand in for the waking thread by calling Wake,
 * which sends one buffer through the converters towards the queue. Delivered then empties the
 * queue into a trace of numbers that can be compared.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/sound/audio_activity.h"
#include "drivers/sound/dynamic_compressor.h"
#include "drivers/sound/mixer.h"
#include "drivers/sound/sound_channel.h"
#include "drivers/sound/sound_queue.h"
#include "platform/wait.h"
#include "tests/drivers/sound/sound_test_support.h"

namespace sound_test {
namespace {

// Emits its buffers one per wake-up, then ends.
class SCRIPTED_SOURCE : public SOUND_SOURCE {
public:
    SCRIPTED_SOURCE(const SOUND_GRAPH_PARTS& parts, std::vector<SOUND_BUFFER_OWNER> buffers)
        : SOUND_SOURCE(parts), buffers_(std::move(buffers)) {}
    // The end takes a wake-up of its own: two buffers need three calls, the third emitting
    // nothing. With an empty script the first call already ends.
    int32_t Produce() override {
        if (next_ == buffers_.size()) return PRODUCE_ENDED;
        Emit(std::move(buffers_[next_++]), 0);
        return PRODUCE_GO_ON;
    }

private:
    std::vector<SOUND_BUFFER_OWNER> buffers_;
    size_t next_ = 0;
};

// A node that tells when it is destroyed.
class PROBE_NODE : public SOUND_NODE {
public:
    // The flag belongs to the test and has to outlive the node, whose destructor writes to it.
    explicit PROBE_NODE(bool* destroyed) : SOUND_NODE("probe"), destroyed_(destroyed) {}
    ~PROBE_NODE() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

// The fixture is also the player handed to its channels, so a channel that moves on to a waiting
// request comes back to PlayRequest here.
class ChannelTest : public ::testing::Test, public SOUND_REQUEST_PLAYER {
protected:
    ChannelTest() { mixer.Setup(); }

    // Frames per buffer of the requests' audio and of a device slice.
    static constexpr int32_t FRAMES = 100;

    std::unique_ptr<SOUND_CHANNEL> MakeChannel(int32_t index, int32_t type = SOUND_TYPE_EFFECT,
                                               const SOUND_DEVICE_LAYOUT& device = Mono()) {
        SOUND_CHANNEL_CONTEXT context;
        context.parts = kit.Parts();
        context.device = device;
        context.activity = &activity;
        context.mixer = &mixer;
        context.player = this;
        auto channel = std::make_unique<SOUND_CHANNEL>(context);
        // The index also picks the mixer input that the queue is attached to, so channels alive
        // together take different ones.
        channel->SetUp(index, type);
        return channel;
    }
    static SOUND_DEVICE_LAYOUT Mono() {
        SOUND_DEVICE_LAYOUT device;
        device.sliceFrames = FRAMES;
        return device;
    }
    // The request's audio: buffers of FRAMES frames of the format.
    void Script(SOUND_REQUEST* request, const SOUND_FORMAT* format, int32_t buffers) {
        for (int32_t i = 0; i < buffers; ++i) {
            // 0x40 is not silence in either sample type: 8-bit silence is 0x80 and 16-bit silence
            // is 0.
            std::vector<uint8_t> bytes(size_t(FRAMES * format->FrameSize()), 0x40);
            scripts[request].push_back(kit.Make<uint8_t>(format, bytes));
        }
    }
    void PlayRequest(SOUND_CHANNEL& channel, SOUND_REQUEST* request) override {
        // Moves the script out, so a request played again would need a new one. A request without
        // a script gets an empty source that ends at its first wake-up.
        std::unique_ptr<SOUND_NODE> source = std::make_unique<SCRIPTED_SOURCE>(kit.Parts(), std::move(scripts[request]));
        source->Setup();
        // Each play holds one reference on its channel, given back when the play ends or is
        // stopped; the tests check this by expecting GetReferences() to be 0 afterwards.
        channel.AddReference();
        SOUND_NODE_CHAIN chain;
        chain.Append(source);
        channel.GetTerminal()->Start();
        channel.InstallRequest(request, chain);
    }
    // The cast holds because PlayRequest installs no other kind of source.
    SCRIPTED_SOURCE* Source(SOUND_CHANNEL& channel) { return static_cast<SCRIPTED_SOURCE*>(channel.GetSource()); }
    // Wakes the playing source until it ends.
    void RunToEnd(SOUND_CHANNEL& channel) {
        // When a source ends, the same Wake may start the next waiting request. Comparing with the
        // request that was playing stops the loop there; otherwise it would run through all that
        // wait. The source is fetched anew for each wake-up, since the one before may be gone.
        SOUND_REQUEST* playing = channel.GetCurrentRequest();
        while (channel.GetSource() != nullptr && channel.GetCurrentRequest() == playing) Source(channel)->Wake();
    }
    // What the queue delivers: control kinds as negative numbers, data as frames.
    static std::vector<int32_t> Delivered(SOUND_QUEUE& queue, std::vector<const SOUND_FORMAT*>* formats = nullptr) {
        std::vector<int32_t> trace;
        SOUND_BUFFER_OWNER out;
        // Draining has a side effect: an end message completes its request when it is released, at
        // the latest on return. Tests that expect a tag after a normal end therefore call
        // Delivered first.
        while (queue.Pull(&out, 0) == PULL_DELIVERED) {
            trace.push_back(out->IsControl() ? -out->controlKind : out->frames);
            if (formats != nullptr && !out->IsControl()) formats->push_back(out->format);
        }
        return trace;
    }
    static std::vector<std::string> ChainNames(const SOUND_CHANNEL& channel) {
        std::vector<std::string> names;
        for (const SOUND_NODE* node : channel.GetConverterChain()) names.push_back(node->GetBaseName());
        return names;
    }

    // Declared first and so destroyed last, because the mixer's format and the scripted buffers
    // come from it.
    SOUND_KIT kit;
    AUDIO_ACTIVITY activity;
    SOUND_MIXER mixer{kit.S16(1)};
    std::map<SOUND_REQUEST*, std::vector<SOUND_BUFFER_OWNER>> scripts;
};

TEST_F(ChannelTest, EachFormatGetsOnlyTheConvertersItNeeds) {
    SOUND_DEVICE_LAYOUT stereo = Mono();
    stereo.channels = 2;
    const SOUND_FORMAT* u8Stereo44 = kit.Format(44100, 2, SAMPLE_U8);
    struct CASE {
        const char* name;
        const SOUND_FORMAT* format;
        int32_t index;
        SOUND_DEVICE_LAYOUT device;
        std::vector<std::string> chain;
    };
    // The channel converter comes first when it folds stereo into mono and last when it widens
    // mono to stereo, so the steps between handle fewer samples. The compressor follows the sample
    // converter and precedes the resampler. The reslicer is in every chain, even for audio already
    // in the device format.
    const CASE cases[] = {
        {"device format", kit.S16(1), 0, Mono(), {"reslicer"}},
        {"device format, speech", kit.S16(1), 3, Mono(), {"dyncompressor", "reslicer"}},
        {"device format, guidance", kit.S16(1), 4, Mono(), {"dyncompressor", "reslicer"}},
        {"8-bit stereo 44100", u8Stereo44, 0, Mono(),
         {"channel_converter", "sample_converter", "fastresampler", "reslicer"}},
        {"8-bit stereo 44100, guidance", u8Stereo44, 4, Mono(),
         {"channel_converter", "sample_converter", "dyncompressor", "fastresampler", "reslicer"}},
        {"8-bit stereo 44100, stereo device", u8Stereo44, 0, stereo,
         {"sample_converter", "fastresampler", "reslicer"}},
        {"16-bit mono 22050, stereo device", kit.S16(1), 0, stereo, {"reslicer", "channel_converter"}},
        {"8-bit mono 11025, stereo device", kit.Format(11025, 1, SAMPLE_U8), 0, stereo,
         {"sample_converter", "fastresampler", "reslicer", "channel_converter"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        RECORDING_REQUEST request;
        std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(c.index, SOUND_TYPE_EFFECT, c.device);
        // These two channels are the ones whose chains contain the compressor, and it must be in
        // place before the request is played.
        if (c.index == 3 || c.index == 4) {
            auto compressor = std::make_unique<DYNAMIC_COMPRESSOR>();
            compressor->Setup();
            channel->SetExtraNode(std::move(compressor));
        }
        Script(&request, c.format, 2);
        PlayRequest(*channel, &request);
        // The chain is read once the first buffer, which carries the format, has gone through, and
        // before the source ends.
        Source(*channel)->Wake();
        EXPECT_EQ(ChainNames(*channel), c.chain);
        RunToEnd(*channel);
        std::vector<const SOUND_FORMAT*> formats;
        Delivered(*channel->GetQueue(), &formats);
        ASSERT_FALSE(formats.empty());
        // Whatever went in, the queue has to receive 16-bit samples at 22050 in the device's
        // channel count.
        const SOUND_FORMAT& out = *formats.front();
        EXPECT_EQ(out.Rate(), 22050);
        EXPECT_EQ(out.Channels(), c.device.channels);
        EXPECT_EQ(out.SampleType(), SAMPLE_S16);
        channel->Stop(0);
    }
}

// The channel keeps its converters from one request to the next. The first request needs four, the
// second only the reslicer, which must be the same object as before. The third gets all four back
// by address, so the three that the second left out were kept and not rebuilt.
TEST_F(ChannelTest, RequestsInARowReuseTheConverters) {
    RECORDING_REQUEST a, b, c;
    std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(0);
    Script(&a, kit.Format(44100, 2, SAMPLE_U8), 1);
    Script(&b, kit.S16(1), 1);
    Script(&c, kit.Format(44100, 2, SAMPLE_U8), 1);
    // Both wait in this order, and each starts within the wake-up that ends the one before it.
    channel->AddPendingRequest(&b);
    channel->AddPendingRequest(&c);
    PlayRequest(*channel, &a);
    Source(*channel)->Wake();
    const std::vector<SOUND_NODE*> first = channel->GetConverterChain();
    ASSERT_EQ(first.size(), 4u);
    RunToEnd(*channel);  // b starts
    Source(*channel)->Wake();
    ASSERT_EQ(channel->GetConverterChain().size(), 1u);
    EXPECT_EQ(channel->GetConverterChain()[0], first[3]);
    RunToEnd(*channel);  // c starts
    Source(*channel)->Wake();
    EXPECT_EQ(channel->GetConverterChain(), first);
    RunToEnd(*channel);
    EXPECT_EQ(channel->GetCurrentRequest(), nullptr);
    EXPECT_EQ(channel->GetReferences(), 0);
}

TEST_F(ChannelTest, TheStartMessageWaitsForTheFirstDataBuffer) {
    RECORDING_REQUEST request;
    std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(0);
    Script(&request, kit.S16(1), 2);
    PlayRequest(*channel, &request);
    SOUND_NODE* catcher = channel->GetCatcher();
    // Held back by the catcher, so the queue stays empty. The first data buffer lets it through,
    // and the trace then begins with two start messages: this one and the one that an ordinary
    // play shows as well.
    catcher->Push(kit.Control(CTRL_START, &request));  // what a source sends ahead of its audio
    EXPECT_EQ(channel->GetQueue()->GetCount(), 0);
    RunToEnd(*channel);
    EXPECT_EQ(Delivered(*channel->GetQueue()),
              (std::vector<int32_t>{-CTRL_START, -CTRL_START, FRAMES, FRAMES, -CTRL_END}));
    EXPECT_EQ(request.tags.size(), 1u);
}

TEST_F(ChannelTest, AnEndBeforeAnyDataGoesStraightToTheQueue) {
    RECORDING_REQUEST request;
    std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(0);
    // No request is installed here: the terminal is started by hand and the catcher is fed
    // directly, so no data can come between the two messages.
    channel->GetTerminal()->Start();
    channel->GetCatcher()->Push(kit.Control(CTRL_START, &request));
    channel->GetCatcher()->Push(kit.Control(CTRL_END, &request));
    // The start message that was held back is dropped and does not follow the end. The single
    // completion comes from the end message, since start messages complete nothing.
    EXPECT_EQ(Delivered(*channel->GetQueue()), (std::vector<int32_t>{-CTRL_END}));
    EXPECT_EQ(request.tags.size(), 1u);
}

TEST_F(ChannelTest, StopEndsTheRequestAndPlayNextStartsTheNext) {
    RECORDING_REQUEST a, b;
    std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(2, SOUND_TYPE_GUIDANCE);
    Script(&a, kit.S16(1), 5);
    Script(&b, kit.S16(1), 1);
    PlayRequest(*channel, &a);
    channel->AddPendingRequest(&b);
    // Puts audio of the first request in the queue before the stop. The trace at the end holds
    // only the second request, so Stop has to throw that audio away.
    Source(*channel)->Wake();
    // Stopping does not move on to the waiting request, which stays pending until PlayNext is
    // called.
    channel->Stop(0);
    EXPECT_EQ(a.parks, 1);
    EXPECT_EQ(a.tags.size(), 1u);
    EXPECT_EQ(channel->GetCurrentRequest(), nullptr);
    EXPECT_EQ(channel->GetSource(), nullptr);
    EXPECT_EQ(channel->GetReferences(), 0);
    channel->AddReference();  // a play that is refused hands its reference to PlayNext
    channel->PlayNext();
    EXPECT_EQ(channel->GetCurrentRequest(), &b);
    // The reference handed over is given back and the new play takes its own, which leaves one.
    EXPECT_EQ(channel->GetReferences(), 1);
    RunToEnd(*channel);
    EXPECT_EQ(Delivered(*channel->GetQueue()), (std::vector<int32_t>{-CTRL_START, FRAMES, -CTRL_END}));
    EXPECT_EQ(b.tags.size(), 1u);
}

TEST_F(ChannelTest, ASoundFollowedByAnotherEndsJoined) {
    RECORDING_REQUEST a, b;
    std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(0);
    Script(&a, kit.S16(1), 1);
    Script(&b, kit.S16(1), 1);
    PlayRequest(*channel, &a);
    // Adding it while the first request plays is early enough, because the kind of end message is
    // settled when the source ends: joined if another request waits, plain if none does.
    channel->AddPendingRequest(&b);
    // Also starts the second request, which is why a second run is needed for it.
    RunToEnd(*channel);
    EXPECT_EQ(channel->GetCurrentRequest(), &b);
    RunToEnd(*channel);
    EXPECT_EQ(Delivered(*channel->GetQueue()),
              (std::vector<int32_t>{-CTRL_START, FRAMES, -CTRL_END_JOINED, -CTRL_START, FRAMES, -CTRL_END}));
    EXPECT_EQ(a.tags.size(), 1u);
    EXPECT_EQ(b.tags.size(), 1u);
}

TEST_F(ChannelTest, ADroppedChannelGoesWithItsLastPlay) {
    RECORDING_REQUEST request;
    bool destroyed = false;
    std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(3, SOUND_TYPE_SPEECH);
    SOUND_CHANNEL* playing = channel.get();
    channel->SetExtraNode(std::make_unique<PROBE_NODE>(&destroyed));
    Script(&request, kit.S16(1), 2);
    PlayRequest(*channel, &request);
    // Fetched now, because the channel pointer is given away to Drop and the source has to be
    // woken after that.
    SCRIPTED_SOURCE* source = Source(*channel);
    source->Wake();
    // A playing channel outlives its owner: Drop leaves it to the reference held by the play, and
    // the probe inside it stays alive.
    SOUND_CHANNEL::Drop(std::move(channel));
    EXPECT_FALSE(destroyed);
    // Delivers the second and last buffer; the channel has to work normally although nobody owns
    // it any more.
    source->Wake();
    source->Wake();  // ends: the last reference goes
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(request.parks, 1);
    (void)playing;

    bool idleDestroyed = false;
    std::unique_ptr<SOUND_CHANNEL> idle = MakeChannel(4, SOUND_TYPE_GUIDANCE);
    idle->SetExtraNode(std::make_unique<PROBE_NODE>(&idleDestroyed));
    // Without a play there is no reference to wait for, so the channel is destroyed within the
    // call.
    SOUND_CHANNEL::Drop(std::move(idle));
    EXPECT_TRUE(idleDestroyed);
}

TEST_F(ChannelTest, DiscardingATypeStopsItsChannelsAndCompletesWaitingRequests) {
    RECORDING_REQUEST a, b, c;
    std::unique_ptr<SOUND_CHANNEL> speech = MakeChannel(3, SOUND_TYPE_SPEECH);
    std::unique_ptr<SOUND_CHANNEL> effects = MakeChannel(0, SOUND_TYPE_EFFECT);
    Script(&a, kit.S16(1), 3);
    Script(&c, kit.S16(1), 3);
    PlayRequest(*speech, &a);
    // Needs no script, because it is discarded before its turn comes.
    speech->AddPendingRequest(&b);
    PlayRequest(*effects, &c);
    Source(*speech)->Wake();
    Source(*effects)->Wake();
    // Both channels are passed and the type decides. The playing request is stopped, the waiting
    // one is completed with the discard tag without having played, and the effects channel goes on
    // as before.
    DiscardTypeAudio({speech.get(), effects.get()}, SOUND_TYPE_SPEECH);
    EXPECT_EQ(a.tags.size(), 1u);
    EXPECT_EQ(b.tags, (std::vector<int32_t>{SOUND_CHANNEL::DISCARDED_TAG}));
    EXPECT_EQ(speech->GetPendingCount(), 0);
    EXPECT_EQ(speech->GetReferences(), 0);
    EXPECT_EQ(speech->GetQueue()->GetCount(), 0);
    EXPECT_EQ(effects->GetCurrentRequest(), &c);
    EXPECT_TRUE(c.tags.empty());
    // Its request is still playing and holds a reference, so it is ended before the channel is
    // destroyed.
    effects->Stop(0);
}

TEST_F(ChannelTest, TheQueueFeedsItsMixerInputAndThrottlesTheSource) {
    RECORDING_REQUEST request;
    std::unique_ptr<SOUND_CHANNEL> channel = MakeChannel(5, SOUND_TYPE_ALARM);
    EXPECT_EQ(mixer.GetInput(5), channel->GetQueue());
    Script(&request, kit.S16(1), 1);
    PlayRequest(*channel, &request);
    // A timeout of 0 only polls: with nothing queued yet, the event of the new source must already
    // be signalled, so that a thread waiting on it would run at once.
    EXPECT_EQ(platform::WaitForSingleObject(Source(*channel)->GetEventObject().GetHandle(), 0),
              platform::WAIT_OBJECT_0);
    channel->Stop(0);
    // Destroying the channel has to detach its queue, or the mixer would keep a pointer to a queue
    // that is gone.
    channel.reset();
    EXPECT_EQ(mixer.GetInput(5), nullptr);
}

}  // namespace
}  // namespace sound_test
