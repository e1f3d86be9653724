/*
 * Tests the file of copy checkpoints, where each record holds a position and the MD5 state of the
 * bytes before it. Writing appends a record; reading picks one by a position limit and also
 * shortens the file, so the order of the calls within a test matters. The fixture keeps the file
 * in an in-memory directory, where the raw bytes can be looked at.
 */
#include "filesys/copy_checkpoint.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/filesys/transfer_test_support.h"

namespace {

using namespace transfer_test;

COPY_CHECKPOINT RecordAt(const std::string& bytes, int64_t position) {
    COPY_CHECKPOINT record;
    record.position = position;
    record.context.Update(bytes.data(), uint32_t(position));
    return record;
}

// Takes the record by value, since Final ends the context and the caller's record must stay
// usable.
std::string DigestOf(COPY_CHECKPOINT record) {
    record.context.Final();
    return record.context.GetDigest().ToHexString().GetText();
}

class CopyCheckpoint : public ::testing::Test {
protected:
    CopyCheckpoint() : dir_(true, false) {
        ref_.directory = &dir_;
        ref_.name = W(u"copy.chk");
    }
    MEMORY_DIR dir_;
    COPY_CHECKPOINT_REF ref_;
    const std::string bytes_ = Pattern(10000);
};

TEST_F(CopyCheckpoint, RecordsAre112BytesLittleEndian) {
    COPY_CHECKPOINT written = RecordAt(bytes_, 100);
    // Distinct byte values show the byte order: the position must be stored as 5, 4, 3, 2, 1, 0,
    // 0, 0, with the saved context following at offset 8.
    written.position = 0x0102030405LL;
    WriteCopyCheckpoint(ref_, written);
    const std::string file = dir_.Content("copy.chk");
    ASSERT_EQ(file.size(), 112u);
    const unsigned char position[8] = {5, 4, 3, 2, 1, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(file.data(), position, 8));
    uint8_t context[MD5_CONTEXT::SAVED_SIZE];
    written.context.Save(context);
    EXPECT_EQ(0, std::memcmp(file.data() + 8, context, sizeof context));
}

TEST_F(CopyCheckpoint, ReadsTheLastRecordAtOrBelowTheLimitAndCutsAfterTheOneThatEndedTheReading) {
    for (int64_t position : {1000, 2000, 3000, 4000, 5000}) WriteCopyCheckpoint(ref_, RecordAt(bytes_, position));
    ASSERT_EQ(dir_.Content("copy.chk").size(), 5 * 112u);

    // Reading passes 1000, 2000 and 3000 and ends at 4000, the first position above 3500. The cut
    // falls behind that record, so four of five remain.
    COPY_CHECKPOINT record = ReadCopyCheckpoint(ref_, 3500);
    EXPECT_EQ(record.position, 3000);
    EXPECT_EQ(DigestOf(record), Md5Hex(bytes_.substr(0, 3000)));
    EXPECT_EQ(dir_.Content("copy.chk").size(), 4 * 112u);  // the 4000 record stays

    record = ReadCopyCheckpoint(ref_, 0);  // no limit: the last record
    EXPECT_EQ(record.position, 4000);
    // The 1000 record already lies above 500 and ends the reading; it stays, and what follows it
    // is cut off.
    record = ReadCopyCheckpoint(ref_, 500);  // none at or below: a fresh record
    EXPECT_EQ(record.position, 0);
    EXPECT_EQ(DigestOf(record), Md5Hex(""));
    EXPECT_EQ(dir_.Content("copy.chk").size(), 112u);
}

TEST_F(CopyCheckpoint, IgnoresAndDropsAShortTrailingRecord) {
    WriteCopyCheckpoint(ref_, RecordAt(bytes_, 1000));
    WriteCopyCheckpoint(ref_, RecordAt(bytes_, 2000));
    // Two whole records and 50 bytes that make no third, 274 bytes in all; the reading cuts them
    // back to 2 * 112 = 224.
    dir_.Put("copy.chk", dir_.Content("copy.chk") + std::string(50, '\x7f'));
    COPY_CHECKPOINT record = ReadCopyCheckpoint(ref_, 0);
    EXPECT_EQ(record.position, 2000);
    EXPECT_EQ(dir_.Content("copy.chk").size(), 224u);
    // Records appended later stay whole.
    WriteCopyCheckpoint(ref_, RecordAt(bytes_, 3000));
    record = ReadCopyCheckpoint(ref_, 0);
    EXPECT_EQ(record.position, 3000);
    EXPECT_EQ(DigestOf(record), Md5Hex(bytes_.substr(0, 3000)));
}

TEST_F(CopyCheckpoint, WithoutAFileOrADirectoryARecordIsFresh) {
    EXPECT_EQ(ReadCopyCheckpoint(ref_, 100).position, 0);
    EXPECT_FALSE(dir_.Has("copy.chk"));
    // Without a directory, reading gives a fresh record, and writing and deleting have to return
    // quietly.
    COPY_CHECKPOINT_REF none;
    EXPECT_EQ(ReadCopyCheckpoint(none, 100).position, 0);
    WriteCopyCheckpoint(none, RecordAt(bytes_, 10));
    DeleteCopyCheckpoint(none);

    WriteCopyCheckpoint(ref_, RecordAt(bytes_, 10));
    EXPECT_TRUE(dir_.Has("copy.chk"));
    DeleteCopyCheckpoint(ref_);
    EXPECT_FALSE(dir_.Has("copy.chk"));
}

}  // namespace
