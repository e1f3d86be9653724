// The value stream's reading primitives: base-128 counts, texts in place
// and in new buffers, reading positions, list counts, byte blocks and empty
// dictionaries.
#include "basic/base_atoms.h"
#include "basic/byte_block_object.h"
#include "basic/kvstring.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "basic/value_object.h"
#include "basic/imodel.h"
#include "basic/viewer.h"
#include "ui/description/expressions/value_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace value_stream_primitives_test {
namespace {

using BYTES = std::vector<uint8_t>;

// The bytes at the end of their own heap block, so a read past the end is
// one the sanitizer build reports.
std::unique_ptr<uint8_t[]> ExactCopy(const BYTES& bytes) {
    // An empty input still gets one byte of storage, while callers pass the vector's own size of 0
    // to the reader. The copy below is skipped then, because data() of an empty vector may be null
    // and memcpy must not be given null even for no bytes.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

// Each byte gives its low seven bits, lowest group first, and its top bit asks for another byte:
// 0x80 0x01 is 0 + (1 << 7) = 128. Four full bytes fill 28 bits, so the fifth has room for four
// more. A fifth byte that still asks for another fails the read, even when a sixth is there to end
// it.
TEST(ValueStreamPrimitives, BaseOneHundredTwentyEightCounts) {
    struct CASE {
        BYTES bytes;
        bool ok;
        uint32_t value;
    };
    const std::vector<CASE> cases = {
        {{0x00}, true, 0},
        {{0x7F}, true, 127},
        {{0x80, 0x01}, true, 128},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}, true, 0xFFFFFFFF},
        // Bits 4 to 6 of the fifth byte do not fit and are dropped.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, true, 0xFFFFFFFF},
        {{0x80, 0x80, 0x80, 0x80, 0x80}, false, 0},
        {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, false, 0},
        {{0x80}, false, 0},
        {{}, false, 0},
    };
    for (const CASE& c : cases) {
        const std::unique_ptr<uint8_t[]> data = ExactCopy(c.bytes);
        VALUE_STREAM_READER reader(data.get(), c.bytes.size());
        // The starting value is one that no case expects, so the check below shows that a failed
        // read also writes the result, as 0, instead of leaving the caller's old number.
        uint32_t value = 12345;
        EXPECT_EQ(reader.ReadVarint(value), c.ok) << c.bytes.size();
        EXPECT_EQ(value, c.value) << c.bytes.size();
    }
}

TEST(ValueStreamPrimitives, AWideTextLongerThanItsFirstBufferKeepsEveryCharacter) {
    std::u16string text;
    // The forty characters run from 'A' (65) to 'h' (104) without a repeat, so a character lost,
    // doubled or moved while the buffer grows changes the text.
    for (int i = 0; i < 40; ++i) text.push_back(static_cast<char16_t>(u'A' + i));
    BYTES bytes;
    for (char16_t unit : text) {
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    // Both zero bytes form the terminator and 0x5A follows it as a marker. Reading the marker back
    // at the end shows that the stream consumed the whole terminator and nothing after it.
    bytes.insert(bytes.end(), {0, 0, 0x5A});
    BIT_STREAM stream(bytes.data(), bytes.size());
    size_t length = 0;
    bool terminated = false;
    const std::unique_ptr<char16_t[]> read = stream.ReadWideTextZ(length, &terminated);
    ASSERT_EQ(length, 40u);
    EXPECT_TRUE(terminated);
    EXPECT_EQ(std::u16string(read.get(), length), text);
    // The returned buffer holds one unit more than the length it reports, so callers may use it as
    // a zero-terminated text.
    EXPECT_EQ(read[40], 0);
    EXPECT_EQ(stream.ReadByte(), 0x5Au);

    // An empty wide text gives the empty text; the next one follows.
    const BYTES two = {0, 0, 'h', 0, 'i', 0, 0, 0};
    BIT_STREAM again(two.data(), two.size());
    WSTRING first;
    WSTRING second;
    again.ReadWString(first);
    again.ReadWString(second);
    EXPECT_EQ(first.GetLength(), 0);
    EXPECT_EQ(std::u16string(second.GetText()), u"hi");
}

TEST(ValueStreamPrimitives, TextsInPlaceAndReadingPositions) {
    // A text whose first byte is 0: an empty span at that byte.
    const BYTES bytes = {0, 'a', 'b', 0, 'c'};
    VALUE_STREAM_READER reader(bytes.data(), bytes.size());
    // The span points into the buffer instead of at a copy, so it is valid only as long as the
    // buffer is. The terminator is consumed but not counted: the empty text ends at byte 0 and the
    // next one starts at byte 1.
    VALUE_STREAM_TEXT_SPAN span = reader.ReadTextSpan();
    EXPECT_EQ(span.text, reinterpret_cast<const char*>(bytes.data()));
    EXPECT_EQ(span.length, 0u);
    EXPECT_TRUE(span.terminated);
    span = reader.ReadTextSpan();
    EXPECT_EQ(span.text, reinterpret_cast<const char*>(bytes.data() + 1));
    EXPECT_EQ(std::string(span.text, span.length), "ab");
    // Unterminated: the text ends with the buffer.
    span = reader.ReadTextSpan();
    EXPECT_EQ(std::string(span.text, span.length), "c");
    EXPECT_FALSE(span.terminated);
    EXPECT_FALSE(reader.HasMore());

    // Buffers that start at every offset inside a word read from their
    // first byte.
    alignas(4) uint8_t block[12] = {0};
    for (size_t offset = 0; offset < 4; ++offset) {
        // The filler differs from every byte of the item, so a reader that started at the word
        // boundary instead of at the given address would meet 0xEE as its first tag and fail.
        std::memset(block, 0xEE, sizeof block);
        const uint8_t item[] = {0x01, 0x2A, 0, 0, 0, 0x03, 'o', 'k', 0};
        std::memcpy(block + offset, item, sizeof item);
        VALUE_STREAM_READER shifted(block + offset, sizeof item);
        VARIANT value;
        ASSERT_TRUE(shifted.Read(value)) << offset;
        EXPECT_EQ(value.GetInt(), 42) << offset;
        ASSERT_TRUE(shifted.Read(value)) << offset;
        EXPECT_STREQ(value.GetText(), "ok") << offset;
        EXPECT_FALSE(shifted.HasMore()) << offset;
        value.Clear();
    }
}

TEST(ValueStreamPrimitives, HasMoreTurnsFalseExactlyAfterTheLastByte) {
    VALUE_STREAM_READER empty(nullptr, 0);
    EXPECT_FALSE(empty.HasMore());
    const BYTES bytes = {1, 2, 3, 4, 5, 6};
    VALUE_STREAM_READER reader(bytes.data(), bytes.size());
    // The bytes are taken through the underlying stream, which shows that HasMore looks at the
    // stream's own position. Six bytes also put the end in the middle of a four-byte word, where
    // rounding up to whole words would give a wrong answer.
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_TRUE(reader.HasMore()) << i;
        EXPECT_EQ(reader.GetStream().ReadByte(), bytes[i]);
    }
    EXPECT_FALSE(reader.HasMore());
}

TEST(ValueStreamPrimitives, UnterminatedTextsAtTheEndReadNothingOutside) {
    struct CASE {
        const char* name;
        BYTES bytes;
    };
    // After the tag each text runs into the end of the data without its terminator. The two wide
    // cases differ in what is left there: a single byte that makes no whole character, or nothing
    // after two whole ones. All of them must fail with NO_DATA and leave the value nil, not give a
    // partial text.
    const std::vector<CASE> cases = {
        {"narrow", {0x03, 'a', 'b', 'c'}},
        {"path", {0x0E, 'p'}},
        {"named atom", {0x0D, 'q', 'r', 's', 't', 'u'}},
        {"wide", {0x04, 'a', 0, 'b'}},
        {"wide, even", {0x04, 'a', 0, 'b', 0}},
    };
    for (const CASE& c : cases) {
        const std::unique_ptr<uint8_t[]> data = ExactCopy(c.bytes);
        VALUE_STREAM_READER reader(data.get(), c.bytes.size());
        VARIANT value;
        EXPECT_FALSE(reader.Read(value)) << c.name;
        EXPECT_EQ(value.GetType(), VT_NIL) << c.name;
        EXPECT_EQ(reader.GetError(), VALUE_STREAM_READER::NO_DATA) << c.name;
    }
}

TEST(ValueStreamPrimitives, ListCountsAreCheckedBeforeAnythingIsAllocated) {
    struct CASE {
        const char* name;
        uint32_t count;
        size_t itemBytes;
        int32_t error;
    };
    // A nil item takes one byte, so a count can never rightly exceed the bytes left: 5 items in 4
    // bytes are refused. The 70000 case has all its bytes and is refused for the block's 16-bit
    // count alone; cut to 16 bits it would pass as 4464.
    const std::vector<CASE> cases = {
        {"above the 16-bit block count", 70000, 70000, VALUE_STREAM_READER::SHORT_PAYLOAD},
        {"larger than the bytes left", 5, 4, VALUE_STREAM_READER::SHORT_PAYLOAD},
        {"the largest", 0xFFFF, 0xFFFF, VALUE_STREAM_READER::NO_ERROR},
    };
    for (const CASE& c : cases) {
        // The tag is followed by the count as four bytes, lowest first: 70000 is 0x11170 and
        // becomes 70 11 01 00.
        BYTES bytes = {0x06, uint8_t(c.count), uint8_t(c.count >> 8), uint8_t(c.count >> 16), uint8_t(c.count >> 24)};
        bytes.resize(bytes.size() + c.itemBytes, 0x00);   // nil items
        // Refused counts fail before any item is read, even with every
        // item there: the count is never cut to fit.
        VALUE_STREAM_READER reader(bytes.data(), bytes.size());
        VARIANT value;
        reader.Read(value);
        EXPECT_EQ(reader.GetError(), c.error) << c.name;
        if (c.error != VALUE_STREAM_READER::NO_ERROR) {
            EXPECT_EQ(value.GetType(), VT_NIL) << c.name;
            // The position is in bits. Five bytes are the tag and the count, so a refused list has
            // not touched its first item.
            EXPECT_EQ(reader.GetStream().GetReadPosition(), 5u * 8) << c.name;
        } else {
            ASSERT_EQ(value.GetType(), VT_LIST) << c.name;
            EXPECT_EQ(value.GetList()->count, c.count) << c.name;
        }
        value.Clear();
    }

    // A list of no values is the one shared empty block.
    const BYTES empty = {0x06, 0, 0, 0, 0};
    VALUE_STREAM_READER reader(empty.data(), empty.size());
    VARIANT value;
    ASSERT_TRUE(reader.Read(value));
    EXPECT_EQ(value.GetList(), VARIANT_LIST::GetEmpty());
    EXPECT_EQ(VARIANT_LIST::Allocate(0), VARIANT_LIST::GetEmpty());
    value.Clear();
}

TEST(ValueStreamPrimitives, ReadValuesLeavesTheRestNilAfterAnError) {
    // The first value is the int 7 and the second starts with a tag the reader refuses. The bytes
    // 01 08 00 00 00 at the end would read as the int 8, so a nil third item shows that reading
    // does not pick up again after an error.
    const BYTES bytes = {0x01, 7, 0, 0, 0, 0xC8, 0x01, 8, 0, 0, 0};
    VALUE_STREAM_READER reader(bytes.data(), bytes.size());
    VARIANT_LIST* block = VARIANT_LIST::Allocate(3);
    // A wrong share count is planted to show that ReadValues sets the block's header itself. It
    // has to come out as 1 for the single Release at the end to match.
    block->shares = 9;
    reader.ReadValues(block, 3);
    EXPECT_EQ(block->shares, 1u);
    EXPECT_EQ(block->count, 3u);
    EXPECT_EQ(block->GetItems()[0].GetInt(), 7);
    EXPECT_EQ(block->GetItems()[1].GetType(), VT_NIL);
    EXPECT_EQ(block->GetItems()[2].GetType(), VT_NIL);
    EXPECT_EQ(reader.GetError(), VALUE_STREAM_READER::BAD_TAG);
    block->Release();
}

TEST(ByteBlockObject, DataOwnershipAndTypeQuery) {
    // Allocating twice keeps the second block; both live in the program's
    // heap, which the sanitizer build checks for double frees.
    auto* block = new BYTE_BLOCK_OBJECT();
    // Each block is written over its full size, so an allocation smaller than asked for is
    // reported by the sanitizer build. After the second call the first pointer must not be used
    // any more.
    uint8_t* first = block->AllocateData(16);
    ASSERT_NE(first, nullptr);
    std::memset(first, 1, 16);
    uint8_t* second = block->AllocateData(4);
    ASSERT_NE(second, nullptr);
    std::memset(second, 2, 4);
    EXPECT_EQ(block->GetData(), second);
    EXPECT_EQ(block->GetSize(), 4u);
    EXPECT_TRUE(block->OwnsData());
    block->Release();

    // A block over borrowed bytes leaves them alone.
    uint8_t borrowed[3] = {7, 8, 9};
    // The bytes are on the test's stack, so a Release that tried to free them would be reported at
    // once.
    auto* view = new BYTE_BLOCK_OBJECT(borrowed, 3);
    EXPECT_FALSE(view->OwnsData());
    view->Release();
    EXPECT_EQ(borrowed[0], 7);

    // Every member but the type query is not handled.
    auto* typed = new BYTE_BLOCK_OBJECT();
    VARIANT out;
    EXPECT_FALSE(typed->GetProperty(ATOM_META_LEN, out));
    EXPECT_EQ(out.GetType(), VT_NIL);
    EXPECT_TRUE(typed->GetProperty(BYTE_BLOCK_OBJECT::TYPE_QUERY, out));
    EXPECT_EQ(out.GetType(), VT_RAW_POINTER);
    EXPECT_EQ(out.GetPayload(), reinterpret_cast<uintptr_t>(typed));
    EXPECT_EQ(typed->QueryCapability(ATOM_META_LEN), DYNAMIC_OBJECT::NOT_DECLARED);
    typed->Release();
}

TEST(ByteBlockObject, ReadFromTheStream) {
    struct CASE {
        const char* name;
        BYTES bytes;
        int32_t error;
        BYTES data;
    };
    // The tag is followed by a base-128 length and then the bytes. A length that is itself cut off
    // gives SHORT_PAYLOAD, the same error as one that promises too much. In the last case the
    // length is 0xFFFFFFFF with a single byte behind it, so it has to be compared with what is
    // left before it is used as a size.
    const std::vector<CASE> cases = {
        {"empty", {0x15, 0x00}, VALUE_STREAM_READER::NO_ERROR, {}},
        {"three bytes", {0x15, 0x03, 7, 8, 9}, VALUE_STREAM_READER::NO_ERROR, {7, 8, 9}},
        {"length beyond the data", {0x15, 0x04, 7, 8, 9}, VALUE_STREAM_READER::SHORT_PAYLOAD, {}},
        {"length cut off", {0x15, 0x80}, VALUE_STREAM_READER::SHORT_PAYLOAD, {}},
        {"huge length", {0x15, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 1}, VALUE_STREAM_READER::SHORT_PAYLOAD, {}},
    };
    for (const CASE& c : cases) {
        const std::unique_ptr<uint8_t[]> data = ExactCopy(c.bytes);
        VALUE_STREAM_READER reader(data.get(), c.bytes.size());
        VARIANT value;
        reader.Read(value);
        EXPECT_EQ(reader.GetError(), c.error) << c.name;
        if (c.error != VALUE_STREAM_READER::NO_ERROR) {
            EXPECT_EQ(value.GetType(), VT_NIL) << c.name;
            continue;
        }
        ASSERT_EQ(value.GetType(), VT_OBJECT) << c.name;
        auto* block = dynamic_cast<BYTE_BLOCK_OBJECT*>(value.GetObject());
        ASSERT_NE(block, nullptr) << c.name;
        // The value holds the only reference, so the Clear below frees the block and its data.
        EXPECT_EQ(block->GetRefCount(), 1u) << c.name;
        EXPECT_EQ(block->GetSize(), c.data.size()) << c.name;
        EXPECT_EQ(BYTES(block->GetData(), block->GetData() + block->GetSize()), c.data) << c.name;
        value.Clear();
    }
}

// Counts the updates of the model it watches.
struct COUNTING_VIEWER : VIEWER {
    int updates = 0;
    // The viewer keeps no link to the model, so it cannot leave it by itself; the test has to
    // remove it.
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
};

TEST(ByteBlockObject, TheTypeQueryIntoAWatchedValueNotifiesOnce) {
    auto* block = new BYTE_BLOCK_OBJECT();
    auto* holder = new VALUE_OBJECT();
    COUNTING_VIEWER viewer;
    IMODEL* model = holder->GetModel();
    model->AddViewer(&viewer, false);
    // The holder's own value is the output, so the write goes through the watched model. The
    // second query writes the same pointer again, and an equal value must not notify: two queries,
    // one update.
    EXPECT_TRUE(block->GetProperty(BYTE_BLOCK_OBJECT::TYPE_QUERY, holder->GetValue()));
    EXPECT_TRUE(block->GetProperty(BYTE_BLOCK_OBJECT::TYPE_QUERY, holder->GetValue()));
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(holder->GetValue().GetPayload(), reinterpret_cast<uintptr_t>(block));
    // The viewer leaves the model before the holder is released, so the model does not go while it
    // still lists an object on this stack. The block is released last because the holder's value
    // is just its raw address.
    model->RemoveViewer(&viewer);
    holder->Release();
    block->Release();
}

TEST(ValueStreamPrimitives, AnEmptyDictionaryIsValid) {
    // The tag is followed by a four-byte count of 0. The result must be a real object that answers
    // its length with the int 0, not nil, and the value must hold its only reference.
    const BYTES bytes = {0x07, 0, 0, 0, 0};
    VALUE_STREAM_READER reader(bytes.data(), bytes.size());
    VARIANT value;
    ASSERT_TRUE(reader.Read(value));
    ASSERT_EQ(value.GetType(), VT_OBJECT);
    VARIANT length;
    EXPECT_TRUE(value.GetObject()->GetProperty(ATOM_META_LEN, length));
    EXPECT_EQ(length.GetType(), VT_INT);
    EXPECT_EQ(length.GetInt(), 0);
    EXPECT_EQ(value.GetObject()->GetRefCount(), 1u);
    value.Clear();
}

}  // namespace
}  // namespace value_stream_primitives_test
