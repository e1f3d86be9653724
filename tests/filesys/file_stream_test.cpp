// The readers every stream inherits: lines of 8-bit and 16-bit text and the
// whole rest, over a device file and over the block memory stream.
#include "filesys/file_stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basic/memory_buffer.h"
#include "filesys/memory_block_stream.h"
#include "filesys/osfile.h"
#include "tests/filesys/filesys_test_support.h"

using filesys_test::BYTES_STREAM;
using filesys_test::DEVICE_ROOT;

namespace {

// A stream of each kind holding the bytes, positioned at the start.
class InheritedReaders : public ::testing::Test {
protected:
    // Writes the bytes below the device root and opens them through the path /data. The same file
    // name is used on each call, so finish with one stream before asking for the next.
    std::unique_ptr<FILE_STREAM> OverFile(const std::string& bytes) {
        testing_support::WriteFile(root_.file("data/t.bin"), bytes);
        OSFILE_ORIGIN origin;
        origin.basePath = CSTRING::ConstructLiteral("/data");
        // Starts at a value other than 0, so the check below proves that Open reported success.
        int32_t error = -1;
        std::unique_ptr<FILE_STREAM> stream(OSFILE::Open(origin, CSTRING::ConstructLiteral("t.bin"), 1, 3, &error));
        EXPECT_EQ(error, 0);
        return stream;
    }
    static std::unique_ptr<FILE_STREAM> OverBlocks(const std::string& bytes) {
        auto* stream = new MEMORY_BLOCK_STREAM(100);
        EXPECT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size())), static_cast<int32_t>(bytes.size()));
        // Writing leaves the position at the end, and the readers would find nothing without this
        // step back.
        EXPECT_TRUE(stream->Seek(0, 0));
        return std::unique_ptr<FILE_STREAM>(stream);
    }
    // Pairs a name for failure messages with a function that builds the stream. The first one
    // captures this because OverFile needs root_, so it must not outlive the fixture.
    std::vector<std::pair<const char*, std::function<std::unique_ptr<FILE_STREAM>(const std::string&)>>> Kinds() {
        return {{"device file", [this](const std::string& b) { return OverFile(b); }},
                {"block memory", [](const std::string& b) { return OverBlocks(b); }}};
    }

    DEVICE_ROOT root_;
};

struct LINE {
    std::string text;
    // The length of the line without its line end. An empty line gives 0, and -1 means that no
    // line is left.
    int32_t result;
};

// A final line feed ends its line and does not open another, so "\n" gives one empty line and then
// -1. Text that stops without a line feed still counts as a line: 4096 bytes of q come back whole,
// and only the next call returns -1.
TEST_F(InheritedReaders, ReadLineSplitsAtLineFeedsSkipsCarriageReturnsAndEndsWithMinusOne) {
    const std::string longLine(5000, 'x');
    struct CASE {
        const char* name;
        std::string bytes;
        std::vector<LINE> lines;
    } cases[] = {
        {"CR LF pair", "ab\r\ncd", {{"ab", 2}, {"cd", 2}, {"", -1}}},
        {"lone LF", "\n", {{"", 0}, {"", -1}}},
        {"empty line inside", "a\n\nb\n", {{"a", 1}, {"", 0}, {"b", 1}, {"", -1}}},
        {"a line longer than a block", longLine + "\ny", {{longLine, 5000}, {"y", 1}, {"", -1}}},
        {"exactly one block", std::string(4096, 'q'), {{std::string(4096, 'q'), 4096}, {"", -1}}},
        {"empty", "", {{"", -1}}},
    };
    for (auto& kind : Kinds()) {
        for (const CASE& c : cases) {
            SCOPED_TRACE(std::string(kind.first) + ": " + c.name);
            std::unique_ptr<FILE_STREAM> stream = kind.second(c.bytes);
            ASSERT_NE(stream, nullptr);
            // The old text must be replaced even by an empty line, and the same variable is reused
            // for each following line.
            CSTRING line = CSTRING::ConstructLiteral("old text");
            for (const LINE& expected : c.lines) {
                EXPECT_EQ(stream->ReadLine(line), expected.result);
                if (expected.result >= 0) {
                    EXPECT_EQ(std::string(line.GetText()), expected.text);
                }
            }
        }
    }
}

TEST_F(InheritedReaders, ReadLineWSkipsTheByteOrderMarkAndCarriageReturns) {
    // The literal is split because a hex escape takes in as many hex digits as follow, and the a
    // and b would become part of it.
    const char16_t units[] = u"\xFEFF" u"ab\r\ncd";
    // Subtracting 2 leaves out the zero unit that ends the literal, which would otherwise be read
    // as text.
    const std::string bytes = filesys_test::Bytes(units, sizeof units - 2);
    for (auto& kind : Kinds()) {
        SCOPED_TRACE(kind.first);
        std::unique_ptr<FILE_STREAM> stream = kind.second(bytes);
        WSTRING line;
        EXPECT_EQ(stream->ReadLineW(line), 2);
        // The mark is neither returned nor counted, so the first line has length 2.
        EXPECT_EQ(filesys_test::Text(line), u"ab");
        EXPECT_EQ(stream->ReadLineW(line), 2);
        EXPECT_EQ(filesys_test::Text(line), u"cd");
        EXPECT_EQ(stream->ReadLineW(line), -1);
    }
}

// The first line is complete before the fault and is returned normally. The second has begun when
// the read fails, at byte 5 of the narrow text and in the middle of c in the wide one. The result
// is -2, so a caller does not take a broken line for the end.
TEST(InheritedReaderFailures, AFailingReadGivesMinusTwoNotTheEnd) {
    BYTES_STREAM narrow("abc\ndef");
    narrow.failReadAt = 5;
    CSTRING line;
    EXPECT_EQ(narrow.ReadLine(line), 3);
    EXPECT_EQ(narrow.ReadLine(line), -2);

    const char16_t units[] = u"ab\ncd";
    BYTES_STREAM wide(filesys_test::Bytes(units, sizeof units - 2));
    wide.failReadAt = 7;
    WSTRING wline;
    EXPECT_EQ(wide.ReadLineW(wline), 2);
    EXPECT_EQ(wide.ReadLineW(wline), -2);
}

TEST(InheritedReaderFailures, ReadLineWJoinsUnitsThatArriveOneByteAtATime) {
    const char16_t units[] = u"xy\nz";
    BYTES_STREAM stream(filesys_test::Bytes(units, sizeof units - 2));
    // Each 16-bit unit now takes two reads, so the reader has to keep the first half until the
    // second arrives.
    stream.chunk = 1;
    WSTRING line;
    EXPECT_EQ(stream.ReadLineW(line), 2);
    EXPECT_EQ(filesys_test::Text(line), u"xy");
    EXPECT_EQ(stream.ReadLineW(line), 1);
    EXPECT_EQ(filesys_test::Text(line), u"z");
    EXPECT_EQ(stream.ReadLineW(line), -1);
}

TEST_F(InheritedReaders, ReadAllTerminatedGivesTheRestAndTwoZeroBytes) {
    for (auto& kind : Kinds()) {
        SCOPED_TRACE(kind.first);
        std::unique_ptr<FILE_STREAM> stream = kind.second("0123456789");
        ASSERT_TRUE(stream->Seek(4, 0));
        std::unique_ptr<MEMORY_BUFFER> rest(stream->ReadAll(true));
        ASSERT_NE(rest, nullptr);
        // Six bytes remain from position 4, and two zero bytes are added. They are not part of the
        // stream, whose position ends at 10.
        ASSERT_EQ(rest->GetSize(), 8u);
        EXPECT_EQ(filesys_test::Bytes(rest->GetData(), 6), "456789");
        EXPECT_EQ(rest->GetData()[6], 0);
        EXPECT_EQ(rest->GetData()[7], 0);
        EXPECT_EQ(stream->GetPosition(), 10);

        std::unique_ptr<MEMORY_BUFFER> none(stream->ReadAll(false));
        ASSERT_NE(none, nullptr);
        // Without the terminator, the rest at the end is a buffer of size 0, which is distinct
        // from null.
        EXPECT_EQ(none->GetSize(), 0u);
    }
}

TEST(InheritedReaderFailures, ReadAllGivesNullWithoutReadingWhenTheSizeIsUnknown) {
    BYTES_STREAM stream("0123456789");
    stream.failSize = true;
    EXPECT_EQ(stream.ReadAll(true), nullptr);
    // The size is needed to know how much to read, so the failure is reported before any data is
    // consumed.
    EXPECT_EQ(stream.reads, 0);
}

TEST(InheritedReaderFailures, ReadAllNeverReturnsAPart) {
    BYTES_STREAM failing("0123456789");
    failing.failReadAt = 4;
    EXPECT_EQ(failing.ReadAll(false), nullptr);

    BYTES_STREAM shortReads("0123456789");
    shortReads.chunk = 3;
    // A first read of 3 bytes out of 10 gives null. ReadAll does not join pieces as
    // ReadStreamExactly does, so it needs a stream that delivers the whole rest at once.
    EXPECT_EQ(shortReads.ReadAll(false), nullptr);

    // At the end the rest is empty, not missing.
    BYTES_STREAM beyond("0123");
    ASSERT_TRUE(beyond.Seek(4, 0));
    std::unique_ptr<MEMORY_BUFFER> empty(beyond.ReadAll(false));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->GetSize(), 0u);
}

// These are the answers of a stream that overrides nothing here. The range counts as ready even
// though it goes past the single byte, and a null clone tells callers that copying is not
// supported.
TEST(InheritedDefaults, CloneIsNullRangesAreReadyAndTheNameIsEmpty) {
    BYTES_STREAM stream("x");
    EXPECT_EQ(stream.Clone(), nullptr);
    EXPECT_TRUE(stream.IsRangeReady(0, 100));
    EXPECT_TRUE(stream.GetName().IsEmpty());
    EXPECT_EQ(stream.GetStream(), &stream);
    STREAM_SINK* sink = &stream;
    // Asking through the sink base must lead back to the same stream object.
    EXPECT_EQ(sink->GetStream(), &stream);
}

}  // namespace
