/*
 * Checks MD5_CONTEXT by comparing digests: against fixed reference values, between one whole
 * Update and many small ones, and between an uninterrupted run and one saved and loaded midway. A
 * digest is made by Init or Load, then the Updates, then Final and GetDigest; DigestOf does this
 * in one call. The last tests look at the saved byte layout and at the bit counter itself.
 */
#include "filesys/md5_context.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace md5_context_test {

namespace {

// Copies the text before the temporary from ToHexString is destroyed. The digits come out in upper
// case, so expected values must be written that way.
std::string Hex(const MD5_DIGEST& digest) { return digest.ToHexString().GetText(); }

MD5_DIGEST DigestOf(const std::string& text) {
    MD5_CONTEXT context;
    context.Init();
    context.Update(text.data(), uint32_t(text.size()));
    context.Final();
    return context.GetDigest();
}

TEST(Md5Context, GivesTheDigestsOfTheReferenceTexts) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(DigestOf(c.input)), c.digest) << '"' << c.input << '"';
    }
}

// Inputs around the padding boundaries and a long one, whole and split
// across calls at odd sizes, against digests taken with a reference tool.
TEST(Md5Context, MatchesTheReferenceDigestsAtBlockBoundariesWholeAndInPieces) {
    std::string mebibyte(size_t(1) << 20, '\0');
    for (size_t i = 0; i < mebibyte.size(); ++i) mebibyte[i] = char((i * 7 + 3) & 255);
    struct Case {
        std::string input;
        const char* digest;
    };
    // Padding adds at least one byte and an 8-byte length: 55 + 9 = 64 still fits one block, while
    // 56 needs a second.
    const Case cases[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
        {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
        {std::string(63, 'a'), "B06521F39153D618550606BE297466D5"},
        {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
        {std::string(65, 'a'), "C743A45E0D2E6A95CB859ADAE0248435"},
        {mebibyte, "D8A469BB35FB5FAD7156842BA2242434"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(DigestOf(c.input)), c.digest) << c.input.size() << " bytes whole";
        for (uint32_t piece : {1u, 7u, 61u, 127u, 4099u, 65537u}) {
            // Pieces of 1 byte would take 1,048,576 Updates for the long input, so the two
            // smallest sizes are left to the short ones.
            if (c.input.size() > 100000 && piece < 61) continue;
            MD5_CONTEXT context;
            context.Init();
            // Pieces of alternating sizes, so that the pending part moves.
            size_t at = 0;
            // For piece 7 the sizes run 7, 4, 7, 4, so the offsets are 0, 7, 11, 18. An empty
            // input skips the loop, and Final then follows Init directly.
            for (uint32_t n = piece; at < c.input.size(); n = n == piece ? piece / 2 + 1 : piece) {
                const uint32_t take = uint32_t(std::min<size_t>(n, c.input.size() - at));
                context.Update(c.input.data() + at, take);
                at += take;
            }
            context.Final();
            EXPECT_EQ(Hex(context.GetDigest()), c.digest) << c.input.size() << " bytes in pieces of " << piece;
        }
    }
}

TEST(Md5Context, FeedingInPiecesGivesTheSameDigestAsOneUpdate) {
    std::string data;
    for (int i = 0; i < 1000; ++i) data.push_back(char(i * 7 + 3));
    // Lengths on both sides of the padding limits: 119 + 9 = 128 fills two blocks exactly, and 120
    // spills into a third.
    for (size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u}) {
        std::string input = data.substr(0, length);
        MD5_DIGEST whole = DigestOf(input);
        for (uint32_t piece : {1u, 3u, 63u, 64u, 65u}) {
            MD5_CONTEXT context;
            context.Init();
            for (size_t at = 0; at < input.size(); at += piece) {
                uint32_t n = uint32_t(std::min<size_t>(piece, input.size() - at));
                context.Update(input.data() + at, n);
            }
            context.Final();
            EXPECT_TRUE(context.GetDigest().Equals(whole)) << "length " << length << " piece " << piece;
        }
    }
}

TEST(Md5Context, ASavedContextRestoredLaterContinuesToTheUninterruptedDigest) {
    std::string data;
    // The shifted term breaks the 256-byte period of i * 131: byte 0 is 0 and byte 256 is 32, so
    // resuming 256 bytes off would show.
    for (int i = 0; i < 5000; ++i) data.push_back(char((i * 131) ^ (i >> 3)));
    const MD5_DIGEST uninterrupted = DigestOf(data);
    // A cut at 0 saves a context without data, 64 one at a block's end, 100 one with 36 bytes
    // pending, and 5000 leaves an empty Update for the resumed context.
    for (size_t cut : {0u, 1u, 63u, 64u, 100u, 4096u, 4999u, 5000u}) {
        MD5_CONTEXT first;
        first.Init();
        first.Update(data.data(), uint32_t(cut));
        uint8_t saved[MD5_CONTEXT::SAVED_SIZE];
        // A field that Save skipped would hold 0xEE instead of leftovers that might happen to fit.
        std::memset(saved, 0xEE, sizeof saved);
        first.Save(saved);

        MD5_CONTEXT resumed;
        resumed.Load(saved);
        resumed.Update(data.data() + cut, uint32_t(data.size() - cut));
        resumed.Final();
        EXPECT_TRUE(resumed.GetDigest().Equals(uninterrupted)) << "cut at " << cut;
    }
}

TEST(Md5Context, SavesItsFieldsLittleEndianInTheirOrder) {
    MD5_CONTEXT context;
    context.Init();
    context.Update("abc", 3);  // 24 bits, pending "abc"
    uint8_t saved[MD5_CONTEXT::SAVED_SIZE];
    context.Save(saved);
    // Eight bytes of bit count, low word first, then the first two state words. These still have
    // their starting values, as three bytes do not fill a block; 0x67452301 is stored as 01 23 45
    // 67.
    const uint8_t head[] = {24, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    EXPECT_EQ(0, std::memcmp(saved, head, sizeof head));
    EXPECT_EQ(0, std::memcmp(saved + 24, "abc", 3));

    context.Final();
    context.Save(saved);
    MD5_DIGEST digest = context.GetDigest();
    // Offset 88 comes from 8 bytes of count, 16 of state and 64 of pending data.
    EXPECT_EQ(0, std::memcmp(saved + 88, digest.bytes, 16));
}

TEST(Md5Context, CountsBitsIntoTheHighWord) {
    // 2^29 bytes make 2^32 bits: the low word wraps to 0 and carries.
    MD5_CONTEXT context;
    context.Init();
    context.bitCountLow = 0xFFFFFFF8u;  // 2^29 - 1 bytes already counted
    std::vector<uint8_t> zero(64, 0);
    // One byte adds 8 bits: 0xFFFFFFF8 + 8 = 2^32. Presetting the counter spares feeding half a
    // gibibyte.
    context.Update(zero.data(), 1);
    EXPECT_EQ(context.bitCountLow, 0u);
    EXPECT_EQ(context.bitCountHigh, 1u);
}

}  // namespace

}  // namespace md5_context_test
