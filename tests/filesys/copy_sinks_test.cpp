/*
 * Tests two sinks that let a copy go on from a part already written. MD5_COUNTING_SINK passes
 * bytes to an inner sink while it counts and digests them, starting from a given count and
 * context. VERIFYING_APPEND_SINK compares incoming bytes with those the target holds from its
 * position on, and appends what goes beyond them. After an error both answer further writes with
 * -1.
 */
#include <gtest/gtest.h>

#include "filesys/md5_counting_sink.h"
#include "filesys/stream_codes.h"
#include "filesys/verifying_append_sink.h"
#include "tests/filesys/transfer_test_support.h"

namespace {

using namespace transfer_test;

TEST(Md5CountingSink, CountsAndDigestsWhatPassesOnFromACheckpoint) {
    const std::string bytes = Pattern(5000);
    MD5_CONTEXT context;
    context.Init();
    context.Update(bytes.data(), 1000);  // the part written before
    TEST_SINK inner;
    MD5_COUNTING_SINK sink(&inner, 1000, context);
    EXPECT_EQ(sink.Write(bytes.data() + 1000, 1500), 1500);
    int64_t count = 0;
    MD5_CONTEXT saved;
    // Gives a copy of the running state: 1000 + 1500 = 2500 bytes. Finalising the copy must not
    // end the sink's own digest, which goes on with the next write.
    sink.TakeCheckpoint(&count, &saved);
    EXPECT_EQ(count, 2500);
    saved.Final();
    EXPECT_EQ(saved.GetDigest().ToHexString().GetText(), Md5Hex(bytes.substr(0, 2500)));
    EXPECT_EQ(sink.Write(bytes.data() + 2500, 2500), 2500);
    EXPECT_EQ(sink.Finish().ToHexString().GetText(), Md5Hex(bytes));
    EXPECT_EQ(sink.Finish().ToHexString().GetText(), Md5Hex(bytes));  // finalised once
    EXPECT_EQ(inner.Bytes(), bytes.substr(1000));
}

// A refused write returns -1 and stores the inner sink's error, or 1 where that is 0. A short
// write returns its count, 199 of 200, but stores 1 as well, so the next write is refused too.
TEST(Md5CountingSink, KeepsTheFirstErrorAndRefusesAfterIt) {
    struct Case {
        int64_t refuseAfter;
        int64_t shortAfter;
        int32_t innerError;
        int32_t wrote;
        int32_t stored;
    };
    const Case cases[] = {
        {100, -1, DEVICE_BUSY, -1, DEVICE_BUSY},
        {100, -1, 0, -1, 1},  // no error reported: 1
        {-1, 100, 0, 199, 1},  // a short write
    };
    for (const Case& c : cases) {
        TEST_SINK inner;
        inner.refuseAfter = c.refuseAfter;
        inner.shortAfter = c.shortAfter;
        inner.error = c.innerError;
        MD5_CONTEXT context;
        context.Init();
        MD5_COUNTING_SINK sink(&inner, 0, context);
        const std::string bytes = Pattern(200);
        EXPECT_EQ(sink.Write(bytes.data(), 200), c.wrote);
        EXPECT_EQ(sink.GetError(), c.stored);
        EXPECT_EQ(sink.Write(bytes.data(), 1), -1);
    }
    // An error of the inner sink shows through GetError and stays.
    TEST_SINK inner;
    inner.refuseAfter = 0;
    inner.error = DEVICE_TIMEOUT;
    // Brings the inner sink into its error state before it is wrapped, so the counting sink
    // reports an error without having seen a write.
    inner.Write("x", 1);
    MD5_CONTEXT context;
    context.Init();
    MD5_COUNTING_SINK sink(&inner, 0, context);
    EXPECT_EQ(sink.GetError(), DEVICE_TIMEOUT);
}

TEST(VerifyingAppendSink, VerifiesTheRestOfTheTargetThenAppends) {
    const std::string bytes = Pattern(5000);
    // From 1976 to the end at 3000 there are 1024 bytes to verify. Pieces of 100 cross that end
    // within the eleventh write (2976 to 3075), pieces of 1000 leave 24 bytes for the second, and
    // the larger ones verify and append in their first write.
    for (uint32_t piece : {100u, 1000u, 2048u, 5000u}) {
        TEST_STREAM target(bytes.substr(0, 3000));
        ASSERT_TRUE(target.Seek(1976, 0));
        VERIFYING_APPEND_SINK sink(&target);
        for (uint32_t at = 1976; at < bytes.size(); at += piece) {
            const uint32_t n = std::min<uint32_t>(piece, uint32_t(bytes.size()) - at);
            ASSERT_EQ(sink.Write(bytes.data() + at, n), int32_t(n)) << piece << " at " << at;
        }
        EXPECT_EQ(sink.GetStillToVerify(), 0);
        EXPECT_EQ(sink.GetError(), 0);
        EXPECT_TRUE(target.Bytes() == bytes) << piece;
    }
}

TEST(VerifyingAppendSink, RefusesTargetsItCannotVerify) {
    const std::string bytes = Pattern(5000);
    struct Case {
        const char* what;
        int64_t position;
        int64_t wrongByte;  // changed in the target (-1: none)
        bool seekable;
        int64_t failReadAt;
        int32_t error;
    };
    const Case cases[] = {
        {"mismatch", 1976, 2500, true, -1, DATA_PROBLEM},
        {"shorter than its position", 3500, -1, true, -1, DATA_PROBLEM},
        {"not seekable", 1976, -1, false, -1, SEEK_FAILED},
        {"read back fails", 1976, -1, true, 2000, FILE_READ_FAILED},
    };
    for (const Case& c : cases) {
        std::string held = bytes.substr(0, 3000);
        // XOR with a value other than 0 changes the byte whatever the pattern holds there; 2500
        // lies within the part to verify, 1976 to 2999.
        if (c.wrongByte >= 0) held[size_t(c.wrongByte)] ^= 0x5A;
        TEST_STREAM target(held);
        ASSERT_TRUE(target.Seek(c.position, 0));
        // Set only now, because the Seek above has to work to bring the target to its position.
        target.seekable = c.seekable;
        target.failAt = c.failReadAt;
        // Clears what the seek may have left, so the error seen below belongs to the sink's own
        // work.
        target.error = 0;
        VERIFYING_APPEND_SINK sink(&target);
        EXPECT_EQ(sink.Write(bytes.data() + c.position, 3000), -1) << c.what;
        EXPECT_EQ(sink.GetError(), c.error) << c.what;
        EXPECT_EQ(sink.Write(bytes.data(), 1), -1) << c.what;
        EXPECT_EQ(target.Bytes().size(), held.size()) << c.what;  // nothing appended
    }
}

}  // namespace
