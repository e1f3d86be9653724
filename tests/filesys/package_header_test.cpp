/*
 * Checks how ReadPackageHeader finds the signature "MBPH" and three numbers at the start of a
 * stream. One table of cases drives a stream over bytes in memory that can hand out short reads or
 * fail at a chosen offset. After a success the record and the position are checked, after a
 * failure that the record was left alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "filesys/package_header.h"
#include "tests/filesys/filesys_test_support.h"

namespace {

// The block of a headed package with header id 0x04030201, timestamp
// 0x08070605 and content id 0x0C0B0A09.
const std::string BLOCK = std::string("MBPH") + std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 12);

TEST(PackageHeader, ReadsTheBlockInFrontOfTheArchiveOrLeavesTheRecord) {
    struct Case {
        const char* what;
        std::string bytes;
        uint32_t chunk;       // bytes per read at most (0: all)
        int64_t failReadAt;   // -1: reads never fail
        int64_t startAt;      // the position before the read
        bool found;
    };
    const Case cases[] = {
        {"a block followed by an archive", BLOCK + "PK\x03\x04", 0, -1, 0, true},
        {"the block alone", BLOCK, 0, -1, 0, true},
        {"read a byte at a time", BLOCK, 1, -1, 0, true},
        {"read from a position inside the file", BLOCK + "rest", 0, -1, 7, true},
        {"one byte short", BLOCK.substr(0, 15), 0, -1, 0, false},
        {"empty", "", 0, -1, 0, false},
        {"another signature", "MBPh" + BLOCK.substr(4), 0, -1, 0, false},
        {"a plain zip archive", "PK\x03\x04" + BLOCK.substr(4), 0, -1, 0, false},
        {"a read that fails inside the block", BLOCK, 4, 8, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        filesys_test::BYTES_STREAM stream(c.bytes);
        stream.chunk = c.chunk;
        stream.failReadAt = c.failReadAt;
        // Starting at 7 and still finding the block shows that the reader goes to the start of the
        // stream itself.
        ASSERT_TRUE(stream.Seek(c.startAt, 0));
        CONTENT_HEADER record;
        // Marker values that no case delivers. In the case with failing reads, eight bytes arrive
        // before the fault at 8; the record must still keep all three markers, so it is filled
        // only once the whole block is there.
        record.headerId = 91;
        record.timestamp = 92;
        record.contentId = 93;
        EXPECT_EQ(ReadPackageHeader(stream, record), c.found);
        if (c.found) {
            // The numbers are stored low byte first: 01 02 03 04 gives 0x04030201.
            EXPECT_EQ(record.headerId, 0x04030201u);
            EXPECT_EQ(record.timestamp, 0x08070605u);
            EXPECT_EQ(record.contentId, 0x0C0B0A09u);
            EXPECT_EQ(stream.GetPosition(), int64_t(PACKAGE_HEADER_SIZE));
        } else {
            EXPECT_EQ(record.headerId, 91u);
            EXPECT_EQ(record.timestamp, 92u);
            EXPECT_EQ(record.contentId, 93u);
        }
    }
}

}  // namespace
