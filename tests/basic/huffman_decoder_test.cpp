/*
 * Bit streams, written by HUFFMAN_ENCODER or put together bit by bit, are read back through
 * HUFFMAN_DECODER. ReadTree runs first and returns the symbol count stored behind the tree; Decode
 * or DecodeUntil then goes on with the same reader, at the bit where the tree ended. The tests
 * compare the symbols, the returned counts and the bits left over. Damaged trees must give a count
 * of zero and no root.
 */
#include "basic/huffman_decoder.h"

#include "basic/bit_stream.h"
#include "basic/huffman_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using SYMBOLS = std::vector<uint16_t>;

// Tree and codes of a sequence, as the encoder service writes them.
void EncodeAll(BIT_STREAM& stream, const SYMBOLS& symbols) {
    const HUFFMAN_ENCODER encoder(symbols.data(), static_cast<uint32_t>(symbols.size()));
    encoder.WriteTree(stream);
    encoder.Encode(stream, symbols.data(), static_cast<uint32_t>(symbols.size()));
}

// The explicit length keeps zeros inside the text, which a search for the terminator would take as
// its end.
SYMBOLS Text(const char16_t* text, size_t length) { return SYMBOLS(text, text + length); }

TEST(HuffmanDecoder, SequencesRoundTripAndUseExactlyTheWrittenBits) {
    // A fixed seed gives the same sequence on each run, so a failure can be repeated.
    std::mt19937 random(7);
    SYMBOLS mixed;
    for (int i = 0; i < 5000; ++i) {
        const uint32_t pick = random() % 10;
        if (pick < 3) {
            mixed.insert(mixed.end(), random() % 90, 0);  // runs of every length
        } else {
            mixed.push_back(static_cast<uint16_t>(pick == 9 ? random() : random() % 40));
        }
    }
    const SYMBOLS cases[] = {
        {},
        {0},
        SYMBOLS(10, 0),
        SYMBOLS(16, 0),
        SYMBOLS(1000, 0),
        {65, 65, 65},
        {0xFFFF, 1, 0, 0, 0xFFFF},
        Text(u"one\0two\0\0\0\0three\0", 17),
        mixed,
    };
    for (const SYMBOLS& symbols : cases) {
        SCOPED_TRACE(symbols.size());
        BIT_STREAM written;
        EncodeAll(written, symbols);
        BIT_STREAM reader(written.GetData(), written.GetByteLength());
        HUFFMAN_DECODER decoder;
        ASSERT_EQ(decoder.ReadTree(reader), symbols.size());
        // One element more than asked for: it must keep 0xBEEF, which shows that Decode writes
        // nothing past the count.
        SYMBOLS decoded(symbols.size() + 1, 0xBEEF);
        EXPECT_EQ(decoder.Decode(reader, decoded.data(), static_cast<uint32_t>(symbols.size())), symbols.size());
        EXPECT_EQ(decoded.back(), 0xBEEF);
        decoded.pop_back();
        EXPECT_EQ(decoded, symbols);
        // What stays unread is just the padding of the last byte: 71 written bits, for example,
        // fill 9 bytes and leave 72 - 71 = 1 bit.
        EXPECT_EQ(reader.GetAvailableBits(), written.GetByteLength() * 8 - written.GetBitPosition());
    }
}

TEST(HuffmanDecoder, ARunLeafGivesOnlyTheZerosStillWanted) {
    BIT_STREAM written;
    EncodeAll(written, SYMBOLS(16, 0));  // one run-16 code
    BIT_STREAM reader(written.GetData(), written.GetByteLength());
    HUFFMAN_DECODER decoder;
    ASSERT_EQ(decoder.ReadTree(reader), 16u);
    SYMBOLS decoded(11, 9);
    // The run leaf stands for 16 zeros but only 10 are asked for, so the rest of the run is
    // dropped and the 11th element keeps its 9.
    EXPECT_EQ(decoder.Decode(reader, decoded.data(), 10), 10u);
    EXPECT_EQ(decoded, (SYMBOLS{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST(HuffmanDecoder, DecodeUntilStopsRightAfterTheTerminator) {
    struct CASE {
        SYMBOLS symbols;
        uint32_t maxCount;
        uint16_t terminator;
        SYMBOLS expected;
    };
    // The terminator itself is written and counted. With maxCount 2, decoding of abcabc ends
    // before c is reached; with maxCount 3, the limit ends the run of four zeros after its first
    // one.
    const CASE cases[] = {
        {Text(u"ab\0cd\0", 6), 100, 0, Text(u"ab\0", 3)},
        // A run leaf ends decoding after one zero when 0 is the terminator.
        {Text(u"ab\0\0\0\0c\0", 8), 100, 0, Text(u"ab\0", 3)},
        {Text(u"ab\0\0\0\0c\0", 8), 100, u'c', Text(u"ab\0\0\0\0c", 7)},
        {Text(u"abcabc", 6), 2, u'c', Text(u"ab", 2)},
        {Text(u"ab\0\0\0\0c", 7), 3, u'c', Text(u"ab\0", 3)},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.symbols));
        BIT_STREAM written;
        EncodeAll(written, c.symbols);
        BIT_STREAM reader(written.GetData(), written.GetByteLength());
        HUFFMAN_DECODER decoder;
        ASSERT_EQ(decoder.ReadTree(reader), c.symbols.size());
        SYMBOLS decoded(100, 0xBEEF);
        const uint32_t produced = decoder.DecodeUntil(reader, decoded.data(), c.maxCount, c.terminator);
        decoded.resize(produced);
        EXPECT_EQ(decoded, c.expected);
    }
}

// A two-leaf tree: shape 1 0 0, then the leaves' tags and values, then the
// count.
void WriteTwoLeafTree(BIT_STREAM& stream, uint32_t leftTag, uint32_t leftValue, uint32_t rightTag,
                      uint32_t rightValue, uint32_t count) {
    // Bits go out lowest first, so the value 1 in three bits is the shape 1 0 0: an inner node and
    // its two leaves.
    stream.WriteBits(1, 3);
    stream.WriteBits(leftTag, 2);
    // A run leaf, tag 1, stores a 24-bit length; the other tags get 16 bits here. Two symbol
    // leaves make 3 + 2 * 18 + 32 = 71 bits, or 9 bytes.
    stream.WriteBits(leftValue, leftTag == 1 ? 24 : 16);
    stream.WriteBits(rightTag, 2);
    stream.WriteBits(rightValue, rightTag == 1 ? 24 : 16);
    stream.WriteBits(count, 32);
}

TEST(HuffmanDecoder, BadTreesLeaveNoTreeAndDecodeNothing) {
    struct CASE {
        const char* name;
        void (*write)(BIT_STREAM&);
        size_t cut;  // bytes dropped from the end of the written stream
    };
    // Cutting 1 of the 9 bytes leaves 64 bits, 7 too few for the count. Cutting 6 leaves 24 bits,
    // so the second leaf's value, which begins at bit 23, has one bit left.
    const CASE cases[] = {
        {"tag 2", [](BIT_STREAM& s) { WriteTwoLeafTree(s, 0, 65, 2, 0, 5); }, 0},
        {"tag 3", [](BIT_STREAM& s) { WriteTwoLeafTree(s, 3, 0, 0, 65, 5); }, 0},
        {"100,000 one-bits",
         [](BIT_STREAM& s) {
             // Each 1 opens another inner node, so the shape is still open when the stream ends.
             for (int i = 0; i < 100000 / 20; ++i) {
                 s.WriteBits(0xFFFFF, 20);
             }
         },
         0},
        {"count cut short", [](BIT_STREAM& s) { WriteTwoLeafTree(s, 0, 65, 0, 66, 5); }, 1},
        {"payload cut short", [](BIT_STREAM& s) { WriteTwoLeafTree(s, 0, 65, 0, 66, 5); }, 6},
        {"empty stream", [](BIT_STREAM&) {}, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        BIT_STREAM written;
        c.write(written);
        BIT_STREAM reader(written.GetData(), written.GetByteLength() - c.cut);

        // A decoder that held a good tree loses it.
        BIT_STREAM good;
        WriteTwoLeafTree(good, 0, 65, 0, 66, 1);
        BIT_STREAM goodReader(good.GetData(), good.GetByteLength());
        HUFFMAN_DECODER decoder;
        ASSERT_EQ(decoder.ReadTree(goodReader), 1u);

        EXPECT_EQ(decoder.ReadTree(reader), 0u);
        EXPECT_EQ(decoder.GetRoot(), nullptr);
        uint16_t out[4] = {9, 9, 9, 9};
        EXPECT_EQ(decoder.Decode(reader, out, 4), 0u);
        EXPECT_EQ(decoder.DecodeUntil(reader, out, 4, 0), 0u);
        EXPECT_EQ(out[0], 9);
    }
}

TEST(HuffmanDecoder, ARunLengthOfZeroStopsDecoding) {
    BIT_STREAM written;
    WriteTwoLeafTree(written, 0, 65, 1, 0, 4);
    // Lowest bit first this is 0, 1, 0. The last 0 would be another 65, so a decoder that merely
    // skipped the empty run would go on and write it.
    written.WriteBits(0x2, 3);  // 65, then the empty run
    BIT_STREAM reader(written.GetData(), written.GetByteLength());
    HUFFMAN_DECODER decoder;
    ASSERT_EQ(decoder.ReadTree(reader), 4u);
    uint16_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(decoder.Decode(reader, out, 4), 1u);
    EXPECT_EQ(out[0], 65);
    EXPECT_EQ(out[1], 9);
}

TEST(HuffmanDecoder, DeepTreesAreReadWithoutRecursion) {
    // A left-leaning chain of 50,000 inner nodes: a valid if silly tree.
    const int depth = 50000;
    BIT_STREAM written;
    for (int i = 0; i < depth; ++i) {
        written.WriteBits(1, 1);
    }
    // 50,000 inner nodes need 50,001 leaves. The first 0 is the leaf at the bottom left, the
    // following ones are right children from the bottom up.
    for (int i = 0; i <= depth; ++i) {
        written.WriteBits(0, 1);
    }
    for (int i = 0; i <= depth; ++i) {
        written.WriteBits(0, 2);
        // Leaf i holds the value i, so the decoded value tells which leaf was reached; 50,000
        // still fits in 16 bits.
        written.WriteBits(static_cast<uint32_t>(i), 16);
    }
    written.WriteBits(2, 32);
    // 1: the root's right leaf, the last one; then all zeros down the chain
    // to the first leaf.
    written.WriteBits(1, 1);
    for (int i = 0; i < depth; ++i) {
        written.WriteBits(0, 1);
    }
    BIT_STREAM reader(written.GetData(), written.GetByteLength());
    HUFFMAN_DECODER decoder;
    ASSERT_EQ(decoder.ReadTree(reader), 2u);
    uint16_t out[2] = {9, 9};
    EXPECT_EQ(decoder.Decode(reader, out, 2), 2u);
    EXPECT_EQ(out[0], static_cast<uint16_t>(depth));
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(reader.GetAvailableBits(), written.GetByteLength() * 8 - written.GetBitPosition());
}

}  // namespace
