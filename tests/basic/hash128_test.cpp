/*
 * Checks a hash of four 32-bit lanes, each updated as lane x factor + value with its own start and
 * factor. Lane repeats that arithmetic over a plain list, so a test states how the input must be
 * split into words and bytes. The remaining tests compare two routes to the same hash, or change a
 * hash and expect inequality.
 */
#include "basic/hash128.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// One lane fed byte by byte or word by word, written out independently.
uint32_t Lane(uint32_t start, uint32_t factor, const std::vector<uint32_t>& values) {
    uint32_t lane = start;
    for (uint32_t v : values) {
        // Unsigned arithmetic wraps modulo 2^32, which is part of the expected result.
        lane = lane * factor + v;
    }
    return lane;
}

// A full word and a single tail byte each count as one value, and their order matters. The starts
// and factors must match those of the hash.
void ExpectLanes(const HASH128& hash, const std::vector<uint32_t>& values) {
    EXPECT_EQ(hash.h0, Lane(100000007u, 13, values));
    EXPECT_EQ(hash.h1, Lane(200004577u, 17, values));
    EXPECT_EQ(hash.h2, Lane(330004151u, 23, values));
    EXPECT_EQ(hash.h3, Lane(123456791u, 29, values));
}

TEST(Hash128, InitGivesTheStartLanesAndEmptyInputKeepsThem) {
    HASH128 hash;
    // Dirty lanes first, so Init has to overwrite all four.
    hash.h0 = hash.h1 = hash.h2 = hash.h3 = 1;
    hash.Init();
    EXPECT_EQ(hash.h0, 100000007u);
    EXPECT_EQ(hash.h1, 200004577u);
    EXPECT_EQ(hash.h2, 0x13AB76B7u);
    EXPECT_EQ(hash.h3, 0x075BCD17u);
    hash.Update("", 0);
    EXPECT_TRUE(HASH128::Equals(hash, HASH128()));
}

TEST(Hash128, AbcMixesEachByteIntoEveryLane) {
    HASH128 hash;
    hash.Update("abc", 3);
    EXPECT_EQ(hash.h0, ((100000007u * 13u + 97u) * 13u + 98u) * 13u + 99u);
    ExpectLanes(hash, {97, 98, 99});
}

TEST(Hash128, WholeWordsAreLittleEndianAndTheTailGoesByteByByte) {
    struct CASE {
        const char* bytes;
        size_t length;
        std::vector<uint32_t> values;
    };
    // The first byte is the lowest: "abcd" becomes 0x64636261, and the e of "abcde" follows as a
    // step of its own. Bytes such as 0x80 and 0xFE must enter unsigned, without sign extension.
    const CASE cases[] = {
        {"abcd", 4, {0x64636261u}},
        {"abcde", 5, {0x64636261u, 0x65u}},
        {"\xff\x01\x02\x03\x80\xfe", 6, {0x030201FFu, 0x80u, 0xFEu}},
        {"abcdefgh", 8, {0x64636261u, 0x68676665u}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.length);
        HASH128 hash;
        // An odd start address: words are assembled from bytes.
        std::vector<char> shifted(c.length + 1);
        std::memcpy(shifted.data() + 1, c.bytes, c.length);
        hash.Update(shifted.data() + 1, c.length);
        ExpectLanes(hash, c.values);
    }
}

TEST(Hash128, MixWordIsOneWordOfUpdate) {
    HASH128 a;
    HASH128 b;
    a.MixWord(0x12345678u);
    const unsigned char bytes[4] = {0x78, 0x56, 0x34, 0x12};
    b.Update(bytes, 4);
    EXPECT_TRUE(HASH128::Equals(a, b));
}

TEST(Hash128, WideTextHashesItsUnitsAndTerminatorAsBytes) {
    const char16_t* texts[] = {u"", u"a", u"ab", u"abc", u"\u00e9\u4e2d\uffff"};
    for (const char16_t* text : texts) {
        const std::u16string s(text);
        SCOPED_TRACE(s.size());
        std::vector<unsigned char> bytes;
        // The bound is inclusive to take in the terminator, so even empty text feeds two zero
        // bytes; null text must hash the same. "ab" gives six bytes: the word 0x00620061 and two
        // zero tail bytes.
        for (size_t i = 0; i <= s.size(); ++i) {
            const char16_t unit = i < s.size() ? s[i] : 0;
            bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
            bytes.push_back(static_cast<unsigned char>(unit >> 8));
        }
        HASH128 expected;
        expected.Update(bytes.data(), bytes.size());
        HASH128 hash;
        hash.UpdateWString(text);
        EXPECT_TRUE(HASH128::Equals(hash, expected));
    }
    HASH128 fromNull;
    fromNull.UpdateWString(nullptr);
    HASH128 fromEmpty;
    fromEmpty.UpdateWString(u"");
    EXPECT_TRUE(HASH128::Equals(fromNull, fromEmpty));
}

TEST(Hash128, EqualityLooksAtAllSixteenBytes) {
    HASH128 a;
    a.Update("mergebox", 8);
    unsigned char stored[16];
    std::memcpy(stored, &a, 16);
    EXPECT_TRUE(Bytes16Equal(stored, &a));
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        HASH128 b = a;
        // Flips one bit in each byte position in turn, so a comparison that skipped any part of a
        // lane would be caught.
        reinterpret_cast<unsigned char*>(&b)[i] ^= 0x01;
        EXPECT_FALSE(HASH128::Equals(a, b));
        EXPECT_FALSE(Bytes16Equal(stored, &b));
    }
}

}  // namespace
