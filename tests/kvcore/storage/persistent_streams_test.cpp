/*
 * Checks the persistent input, file and output streams, and the manager calls that create them, on
 * the device of the shared storage fixture. Files are planted and compared through device_, so a
 * save is judged by what reached the device and not by the stream that wrote it. Streams that save
 * on destruction sit in inner blocks, and the device is compared after the block ends. Positions
 * carry over from step to step within a test, so moving a seek or a read changes what later lines
 * expect.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "filesys/persistent_file_stream.h"
#include "filesys/persistent_input_stream.h"
#include "filesys/persistent_output_stream.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "tests/kvcore/storage/storage_test_support.h"

namespace persistent_streams_test {

using storage_test::Wide;

namespace {

CSTRING C(const char* text) { return CSTRING::ConstructCopy(text); }

// Collects from the current position, so the result depends on the seeks made before it. A
// negative count ends the loop just as 0 does, which means a failed read looks like the end of the
// content.
std::string ReadRest(FILE_STREAM& stream) {
    std::string text;
    char buffer[256];
    for (;;) {
        const int32_t n = stream.Read(buffer, sizeof(buffer));
        if (n <= 0) return text;
        text.append(buffer, static_cast<size_t>(n));
    }
}

class PersistentStreamsTest : public storage_test::StorageTest {};

TEST_F(PersistentStreamsTest, InputStreamsReadTheLoadedContent) {
    device_.Write("/userdata/ten.sav", "0123456789");
    PERSISTENT_INPUT_STREAM stream(C("userdata"), Wide("ten.sav"), 0, 0);
    ASSERT_TRUE(stream.HasContent());
    EXPECT_EQ(stream.GetSize(), 10);
    char byte;
    // Seeking past the ten loaded bytes succeeds; the read after it then returns 0.
    EXPECT_TRUE(stream.Seek(20, SEEK_FROM_START));
    EXPECT_EQ(stream.Read(&byte, 1), 0);
    // The offset is the position, whatever the origin.
    EXPECT_TRUE(stream.Seek(2, SEEK_FROM_END));
    EXPECT_EQ(stream.GetPosition(), 2);
    // The refused seek leaves position 2 in place, and the clone and the reads below depend on
    // that.
    EXPECT_FALSE(stream.Seek(-1, SEEK_FROM_START));
    EXPECT_EQ(stream.GetError(), SEEK_FAILED);
    EXPECT_EQ(stream.GetPosition(), 2);

    // Clones share the content and outlive the original.
    std::unique_ptr<FILE_STREAM> clone(stream.Clone());
    ASSERT_NE(clone, nullptr);
    // The clone was taken at position 2 and keeps its own position: draining the original here
    // does not move it, so it later yields the same eight characters.
    EXPECT_EQ(ReadRest(stream), "23456789");
    {
        // The key "ten" alone leads to /userdata/ten.sav, the file named by root and file name
        // above.
        PERSISTENT_INPUT_STREAM byKey(C("ten"), 0, 0);
        std::unique_ptr<FILE_STREAM> second(byKey.Clone());
        EXPECT_EQ(ReadRest(*second), "0123456789");
    }
    EXPECT_EQ(ReadRest(*clone), "23456789");

    PERSISTENT_INPUT_STREAM missing(C("userdata"), Wide("missing.sav"), 0, 0);
    EXPECT_FALSE(missing.HasContent());
    // A stream without content also returns 0 from a read, so the error code is what tells it from
    // the end of a file.
    EXPECT_EQ(missing.Read(&byte, 1), 0);
    EXPECT_EQ(missing.GetError(), FILE_READ_FAILED);
}

TEST_F(PersistentStreamsTest, FileStreamsAppendAndSaveOnlyWhatChanged) {
    device_.Write("/userdata/f.sav", "0123456789");
    {
        // Opened this way, the stream keeps the ten loaded bytes and starts behind them, so five
        // more make 15.
        PERSISTENT_FILE_STREAM stream(C("userdata"), Wide("f.sav"), 3, 0, -1);
        EXPECT_EQ(stream.GetPosition(), 10);
        EXPECT_EQ(stream.Write("abcde", 5), 5);
        EXPECT_EQ(stream.GetSize(), 15);
        // This stream clamps where the input stream fails or runs past the end: -5 becomes 0, and
        // 5 past the end becomes 15. From 15, going back 3 gives 12, which leaves "cde".
        EXPECT_TRUE(stream.Seek(-5, SEEK_FROM_START));
        EXPECT_EQ(stream.GetPosition(), 0);
        EXPECT_TRUE(stream.Seek(5, SEEK_FROM_END));
        EXPECT_EQ(stream.GetPosition(), 15);
        EXPECT_TRUE(stream.Seek(-3, SEEK_FROM_CURRENT));
        EXPECT_EQ(ReadRest(stream), "cde");
    }
    EXPECT_EQ(device_.Read("/userdata/f.sav"), "0123456789abcde");

    // A save first writes f.sav.new, so counting its write opens reveals even a save that would
    // leave the same bytes behind.
    const int writes = userdata_->WriteOpens("f.sav.new");
    { PERSISTENT_FILE_STREAM untouched(C("userdata"), Wide("f.sav"), 3, 0, -1); }
    EXPECT_EQ(userdata_->WriteOpens("f.sav.new"), writes);

    {
        // Here the old 15 bytes are dropped at opening, so the three new ones replace the file and
        // are not appended.
        PERSISTENT_FILE_STREAM rewrite(C("userdata"), Wide("f.sav"), 2, 0, -1);
        EXPECT_EQ(rewrite.GetSize(), 0);
        EXPECT_EQ(rewrite.Write("new", 3), 3);
    }
    EXPECT_EQ(device_.Read("/userdata/f.sav"), "new");
}

TEST_F(PersistentStreamsTest, OutputStreamsGrowByDoublingAndSaveWhenClosed) {
    {
        PERSISTENT_OUTPUT_STREAM stream(C("userdata"), Wide("out.sav"), 0, 0, -1);
        // 5000 bytes exceed 4096 and need one doubling to 8192; the total of 15000 needs one more,
        // to 16384.
        EXPECT_EQ(stream.GetCapacity(), 4096u);
        const std::string first(5000, 'a');
        const std::string second(10000, 'b');
        EXPECT_EQ(stream.Write(first.data(), 5000), 5000);
        EXPECT_EQ(stream.GetCapacity(), 8192u);
        EXPECT_EQ(stream.Write(second.data(), 10000), 10000);
        EXPECT_EQ(stream.GetCapacity(), 16384u);
        EXPECT_EQ(stream.GetPosition(), 15000);
        EXPECT_FALSE(stream.Seek(0, SEEK_FROM_START));
        // Named by root and file, it has no key to flush under.
        EXPECT_FALSE(stream.Flush());
        EXPECT_EQ(stream.GetError(), FILE_WRITE_FAILED);
        EXPECT_FALSE(device_.Exists("/userdata/out.sav"));
    }
    EXPECT_EQ(device_.Read("/userdata/out.sav"), std::string(5000, 'a') + std::string(10000, 'b'));

    // By key, a flush saves at once.
    PERSISTENT_OUTPUT_STREAM keyed(C("keyed"), 0, 0, -1);
    EXPECT_EQ(keyed.Write("k1", 2), 2);
    EXPECT_TRUE(keyed.Flush());
    EXPECT_EQ(device_.Read("/userdata/keyed.sav"), "k1");
    // The flush keeps the buffer, so this write lands behind "k1" and closing saves "k1k2", not
    // just "k2".
    EXPECT_EQ(keyed.Write("k2", 2), 2);
    EXPECT_TRUE(keyed.Close());
    EXPECT_EQ(device_.Read("/userdata/keyed.sav"), "k1k2");
    EXPECT_EQ(keyed.Write("late", 4), -1);
}

TEST_F(PersistentStreamsTest, CloseReportsARefusedSave) {
    // The value set here is the key of the stream below, whose write still succeeds; the refusal
    // shows when it is closed.
    config_.Set(u"other", u"discard_save", u"refused");
    PERSISTENT_OUTPUT_STREAM stream(C("refused"), 0, 0, -1);
    EXPECT_EQ(stream.Write("x", 1), 1);
    EXPECT_FALSE(stream.Close());
    // The second way to fail: the save cannot write its temporary file.
    userdata_->FailWrites("broken.sav.new");
    PERSISTENT_OUTPUT_STREAM failing(C("userdata"), Wide("broken.sav"), 0, 0, -1);
    EXPECT_EQ(failing.Write("y", 1), 1);
    EXPECT_FALSE(failing.Close());
}

TEST_F(PersistentStreamsTest, OpenStreamMakesTheStreamOfTheMode) {
    device_.Write("/userdata/some.sav", "content");
    device_.Write("/userdata/empty.sav", "");
    std::unique_ptr<FILE_STREAM> input(manager_->OpenStream(C("userdata"), Wide("some.sav"), 0, OPEN_READ, -1));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(ReadRest(*input), "content");
    EXPECT_EQ(manager_->OpenStream(C("userdata"), Wide("none.sav"), 0, OPEN_READ, -1), nullptr);
    // An empty file is answered like a missing one, with null and not with a stream of size 0.
    EXPECT_EQ(manager_->OpenStream(C("userdata"), Wide("empty.sav"), 0, OPEN_READ, -1), nullptr);

    {
        std::unique_ptr<FILE_STREAM> both(
            manager_->OpenStream(C("userdata"), Wide("some.sav"), 0, OPEN_READ | OPEN_WRITE, -1));
        ASSERT_NE(both, nullptr);
        // Seven is the length of "content": reading and writing together starts at the end, so "+"
        // is appended.
        EXPECT_EQ(both->GetPosition(), 7);
        both->Write("+", 1);
    }
    EXPECT_EQ(device_.Read("/userdata/some.sav"), "content+");
    {
        // No root is named in this call; the file turns up in /userdata.
        std::unique_ptr<FILE_STREAM> output(manager_->OpenStreamHere(Wide("here.sav"), 0, OPEN_WRITE, -1));
        ASSERT_NE(output, nullptr);
        output->Write("here", 4);
    }
    EXPECT_EQ(device_.Read("/userdata/here.sav"), "here");
}

}  // namespace

}  // namespace persistent_streams_test
