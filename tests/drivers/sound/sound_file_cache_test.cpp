/*
 * Checks that sound files are read once and then served from memory, under which names they are
 * shared, and how the returned streams behave. The fixture mounts a test folder as "root" and
 * builds the thread server, the object cache and the sound cache in that order. Tests write files
 * through the folder and open them through the sound cache. They read the cost and the misses from
 * the object cache, which the sound cache finds without being given it.
 */
#include "drivers/sound/sound_file_cache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "drivers/sound/cached_sound_stream.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/ifilesys.h"
#include "tests/filesys/app_root_test_support.h"
#include "tests/support/log_capture.h"

namespace sound_file_cache_test {

class SoundFileCacheTest : public testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<THREAD_SERVER>();
        server_->Init();
        objects_ = std::make_unique<CACHE_IMP>();
        folder_.FileSystem()->GetRoot("root")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
        sounds_ = std::make_unique<SOUND_FILE_CACHE>();
    }
    // The reverse of SetUp: the sound cache goes while the object cache that holds its entries
    // still exists, and the thread server goes last.
    void TearDown() override {
        sounds_.reset();
        objects_.reset();
        server_.reset();
    }

    // A test that does not care about the kind passes nothing, and a local takes the value
    // instead.
    std::unique_ptr<FILE_STREAM> Open(const char16_t* name, const char* root = "root", int32_t* kind = nullptr) {
        int32_t ignored = 0;
        return sounds_->OpenCachedSoundFile(WSTRING::ConstructLiteral(name), CSTRING::ConstructLiteral(root),
                                            kind ? kind : &ignored);
    }
    // Reads from the current position to the end, so the stream is used up afterwards.
    static std::string Content(FILE_STREAM& stream) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(ReadStreamRest(stream, bytes));
        return std::string(bytes.begin(), bytes.end());
    }

    filesys_test::APP_ROOT folder_;
    std::unique_ptr<THREAD_SERVER> server_;
    std::unique_ptr<CACHE_IMP> objects_;
    std::unique_ptr<SOUND_FILE_CACHE> sounds_;
};

TEST_F(SoundFileCacheTest, TheSameSoundTwiceReadsItsFileOnce) {
    folder_.Write("sounds/a.wav", "first");
    auto first = Open(u"sounds/a.wav");
    ASSERT_TRUE(first);
    EXPECT_EQ(Content(*first), "first");
    EXPECT_EQ(objects_->GetTotalBytes(), 5 + 74) << "an entry costs the file's size plus 74";
    // Dropping the stream must not drop the entry; the second Open depends on it.
    first.reset();

    // Text and length both differ, so a second read of the disk would show.
    folder_.Write("sounds/a.wav", "changed on disk");
    auto second = Open(u"sounds/a.wav");
    ASSERT_TRUE(second);
    EXPECT_EQ(Content(*second), "first") << "served from memory";
    // The one miss is the first Open.
    EXPECT_EQ(objects_->GetMisses(), 1u);
}

// Ids count up from 0 as new names appear, so the order of the rows matters. Both roots show the
// same folder, which proves that the root's name, and not the file on disk, separates the entries.
// In "root" one leading slash or backslash is dropped, so the first three rows share id 0.
TEST_F(SoundFileCacheTest, NamesShareAnEntryOnlyWhereTheyNameOneFile) {
    folder_.Write("sounds/a.wav", "a");
    folder_.FileSystem()->GetRoot("other")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
    struct CASE {
        const char16_t* name;
        const char* root;
        int32_t id;
    };
    const CASE cases[] = {
        {u"/sounds/a.wav", "root", 0},
        {u"sounds/a.wav", "root", 0},
        {u"\\sounds/a.wav", "root", 0},
        {u"sounds/a.wav", "other", 1},  // another root: another file
        {u"/sounds/a.wav", "other", 2},  // the slash is kept outside "root"
    };
    for (const CASE& c : cases) {
        Open(c.name, c.root);
        EXPECT_EQ(sounds_->FindId(WSTRING::ConstructLiteral(c.name), CSTRING::ConstructLiteral(c.root)), c.id)
            << c.root;
    }
}

TEST_F(SoundFileCacheTest, TheKindComesFromTheExtension) {
    struct CASE {
        const char16_t* name;
        int32_t kind;
    };
    for (const CASE& c : {CASE{u"chime.Wav", 3}, CASE{u"chime.OGG", 1}, CASE{u"chime.spx", 0}, CASE{u"chime", 0}}) {
        // The range constructor narrows each character, which is enough for ASCII names.
        folder_.Write(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)), "x");
        // Starts at a value that no row expects, so a kind of 0 has to be written by the call.
        int32_t kind = -1;
        EXPECT_TRUE(Open(c.name, "root", &kind));
        EXPECT_EQ(kind, c.kind);
    }
}

TEST_F(SoundFileCacheTest, AMissingFileGivesNoStream) {
    test_support::LOG_CAPTURE log("sound2");
    int32_t kind = -1;
    EXPECT_FALSE(Open(u"sounds/missing.wav", "root", &kind));
    // Although the extension is that of kind 3, a file that cannot be opened reports 0, and it
    // leaves no bytes charged to the cache.
    EXPECT_EQ(kind, 0);
    EXPECT_EQ(log.Count("sound2", 3, "SoundName = (sounds/missing.wav)"), 1) << log.Dump();
    EXPECT_EQ(objects_->GetTotalBytes(), 0);
}

TEST_F(SoundFileCacheTest, TheMemoryStreamSeeksWithinItsImageOnly) {
    folder_.Write("big.wav", std::string(1000, 'z'));
    auto stream = Open(u"big.wav");
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->GetSize(), 1000);
    EXPECT_TRUE(stream->IsReadOnly());
    struct CASE {
        int64_t offset;
        int origin;
        bool ok;
        int64_t position;  // afterwards
    };
    // All rows move one stream, so each starts where the last one ended. Position 1000, just
    // behind the last byte, is allowed, and a refused seek moves nothing: from 400, a step of 601
    // would reach 1001 and fails, while 600 reaches 1000.
    const CASE cases[] = {
        {1000, SEEK_FROM_START, true, 1000}, {1001, SEEK_FROM_START, false, 1000},
        {-1, SEEK_FROM_START, false, 1000},  {-1000, SEEK_FROM_END, true, 0},
        {-1001, SEEK_FROM_END, false, 0},    {400, SEEK_FROM_CURRENT, true, 400},
        {601, SEEK_FROM_CURRENT, false, 400}, {1, SEEK_FROM_END, false, 400},
        {600, SEEK_FROM_CURRENT, true, 1000},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(stream->Seek(c.offset, c.origin), c.ok) << c.offset << " from " << c.origin;
        EXPECT_EQ(stream->GetPosition(), c.position) << c.offset << " from " << c.origin;
    }
    char byte;
    EXPECT_EQ(stream->Read(&byte, 1), 0) << "at the end";
    // Two bytes are left from 998 on, so the read of eight returns 2.
    ASSERT_TRUE(stream->Seek(998, SEEK_FROM_START));
    char tail[8];
    EXPECT_EQ(stream->Read(tail, sizeof(tail)), 2);
    EXPECT_EQ(stream->Write("x", 1), 0);
}

}  // namespace sound_file_cache_test
