/*
 * Checks how the pool's sound buffers count their length, bound their writes, clone, complete
 * requests on release and pass through lists. The tests take formats and buffers from a SOUND_KIT,
 * and the in-use count of its pool shows whether they have gone back, so owners must be emptied
 * before that count is read as zero. Append and ReleaseBuffer take the buffer out of the owner
 * they are given. RECORDING_REQUEST collects the tags it is completed with, which tells both
 * whether and how often that happened.
 */
#include "drivers/sound/sound_buffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/drivers/sound/sound_test_support.h"

namespace sound_buffer_test {

using sound_test::RECORDING_REQUEST;
using sound_test::SOUND_KIT;
using sound_test::Values;
using S16 = std::vector<int16_t>;
using BYTES = std::vector<uint8_t>;

TEST(SoundBufferTest, DataBuffersCountWholeFrames) {
    struct CASE {
        const char* name;
        int32_t rate;
        uint16_t channels;
        int32_t framesPerBuffer;
        int32_t deviceBufferSize;  // 0: the device format is not set
        int32_t bytes;
        int32_t frames;
        int32_t size;
    };
    // A mono 16-bit frame has 2 bytes, so 1001 bytes hold 500 frames and the odd byte is dropped.
    // The large conversion is 6291456000 ÷ 176400 = 35665.85, rounded down to 35665 frames of 4
    // bytes, which is 142660 bytes.
    const CASE cases[] = {
        {"a byte count rounds down to whole frames", 22050, 1, 0, 4096, 1001, 500, 1000},
        {"-1 takes the format's frames per buffer", 22050, 1, 256, 4096, -1, 256, 512},
        // (11025 × 4096) ÷ (44100 × 2 × 2)
        {"-1 without them converts a device buffer", 11025, 1, 0, 4096, -1, 256, 512},
        // (192000 × 32768) ÷ (44100 × 2 × 2): the product passes 32 bits
        {"-1 converts a large device buffer in 64 bits", 192000, 2, 0, 32768, -1, 35665, 142660},
        {"-1 before the device format is known", 11025, 1, 0, 0, -1, 0, 0},
        {"no bytes", 22050, 2, 0, 4096, 0, 0, 0},
        {"a negative count other than -1", 22050, 2, 0, 4096, -8, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        SOUND_KIT kit;
        // Left out for a size of 0, so that -1 finds neither frames per buffer nor a device buffer
        // to convert.
        if (c.deviceBufferSize != 0) kit.pool.SetDeviceFormat(2, 2, 44100, c.deviceBufferSize);
        const SOUND_FORMAT* format = kit.Format(c.rate, c.channels, SAMPLE_S16, c.framesPerBuffer);
        SOUND_BUFFER_OWNER buffer = kit.pool.AllocData(format, nullptr, c.bytes);
        ASSERT_NE(buffer, nullptr);
        EXPECT_FALSE(buffer->IsControl());
        EXPECT_EQ(buffer->format, format);
        EXPECT_EQ(buffer->frames, c.frames);
        EXPECT_EQ(buffer->size, c.size);
        // A request for no samples still yields a buffer object; only its data pointer is null.
        EXPECT_EQ(buffer->data == nullptr, c.size == 0);
        if (buffer->data != nullptr) {
            // HeaderOf gets nothing but the sample address, so that address alone has to lead back
            // to the buffer.
            EXPECT_EQ(SOUND_BUFFER_POOL::HeaderOf(buffer->data), buffer.get());
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->data) % 16, 0u);
        }
        // The owner has to let go first, or the buffer would still be counted.
        buffer.reset();
        EXPECT_EQ(kit.pool.GetInUseCount(), 0);
    }
}

TEST(SoundBufferTest, ResizeCountsBytesOrFrames) {
    struct CASE {
        int32_t count;
        int32_t unit;
        int32_t frames;
        int32_t size;
    };
    // Unit 1 counts bytes, while 2 and 0 count frames, here of 4 bytes: 1000 bytes are 250 frames,
    // and 300 frames are 1200 bytes. Unlike AllocData, Resize does not round a byte count down: 2
    // bytes stay a size of 2 with 0 whole frames.
    const CASE cases[] = {{1000, 1, 250, 1000}, {300, 2, 300, 1200}, {300, 0, 300, 1200}, {2, 1, 0, 2}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " unit " << c.unit);
        SOUND_KIT kit;
        kit.pool.CreateArena(64 * 1024);
        const SOUND_FORMAT* stereo = kit.S16(2);
        SOUND_BUFFER_OWNER buffer = kit.Make(stereo, S16{1, 2, 3, 4});
        SOUND_BUFFER_OWNER blocker = kit.Make(stereo, S16{9, 9});  // no room to grow in place
        // Resizing may move the buffer, so the owner is passed by reference and updated. A raw
        // pointer taken before the call may no longer be valid after it.
        SOUND_BUFFER* resized = kit.pool.Resize(buffer, c.count, c.unit);
        EXPECT_EQ(resized, buffer.get());
        EXPECT_EQ(buffer->frames, c.frames);
        EXPECT_EQ(buffer->size, c.size);
        EXPECT_EQ(buffer->format, stereo);
        EXPECT_EQ(SOUND_BUFFER_POOL::HeaderOf(buffer->data), buffer.get());
        // The 2-byte case keeps only half a frame and has no four samples to compare.
        if (c.size >= 8) {
            const S16 samples = Values<int16_t>(*buffer);
            EXPECT_EQ(S16(samples.begin(), samples.begin() + 4), (S16{1, 2, 3, 4}));
        }
        EXPECT_EQ(Values<int16_t>(*blocker), (S16{9, 9}));
    }
}

TEST(SoundBufferTest, WritesOutsideTheSamplesChangeNothing) {
    struct CASE {
        const char* name;
        int32_t offset;
        int32_t length;
        bool applies;
    };
    // A write that does not fit is dropped whole and not shortened: offset 3 with length 2 would
    // end at 5 in a buffer of 4, and even the byte at 3 stays as it was.
    const CASE cases[] = {
        {"inside", 1, 2, true},     {"up to the end", 2, 2, true}, {"one past the end", 3, 2, false},
        {"past the end", 4, 1, false}, {"negative offset", -1, 2, false}, {"negative length", 1, -1, false},
    };
    SOUND_KIT kit;
    const SOUND_FORMAT* u8 = kit.Format(8000, 1, SAMPLE_U8);
    // Holds the same value that Fill writes, so one expected result serves both ways of writing.
    const uint8_t source[] = {7, 7, 7, 7, 7, 7};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        for (int fill = 0; fill < 2; ++fill) {
            // Made anew for each write, because the expected bytes start from untouched samples.
            SOUND_BUFFER_OWNER buffer = kit.Make(u8, BYTES{1, 2, 3, 4});
            if (fill) {
                buffer->Fill(c.offset, c.length, 7);
            } else {
                // CopyIn takes the length before the offset, the reverse of Fill.
                buffer->CopyIn(source, c.length, c.offset);
            }
            BYTES expected{1, 2, 3, 4};
            if (c.applies) std::fill(expected.begin() + c.offset, expected.begin() + c.offset + c.length, 7);
            EXPECT_EQ(Values<uint8_t>(*buffer), expected) << (fill ? "Fill" : "CopyIn");
        }
    }
    SOUND_BUFFER_OWNER buffer = kit.Make(u8, BYTES{1, 2, 3, 4});
    buffer->ClearFrom(2, false);
    EXPECT_EQ(Values<uint8_t>(*buffer), (BYTES{1, 2, 0, 0}));
    EXPECT_EQ(buffer->flags & SOUND_BUFFER_CLEARED, 0);
    // Starting at the end leaves no byte to clear, yet the flag is still set when asked for.
    buffer->ClearFrom(4, true);
    EXPECT_EQ(Values<uint8_t>(*buffer), (BYTES{1, 2, 0, 0}));
    EXPECT_NE(buffer->flags & SOUND_BUFFER_CLEARED, 0);
}

TEST(SoundBufferTest, CloneCopiesSamplesOrMessage) {
    SOUND_KIT kit;
    const SOUND_FORMAT* stereo = kit.S16(2);
    SOUND_BUFFER_OWNER data = kit.Make(stereo, S16{1, 2, 3, 4});
    SOUND_BUFFER_OWNER copy = data->Clone();
    EXPECT_NE(copy->data, data->data);
    EXPECT_EQ(copy->format, stereo);
    EXPECT_EQ(copy->frames, 2);
    EXPECT_EQ(Values<int16_t>(*copy), (S16{1, 2, 3, 4}));
    // Changes the original after cloning; shared samples would change in the copy too.
    data->Fill(0, 2, 0);
    EXPECT_EQ(Values<int16_t>(*copy), (S16{1, 2, 3, 4}));

    RECORDING_REQUEST request;
    // This kind does not complete its request when released, so the message and its twin can both
    // point at the same one without completing it.
    SOUND_BUFFER_OWNER message = kit.Control(CTRL_CAPTURE_BEGIN, &request);
    SOUND_BUFFER_OWNER twin = message->Clone();
    EXPECT_NE(twin.get(), message.get());
    EXPECT_TRUE(twin->IsControl());
    EXPECT_EQ(twin->controlKind, CTRL_CAPTURE_BEGIN);
    EXPECT_EQ(twin->payload, &request);
    EXPECT_EQ(twin->format, nullptr);
    // The two data buffers and the two messages are still held by their owners.
    EXPECT_EQ(kit.pool.GetInUseCount(), 4);
}

TEST(SoundBufferTest, OnlyEndMessagesCompleteTheirRequestOnce) {
    struct CASE {
        int32_t kind;
        bool completes;
    };
    const CASE cases[] = {{CTRL_END_JOINED, true},  {CTRL_STOPPED, true},       {CTRL_END, true},
                          {CTRL_START, false},      {CTRL_CAPTURE_BEGIN, false}, {CTRL_CAPTURE_END, false}};
    SOUND_KIT kit;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.kind);
        RECORDING_REQUEST request;
        // The tag given at release is what the request is completed with; comparing the whole
        // vector also catches a second completion.
        ReleaseBuffer(kit.Control(c.kind, &request), 17);
        EXPECT_EQ(request.tags, c.completes ? std::vector<int32_t>{17} : std::vector<int32_t>{});
        // Dropping the owner releases with tag 0.
        RECORDING_REQUEST dropped;
        kit.Control(c.kind, &dropped).reset();
        EXPECT_EQ(dropped.tags, c.completes ? std::vector<int32_t>{0} : std::vector<int32_t>{});
    }
    ReleaseBuffer(kit.Control(CTRL_END), 1);  // no request to complete
    EXPECT_EQ(kit.pool.GetInUseCount(), 0);
}

TEST(SoundBufferTest, ListsKeepOrderAndOwnWhatTheyHold) {
    SOUND_KIT kit;
    RECORDING_REQUEST request;
    SOUND_BUFFER_OWNER start = kit.Control(CTRL_START, &request);
    SOUND_BUFFER_OWNER data = kit.Make(kit.S16(1), S16{5});
    SOUND_BUFFER_OWNER end = kit.Control(CTRL_END, &request);
    // Raw pointers are kept because Append empties the owners, while the addresses stay the same
    // inside a list.
    SOUND_BUFFER* order[] = {start.get(), data.get(), end.get()};
    {
        // The inner scope destroys the lists, and with them what they hold, before the tags are
        // read for the last time.
        SOUND_BUFFER_LIST list;
        EXPECT_EQ(list.First(), nullptr);
        ASSERT_TRUE(list.Append(start));
        ASSERT_TRUE(list.Append(data));
        ASSERT_TRUE(list.Append(end));
        EXPECT_EQ(list.Count(), 3);
        // A list ends in a marker and not in null. Null links are left for a buffer that is in no
        // list, as the removed one shows below, and Next turns the marker into null for loops.
        EXPECT_EQ(order[0]->previous, SoundBufferListEnd());
        EXPECT_EQ(order[2]->next, SoundBufferListEnd());
        std::vector<SOUND_BUFFER*> seen;
        for (SOUND_BUFFER* at = list.First(); at != nullptr; at = SOUND_BUFFER_LIST::Next(at)) seen.push_back(at);
        EXPECT_EQ(seen, std::vector<SOUND_BUFFER*>(order, order + 3));

        SOUND_BUFFER_OWNER middle = list.Remove(order[1]);
        EXPECT_EQ(middle->next, nullptr);
        EXPECT_EQ(list.Count(), 2);
        SOUND_BUFFER_LIST other;
        SOUND_BUFFER_OWNER again(list.TakeFirst());
        EXPECT_EQ(again.get(), order[0]);
        ASSERT_TRUE(other.Append(again));
        // order[0] belongs to the other list by now, so the refusal does not depend on which list
        // holds it. This second owner has to be let go with release(), or the buffer would be
        // freed twice.
        SOUND_BUFFER_OWNER stolen(order[0]);  // a buffer already in a list is refused
        EXPECT_FALSE(list.Append(stolen));
        (void)stolen.release();
        // Moving buffers in and out of lists completes nothing; only their release does.
        EXPECT_TRUE(request.tags.empty());
    }
    // The lists released what they held: the end message completed once.
    EXPECT_EQ(request.tags, std::vector<int32_t>{0});
    EXPECT_EQ(kit.pool.GetInUseCount(), 0);
}

}  // namespace sound_buffer_test
