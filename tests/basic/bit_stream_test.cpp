/*
 * Pins down the bit layout that BIT_STREAM writes and reads back. A writer packs values from the
 * lowest bit of a byte upward and stores words low byte first. Its buffer and byte length are then
 * handed to a reader, which must ask for the same widths in the same order, because the stream
 * doesn't record them. Positions are counted in bits, while lengths and capacity are counted in
 * bytes.
 */
#include "basic/bit_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(BitStream, BitsFillEachByteFromBitZeroAndReadBackInOrder) {
    BIT_STREAM writer;
    // 5 is binary 101 and takes bits 0 to 2, then the 1 lands in bit 3, giving 1101, which is
    // 0x0D.
    writer.WriteBits(5, 3);
    writer.WriteBits(1, 1);
    ASSERT_NE(writer.GetData(), nullptr);
    EXPECT_EQ(writer.GetData()[0], 0x0D);
    EXPECT_EQ(writer.GetBitPosition(), 4u);

    BIT_STREAM reader(writer.GetData(), writer.GetByteLength());
    EXPECT_EQ(reader.ReadBits(3), 5u);
    EXPECT_EQ(reader.ReadBits(1), 1u);
}

TEST(BitStream, ReadsAcrossWordsCombineTheHighBitsWithTheNextWord) {
    const uint8_t bytes[] = {0xBB, 0xBB, 0xAA, 0xAA, 0xDD, 0xDD, 0xCC, 0xCC};
    BIT_STREAM reader(bytes, sizeof(bytes));
    EXPECT_EQ(reader.ReadBits(16), 0xBBBBu);
    // The first read used up the low half of the word 0xAAAABBBB. This one takes 0xAAAA as its low
    // half and 0xDDDD, the low half of 0xCCCCDDDD, as its high half.
    EXPECT_EQ(reader.ReadBits(32), 0xDDDDAAAAu);
    EXPECT_EQ(reader.ReadBits(16), 0xCCCCu);
    // Past the end: zero bits, nothing left.
    EXPECT_EQ(reader.GetAvailableBits(), 0u);
    EXPECT_EQ(reader.ReadBits(32), 0u);
    EXPECT_EQ(reader.ReadByte(), 0u);

    // A byte read that straddles two words, and whole words at position 0.
    BIT_STREAM straddle(bytes, sizeof(bytes));
    EXPECT_EQ(straddle.ReadBits(28), 0xAAABBBBu);
    // Four bits of the first word are left, 0xA, and become the low half of the byte; the next
    // word supplies 0xD above them.
    EXPECT_EQ(straddle.ReadByte(), 0xDAu);
    BIT_STREAM words(bytes, sizeof(bytes));
    EXPECT_EQ(words.ReadBits(32), 0xAAAABBBBu);
    EXPECT_EQ(words.ReadBits(32), 0xCCCCDDDDu);
}

TEST(BitStream, APartialLastWordReadsAsZeroPaddedAndCountsItsBits) {
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
    BIT_STREAM reader(bytes, sizeof(bytes));
    EXPECT_EQ(reader.GetAvailableBits(), 48u);
    EXPECT_EQ(reader.ReadBits(32), 0x04030201u);
    EXPECT_EQ(reader.GetAvailableBits(), 16u);
    // The last word has only the bytes 05 06 and reads as 0x00000605, so 12 bits give 0x605 and
    // leave the top four bits of 06.
    EXPECT_EQ(reader.ReadBits(12), 0x605u);
    EXPECT_EQ(reader.GetAvailableBits(), 4u);
    // Only 4 of these 20 bits exist. The rest come back as zeros, and the available count stops at
    // 0 instead of wrapping.
    EXPECT_EQ(reader.ReadBits(20), 0x0u);
    EXPECT_EQ(reader.GetAvailableBits(), 0u);

    BIT_STREAM empty(nullptr, 0);
    EXPECT_EQ(empty.GetAvailableBits(), 0u);
    EXPECT_EQ(empty.ReadBits(7), 0u);
}

TEST(BitStream, MixedWidthsRoundTripWithReadByteInBetween) {
    // The fixed seed repeats the same sequence on each run, so a failing item index can be
    // reproduced.
    std::mt19937 random(12345);
    struct ITEM {
        uint32_t value;
        uint32_t width;  // 0: a byte read with ReadByte
    };
    std::vector<ITEM> items;
    BIT_STREAM writer;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t width = random() % 33;
        const uint32_t bits = width == 0 ? 8 : width;
        // Shifting a 32-bit value by 32 is undefined in C++, so the full width gets its own mask
        // here and no extra high bits in the write below.
        const uint32_t value = static_cast<uint32_t>(random()) & (bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1);
        // High bits beyond the width are dropped by the writer.
        writer.WriteBits(value | (bits < 32 ? 0xFFFFFFFFu << bits : 0u), bits);
        items.push_back({value, width});
    }
    BIT_STREAM reader(writer.GetData(), writer.GetByteLength());
    for (size_t i = 0; i < items.size(); ++i) {
        const uint32_t got = items[i].width == 0 ? reader.ReadByte() : reader.ReadBits(items[i].width);
        ASSERT_EQ(got, items[i].value) << "item " << i;
    }
    // The byte length is rounded up to whole bytes, so up to seven padding bits may remain after
    // the last item.
    EXPECT_LT(reader.GetAvailableBits(), 8u);
}

TEST(BitStream, WritersGrowInStepsOfFourKilobytesWithZeroBytes) {
    BIT_STREAM writer;
    writer.WriteBits(1, 1);
    EXPECT_EQ(writer.GetCapacity(), 4096u);
    // With the first bit this makes 4095 * 8 = 32760 bits, so exactly one byte of the first 4096
    // is still free.
    for (int i = 0; i < 4095 * 8 - 1; ++i) {
        writer.WriteBits(1, 1);
    }
    EXPECT_EQ(writer.GetCapacity(), 4096u);
    // Eight of the nine bits fill byte 4095 and the ninth becomes bit 0 of byte 4096, which forces
    // the second step.
    writer.WriteBits(0x1FF, 9);
    EXPECT_EQ(writer.GetCapacity(), 8192u);
    EXPECT_EQ(writer.GetData()[4095], 0xFF);
    EXPECT_EQ(writer.GetData()[4096], 0x01);
    for (size_t i = 4097; i < 8192; ++i) {
        ASSERT_EQ(writer.GetData()[i], 0) << i;
    }
}

TEST(BitStream, WriteBytesOverwritesAPartlyWrittenByteAndRoundsCapacity) {
    BIT_STREAM writer;
    writer.WriteBits(0x7, 3);
    // The copy starts at the byte holding the current position, here byte 0, and replaces the
    // three bits. The position still moves by 16, from 3 to 19.
    writer.WriteBytes("AB", 2);
    EXPECT_EQ(writer.GetBitPosition(), 19u);
    EXPECT_EQ(writer.GetCapacity(), 4096u);
    EXPECT_EQ(writer.GetData()[0], 'A');
    EXPECT_EQ(writer.GetData()[1], 'B');
    // Bits 19 to 23 are bits 3 to 7 of byte 2; its low three bits stay zero, hence 0xF8. The
    // position is now on a byte boundary.
    writer.WriteBits(0x1F, 5);
    EXPECT_EQ(writer.GetData()[2], 0xF8);

    std::vector<uint8_t> block(5000, 0x5A);
    writer.WriteBytes(block.data(), block.size());
    // 3 + 5000 = 5003 bytes are needed, which rounds up to two steps of 4096.
    EXPECT_EQ(writer.GetCapacity(), 8192u);
    EXPECT_EQ(writer.GetBitPosition(), 24u + 8 * 5000);
    EXPECT_EQ(std::memcmp(writer.GetData() + 3, block.data(), block.size()), 0);
    EXPECT_EQ(writer.GetData()[5003], 0);

    writer.WriteBytes(nullptr, 0);
    EXPECT_EQ(writer.GetBitPosition(), 24u + 8 * 5000);
}

TEST(BitStream, TextsWholeBytesAndPatchedWordsRoundTrip) {
    BIT_STREAM writer;
    EXPECT_FALSE(writer.IsReader());
    writer.WriteBits(0xAB, 8);
    const size_t countPosition = writer.GetBitPosition();
    writer.WriteBits(0xFFFFFFFF, 32);
    writer.WriteCString("hi");
    writer.WriteCString(nullptr);
    writer.OverwriteWord(countPosition, 0x01020304);
    // A word not yet written completely is left alone.
    writer.OverwriteWord(writer.GetBitPosition() - 8, 0xDEADBEEF);
    // The null text adds just a terminating zero. The refused patch would have covered bits 64 to
    // 95 of a stream that ends at bit 72.
    const std::vector<uint8_t> expected = {0xAB, 0x04, 0x03, 0x02, 0x01, 'h', 'i', 0x00, 0x00};
    ASSERT_EQ(writer.GetByteLength(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(writer.GetData(), writer.GetData() + expected.size()), expected);

    BIT_STREAM reader(writer.GetData(), writer.GetByteLength());
    EXPECT_TRUE(reader.IsReader());
    EXPECT_TRUE(reader.HasBytes(9));
    EXPECT_FALSE(reader.HasBytes(10));
    EXPECT_EQ(reader.ReadByte(), 0xABu);
    const size_t wordPosition = reader.GetReadPosition();
    EXPECT_EQ(wordPosition, 8u);
    EXPECT_EQ(reader.ReadWord(), 0x01020304u);
    // Three bytes take both letters and the terminator the writer stored, so the result can be
    // compared as a C string.
    char text[3] = {};
    reader.ReadBytes(text, 3);
    EXPECT_STREQ(text, "hi");
    EXPECT_TRUE(reader.HasBytes(1));
    EXPECT_FALSE(reader.HasBytes(2));
    // Back to a remembered position, and again past the end.
    reader.SeekRead(wordPosition);
    EXPECT_EQ(reader.ReadWord(), 0x01020304u);
    reader.SeekRead(9 * 8);
    EXPECT_FALSE(reader.HasBytes(1));
    EXPECT_EQ(reader.ReadByte(), 0u);
}

}  // namespace
