// The stream layers the directory proxy puts over what it opens, and its
// Refresh of the file cache.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "filesys/buffered_write_stream.h"
#include "filesys/cached_file.h"
#include "filesys/file_cache.h"
#include "filesys/memory_image_stream.h"
#include "filesys/rootdir_factory.h"
#include "filesys/rootdir_proxy.h"
#include "kvcore/implementation/cache_imp.h"
#include "tests/filesys/file_cache_test_support.h"

namespace file_cache_test {
namespace {

using fs_test::Utf8;
using fs_test::W;

// A directory whose streams report the given layer flags.
class FLAGGED_DIR : public fs_test::FAKE_DIR {
public:
    explicit FLAGGED_DIR(uint32_t flags) : FAKE_DIR("flagged", false), flags_(flags) {}
    // The open flags and disposition are ignored, so the layer flags of the stream depend on the
    // constructor argument alone. An unknown name gives null, and the caller owns the stream.
    FILE_STREAM* Open(const CSTRING& path, uint32_t, int32_t) override {
        const auto it = data.find(path.GetText());
        return it == data.end() ? nullptr : new MEMORY_FILE(it->second, flags_);
    }
    std::map<std::string, std::shared_ptr<FILE_DATA>> data;

private:
    uint32_t flags_;
};

class ProxyLayersTest : public FileCacheTest {
protected:
    void SetUp() override {
        FileCacheTest::SetUp();
        // The tests start without a configured cache file; the one that saves the cache sets the
        // path itself.
        config_.Remove("folders", "filecache");
        device_.Write("/data/x.bin", bytes_);
        device_.Write("/data/y.bin", bytes_.substr(0, 5000));
        proxy_.reset(GetRootDirFactory()->CreateOsRoot(W(u"\\data"), false, false, 0));
        ASSERT_NE(proxy_, nullptr);
    }
    void TearDown() override {
        // Members of this class would otherwise live until after TearDown, so the proxy is
        // released here, before the base fixture takes down what it set up.
        proxy_.reset();
        FileCacheTest::TearDown();
    }
    std::unique_ptr<FILE_STREAM> Open(const char* path, uint32_t flags, int32_t disposition = 3) {
        return std::unique_ptr<FILE_STREAM>(proxy_->Open(Utf8(path), flags, disposition));
    }

    std::string bytes_ = Pattern(10000, 11);
    std::unique_ptr<ROOTDIR> proxy_;
};

TEST_F(ProxyLayersTest, OpenFlagsChooseTheLayersInTheirOrder) {
    struct Case {
        uint32_t flags;
        bool cached;
        bool notPersisted;
        bool buffered;
        bool image;
    } cases[] = {
        {OPEN_READ, false, false, false, false},
        {OPEN_READ | OPEN_CACHED, true, false, false, false},
        {OPEN_READ | OPEN_CACHED | OPEN_CACHE_OPTION, true, true, false, false},
        {OPEN_READ | OPEN_CACHE_OPTION, false, false, false, false},
        {OPEN_READ | OPEN_BUFFERED_WRITE, false, false, true, false},
        {OPEN_READ | OPEN_CACHED | OPEN_BUFFERED_WRITE, true, false, true, false},
        {OPEN_READ | OPEN_CACHED | OPEN_IN_MEMORY, false, false, false, true},
    };
    // The rows show three rules: the cache option does nothing without OPEN_CACHED, the write
    // buffer goes on top of the cache, and a memory image takes the place of the cache layer.
    for (const Case& c : cases) {
        std::unique_ptr<FILE_STREAM> stream(Open("x.bin", c.flags));
        ASSERT_NE(stream, nullptr) << c.flags;
        // A cast sees just the outermost object. With both layers present that is the write
        // buffer, and the cache below it shows only through the stream flags.
        auto* buffered = dynamic_cast<BUFFERED_WRITE_STREAM*>(stream.get());
        auto* cached = dynamic_cast<CACHEDFILE*>(stream.get());
        EXPECT_EQ(buffered != nullptr, c.buffered) << std::hex << c.flags;
        EXPECT_EQ(dynamic_cast<MEMORY_IMAGE_STREAM*>(stream.get()) != nullptr, c.image) << std::hex << c.flags;
        EXPECT_EQ((stream->GetStreamFlags() & STREAM_FLAG_CACHED) != 0, c.cached) << std::hex << c.flags;
        if (!c.buffered && !c.image) {
            EXPECT_EQ(cached != nullptr, c.cached) << std::hex << c.flags;
            if (cached) {
                EXPECT_EQ(cached->IsNotPersisted(), c.notPersisted) << std::hex << c.flags;
            }
        }
        EXPECT_EQ(ReadThrough(*stream), bytes_) << std::hex << c.flags;
    }
}

TEST_F(ProxyLayersTest, AStreamThatIsCachedAlreadyGetsNoSecondCacheLayer) {
    for (uint32_t innerFlags : {0u, static_cast<uint32_t>(STREAM_FLAG_CACHED)}) {
        auto* dir = new FLAGGED_DIR(innerFlags);
        dir->data["z.bin"] = MakeFile("z.bin", bytes_);
        ROOTDIR_PROXY proxy(dir);
        std::unique_ptr<FILE_STREAM> stream(proxy.Open(Utf8("z.bin"), OPEN_READ | OPEN_CACHED, 3));
        ASSERT_NE(stream, nullptr);
        // A stream that already reports the cached flag is handed back as it is, while one without
        // it comes back wrapped in a CACHEDFILE.
        EXPECT_EQ(dynamic_cast<MEMORY_FILE*>(stream.get()) != nullptr, innerFlags != 0);
        EXPECT_EQ(dynamic_cast<CACHEDFILE*>(stream.get()) != nullptr, innerFlags == 0);
        EXPECT_EQ(ReadThrough(*stream), bytes_);
    }
}

TEST_F(ProxyLayersTest, BufferedWritesReachTheFileWhenTheStreamCloses) {
    const std::string text = Pattern(300, 12);
    {
        std::unique_ptr<FILE_STREAM> stream(Open("new.bin", OPEN_WRITE | OPEN_BUFFERED_WRITE, 2));
        ASSERT_NE(stream, nullptr);
        // Ten writes of 30 bytes. The text length must stay a multiple of 30, or the last write
        // would read past its end.
        for (size_t at = 0; at < text.size(); at += 30) EXPECT_EQ(stream->Write(text.data() + at, 30), 30);
        EXPECT_EQ(stream->GetPosition(), 300);
        EXPECT_EQ(stream->GetSize(), 300);
        // Position and size already count the 300 pending bytes while the file on the device is
        // still empty. The content arrives when the scope ends and the stream is destroyed.
        EXPECT_EQ(device_.Read("/data/new.bin"), "");
    }
    EXPECT_EQ(device_.Read("/data/new.bin"), text);
}

TEST_F(ProxyLayersTest, NotPersistedChunksAreNeitherCountedNorSaved) {
    config_.Set("folders", "filecache", "\\store\\fc");
    config_.Set("filecache", "chunks_modified_threshold", "0");
    {
        std::unique_ptr<FILE_STREAM> stream(Open("x.bin", OPEN_READ | OPEN_CACHED | OPEN_CACHE_OPTION));
        EXPECT_EQ(ReadThrough(*stream), bytes_);
        // A not-persisted stream does not trigger the load.
        EXPECT_FALSE(Cache()->IsLoadAttempted());
    }
    {
        std::unique_ptr<FILE_STREAM> stream(Open("y.bin", OPEN_READ | OPEN_CACHED));
        EXPECT_EQ(ReadThrough(*stream), bytes_.substr(0, 5000));
    }
    // Both are chunks of y.bin. The chunks of x.bin, read in full just before, would raise the
    // count if they were included.
    EXPECT_EQ(Cache()->GetChangedCount(), 2);
    Cache()->Save();
    const std::vector<PARSED_RECORD> records = ParseRecords(CacheFile());
    ASSERT_EQ(records.size(), 2u);
    // The two records joined in the order they were saved give y.bin again, which also shows that
    // no bytes of x.bin got in.
    EXPECT_EQ(records[0].data + records[1].data, bytes_.substr(0, 5000));
}

TEST_F(ProxyLayersTest, RefreshDropsTheUnreferencedChunks) {
    std::unique_ptr<FILE_STREAM> kept(Open("x.bin", OPEN_READ | OPEN_CACHED));
    char byte;
    // One byte is enough to make the open stream hold the first chunk of x.bin.
    ASSERT_EQ(kept->Read(&byte, 1), 1);
    {
        std::unique_ptr<FILE_STREAM> stream(Open("y.bin", OPEN_READ | OPEN_CACHED));
        EXPECT_EQ(ReadThrough(*stream), bytes_.substr(0, 5000));
    }
    // One chunk from x.bin and two from y.bin, whose stream is closed by now and holds none of
    // them.
    ASSERT_EQ(ChunkCount(), 3);
    EXPECT_TRUE(proxy_->Refresh());
    // Only the chunk in the open stream's hand stays.
    EXPECT_EQ(ChunkCount(), 1);
    // The stream goes on from position 1 after the refresh and delivers the other 9999 bytes, so
    // dropping chunks does not disturb open readers.
    EXPECT_EQ(ReadThrough(*kept), bytes_.substr(1));
}

}  // namespace
}  // namespace file_cache_test
