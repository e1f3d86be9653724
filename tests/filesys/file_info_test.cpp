/*
 * The tests rebuild the fingerprint of a FILE_INFO by mixing its words by hand, then compare
 * hashes. This fixes the order: writable, directory, size, checksum if set, date, time. One sample
 * serves both tests, and its copies vary one field at a time.
 */
#include "filesys/file_info.h"

#include <gtest/gtest.h>

#include "basic/hash128.h"

namespace {

FILE_INFO Sample() {
    FILE_INFO info;
    info.writable = 1;
    info.directory = 0;
    // The high word is 3 so that the expected hash proves it is left out: sizes a multiple of 4
    // GiB apart mix the same word. The cast comes first because the shift would overflow an int.
    info.size = (int64_t(3) << 32) + 1234;
    info.modified = DATETIMETYPE(DATETYPE(2022, 5, 6), TIMETYPE(1, 2, 3, 4));
    return info;
}

TEST(FileInfoFingerprint, MixesTheFieldsInOrderAndTheChecksumOnlyWhenSet) {
    FILE_INFO info = Sample();
    HASH128 hash;
    FileInfoFingerprint(info, hash);
    HASH128 expected;
    expected.MixWord(1);
    expected.MixWord(0);
    expected.MixWord(1234);  // the size's low word
    expected.MixWord(DATETYPE(2022, 5, 6).GetPacked());
    expected.MixWord(static_cast<uint32_t>(TIMETYPE(1, 2, 3, 4).value));
    EXPECT_TRUE(HASH128::Equals(hash, expected));

    info.checksum = 0xCAFE;
    HASH128 withChecksum;
    FileInfoFingerprint(info, withChecksum);
    HASH128 expectedWithChecksum;
    // The checksum goes between size and date, not at the end.
    for (uint32_t word : {1u, 0u, 1234u, 0xCAFEu, DATETYPE(2022, 5, 6).GetPacked(),
                          static_cast<uint32_t>(TIMETYPE(1, 2, 3, 4).value)}) {
        expectedWithChecksum.MixWord(word);
    }
    EXPECT_TRUE(HASH128::Equals(withChecksum, expectedWithChecksum));
}

TEST(FileInfoFingerprint, EachFieldChangesTheHash) {
    HASH128 base;
    FileInfoFingerprint(Sample(), base);
    FILE_INFO changed[4] = {Sample(), Sample(), Sample(), Sample()};
    changed[0].writable = 0;
    changed[1].directory = 1;
    changed[2].size += 1;
    changed[3].modified.time.value += 1;
    for (const FILE_INFO& info : changed) {
        HASH128 hash;
        FileInfoFingerprint(info, hash);
        EXPECT_FALSE(HASH128::Equals(hash, base));
    }
}

}  // namespace
