/*
 * Checks how sound nodes hand buffers on, by pulling from an input or pushing to an output, and
 * who owns a buffer at each step. A buffer moves from node to node as an owner. Data runs through
 * OnPass, a message that ends a sound runs Reset, and an output without a receiver gives the
 * buffer back to the pool. Small node classes script an input, count these hooks or keep what
 * arrives; Setup has to run before nodes are connected. The rest covers chains, which own their
 * nodes, and the WAV dumps of passing sound.
 */
#include "drivers/sound/sound_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filesys/file_helpers.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"
#include "tests/drivers/sound/sound_test_support.h"
#include "tests/filesys/app_root_test_support.h"

namespace sound_node_test {

using sound_test::RECORDING_REQUEST;
using sound_test::SOUND_KIT;
using S16 = std::vector<int16_t>;

// An input that answers one pull with a chosen result and buffer.
class SCRIPTED_INPUT : public SOUND_NODE {
public:
    SCRIPTED_INPUT() : SOUND_NODE("source") {}
    // The buffer is moved out, so a second pull would give the same result with no buffer.
    int32_t Pull(SOUND_BUFFER_OWNER* out, int32_t) override {
        *out = std::move(buffer);
        return result;
    }
    int32_t result = PULL_NOTHING_YET;
    SOUND_BUFFER_OWNER buffer;
};

// A node with the default behaviour that counts what it sees.
class COUNTING_NODE : public SOUND_NODE {
public:
    explicit COUNTING_NODE(const char* name = "converter", int* destroyed = nullptr)
        : SOUND_NODE(name), destroyed_(destroyed) {}
    // Lets the chain test see when a node really dies; a null counter turns this off.
    ~COUNTING_NODE() override {
        if (destroyed_) ++*destroyed_;
    }
    void OnPass(SOUND_BUFFER*, SOUND_BUFFER*) override { ++passes; }
    void Reset() override { ++resets; }
    void Discard(int32_t flag) override { discards.push_back(flag); }
    int passes = 0;
    int resets = 0;
    std::vector<int32_t> discards;

private:
    int* destroyed_;
};

// A terminal that keeps what is pushed into it.
class COLLECTOR : public SOUND_NODE {
public:
    COLLECTOR() : SOUND_NODE("queue") {}
    void Push(SOUND_BUFFER_OWNER buffer) override {
        // Noted before the move empties the owner. Because the buffers are also kept, the pool
        // cannot reuse one, and every address noted stays distinct.
        seen.push_back(buffer.get());
        kept.push_back(std::move(buffer));
    }
    std::vector<SOUND_BUFFER*> seen;
    std::vector<SOUND_BUFFER_OWNER> kept;
};

// Before Setup a node has no input or output to connect, so the tests build their nodes through
// this.
template <typename NODE>
std::unique_ptr<NODE> Ready(std::unique_ptr<NODE> node) {
    node->Setup();
    return node;
}

TEST(SoundNodeTest, PullResults) {
    enum WHAT { NOTHING, CONTROL, DATA };
    struct CASE {
        int32_t inputResult;
        WHAT given;
        int32_t result;
        bool delivered;
        int passes;
    };
    // A buffer that arrives is delivered even when the input says PULL_NOTHING_YET, but not when
    // it says PULL_NOT_RUNNING. PULL_DELIVERED without a buffer becomes PULL_NOTHING_YET, so a
    // caller that sees it has a buffer. Other results, even an unknown 7, go through as they are.
    // Only data counts as a pass; a control message is delivered without one.
    const CASE cases[] = {
        {PULL_NOTHING_YET, NOTHING, PULL_NOTHING_YET, false, 0},
        {PULL_DELIVERED, NOTHING, PULL_NOTHING_YET, false, 0},
        {PULL_NOT_PULLABLE, NOTHING, PULL_NOT_PULLABLE, false, 0},
        {PULL_NOT_RUNNING, NOTHING, PULL_NOT_RUNNING, false, 0},
        {PULL_NOT_RUNNING, DATA, PULL_NOT_RUNNING, false, 0},
        {7, NOTHING, 7, false, 0},
        {PULL_DELIVERED, CONTROL, PULL_DELIVERED, true, 0},
        {PULL_DELIVERED, DATA, PULL_DELIVERED, true, 1},
        {PULL_NOTHING_YET, DATA, PULL_NOTHING_YET, true, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputResult << " " << c.given);
        SOUND_KIT kit;
        auto input = Ready(std::make_unique<SCRIPTED_INPUT>());
        auto node = Ready(std::make_unique<COUNTING_NODE>());
        SOUND_NODE::Connect(*input, 0, *node, 0);
        input->result = c.inputResult;
        if (c.given == CONTROL) input->buffer = kit.Control(CTRL_START);
        if (c.given == DATA) input->buffer = kit.Make(kit.S16(1), S16{1});
        // Kept only to compare addresses, since Pull moves the owner away.
        SOUND_BUFFER* given = input->buffer.get();
        SOUND_BUFFER_OWNER out;
        EXPECT_EQ(node->Pull(&out, 0), c.result);
        EXPECT_EQ(out.get(), c.delivered ? given : nullptr);
        EXPECT_EQ(node->passes, c.passes);
        out.reset();
        // In the row with PULL_NOT_RUNNING and data this shows that the node released the buffer
        // it did not deliver.
        EXPECT_EQ(kit.pool.GetInUseCount(), 0);
    }
    // A node without an input has nothing to ask and reports that it cannot be pulled.
    auto alone = Ready(std::make_unique<COUNTING_NODE>());
    SOUND_BUFFER_OWNER out;
    EXPECT_EQ(alone->Pull(&out, 0), PULL_NOT_PULLABLE);
}

TEST(SoundNodeTest, PushedMessagesPassDefaultNodesUnchangedAndInOrder) {
    SOUND_KIT kit;
    RECORDING_REQUEST request;
    auto source = Ready(std::make_unique<SOUND_NODE>("source"));
    auto first = Ready(std::make_unique<COUNTING_NODE>("converter"));
    auto second = Ready(std::make_unique<COUNTING_NODE>("reslicer"));
    auto terminal = Ready(std::make_unique<COLLECTOR>());
    SOUND_NODE::Connect(*source, 0, *first, 0);
    SOUND_NODE::Connect(*first, 0, *second, 0);
    SOUND_NODE::Connect(*second, 0, *terminal, 0);

    std::vector<SOUND_BUFFER_OWNER> sent;
    sent.push_back(kit.Control(CTRL_START, &request));
    sent.push_back(kit.Control(CTRL_CAPTURE_BEGIN, &request));
    sent.push_back(kit.Make(kit.S16(1), S16{1, 2}));
    // The format changes from mono to stereo in the middle of the sound, and default nodes let
    // this through.
    sent.push_back(kit.Make(kit.S16(2), S16{3, 4}));
    sent.push_back(kit.Control(CTRL_END, &request));
    sent.push_back(kit.Control(CTRL_CAPTURE_END, &request));
    std::vector<SOUND_BUFFER*> order;
    for (SOUND_BUFFER_OWNER& buffer : sent) {
        // The address is taken first because Emit receives the owner and leaves the slot empty.
        order.push_back(buffer.get());
        source->Emit(std::move(buffer), 0);
    }
    EXPECT_EQ(terminal->seen, order);
    ASSERT_EQ(terminal->kept.size(), 6u);
    EXPECT_EQ(terminal->kept[0]->controlKind, CTRL_START);
    EXPECT_EQ(terminal->kept[4]->controlKind, CTRL_END);
    EXPECT_EQ(terminal->kept[4]->payload, &request);
    EXPECT_EQ(sound_test::Values<int16_t>(*terminal->kept[3]), (S16{3, 4}));
    // Two of the six messages are data. Of the four control messages only CTRL_END resets the
    // node; CTRL_CAPTURE_END does not.
    EXPECT_EQ(first->passes, 2);
    EXPECT_EQ(first->resets, 1);
    EXPECT_TRUE(request.tags.empty()) << "nothing is released on the way";
    terminal->kept.clear();
    // The request is told once, although four of the released messages carry it.
    EXPECT_EQ(request.tags, std::vector<int32_t>{0});
}

TEST(SoundNodeTest, EndMessagesReset) {
    struct CASE {
        int32_t kind;
        int resets;            // flags 0
        int resetsKeepingState;  // flags bit 6
    };
    // The flag matters only for CTRL_END_JOINED: a node that keeps its state skips that reset, but
    // it still resets on CTRL_STOPPED and CTRL_END. Starts and capture messages reset nothing.
    const CASE cases[] = {{CTRL_END_JOINED, 1, 0}, {CTRL_STOPPED, 1, 1},       {CTRL_END, 1, 1},
                          {CTRL_START, 0, 0},      {CTRL_CAPTURE_BEGIN, 0, 0}, {CTRL_CAPTURE_END, 0, 0}};
    SOUND_KIT kit;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.kind);
        for (int32_t flags : {0, int32_t(NODE_KEEPS_STATE_AT_END_JOINED)}) {
            // A new node for each flag value, so that the count starts at 0.
            auto node = Ready(std::make_unique<COUNTING_NODE>());
            node->SetFlags(flags);
            node->Push(kit.Control(c.kind));
            EXPECT_EQ(node->resets, flags == 0 ? c.resets : c.resetsKeepingState) << flags;
        }
    }
    EXPECT_EQ(kit.pool.GetInUseCount(), 0) << "an unconnected output releases";
}

TEST(SoundNodeTest, AnUnconnectedOutputReleasesWhatIsEmitted) {
    SOUND_KIT kit;
    RECORDING_REQUEST request;
    auto node = Ready(std::make_unique<COUNTING_NODE>());
    node->Emit(kit.Control(CTRL_STOPPED, &request), 0);
    node->Emit(kit.Make(kit.S16(1), S16{1}), 3);
    // Releasing the message is what informs the request, so it hears of the stop even though no
    // node received the message.
    EXPECT_EQ(request.tags, std::vector<int32_t>{0});
    EXPECT_EQ(kit.pool.GetInUseCount(), 0);
}

TEST(SoundNodeTest, NamesAndConnections) {
    struct CASE {
        const char* name;
        int32_t channel;
        const char* expected;
    };
    // A channel of 0 or more adds "_c" and its number, and -1 adds nothing. The format catcher
    // keeps its plain name on any channel.
    const CASE cases[] = {{"queue", 3, "queue_c3"},
                          {"reslicer", 0, "reslicer_c0"},
                          {"mixer", -1, "mixer"},
                          {FORMAT_CATCHER_NAME, 5, "format_catcher"},
                          {FORMAT_CATCHER_NAME, -1, "format_catcher"}};
    for (const CASE& c : cases) {
        SOUND_NODE node(c.name);
        node.SetChannel(nullptr, c.channel);
        EXPECT_STREQ(node.GetName().GetText(), c.expected);
    }

    SOUND_NODE node("converter");
    EXPECT_EQ(node.GetInput(0), nullptr) << "not set up yet";
    node.Setup();
    SOUND_NODE other("queue");
    other.Setup();
    node.SetOutput(5, &other);  // beyond the outputs: ignored
    EXPECT_EQ(node.GetOutput(5), nullptr);
    // One call sets both ends, the output of the first node and the input of the second.
    SOUND_NODE::Connect(node, 0, other, 0);
    EXPECT_EQ(node.GetOutput(0), &other);
    EXPECT_EQ(other.GetInput(0), &node);
}

TEST(SoundNodeTest, StopDiscards) {
    auto node = Ready(std::make_unique<COUNTING_NODE>());
    node->Stop();
    // Stop reaches Discard exactly once, with a flag of 1.
    EXPECT_EQ(node->discards, std::vector<int32_t>{1});
}

TEST(SoundNodeTest, ChainsOwnTheirNodesInOrder) {
    // Declared outside the block, because the nodes still count into it while the chains are
    // destroyed.
    int destroyed = 0;
    {
        SOUND_NODE_CHAIN chain;
        EXPECT_EQ(chain.GetHead(), nullptr);
        std::vector<SOUND_NODE*> nodes;
        for (const char* name : {"source", "wav_decoder", "converter"}) {
            std::unique_ptr<SOUND_NODE> node = std::make_unique<COUNTING_NODE>(name, &destroyed);
            nodes.push_back(node.get());
            // Append takes the pointer by reference, so that it can leave a refused node with the
            // caller.
            ASSERT_TRUE(chain.Append(node));
        }
        // A second owner for a node that the chain already owns. It has to let go by hand after
        // the refusal, or the node would be deleted twice.
        std::unique_ptr<SOUND_NODE> again(nodes[0]);
        EXPECT_FALSE(chain.Append(again)) << "a node in a chain is refused";
        (void)again.release();
        EXPECT_EQ(chain.GetCount(), 3);
        EXPECT_EQ(chain.GetHead(), nodes[0]);
        EXPECT_EQ(chain.GetTail(), nodes[2]);
        EXPECT_EQ(nodes[0]->GetNextInChain(), nodes[1]);
        EXPECT_EQ(nodes[2]->GetNextInChain(), nullptr);

        // Remove closes the gap between the neighbours and returns ownership, so the node dies
        // with the local pointer and not with the chain.
        std::unique_ptr<SOUND_NODE> middle = chain.Remove(nodes[1]);
        EXPECT_EQ(nodes[0]->GetNextInChain(), nodes[2]);
        middle.reset();
        EXPECT_EQ(destroyed, 1);

        SOUND_NODE_CHAIN channel;
        // The nodes change owner without being destroyed, and the old chain is left empty but
        // usable.
        channel.TakeOver(chain);
        EXPECT_EQ(chain.GetCount(), 0);
        EXPECT_EQ(chain.GetHead(), nullptr);
        EXPECT_EQ(channel.GetCount(), 2);
        EXPECT_EQ(channel.GetHead(), nodes[0]);
        EXPECT_EQ(channel.GetTail(), nodes[2]);
        EXPECT_EQ(destroyed, 1);
    }
    // One node was removed earlier, and the other two went with the second chain at the end of the
    // block.
    EXPECT_EQ(destroyed, 3);
}

// --- Debug dumps ---

class SoundNodeDumpTest : public testing::Test {
protected:
    // The "app" root over the test's folder, writable as in the program.
    void SetUp() override {
        folder_.App()->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false, false), 1);
    }
    // The file's bytes in the "app" root; empty when it does not exist.
    std::string Read(const char* name) {
        std::unique_ptr<FILE_STREAM> stream(
            folder_.App()->Open(CSTRING::ConstructLiteral(name), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
        std::vector<uint8_t> bytes;
        if (!stream || !ReadStreamRest(*stream, bytes)) return std::string();
        return std::string(bytes.begin(), bytes.end());
    }
    // The samples of a dump file, and the data size its header gives.
    static std::string Samples(const std::string& file) { return file.size() > 44 ? file.substr(44) : std::string(); }
    // The size is little-endian at offset 40 of the 44-byte header. Only its two low bytes are
    // read, which is enough for data below 65536 bytes.
    static uint32_t DataSize(const std::string& file) {
        return file.size() < 44 ? 0 : uint32_t(uint8_t(file[40])) | uint32_t(uint8_t(file[41])) << 8;
    }

    filesys_test::APP_ROOT folder_;
    sound_test::SOUND_SETTINGS settings_;
    SOUND_KIT kit_;
};

TEST_F(SoundNodeDumpTest, EachFileHoldsTheLastSoundThatPassed) {
    settings_.Set("filters_log_to_wav", "1");
    RECORDING_REQUEST request;
    auto node = Ready(std::make_unique<SOUND_NODE>("reslicer"));
    node->SetChannel(nullptr, 4);
    auto terminal = Ready(std::make_unique<COLLECTOR>());
    SOUND_NODE::Connect(*node, 0, *terminal, 0);
    const SOUND_FORMAT* mono = kit_.S16(1);

    node->Emit(kit_.Control(CTRL_START, &request), 0);
    node->Emit(kit_.Make(mono, S16{1, 2}), 0);
    node->Emit(kit_.Control(CTRL_END, &request), 0);
    std::string file = Read("reslicer_c4.wav");
    // The length is given because the text contains zero bytes. The samples 1 and 2 are stored low
    // byte first, which makes the four bytes of data checked next.
    EXPECT_EQ(Samples(file), std::string("\1\0\2\0", 4));
    EXPECT_EQ(DataSize(file), 4u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");

    // A new start begins the file again, so 1 and 2 are gone and only the second sound remains.
    node->Emit(kit_.Control(CTRL_START, &request), 0);
    node->Emit(kit_.Make(mono, S16{3}), 0);
    node->Emit(kit_.Make(mono, S16{4, 5}), 0);
    EXPECT_EQ(Samples(Read("reslicer_c4.wav")), std::string("\3\0\4\0\5\0", 6)) << "written as it passes";
    // The size in the header is checked only after the sound has ended; CTRL_STOPPED completes it
    // just as CTRL_END does. Three samples make 6 bytes.
    node->Emit(kit_.Control(CTRL_STOPPED, &request), 0);
    file = Read("reslicer_c4.wav");
    EXPECT_EQ(Samples(file), std::string("\3\0\4\0\5\0", 6));
    EXPECT_EQ(DataSize(file), 6u);
    // Three messages of the first sound and four of the second.
    EXPECT_EQ(terminal->kept.size(), 7u) << "the dump passes everything on";

    auto mixer = Ready(std::make_unique<SOUND_NODE>("mixer"));
    // Neither a start message nor a connected output is needed for a dump. Without a channel the
    // file name has no suffix.
    mixer->Emit(kit_.Make(mono, S16{9}), 0);
    EXPECT_EQ(Samples(Read("mixer.wav")), std::string("\x9\0", 2));
}

TEST_F(SoundNodeDumpTest, NoFilesWithoutTheSetting) {
    auto node = Ready(std::make_unique<SOUND_NODE>("reslicer"));
    node->SetChannel(nullptr, 4);
    // The same node and channel as in the test above, so a dump would appear under the name that
    // is read below.
    node->Emit(kit_.Make(kit_.S16(1), S16{1}), 0);
    node->Emit(kit_.Control(CTRL_END), 0);
    EXPECT_EQ(Read("reslicer_c4.wav"), "");
}

}  // namespace sound_node_test
