/*
 * Checks a stream that serves bytes from a memory buffer: loading it from another stream, seeking,
 * refused writes, its narrow and wide line readers, its fingerprint, and use over a borrowed
 * buffer. Image builds a stream straight from bytes, while the load tests go through Load with a
 * BYTES_STREAM whose faults can be switched on. Position and last error live in the stream, so the
 * table-driven tests build a new one for every row.
 */
#include "filesys/memory_image_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "basic/hash128.h"
#include "basic/memory.h"
#include "filesys/stream_codes.h"
#include "tests/filesys/filesys_test_support.h"

using filesys_test::BYTES_STREAM;

namespace {

// Copies the bytes into a block from AllocMemory and hands it over; nothing here frees the block,
// so that is left to the stream. The extra byte keeps the request above zero for an empty string
// and is not counted in the size passed.
std::unique_ptr<MEMORY_IMAGE_STREAM> Image(const std::string& bytes) {
    uint8_t* data = static_cast<uint8_t*>(AllocMemory(bytes.size() + 1));
    std::memcpy(data, bytes.data(), bytes.size());
    return std::unique_ptr<MEMORY_IMAGE_STREAM>(new MEMORY_IMAGE_STREAM(data, static_cast<int64_t>(bytes.size())));
}

TEST(MemoryImageStream, LoadTakesTheWholeSourceAndItsReadOnlyAnswer) {
    auto* source = new BYTES_STREAM("hello");
    // Image streams answer true to IsReadOnly, so a false answer below has to come from the
    // source.
    source->readOnly = false;
    // Starting from -1 shows that a successful load writes 0 and does not just leave the variable
    // alone.
    int32_t error = -1;
    std::unique_ptr<MEMORY_IMAGE_STREAM> image(MEMORY_IMAGE_STREAM::Load(source, &error));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(image->GetSize(), 5);
    EXPECT_FALSE(image->IsReadOnly());
    char buffer[8];
    // Asking for 8 of 5 bytes gives a short count, and the next read at the end gives 0, not a
    // failure.
    EXPECT_EQ(image->Read(buffer, 8), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    EXPECT_EQ(image->Read(buffer, 8), 0);
    EXPECT_EQ(image->GetStreamFlags(), 0x40u);
}

TEST(MemoryImageStream, ASourceThatCannotDeliverFailsTheLoadWithErrorSix) {
    struct CASE {
        const char* name;
        // Each row switches on one fault and leaves the other fields at -1, false or 0.
        int64_t failReadAt;
        bool failSize;
        uint32_t chunk;
    } cases[] = {
        {"failing read", 2, false, 0},
        {"short read", -1, false, 3},
        {"unknown size", -1, true, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto* source = new BYTES_STREAM("0123456789");
        source->failReadAt = c.failReadAt;
        source->failSize = c.failSize;
        source->chunk = c.chunk;
        int32_t error = 0;
        EXPECT_EQ(MEMORY_IMAGE_STREAM::Load(source, &error), nullptr);  // the source is destroyed
        EXPECT_EQ(error, 6);
    }
    int32_t error = 0;
    EXPECT_EQ(MEMORY_IMAGE_STREAM::Load(nullptr, &error), nullptr);
    EXPECT_EQ(error, 6);
}

// Every row starts at position 3. From the current position, -3 lands on 0 and is accepted, while
// -4 would give -1 and is refused. From the end, -1 gives 10 - 1 = 9. The position equal to the
// size is valid, one more is not, and a refused seek leaves the position at 3.
TEST(MemoryImageStream, SeeksStayWithinTheData) {
    struct CASE {
        const char* name;
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;
    } cases[] = {
        {"end minus one", -1, 2, true, 9},
        {"past the end", 1, 2, false, 3},
        {"to the end", 0, 2, true, 10},
        {"from the start", 7, 0, true, 7},
        {"relative back", -3, 1, true, 0},
        {"relative before the start", -4, 1, false, 3},
        {"unknown origin is from the start", 5, 9, true, 5},
        {"negative from the start", -1, 0, false, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = Image("0123456789");
        ASSERT_TRUE(image->Seek(3, 0));
        EXPECT_EQ(image->Seek(c.offset, c.origin), c.ok);
        EXPECT_EQ(image->GetPosition(), c.position);
        EXPECT_EQ(image->GetError(), c.ok ? 0 : 10);
    }
}

TEST(MemoryImageStream, WritesFailWithErrorSeven) {
    auto image = Image("abc");
    EXPECT_EQ(image->Write("x", 1), 0);
    EXPECT_EQ(image->GetError(), 7);
    EXPECT_FALSE(image->Flush());
    EXPECT_TRUE(image->IsReadOnly());
    EXPECT_TRUE(image->Seek(0, 0));  // a good seek clears the error
    EXPECT_EQ(image->GetError(), 0);
}

// Two adjacent line-end characters count as one end, so "a\n\nb" has no empty line in it.
// "a\n\r\nb" has three: two fold together and the third leaves one empty line. A zero byte ends a
// line too, and the last line needs no end character.
TEST(MemoryImageStream, ItsOwnLineReaderFoldsLineEndPairs) {
    struct CASE {
        std::string bytes;
        std::vector<std::string> lines;  // then -1
    } cases[] = {
        {"ab\r\ncd", {"ab", "cd"}},
        {"a\n\nb", {"a", "b"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {std::string("x\0y", 3), {"x", "y"}},
        {"", {}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.bytes);
        auto image = Image(c.bytes);
        CSTRING line;
        for (const std::string& expected : c.lines) {
            EXPECT_EQ(image->ReadLine(line), static_cast<int32_t>(expected.size()));
            EXPECT_EQ(std::string(line.GetText()), expected);
        }
        // The end is -1 because 0 is the length of an empty line.
        EXPECT_EQ(image->ReadLine(line), -1);
    }
}

TEST(MemoryImageStream, ItsWideLineReaderSkipsAMarkAtTheStartOfALine) {
    // The literals are split because a hex escape takes all the hex digits after it, and a, b and
    // c are hex digits. Subtracting 2 from the size drops the terminating zero unit.
    const char16_t units[] = u"\xFEFF" u"ab\r\n\xFEFF" u"c\0d\n";
    auto image = Image(filesys_test::Bytes(units, sizeof units - 2));
    WSTRING line;
    EXPECT_EQ(image->ReadLineW(line), 2);
    EXPECT_EQ(filesys_test::Text(line), u"ab");
    // A zero unit does not end a wide line.
    EXPECT_EQ(image->ReadLineW(line), 3);
    // The length is given because a string built from the pointer alone would stop at the zero
    // unit.
    EXPECT_EQ(filesys_test::Text(line), std::u16string(u"c\0d", 3));
    EXPECT_EQ(image->ReadLineW(line), -1);
}

// Just two words go in, 10 and then 4, so images of equal size and position match whatever their
// bytes are.
TEST(MemoryImageStream, TheFingerprintMixesSizeThenPosition) {
    auto image = Image("0123456789");
    ASSERT_TRUE(image->Seek(4, 0));
    HASH128 hash;
    image->Fingerprint(hash);
    HASH128 expected;
    expected.MixWord(10);
    expected.MixWord(4);
    EXPECT_TRUE(HASH128::Equals(hash, expected));
}

// A stream over a buffer it borrows, as a derived stream makes one.
class BORROWING_STREAM : public MEMORY_IMAGE_STREAM {
public:
    // Keeps a pointer into the caller's string, which must therefore outlive the stream and stay
    // unchanged.
    explicit BORROWING_STREAM(const std::string& bytes)
        : MEMORY_IMAGE_STREAM(BORROWED_BUFFER{reinterpret_cast<const uint8_t*>(bytes.data()),
                                              static_cast<int64_t>(bytes.size())}) {}
};

TEST(MemoryImageStream, ABorrowedBufferIsReadAndLeftToItsOwner) {
    const std::string bytes = "one\ntwo";
    {
        // The inner scope destroys the stream before the bytes are compared, so the check covers
        // its destructor too.
        BORROWING_STREAM stream(bytes);
        EXPECT_TRUE(stream.IsReadOnly());
        EXPECT_EQ(stream.GetSize(), 7);
        CSTRING line;
        EXPECT_EQ(stream.ReadLine(line), 3);
        // The data is 7 bytes long, so 8 is refused and the position stays at 4, behind "one\n".
        // That is why the read below gives "two".
        EXPECT_FALSE(stream.Seek(8, SEEK_FROM_START));
        EXPECT_EQ(stream.GetError(), SEEK_FAILED);
        char tail[8];
        EXPECT_EQ(stream.Read(tail, sizeof(tail)), 3);
        EXPECT_EQ(std::string(tail, 3), "two");
        EXPECT_EQ(stream.Write("x", 1), 0);
    }
    EXPECT_EQ(bytes, "one\ntwo") << "the stream neither changed nor freed it";
}

}  // namespace
