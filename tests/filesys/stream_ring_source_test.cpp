/*
 * Exercises a ring buffer that refills itself from a stream and grows when it lacks room. The
 * tests alternate Fill, which adds bytes and answers their count, with Take, which consumes them
 * through the ring's public indexes. Small capacities and exact index checks pin down when the
 * ring wraps, when it leaves a tail unused and when it grows.
 */
#include "filesys/stream_ring_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/filesys/filesys_test_support.h"

namespace stream_ring_source_test {

using filesys_test::BYTES_STREAM;

namespace {

std::string Counting(size_t n) {
    std::string bytes(n, '\0');
    // The letters repeat every 26 bytes, so lost, repeated or misplaced bytes show up when the
    // output is compared.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// Takes n bytes from the ring as a reader would, wrapping at the data end.
std::string Take(STREAM_RING_SOURCE& ring, int32_t n) {
    std::string taken;
    int32_t read = ring.GetReadIndex();
    while (n-- > 0 && read != ring.GetWriteIndex()) {
        // The wrap waits until another byte is wanted, so a read index equal to the data end is a
        // valid resting state.
        if (read == ring.GetDataEnd()) read = 0;
        taken.push_back(static_cast<char>(ring.GetBuffer()[read++]));
    }
    ring.SetReadIndex(read);
    return taken;
}

TEST(StreamRingSource, NoStreamNoSource) { EXPECT_EQ(STREAM_RING_SOURCE::Create(nullptr), nullptr); }

TEST(StreamRingSource, TheFirstFillGrowsTheRingAndSkipsAByteOrderMark) {
    // The literal is split because a, b and c are hex digits and would otherwise join the \xFE
    // escape. The count of 5 includes the two mark bytes; skipping them moves the read index
    // alone.
    std::unique_ptr<STREAM_RING_SOURCE> ring(STREAM_RING_SOURCE::Create(new BYTES_STREAM("\xFF\xFE" "abc")));
    EXPECT_EQ(ring->Fill(true), 5);
    EXPECT_EQ(ring->GetCapacity(), 500);
    EXPECT_EQ(ring->GetReadIndex(), 2);
    EXPECT_EQ(Take(*ring, 10), "abc");
    EXPECT_EQ(ring->Fill(false), 0);  // the end of the stream
}

TEST(StreamRingSource, AMarkIsSkippedOnlyOnTheFirstFill) {
    std::unique_ptr<STREAM_RING_SOURCE> ring(STREAM_RING_SOURCE::Create(new BYTES_STREAM("\xFF\xFE" "x")));
    EXPECT_EQ(ring->Fill(false), 3);
    EXPECT_EQ(ring->GetReadIndex(), 0);
}

TEST(StreamRingSource, DeliversAWholeStreamThroughWrapsAndGrowth) {
    const std::string bytes = Counting(5000);
    std::unique_ptr<STREAM_RING_SOURCE> ring(STREAM_RING_SOURCE::Create(new BYTES_STREAM(bytes)));
    std::string out;
    bool first = true;
    // Take in odd-sized pieces so that the indexes wrap at every place.
    for (int round = 0; round < 10000 && out.size() < bytes.size(); ++round) {
        const int32_t got = ring->Fill(first);
        first = false;
        ASSERT_GE(got, 0);
        out += Take(*ring, 37 + round % 300);
    }
    EXPECT_EQ(out, bytes);
}

TEST(StreamRingSource, AFullRingGrowsByFiveHundredKeepingItsUnreadBytes) {
    const std::string bytes = Counting(2000);
    std::unique_ptr<STREAM_RING_SOURCE> ring(STREAM_RING_SOURCE::Create(new BYTES_STREAM(bytes)));
    EXPECT_EQ(ring->Fill(true), 498);  // two bytes stay free
    // The 498 unread bytes plus 500 new ones make 998, which again leaves two of the 1000 free.
    EXPECT_EQ(ring->Fill(false), 500);  // full: grown to 1000, unread bytes first
    EXPECT_EQ(ring->GetCapacity(), 1000);
    EXPECT_EQ(ring->GetReadIndex(), 0);
    EXPECT_EQ(Take(*ring, 998), bytes.substr(0, 998));
}

TEST(StreamRingSource, ASmallTailIsLeftUnusedAndTheHeadFilled) {
    const std::string bytes = Counting(2000);
    std::unique_ptr<STREAM_RING_SOURCE> ring(STREAM_RING_SOURCE::Create(new BYTES_STREAM(bytes)));
    ASSERT_EQ(ring->Fill(true), 498);
    EXPECT_EQ(Take(*ring, 470), bytes.substr(0, 470));
    // The 28 unread bytes start at 470, so the head can take 468 with two bytes left free before
    // them.
    EXPECT_EQ(ring->Fill(false), 468);  // two bytes at the end are not worth a read
    EXPECT_EQ(ring->GetDataEnd(), 498);
    EXPECT_EQ(ring->GetWriteIndex(), 468);
    EXPECT_EQ(ring->GetCapacity(), 500);
    EXPECT_EQ(Take(*ring, 496), bytes.substr(470, 496));
}

TEST(StreamRingSource, RoomOnlyInSmallPiecesGrowsTheRingInsteadOfAnsweringZero) {
    const std::string bytes = Counting(2000);
    auto* stream = new BYTES_STREAM(bytes);
    stream->chunk = 460;
    std::unique_ptr<STREAM_RING_SOURCE> ring(STREAM_RING_SOURCE::Create(stream));
    ASSERT_EQ(ring->Fill(true), 460);
    EXPECT_EQ(Take(*ring, 42), bytes.substr(0, 42));
    // 40 bytes at the end and 40 at the start: neither is read.
    EXPECT_EQ(ring->Fill(false), 460);
    EXPECT_EQ(ring->GetCapacity(), 1000);
    // The 418 bytes left unread and the 460 new ones make 878.
    EXPECT_EQ(Take(*ring, 878), bytes.substr(42, 878));
}

TEST(StreamRingSource, AFailingReadAnswersMinusOne) {
    auto* stream = new BYTES_STREAM("abc");
    stream->failReadAt = 0;
    std::unique_ptr<STREAM_RING_SOURCE> ring(STREAM_RING_SOURCE::Create(stream));
    EXPECT_EQ(ring->Fill(true), -1);
}

}  // namespace

}  // namespace stream_ring_source_test
