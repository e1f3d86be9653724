/*
 * Checks the byte-level building blocks: encoding detection on a stream, the in-memory stream, the
 * memory block behind an ownership flag, the reader with a byte order, and the growable buffer.
 * Besides the values read, the tests pin down what a failed call leaves behind, and this differs
 * by type: the stream keeps its position, while the reader moves on and zeroes its output.
 * Ownership is followed through reference counts, adopted blocks and blocks handed to the caller.
 * The buffer and reader tests meet in a round trip in both byte orders.
 */
#include "basic/byte_reader.h"
#include "basic/growable_buffer.h"
#include "basic/kvstring.h"
#include "basic/memory.h"
#include "basic/memory_stream.h"
#include "basic/stream_encoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A read-and-seek stream over bytes, as a file stream behaves.
class BYTES_SOURCE : public READ_SEEK_STREAM {
public:
    explicit BYTES_SOURCE(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    // Delivers what is left when fewer bytes remain than asked for, and returns that count, 0 at
    // the end. The subtraction cannot wrap, because Seek and Read keep the position within the
    // size.
    int32_t Read(void* buffer, uint32_t length) override {
        const size_t n = std::min<size_t>(length, bytes_.size() - position_);
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        return static_cast<int32_t>(n);
    }
    // Accepts just origin 0, an offset from the start. The end itself is a valid position; a
    // refused seek leaves the position unchanged.
    bool Seek(int64_t offset, int origin) override {
        if (origin != 0 || offset < 0 || offset > int64_t(bytes_.size())) return false;
        position_ = static_cast<size_t>(offset);
        return true;
    }
    size_t position() const { return position_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

TEST(DetectStreamEncoding, ByMarkOrByTheFirstTwoBytes) {
    struct Case {
        std::vector<uint8_t> bytes;
        int encoding;
        size_t position;
    };
    // A complete mark decides first and is skipped: EF BB BF gives 1, FE FF gives 2, FF FE gives
    // 3. Without one, the first two bytes decide: a zero second byte gives 3, a zero first byte
    // before a nonzero one gives 2, anything else 0. The stream then stands at 0 again, also after
    // an incomplete mark such as EF BB.
    const Case cases[] = {
        {{}, 0, 0},
        {{0x41}, 0, 0},
        {{0x41, 0x42, 0x43}, 0, 0},
        {{0x41, 0x00, 0x42, 0x00}, 3, 0},
        {{0x00, 0x41}, 2, 0},
        {{0x00, 0x00}, 3, 0},
        {{0xEF, 0xBB, 0xBF, 0x41}, 1, 3},
        {{0xEF, 0xBB, 0xBF}, 1, 3},
        {{0xEF, 0xBB, 0x41}, 0, 0},
        {{0xEF, 0xBB}, 0, 0},
        {{0xFE, 0xFF}, 2, 2},
        {{0xFE, 0xFF, 0x00, 0x41}, 2, 2},
        {{0xFF, 0xFE, 0x41, 0x00}, 3, 2},
    };
    for (const Case& c : cases) {
        BYTES_SOURCE source(c.bytes);
        EXPECT_EQ(DetectStreamEncoding(source), c.encoding) << "case of " << c.bytes.size() << " bytes, first "
                                                            << (c.bytes.empty() ? -1 : c.bytes[0]);
        EXPECT_EQ(source.position(), c.position) << "case of " << c.bytes.size() << " bytes";
    }
}

// The five bytes a, b, 0, c, d followed by a zero that lies outside the stream.
const char kText[] = {'a', 'b', 0, 'c', 'd', 0};

TEST(MemoryStream, SeekAndReadStayInsideTheData) {
    // The size of 5 leaves out the final zero of kText, so the tests can tell the end of the data
    // from the terminator behind it.
    MEMORY_STREAM stream(5, kText, false, false);
    uint8_t byte = 0xAA;
    // The end is a valid position, as in a file, but a read of even one byte fails there.
    EXPECT_TRUE(stream.Seek(5));
    EXPECT_FALSE(stream.Read(&byte, 1));
    EXPECT_EQ(byte, 0xAA) << "a failed read copies nothing";
    EXPECT_TRUE(stream.Read(&byte, 0)) << "0 bytes at the end";
    EXPECT_EQ(stream.GetPosition(), 5u);
    EXPECT_FALSE(stream.Seek(6));
    EXPECT_FALSE(stream.Seek(-1));
    EXPECT_EQ(stream.GetPosition(), 5u);

    ASSERT_TRUE(stream.Seek(3));
    char two[2];
    // Two bytes remain from position 3. A request for three fails as a whole instead of delivering
    // a part, and the position stays for the next attempt.
    EXPECT_FALSE(stream.Read(two, 3)) << "one byte short";
    EXPECT_EQ(stream.GetPosition(), 3u);
    EXPECT_TRUE(stream.Read(two, 2));
    EXPECT_EQ(std::string(two, 2), "cd");
    EXPECT_EQ(stream.GetPosition(), 5u);
}

TEST(MemoryStream, ReadTextScansOnlyTheData) {
    MEMORY_STREAM stream(5, kText, false, false);
    CSTRING text;
    EXPECT_TRUE(stream.ReadText(text));
    EXPECT_STREQ(text.GetText(), "ab");
    // The position moves past the terminator: two characters and the zero make 3.
    EXPECT_EQ(stream.GetPosition(), 3u);
    EXPECT_TRUE(stream.ReadText(text)) << "the terminator just beyond the size";
    EXPECT_STREQ(text.GetText(), "cd");
    // The terminator is counted although it lies outside the data, so the position becomes size +
    // 1. Seek would refuse that value; ReadText alone leads there.
    EXPECT_EQ(stream.GetPosition(), 6u);
    // A failed ReadText empties the text, unlike Read, which leaves its target untouched.
    EXPECT_FALSE(stream.ReadText(text)) << "past the end";
    EXPECT_STREQ(text.GetText(), "");
    EXPECT_EQ(stream.GetPosition(), 6u);

    // Without a zero behind the data (an exact-size heap copy): the text
    // still ends at the data end and nothing beyond it is read.
    MEMORY_STREAM copy(2, "xy", true, true);
    EXPECT_TRUE(copy.ReadText(text));
    EXPECT_STREQ(text.GetText(), "xy");
    // Two characters plus a terminator that is not there: the position is 3, the same as if a zero
    // had followed.
    EXPECT_EQ(copy.GetPosition(), 3u);
}

TEST(MemoryStream, ReadsLittleEndianValues) {
    // Seven bytes: 2 and 4 are consumed, and the single 0xFF left over is too short for either
    // type. The 32-bit value starts at offset 2, so it is not aligned to its size.
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xFF};
    MEMORY_STREAM stream(sizeof bytes, bytes, false, false);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    EXPECT_TRUE(stream.ReadUInt16(u16));
    EXPECT_EQ(u16, 0x1234);
    EXPECT_TRUE(stream.ReadUInt32(u32));
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_FALSE(stream.ReadUInt16(u16));
    EXPECT_FALSE(stream.ReadUInt32(u32));
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(stream.GetPosition(), 6u);
}

TEST(MemoryStream, SubStreamOwnsACopyAndCountsOneReference) {
    MEMORY_STREAM* stream = new MEMORY_STREAM(5, kText, true, true);
    // The test takes its own reference first, so that the Release below is the one that gives the
    // stream up.
    stream->AddRef();
    stream->Seek(1);
    INPUT_STREAM* sub = nullptr;
    // Takes b, 0, c from position 1 and moves the parent to 4. The result arrives with one
    // reference, which the caller has to release.
    stream->ReadSubStream(sub, 3);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->GetRefCount(), 1);
    EXPECT_EQ(stream->GetPosition(), 4u);
    stream->Release();  // the sub-stream keeps its own bytes
    EXPECT_EQ(sub->GetSize(), 3u);
    char bytes[3];
    EXPECT_TRUE(sub->Read(bytes, 3));
    // The explicit length matters: built from a plain literal, the expected string would end at
    // the embedded zero.
    EXPECT_EQ(std::string(bytes, 3), std::string("b\0c", 3));
    sub->Release();

    MEMORY_STREAM plain(5, kText, false, false);
    plain.Seek(3);
    // The pointer starts out non-null to show that a failed call resets it to null. Two bytes
    // remain from position 3, so a request for three fails and the parent does not move.
    sub = &plain;
    plain.ReadSubStream(sub, 3);
    EXPECT_EQ(sub, nullptr);
    EXPECT_EQ(plain.GetPosition(), 3u);
    plain.ReadSubStream(sub, 0);
    ASSERT_NE(sub, nullptr) << "an empty sub-stream at the end";
    EXPECT_EQ(sub->GetSize(), 0u);
    sub->Release();
}

class COUNTING_CALLBACK : public STREAM_OWNER_CALLBACK {
public:
    // The counters live in the test and are held by reference, because the callback object is
    // already destroyed when they are checked.
    COUNTING_CALLBACK(int& notified, int& destroyed) : notified_(notified), destroyed_(destroyed) {}
    ~COUNTING_CALLBACK() override { ++destroyed_; }
    void Notify() override { ++notified_; }

private:
    int& notified_;
    int& destroyed_;
};

TEST(MemoryStream, OwnerCallbackIsNotifiedAndDestroyedAtOnce) {
    int notified = 0, destroyed = 0;
    MEMORY_STREAM stream(5, kText, false, false);
    // The stream takes over the callback, notifies it once and deletes it before the call returns.
    // The caller must not use or delete the pointer afterwards.
    stream.SetOwnerCallback(new COUNTING_CALLBACK(notified, destroyed));
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(destroyed, 1);
    stream.SetOwnerCallback(nullptr);
    EXPECT_EQ(notified, 1);
}

TEST(MemoryStream, TruncateOnlyShortens) {
    MEMORY_STREAM stream(5, kText, true, true);
    // A size beyond the current one is ignored; growing would expose bytes that do not belong to
    // the data.
    stream.Truncate(9);
    EXPECT_EQ(stream.GetSize(), 5u);
    stream.Truncate(2);
    EXPECT_EQ(stream.GetSize(), 2u);
    // Seek goes by the new size, so a position that was valid before the cut is refused.
    EXPECT_FALSE(stream.Seek(3));
    CSTRING text;
    EXPECT_TRUE(stream.ReadText(text));
    EXPECT_STREQ(text.GetText(), "ab");
}

TEST(MemoryBuffer, CopyOrReferToTheBytes) {
    char source[4] = {'w', 'x', 'y', 'z'};
    // The third argument asks for a copy, the fourth hands over ownership of the given block. With
    // a copy the fourth has no say: the buffer owns what it allocated itself.
    MEMORY_BUFFER copy(4, source, true, false);
    EXPECT_TRUE(copy.OwnsData()) << "a copy is always owned";
    EXPECT_NE(copy.GetData(), reinterpret_cast<uint8_t*>(source));
    // Changing the source after the copy was made shows that the two no longer share bytes.
    source[0] = 'q';
    EXPECT_EQ(copy.GetData()[0], 'w');

    MEMORY_BUFFER view(4, source, false, false);
    EXPECT_EQ(view.GetData(), reinterpret_cast<uint8_t*>(source));
    EXPECT_FALSE(view.OwnsData());

    // A block to be adopted comes from AllocMemory, because the buffer will free it; a stack array
    // could not be passed this way.
    void* block = AllocMemory(8);
    MEMORY_BUFFER adopted(8, block, false, true);  // freed by the buffer
    EXPECT_TRUE(adopted.OwnsData());

    // Without source bytes a copying buffer still allocates its 16 bytes. Their content is not
    // checked here, so no caller should infer that they are zero.
    MEMORY_BUFFER fresh(16, nullptr, true, false);
    ASSERT_NE(fresh.GetData(), nullptr);
    EXPECT_EQ(fresh.GetSize(), 16u);
}

// TakeData gives the caller a block to free in each case that has bytes: an owned block is handed
// over as it is, a view is copied first because its memory belongs to someone else. Without a
// block the result is null. The buffer ends up empty in all four cases.
TEST(MemoryBuffer, TakeDataHandsOnACallerOwnedBlock) {
    char source[4] = {'w', 'x', 'y', 'z'};
    void* adoptedBlock = AllocMemory(4);
    std::memcpy(adoptedBlock, source, 4);
    MEMORY_BUFFER adopted(4, adoptedBlock, false, true);
    MEMORY_BUFFER copied(4, source, true, false);
    MEMORY_BUFFER view(4, source, false, false);
    MEMORY_BUFFER none(4, nullptr, false, false);
    const struct {
        const char* what;
        MEMORY_BUFFER* buffer;
        bool sameBlock;   // the owned block itself, not a copy
        bool bytes;
    } cases[] = {
        {"adopted", &adopted, true, true},
        {"copied", &copied, true, true},
        {"a view", &view, false, true},
        {"no block", &none, false, false},
    };
    for (const auto& c : cases) {
        // Has to be read before TakeData, which leaves the buffer with a null pointer.
        const uint8_t* before = c.buffer->GetData();
        uint8_t* taken = c.buffer->TakeData();
        EXPECT_EQ(c.buffer->GetData(), nullptr) << c.what;
        EXPECT_EQ(c.buffer->GetSize(), 0u) << c.what;
        EXPECT_FALSE(c.buffer->OwnsData()) << c.what << ": the buffer frees nothing now";
        if (!c.bytes) {
            EXPECT_EQ(taken, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(taken, nullptr) << c.what;
        EXPECT_EQ(taken == before, c.sameBlock) << c.what;
        EXPECT_EQ(std::memcmp(taken, source, 4), 0) << c.what;
        // The caller frees the block, a view's copy included. This requires that the buffer has
        // given up ownership, or its destructor would free the same block again.
        FreeMemory(taken);
    }
}

TEST(ByteReader, ByteOrderAndCursorPastTheEnd) {
    const uint8_t bytes[] = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
    BYTE_READER big(bytes, sizeof bytes, true);
    int32_t i32 = 0;
    int16_t i16 = 0;
    EXPECT_TRUE(big.ReadInt32(i32));
    EXPECT_EQ(i32, 0x12345678);
    EXPECT_TRUE(big.ReadInt16(i16));
    EXPECT_EQ(static_cast<uint16_t>(i16), 0x9ABC);
    // All six bytes are used up. The failed read sets the output to 0 and still moves the cursor
    // by the size of the value, from 6 to 8, so an offset beyond the size tells that data was
    // missing. The status stays 0.
    EXPECT_FALSE(big.ReadInt16(i16));
    EXPECT_EQ(i16, 0);
    EXPECT_EQ(big.GetOffset(), 8u) << "the cursor advances on a failed read";
    EXPECT_EQ(big.GetStatus(), 0u);

    BYTE_READER little(bytes, sizeof bytes, false);
    uint16_t u16 = 0;
    EXPECT_TRUE(little.ReadUInt16(u16));
    EXPECT_EQ(u16, 0x3412);
    EXPECT_TRUE(little.ReadInt32(i32));
    // Bytes 56 78 9A BC from offset 2, lowest byte first, make 0xBC9A7856.
    EXPECT_EQ(static_cast<uint32_t>(i32), 0xBC9A7856u);
    // Set to a nonzero value so that the zero written by the failed read can be seen.
    i32 = 5;
    EXPECT_FALSE(little.ReadInt32(i32));
    EXPECT_EQ(i32, 0);

    BYTE_READER partial(bytes, 3, false);
    uint32_t u32 = 1;
    EXPECT_FALSE(partial.ReadUInt32(u32)) << "an incomplete value";
    EXPECT_EQ(u32, 0u);
    EXPECT_EQ(partial.GetOffset(), 4u);
}

TEST(GrowableBuffer, GrowsByTwiceTheCapacityOrOverflowsWhenFixed) {
    const uint8_t eight[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t five[5] = {9, 10, 11, 12, 13};
    for (bool growable : {true, false}) {
        GROWABLE_BUFFER buffer(10, growable, false);
        ASSERT_TRUE(buffer.Append(eight, 8));
        EXPECT_EQ(buffer.Append(five, 5), growable);
        EXPECT_EQ(buffer.HasOverflowed(), !growable);
        // 8 + 5 = 13 bytes do not fit in 10. The growable buffer ends at 25, twice the old
        // capacity plus the 5 new bytes; the fixed one keeps its 10, reports the overflow and
        // stores no part of the append.
        EXPECT_EQ(buffer.GetCapacity(), growable ? 25u : 10u);
        EXPECT_EQ(buffer.GetLength(), growable ? 13u : 8u);
        const std::vector<uint8_t> expected =
            growable ? std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}
                     : std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8};
        EXPECT_EQ(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength()), expected);
    }
    GROWABLE_BUFFER exact(4, false, false);
    EXPECT_TRUE(exact.Append(eight, 4)) << "filling to the capacity fits";
    // 4 + 0xFFFFFFFF wraps to 3 in 32 bits, which would seem to fit a capacity of 4. The check
    // must not rely on that sum.
    EXPECT_FALSE(exact.Append(eight, UINT32_MAX)) << "a length that would wrap";
    EXPECT_TRUE(exact.HasOverflowed());
    EXPECT_EQ(exact.GetLength(), 4u);
}

TEST(GrowableBuffer, WritesValuesInItsByteOrderThatTheReaderReadsBack) {
    for (bool bigEndian : {true, false}) {
        // The capacity of 2 is too small for the first value, so writing numbers also has to go
        // through the growth path.
        GROWABLE_BUFFER buffer(2, true, bigEndian);
        ASSERT_TRUE(buffer.AppendUInt32(0x11223344));
        ASSERT_TRUE(buffer.AppendUInt16(0xA1B2));
        ASSERT_EQ(buffer.GetLength(), 6u);
        // Index 0 is the first byte of the 32-bit value and index 4 the first byte of the 16-bit
        // one, so both widths are checked for order.
        EXPECT_EQ(buffer.GetData()[0], bigEndian ? 0x11 : 0x44);
        EXPECT_EQ(buffer.GetData()[4], bigEndian ? 0xA1 : 0xB2);
        BYTE_READER reader(buffer.GetData(), buffer.GetLength(), bigEndian);
        uint32_t u32 = 0;
        uint16_t u16 = 0;
        EXPECT_TRUE(reader.ReadUInt32(u32));
        EXPECT_TRUE(reader.ReadUInt16(u16));
        EXPECT_EQ(u32, 0x11223344u);
        EXPECT_EQ(u16, 0xA1B2);
    }
}

TEST(BufferDropFront, MovesTheRestToTheFront) {
    struct Case {
        uint32_t n;
        std::vector<uint8_t> left;
    };
    // Dropping exactly the length empties the buffer, but dropping more than it holds, 5 of 4,
    // changes nothing. A caller must not count on an oversized drop to clear it.
    const Case cases[] = {
        {0, {1, 2, 3, 4}}, {1, {2, 3, 4}}, {3, {4}}, {4, {}}, {5, {1, 2, 3, 4}},
    };
    const uint8_t bytes[] = {1, 2, 3, 4};
    for (const Case& c : cases) {
        GROWABLE_BUFFER buffer(8, false, false);
        ASSERT_TRUE(buffer.Append(bytes, 4));
        BufferDropFront(buffer, c.n);
        EXPECT_EQ(std::vector<uint8_t>(buffer.GetData(), buffer.GetData() + buffer.GetLength()), c.left)
            << "dropping " << c.n;
    }
}

}  // namespace
