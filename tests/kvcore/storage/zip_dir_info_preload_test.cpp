// The zip directory tree stored as a preload item at one start and read
// back at the next, through the real preload manager in a temporary
// "cache" root.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "filesys/file_stream.h"
#include "filesys/os_rootdir.h"
#include "filesys/zip_dir_info.h"
#include "filesys/zip_rootdir.h"
#include "tests/kvcore/storage/storage_test_support.h"
#include "tests/support/test_support.h"

namespace {

// Path and value of each tree entry, in tree order. Folders end in "/" and carry the value 0.
typedef std::vector<std::pair<std::string, uint32_t>> FLAT;

// Depth first, with a node's files ahead of its folders. The order of the tree is kept and not
// sorted, so comparing two results checks names, values and order at once.
void Flatten(const ZIP_DIR_NODE& node, const std::string& prefix, FLAT& out) {
    for (const ZIP_FILE_ITEM& file : node.files) out.emplace_back(prefix + file.name, file.value);
    for (const ZIP_FOLDER_ITEM& folder : node.folders) {
        out.emplace_back(prefix + folder.name + "/", 0);
        Flatten(*folder.node, prefix + folder.name + "/", out);
    }
}

// Reads four bytes, low byte first, by going from the highest down: 01 02 00 00 gives 0x0201, or
// 513. The caller must make sure that at + 3 is inside the string.
uint32_t Get32(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

class ZipPreloadTest : public storage_test::StorageTest {
protected:
    // The base fixture is set up first because the archives are copied into its device_.
    void SetUp() override {
        StorageTest::SetUp();
        device_.Write("/zips/tree.zip", testing_support::ReadFile(testing_support::FixturePath("filesys/zip/tree.zip")));
        device_.Write("/zips/empty.zip", testing_support::ReadFile(testing_support::FixturePath("filesys/zip/empty.zip")));
    }

    // The folder object is gone when this returns while the archive is still read, so the stream
    // it opened must work without it. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    std::unique_ptr<ZIP_ROOTDIR> Mount(const std::string& name) {
        OS_ROOTDIR folder(storage_test::Wide("\\zips"), false);
        std::unique_ptr<ZIP_ROOTDIR> dir(ZIP_ROOTDIR::Create());
        EXPECT_TRUE(dir->OpenArchive(folder.Open(storage_test::Utf8(name), OPEN_READ, OPEN_EXISTING_DISPOSITION), 0));
        return dir;
    }

    // Mounts the archive, takes its tree and its item's device path.
    FLAT Start(const std::string& name, std::string* itemPath = nullptr, uint32_t* nameBytes = nullptr) {
        // Each call mounts a new object, which is destroyed on return, so no tree is carried from
        // one call to the next through it.
        std::unique_ptr<ZIP_ROOTDIR> dir = Mount(name);
        ZIP_DIR_INFO* info = dir->EnsureDirInfo();
        EXPECT_NE(info, nullptr);
        FLAT flat;
        // EXPECT_NE does not stop the function, so this return keeps a null tree from being used
        // below.
        if (!info) return flat;
        Flatten(info->GetRoot(), "", flat);
        if (itemPath) {
            *itemPath = std::string("/cache/preloads/") + ZIP_DIR_INFO::ItemName(dir->GetArchiveRecord()).GetText() + ".prl";
        }
        if (nameBytes) *nameBytes = info->GetNameBytes();
        return flat;
    }

    // Ends and boots the services without the fixture's SetUp, so the files on the device carry
    // over to the next start.
    void Restart() {
        Shutdown();
        Boot();
    }
};

// After the 20-byte header of the preload manager.
constexpr size_t PAYLOAD = 20;
// 32 hexadecimal characters and a closing zero byte.
constexpr size_t DIGEST_TEXT = 33;

TEST_F(ZipPreloadTest, ATreeStoredAtOneStartIsReadAtTheNext) {
    std::string item;
    uint32_t nameBytes = 0;
    const FLAT built = Start("tree.zip", &item, &nameBytes);
    ASSERT_FALSE(built.empty());
    Restart();
    ASSERT_TRUE(device_.Exists(item)) << item;
    const std::string stored = device_.Read(item);

    EXPECT_EQ(Start("tree.zip"), built);
    Restart();
    // A start that reads the item must leave its bytes as they were.
    EXPECT_EQ(device_.Read(item), stored);

    // The next start takes what the item says: give the first file of the
    // root ("dated.txt") the record of "a/b.txt".
    uint32_t abValue = 0;
    for (const auto& entry : built) {
        if (entry.first == "a/b.txt") abValue = entry.second;
    }
    ASSERT_EQ(built.front().first, "dated.txt");
    // The payload holds the digest text, a two-byte name count, a four-byte field and the names;
    // the root node follows at 20 + 33 + 2 + 4 + nameBytes. The first file's name index is at root
    // + 2 and its value at root + 4.
    const size_t root = PAYLOAD + DIGEST_TEXT + 2 + 4 + nameBytes;
    // Checks the offset against a known value before patching, so a changed layout fails here and
    // not in a confusing way later.
    ASSERT_EQ(Get32(stored, root + 4), built.front().second);
    std::string patched = stored;
    for (int i = 0; i < 4; ++i) patched[root + 4 + i] = static_cast<char>(abValue >> (8 * i));
    device_.Write(item, patched);
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");
    std::unique_ptr<FILE_STREAM> stream(dir->Open(storage_test::Utf8("dated.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    char text[32];
    const int32_t got = stream->Read(text, sizeof(text));
    // The archive itself is unchanged, so getting the other file's text under this name proves
    // that the tree came from the stored item.
    EXPECT_EQ(std::string(text, got > 0 ? got : 0), "contents of b");
}

TEST_F(ZipPreloadTest, AnItemWithANameIndexBeyondItsNamesIsRebuiltFromTheArchive) {
    std::string item;
    uint32_t nameBytes = 0;
    const FLAT built = Start("tree.zip", &item, &nameBytes);
    Restart();
    const std::string stored = device_.Read(item);
    ASSERT_FALSE(stored.empty());
    const size_t counts = PAYLOAD + DIGEST_TEXT;
    // Valid name indexes run from 0 to names - 1, so writing the count itself into the first
    // file's index gives the smallest value that is out of range.
    const uint32_t names = static_cast<uint8_t>(stored[counts]) | (static_cast<uint8_t>(stored[counts + 1]) << 8);
    const size_t root = counts + 2 + 4 + nameBytes;
    std::string damaged = stored;
    damaged[root + 2] = static_cast<char>(names & 0xFF);
    damaged[root + 3] = static_cast<char>(names >> 8);
    device_.Write(item, damaged);

    EXPECT_EQ(Start("tree.zip"), built);
    Restart();
    // The rebuilt tree also replaces the damaged item, byte for byte as it was first stored.
    EXPECT_EQ(device_.Read(item), stored);
}

TEST_F(ZipPreloadTest, AnArchiveWithoutEntriesStoresNoNamesAndAnEmptyRoot) {
    std::string item;
    EXPECT_TRUE(Start("empty.zip", &item).empty());
    Restart();
    const std::string stored = device_.Read(item);
    ASSERT_EQ(stored.size(), PAYLOAD + DIGEST_TEXT + 2 + 4 + 2 + 2);
    // The 11 zero bytes are the digest's closing zero and the ten bytes of empty counts: 2 + 4 + 2
    // + 2.
    EXPECT_EQ(stored.substr(PAYLOAD), std::string("D41D8CD98F00B204E9800998ECF8427E") + std::string(11, '\0'));
}

// 70000 files in 70 folders make 70070 names, more than the item's two-byte name count can hold
// (65535).
TEST_F(ZipPreloadTest, ATreeOf70000NamesIsServedButNotStored) {
    const std::string host = device_.Host("/zips/many.zip");
    zipFile zip = zipOpen64(host.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (int i = 0; i < 70000; ++i) {
        const std::string name = "d" + std::to_string(i % 70) + "/f" + std::to_string(i);
        ASSERT_EQ(zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0), ZIP_OK);
        if (i == 69999) {
            ASSERT_EQ(zipWriteInFileInZip(zip, "last", 4), ZIP_OK);
        }
        ASSERT_EQ(zipCloseFileInZip(zip), ZIP_OK);
    }
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);

    std::string item;
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("many.zip");
    // This writer has no zip64 records: the count stands at 0xFFFF and the
    // records are read to the central directory's end.
    EXPECT_EQ(dir->GetArchiveRecord().entryCount, 0xFFFFu);
    ZIP_DIR_INFO* info = dir->EnsureDirInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->GetNameCount(), 70070u);
    item = std::string("/cache/preloads/") + ZIP_DIR_INFO::ItemName(dir->GetArchiveRecord()).GetText() + ".prl";
    // The last record written: 69999 % 70 is 69. Finding it shows that reading went on past 65535
    // records, and the capitals show that lookup ignores case.
    std::unique_ptr<FILE_STREAM> stream(dir->Open(storage_test::Utf8("D69/F69999"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    char text[8];
    EXPECT_EQ(stream->Read(text, sizeof(text)), 4);
    stream.reset();
    dir.reset();
    Restart();
    // In the first test the item is there after a restart, so its absence at the same point means
    // that this tree was not stored.
    EXPECT_FALSE(device_.Exists(item));
}

}  // namespace
