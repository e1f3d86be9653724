/*
 * Encoders are built from known sequences, then their leaves, tree shape and codes are checked.
 * For the output of Encode, a second stream is put together from the leaves' own code bits and
 * compared with it, so the expected bits need no fixed table. This works for codes of up to 32
 * bits; longer ones go through HUFFMAN_DECODER and back instead.
 */
#include "basic/huffman_encoder.h"

#include "basic/bit_stream.h"
#include "basic/huffman_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using SYMBOLS = std::vector<uint16_t>;

// The bits a sequence of leaf codes gives, for comparing with Encode.
void WriteCodes(BIT_STREAM& stream, const std::vector<const HUFFMAN_NODE*>& leaves) {
    for (const HUFFMAN_NODE* leaf : leaves) {
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_NE(leaf, nullptr);
        ASSERT_LE(leaf->codeLength, 32);
        if (leaf->codeLength > 0) {
            stream.WriteBits(static_cast<uint32_t>(leaf->codeBits), leaf->codeLength);
        }
    }
}

void ExpectSameBits(const BIT_STREAM& a, const BIT_STREAM& b) {
    // The positions are compared first, as memcmp reads as many bytes from b as a has. An empty
    // stream is left out below because memcmp needs valid pointers even for zero bytes.
    ASSERT_EQ(a.GetBitPosition(), b.GetBitPosition());
    if (a.GetByteLength() > 0) {
        EXPECT_EQ(std::memcmp(a.GetData(), b.GetData(), a.GetByteLength()), 0);
    }
}

TEST(HuffmanEncoder, TenZerosMakeARunOfFourAndTheZeroLeaf) {
    const SYMBOLS zeros(10, 0);
    const HUFFMAN_ENCODER encoder(zeros.data(), 10);
    const HUFFMAN_NODE* run4 = encoder.FindRunLeaf(4);
    const HUFFMAN_NODE* zero = encoder.GetZeroLeaf();
    ASSERT_NE(run4, nullptr);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(run4->kind, HUFFMAN_RUN_LEAF);
    // Ten zeros are 4 + 4 + 1 + 1, so the run leaf is used twice.
    EXPECT_EQ(run4->weight, 2u);
    EXPECT_EQ(zero->kind, HUFFMAN_SYMBOL_LEAF);
    // The weight is not the number of codes written: only two zeros go out with this leaf, yet it
    // weighs 12.
    EXPECT_EQ(zero->weight, 12u);
    EXPECT_EQ(encoder.FindRunLeaf(16), nullptr);
    // Two leaves: the lighter run leaf goes left.
    EXPECT_EQ(encoder.GetRoot()->left, run4);
    EXPECT_EQ(encoder.GetRoot()->right, zero);

    BIT_STREAM encoded;
    encoder.Encode(encoded, zeros.data(), 10);
    BIT_STREAM expected;
    WriteCodes(expected, {run4, run4, zero, zero});
    ExpectSameBits(encoded, expected);
}

TEST(HuffmanEncoder, SixteenZerosMakeAnEmptyRunOfFourAndARunOfSixteen) {
    const SYMBOLS zeros(16, 0);
    const HUFFMAN_ENCODER encoder(zeros.data(), 16);
    ASSERT_NE(encoder.FindRunLeaf(4), nullptr);
    ASSERT_NE(encoder.FindRunLeaf(16), nullptr);
    // The run of 4 gets a leaf, and so a code, although the 16 zeros don't use it. The 21 zeros
    // below need that code.
    EXPECT_EQ(encoder.FindRunLeaf(4)->weight, 0u);
    EXPECT_EQ(encoder.FindRunLeaf(16)->weight, 1u);
    EXPECT_EQ(encoder.GetZeroLeaf()->weight, 16u);

    // 21 zeros go out as 16, 4 and one zero symbol.
    const SYMBOLS more(21, 0);
    BIT_STREAM encoded;
    encoder.Encode(encoded, more.data(), 21);
    BIT_STREAM expected;
    WriteCodes(expected, {encoder.FindRunLeaf(16), encoder.FindRunLeaf(4), encoder.GetZeroLeaf()});
    ExpectSameBits(encoded, expected);
}

TEST(HuffmanEncoder, ASingleSymbolStillGetsTheZeroLeaf) {
    const SYMBOLS symbols{65, 65, 65};
    const HUFFMAN_ENCODER encoder(symbols.data(), 3);
    const HUFFMAN_NODE* root = encoder.GetRoot();
    ASSERT_EQ(root->kind, HUFFMAN_INNER_NODE);
    // The zero leaf of weight 0 serves as the second leaf, so that 65 has a code of one bit, not
    // of none.
    EXPECT_EQ(root->left, encoder.GetZeroLeaf());
    EXPECT_EQ(root->right, encoder.FindSymbolLeaf(65));
    EXPECT_EQ(encoder.GetZeroLeaf()->weight, 0u);

    // Shape 1 0 0, the payloads left to right, the count.
    BIT_STREAM tree;
    encoder.WriteTree(tree);
    // Each symbol leaf takes 18 bits, a 2-bit tag and a 16-bit value, which makes 71 in all.
    EXPECT_EQ(tree.GetBitPosition(), 3u + 2 * 18 + 32);
    BIT_STREAM reader(tree.GetData(), tree.GetByteLength());
    EXPECT_EQ(reader.ReadBits(3), 1u);
    EXPECT_EQ(reader.ReadBits(2), 0u);
    EXPECT_EQ(reader.ReadBits(16), 0u);
    EXPECT_EQ(reader.ReadBits(2), 0u);
    EXPECT_EQ(reader.ReadBits(16), 65u);
    EXPECT_EQ(reader.ReadBits(32), 3u);
}

TEST(HuffmanEncoder, EqualWeightsQueueBehindAndCodesGrowFromTheRoot) {
    struct CODE {
        uint16_t symbol;
        uint8_t length;
        // The first step from the root is bit 0, with left 0 and right 1. Symbol 1 of the first
        // case lies left, then right: 0 + 1 * 2 = 2.
        uint64_t bits;
    };
    struct CASE {
        SYMBOLS symbols;
        std::vector<CODE> codes;
    };
    const CASE cases[] = {
        // Queue zero(0) 1 2 3; zero+1 makes a node of weight 1, which goes
        // behind 2 and 3, so 2 and 3 pair next.
        {{1, 2, 3}, {{0, 2, 0}, {1, 2, 2}, {2, 2, 1}, {3, 2, 3}}},
        // 7(1) 9(2) zero(0): zero+7 = 1, then 1+9 = 3 at the root.
        {{9, 7, 9}, {{0, 2, 0}, {7, 2, 2}, {9, 1, 1}}},
        // The zero leaf comes after the other symbols of its weight, so 4
        // and 5 pair first.
        {{5, 0, 4}, {{4, 2, 1}, {5, 2, 3}, {0, 1, 0}}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.symbols));
        const HUFFMAN_ENCODER encoder(c.symbols.data(), static_cast<uint32_t>(c.symbols.size()));
        for (const CODE& code : c.codes) {
            const HUFFMAN_NODE* leaf = encoder.FindSymbolLeaf(code.symbol);
            ASSERT_NE(leaf, nullptr) << code.symbol;
            EXPECT_EQ(leaf->codeLength, code.length) << code.symbol;
            EXPECT_EQ(leaf->codeBits, code.bits) << code.symbol;
        }
    }
}

TEST(HuffmanEncoder, SymbolsWithoutALeafWriteNothing) {
    const SYMBOLS made{1, 1, 2};
    const HUFFMAN_ENCODER encoder(made.data(), 3);
    EXPECT_EQ(encoder.FindSymbolLeaf(3), nullptr);
    const SYMBOLS other{3, 1, 3};
    BIT_STREAM encoded;
    // Encode passes over 3, which has no leaf, so the stream holds just the code of the single 1.
    encoder.Encode(encoded, other.data(), 3);
    BIT_STREAM expected;
    WriteCodes(expected, {encoder.FindSymbolLeaf(1)});
    ExpectSameBits(encoded, expected);
}

TEST(HuffmanEncoder, RunsBeyondTwentyFourBitsUseTheLongestStorableRunLeaf) {
    // 4^12 zeros would need a run leaf of 4^12, which 24 bits cannot hold.
    const uint32_t run = 1u << 24;
    SYMBOLS symbols(run + 1, 0);
    // The 7 ends the run after exactly 2^24 zeros. The largest 24-bit value is 2^24 - 1, one too
    // small for a leaf of that length.
    symbols[run] = 7;
    const HUFFMAN_ENCODER encoder(symbols.data(), static_cast<uint32_t>(symbols.size()));
    EXPECT_EQ(encoder.FindRunLeaf(run), nullptr);
    const HUFFMAN_NODE* top = encoder.FindRunLeaf(HUFFMAN_ENCODER::MAX_RUN_LEAF);
    ASSERT_NE(top, nullptr);
    // Four leaves of 4^11 zeros make up the 4^12 of the run.
    EXPECT_EQ(top->weight, 4u);

    BIT_STREAM encoded;
    encoder.Encode(encoded, symbols.data(), static_cast<uint32_t>(symbols.size()));
    BIT_STREAM expected;
    WriteCodes(expected, {top, top, top, top, encoder.FindSymbolLeaf(7)});
    ExpectSameBits(encoded, expected);
}

TEST(HuffmanEncoder, CodesLongerThanThirtyTwoBitsRoundTrip) {
    // Fibonacci counts for the symbols 1 to 33 make a chain 33 levels deep.
    SYMBOLS symbols;
    uint32_t previous = 0;
    uint32_t count = 1;
    for (uint16_t symbol = 1; symbol <= 33; ++symbol) {
        // The counts are 1, 1, 2, 3, 5 and so on. Each merged node is then light enough to be
        // paired with the next symbol, which adds one level per symbol; the zero leaf of weight 0
        // at the bottom makes it 33 levels rather than 32.
        symbols.insert(symbols.end(), count, symbol);
        const uint32_t next = previous + count;
        previous = count;
        count = next;
    }
    const uint32_t total = static_cast<uint32_t>(symbols.size());
    const HUFFMAN_ENCODER encoder(symbols.data(), total);
    EXPECT_EQ(encoder.FindSymbolLeaf(1)->codeLength, 33);

    // A few symbols suffice: the 33-bit code of symbol 1 among shorter ones.
    const SYMBOLS sample{1, 33, 2, 1, 32, 1};
    BIT_STREAM written;
    encoder.WriteTree(written);
    encoder.Encode(written, sample.data(), static_cast<uint32_t>(sample.size()));
    BIT_STREAM reader(written.GetData(), written.GetByteLength());
    HUFFMAN_DECODER decoder;
    // The stored count is that of the sequence the encoder was built from, not of the sample, so
    // Decode is told the sample's size.
    ASSERT_EQ(decoder.ReadTree(reader), total);
    SYMBOLS decoded(sample.size());
    ASSERT_EQ(decoder.Decode(reader, decoded.data(), static_cast<uint32_t>(sample.size())), sample.size());
    EXPECT_EQ(decoded, sample);
    EXPECT_EQ(reader.GetAvailableBits(), written.GetByteLength() * 8 - written.GetBitPosition());
}

}  // namespace
