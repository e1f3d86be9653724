/*
 * Checks what stream wrappers pass on, what they answer themselves and who destroys the wrapped
 * stream. The ownership tests wrap a stream that sets a flag from its destructor, let the proxy
 * leave its inner block and then look at the flag. The flags are declared outside that block
 * because the destructors write to them. The last test covers a stream that refuses reads and
 * writes without reporting an error.
 */
#include "filesys/stream_proxies.h"

#include <gtest/gtest.h>

#include <memory>

#include "basic/hash128.h"
#include "filesys/devnull_stream.h"
#include "tests/filesys/filesys_test_support.h"

namespace stream_proxies_test {

using filesys_test::BYTES_STREAM;

namespace {

// Records its own destruction.
class WATCHED_STREAM : public BYTES_STREAM {
public:
    WATCHED_STREAM(const std::string& bytes, bool* destroyed) : BYTES_STREAM(bytes), destroyed_(destroyed) {}
    ~WATCHED_STREAM() override { *destroyed_ = true; }
    // Error 5 and the name "inner" are marker values: a proxy that returns them has forwarded the
    // call, while 0 or an empty name is its own answer.
    int32_t GetError() const override { return 5; }
    WSTRING GetName() override { return WSTRING::ConstructLiteral(u"inner"); }

private:
    bool* destroyed_;
};

TEST(StreamProxies, ABorrowedProxyLeavesItsStreamAndAnOwningOneDestroysIt) {
    bool destroyed = false;
    WATCHED_STREAM inner("abcdef", &destroyed);
    {
        BORROWED_STREAM_PROXY proxy(&inner);
        char buffer[3];
        EXPECT_EQ(proxy.Read(buffer, 3), 3);
        // This proxy passes on the error state but hides the name; the owning proxy below does the
        // reverse and reports error 0.
        EXPECT_EQ(proxy.GetError(), 5);
        EXPECT_TRUE(proxy.GetName().IsEmpty());
        EXPECT_EQ(proxy.Clone(), nullptr);
    }
    EXPECT_FALSE(destroyed);
    char byte = 0;
    EXPECT_EQ(inner.Read(&byte, 1), 1);  // still usable, where the proxy left it
    EXPECT_EQ(byte, 'd');

    bool ownedDestroyed = false;
    {
        OWNING_STREAM_PROXY proxy(new WATCHED_STREAM("xy", &ownedDestroyed));
        EXPECT_EQ(proxy.GetError(), 0);
        EXPECT_EQ(filesys_test::Text(proxy.GetName()), u"inner");
        EXPECT_EQ(proxy.GetSize(), 2);
    }
    EXPECT_TRUE(ownedDestroyed);
}

TEST(StreamProxies, AnEmptyOptionalProxyFailsEveryOperation) {
    OPTIONAL_STREAM_PROXY proxy(nullptr);
    char buffer[4];
    HASH128 hash;
    // Kept for comparison, since Fingerprint returns nothing: without a stream it must leave the
    // hash as it was.
    const HASH128 before = hash;
    EXPECT_EQ(proxy.GetError(), 2);
    EXPECT_EQ(proxy.Read(buffer, 4), -1);
    EXPECT_FALSE(proxy.Truncate());
    EXPECT_EQ(proxy.GetSize(), -1);
    EXPECT_FALSE(proxy.Seek(0, 0));
    EXPECT_EQ(proxy.GetPosition(), 0);
    EXPECT_EQ(proxy.GetStreamFlags(), 0u);
    EXPECT_FALSE(proxy.IsSeekable());
    EXPECT_FALSE(proxy.IsRangeReady(0, 1));
    EXPECT_FALSE(proxy.IsReadOnly());
    EXPECT_TRUE(proxy.GetName().IsEmpty());
    proxy.Fingerprint(hash);
    EXPECT_TRUE(HASH128::Equals(hash, before));
    EXPECT_EQ(proxy.Write("x", 1), -1);
    EXPECT_FALSE(proxy.Flush());
    EXPECT_EQ(proxy.ReadAll(false), nullptr);
    EXPECT_EQ(proxy.GetObjectSize(), sizeof(OPTIONAL_STREAM_PROXY));
}

TEST(StreamProxies, AFilledOptionalProxyForwardsAndAddsItsSize) {
    bool destroyed = false;
    {
        OPTIONAL_STREAM_PROXY proxy(new WATCHED_STREAM("abc", &destroyed));
        EXPECT_EQ(proxy.GetError(), 5);
        EXPECT_EQ(proxy.GetSize(), 3);
        EXPECT_TRUE(proxy.Seek(1, 0));
        EXPECT_EQ(proxy.GetPosition(), 1);
        // Both parts are counted, the wrapped stream's size and the proxy's own. The empty proxy
        // in the test above reports the second part alone.
        EXPECT_EQ(proxy.GetObjectSize(), sizeof(FILE_STREAM) + sizeof(OPTIONAL_STREAM_PROXY));
        EXPECT_EQ(proxy.Clone(), nullptr);
    }
    EXPECT_TRUE(destroyed);
}

// A directory that notes when it ends, and whether the stream was still
// alive then.
struct NOTED_DIRECTORY {
    bool* streamDestroyed;
    bool* streamAliveAtEnd;
    bool* directoryDestroyed;
    // Samples the stream's flag at the moment the directory ends, so the order of the two
    // destructions can still be read after both are gone.
    ~NOTED_DIRECTORY() {
        *streamAliveAtEnd = !*streamDestroyed;
        *directoryDestroyed = true;
    }
};

TEST(StreamProxies, ADirectoryProxyDestroysTheStreamFirstThenTheDirectory) {
    // The stream may read through its directory until it ends.
    bool streamDestroyed = false;
    // Starts as true so that the final check fails when the directory goes first and also when its
    // destructor does not run at all.
    bool streamAliveAtEnd = true;
    bool directoryDestroyed = false;
    {
        DIRECTORY_STREAM_PROXY proxy(new WATCHED_STREAM("abc", &streamDestroyed),
                                     new NOTED_DIRECTORY{&streamDestroyed, &streamAliveAtEnd, &directoryDestroyed});
        EXPECT_EQ(proxy.GetSize(), 3);
    }
    EXPECT_TRUE(streamDestroyed);
    EXPECT_TRUE(directoryDestroyed);
    EXPECT_FALSE(streamAliveAtEnd);
}

TEST(DevNullStream, EveryReadAndWriteFailsWithoutAnErrorState) {
    DEVNULL_STREAM stream;
    char buffer[4];
    EXPECT_EQ(stream.Write("abcd", 4), -1);
    // A write of no bytes answers -1 too, so the length makes no difference to the refusal.
    EXPECT_EQ(stream.Write("", 0), -1);
    EXPECT_EQ(stream.Read(buffer, 4), -1);
    EXPECT_EQ(stream.GetError(), 0);
    EXPECT_FALSE(stream.Seek(0, 0));
    // The refused seek must not leave an error behind either.
    EXPECT_EQ(stream.GetError(), 0);
    EXPECT_EQ(stream.GetSize(), 0);
    EXPECT_TRUE(stream.Flush());
    EXPECT_TRUE(stream.Truncate());
    EXPECT_EQ(stream.ReadAll(true), nullptr);
    EXPECT_EQ(filesys_test::Text(stream.GetName()), u"DEVNULL");
    EXPECT_EQ(stream.GetObjectSize(), sizeof(FILE_STREAM));
}

}  // namespace

}  // namespace stream_proxies_test
