/*
 * Checks how MD5_DIGEST is read from text and written back, and its comparing, copying and xor
 * operations. Parsing uses the first 32 characters, and a failed parse both returns false and
 * leaves the zero digest. Parse is the short way to a digest for the tests that start from valid
 * text.
 */
#include "filesys/md5_digest.h"

#include <gtest/gtest.h>

namespace {

MD5_DIGEST Parse(const char* text, bool* ok = nullptr) {
    MD5_DIGEST digest;
    bool parsed = digest.FromHexString(CSTRING::ConstructCopy(text));
    if (ok) *ok = parsed;
    return digest;
}

TEST(Md5Digest, ReadsHexTextInEitherCaseAndWritesUpperCase) {
    bool ok = false;
    MD5_DIGEST digest = Parse("d41d8cd98f00b204e9800998ecf8427e", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(digest.bytes[0], 0xD4);
    EXPECT_EQ(digest.bytes[15], 0x7E);
    EXPECT_STREQ(digest.ToHexString().GetText(), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_TRUE(Parse("D41D8cd98F00B204E9800998ECF8427E").Equals(digest));
    // What follows the 32 digits (a file name in a checksum file) is not read.
    EXPECT_TRUE(Parse("d41d8cd98f00b204e9800998ecf8427e  file.bin").Equals(digest));
}

TEST(Md5Digest, TextThatIsNoDigestGivesTheZeroDigest) {
    const char* bad[] = {
        "",
        "d41d8cd98f00b204e9800998ecf8427",   // 31 digits
        "d41d8cd98f00b204e9800998ecf8427g",  // a letter past F
        "d41d8cd98f00b204 9800998ecf8427e0",
        "@41d8cd98f00b204e9800998ecf8427e",
    };
    for (const char* text : bad) {
        MD5_DIGEST digest;
        // A nonzero byte beforehand shows that a failed parse clears the digest and does not
        // merely leave it as constructed.
        digest.bytes[3] = 9;  // cleared as well
        bool ok = digest.FromHexString(CSTRING::ConstructCopy(text));
        EXPECT_FALSE(ok) << text;
        EXPECT_TRUE(digest.IsZero()) << text;
    }
}

TEST(Md5Digest, ComparesCopiesClearsAndXors) {
    MD5_DIGEST a = Parse("0123456789ABCDEF0123456789ABCDEF");
    MD5_DIGEST b = Parse("FEDCBA9876543210FEDCBA9876543210");
    MD5_DIGEST c;
    EXPECT_TRUE(c.IsZero());
    EXPECT_TRUE(a.NotEquals(b));
    c.Copy(a);
    EXPECT_TRUE(c.Equals(a));
    c.Assign(b);
    EXPECT_TRUE(c.Equals(b));

    c.Xor(a);
    // The digits of a and b add up to F in each place, as in 0x01 ^ 0xFE = 0xFF, so the xor sets
    // every bit.
    EXPECT_STREQ(c.ToHexString().GetText(), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
    // The operand is the target itself, so Xor must cope with reading and writing the same bytes.
    c.Xor(c);
    EXPECT_TRUE(c.IsZero());
    a.Xor(a);
    EXPECT_TRUE(a.IsZero());

    b.Clear();
    EXPECT_TRUE(b.Equals(MD5_DIGEST()));
}

}  // namespace
