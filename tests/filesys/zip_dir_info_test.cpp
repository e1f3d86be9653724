/*
 * Builds ZIP_DIR_INFO trees from paths and checks their order, their stored byte form and the
 * digest taken from a mounted archive. The calls follow a fixed order: AddPath for the paths, then
 * FinishNames, then SetDigest where a digest matters, then SaveItem. Flat turns a tree into a list
 * of paths and values, so that two trees can be compared in one step. Saving and loading go
 * through in-memory streams, which lets the damage test patch single bytes of a good item and show
 * that LoadItem refuses the result.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "basic/kvstring.h"
#include "filesys/buffered_reader.h"
#include "filesys/md5_context.h"
#include "filesys/zip_dir_info.h"
#include "tests/filesys/filesys_test_support.h"
#include "tests/filesys/zip_test_support.h"

using zip_test::ZipTest;

namespace {

// Collects what is written into a text the test keeps; writes beyond
// `limit` bytes come back short.
class STRING_SINK : public FILE_STREAM {
public:
    STRING_SINK(std::string* out, size_t limit = std::string::npos) : out_(out), limit_(limit) {}
    int32_t GetError() const override { return 0; }
    int32_t Read(void*, uint32_t) override { return -1; }
    bool Truncate() override { return true; }
    int64_t GetSize() override { return static_cast<int64_t>(out_->size()); }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return false; }
    bool Seek(int64_t, int) override { return false; }
    int64_t GetPosition() override { return static_cast<int64_t>(out_->size()); }
    bool IsReadOnly() override { return false; }
    void Fingerprint(HASH128&) override {}
    int32_t Write(const void* data, uint32_t length) override {
        // Compared before subtracting because both sizes are unsigned: a text longer than the
        // limit would otherwise wrap round to a huge room. With a limit of 3, an empty text and a
        // write of 7 bytes, room is 3, three bytes are kept and 3 is returned, which the writer
        // sees as a short write.
        const size_t room = limit_ > out_->size() ? limit_ - out_->size() : 0;
        const size_t take = length < room ? length : room;
        out_->append(static_cast<const char*>(data), take);
        return static_cast<int32_t>(take);
    }
    bool Flush() override { return true; }

private:
    // Borrowed, not owned: the text has to outlive the sink, and it can still be read once the
    // sink is gone.
    std::string* out_;
    size_t limit_;
};

// Walks depth first, a node's files before its subfolders, and keeps the order the tree holds them
// in, so a comparison tests the sorting too. A folder becomes its path with a trailing slash and
// the value 0.
void Flatten(const ZIP_DIR_NODE& node, const std::string& prefix, std::vector<std::pair<std::string, uint32_t>>& out) {
    for (const ZIP_FILE_ITEM& file : node.files) out.emplace_back(prefix + file.name, file.value);
    for (const ZIP_FOLDER_ITEM& folder : node.folders) {
        out.emplace_back(prefix + folder.name + "/", 0);
        Flatten(*folder.node, prefix + folder.name + "/", out);
    }
}

std::vector<std::pair<std::string, uint32_t>> Flat(const ZIP_DIR_INFO& info) {
    std::vector<std::pair<std::string, uint32_t>> out;
    Flatten(info.GetRoot(), "", out);
    return out;
}

void Add(ZIP_DIR_INFO& info, const std::string& path, uint32_t value) {
    info.AddPath(path.data(), static_cast<uint32_t>(path.size()), value);
}

// Returns the written bytes even if SaveItem fails, since EXPECT_TRUE does not leave the function.
// Tests that expect a refusal call SaveItem themselves.
std::string Save(ZIP_DIR_INFO& info) {
    std::string bytes;
    EXPECT_TRUE(info.SaveItem(new STREAM_HOLDER(new STRING_SINK(&bytes))));
    return bytes;
}

bool Load(ZIP_DIR_INFO& info, const std::string& bytes) {
    BUFFERED_READER reader(new filesys_test::BYTES_STREAM(bytes), 4096);
    return info.LoadItem(reader);
}

TEST(ZipDirInfoTest, PathsBuildFoldersAndFilesInCaseInsensitiveOrder) {
    ZIP_DIR_INFO info;
    // Docs and docs meet in one folder that keeps the spelling seen first. Of the two twins the
    // first stays, with its value 50. The double slash in x//y makes a folder with an empty name
    // inside x.
    Add(info, "a/", 10);
    Add(info, "a/b.txt", 20);
    Add(info, "Docs/Zeta", 30);
    Add(info, "docs/alpha", 40);
    Add(info, "Twin.txt", 50);
    Add(info, "twin.TXT", 60);
    Add(info, "x//y", 70);
    info.FinishNames();
    const std::vector<std::pair<std::string, uint32_t>> expected = {
        {"Twin.txt", 50}, {"a/", 0},          {"a/b.txt", 20}, {"Docs/", 0},
        {"Docs/alpha", 40}, {"Docs/Zeta", 30}, {"x/", 0},       {"x//", 0}, {"x//y", 70}};
    EXPECT_EQ(Flat(info), expected);
    // a, b.txt, Docs, Zeta, alpha, Twin.txt, x, "", y
    EXPECT_EQ(info.GetNameCount(), 9u);
    // Each name counts with its terminating zero, so "a" takes 2 bytes, "b.txt" 6 and the empty
    // name 1; the sum is 38. The second spelling of Docs and the dropped twin add nothing.
    EXPECT_EQ(info.GetNameBytes(), 2u + 6 + 5 + 5 + 6 + 9 + 2 + 1 + 2);
}

TEST(ZipDirInfoTest, AnItemReadsBackIntoAnEqualTree) {
    ZIP_DIR_INFO info;
    // The paths mix spellings of b and c and include the empty folder h/, which has to survive the
    // round trip. Values are the path length times 1000, so b/c/d.txt with 9 characters gets 9000,
    // too large for one byte.
    for (const char* path : {"b/c/d.txt", "b/c/e.txt", "B/f", "g", "h/", "b/C/x"}) Add(info, path, static_cast<uint32_t>(std::string(path).size() * 1000));
    info.FinishNames();
    info.SetDigest(CSTRING::ConstructLiteral("0123456789ABCDEF0123456789ABCDEF"));
    const std::string bytes = Save(info);

    ZIP_DIR_INFO loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(Flat(loaded), Flat(info));
    EXPECT_STREQ(loaded.GetDigest().GetText(), "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(loaded.GetNameCount(), info.GetNameCount());
    EXPECT_EQ(loaded.GetNameBytes(), info.GetNameBytes());
    // Equal bytes on a second save show that the name table and its order came back too, not just
    // the paths that Flat sees.
    EXPECT_EQ(Save(loaded), bytes);
}

TEST(ZipDirInfoTest, AnEmptyTreeStoresNoNamesAndAnEmptyRoot) {
    ZIP_DIR_INFO info;
    info.FinishNames();
    info.SetDigest(CSTRING::ConstructLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // Eleven zero bytes follow the digest: 1 ends its text, 2 hold the name count, 4 the size of
    // the names, and 2 each the root's file and folder counts.
    EXPECT_EQ(Save(info), std::string("D41D8CD98F00B204E9800998ECF8427E") + std::string(1 + 2 + 4 + 2 + 2, '\0'));
}

TEST(ZipDirInfoTest, DamagedItemsAreRefused) {
    ZIP_DIR_INFO info;
    Add(info, "a/b", 7);
    Add(info, "a/c", 8);
    Add(info, "d", 9);
    info.FinishNames();
    info.SetDigest(CSTRING::ConstructLiteral("DIGEST"));
    const std::string good = Save(info);
    // Payload: "DIGEST\0", N = 4 (a, b, c, d), S = 8, names, then the root:
    // F = 1 {d}, D = 1 {a: F = 2 {b, c}, D = 0}.
    const size_t names = 7 + 2 + 4;
    const size_t root = names + 8;
    // The counts are stored low byte first: 04 00 is the 4 names, 08 00 00 00 their 8 bytes.
    ASSERT_EQ(good.substr(7, 6), std::string("\x04\x00\x08\x00\x00\x00", 6));
    ASSERT_EQ(good.substr(names, 8), std::string("a\0b\0c\0d\0", 8));
    // After the names come the file count (2), d as index and value (2 + 4), the folder count (2),
    // a's name index (2), its file count (2), two files (12) and its folder count (2). That is 28
    // bytes from offset 21, so 49 in all.
    ASSERT_EQ(good.size(), root + 2 + 6 + 2 + 2 + 2 + 12 + 2);

    struct CASE {
        const char* what;
        std::string bytes;
    };
    // Overwrites as many bytes as it is given and keeps the length, so the offsets worked out
    // above hold for each patched copy.
    auto patched = [&](size_t at, const std::string& with) {
        std::string bytes = good;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    // With 4 names the highest index is 3, so 4 is just out of range. S must be at least 4, one
    // zero byte per name, and at most 4 * 256 = 1024; the bytes 01 04 make 1025. Five names cannot
    // be found in a block with four terminators. Renaming a, b, c to c, b, a leaves the indexes
    // valid but puts the folder's files in the order b, a.
    const CASE cases[] = {
        {"name index beyond N", patched(root + 2, std::string("\x04\x00", 2))},
        {"folder name index beyond N", patched(root + 10, std::string("\xff\xff", 2))},
        {"S below N", patched(9, std::string("\x03\x00\x00\x00", 4))},
        {"S beyond 256 per name", patched(9, std::string("\x01\x04\x00\x00", 4))},
        {"fewer names than N", patched(7, std::string("\x05\x00", 2))},
        {"names not ended", patched(names + 7, std::string("x", 1))},
        {"files out of order", patched(names, std::string("c\0b\0a", 5))},
        {"cut short", good.substr(0, good.size() - 1)},
        {"bytes after the root", good + std::string(1, '\0')},
        {"empty", std::string()},
    };
    for (const CASE& c : cases) {
        ZIP_DIR_INFO loaded;
        EXPECT_FALSE(Load(loaded, c.bytes)) << c.what;
        // A refused load has to leave the object as empty as a new one, with nothing kept from the
        // part read before the damage.
        EXPECT_TRUE(loaded.GetRoot().files.empty() && loaded.GetRoot().folders.empty()) << c.what;
        EXPECT_EQ(loaded.GetNameCount(), 0u) << c.what;
    }
    ZIP_DIR_INFO loaded;
    EXPECT_TRUE(Load(loaded, good));
}

TEST(ZipDirInfoTest, TreesBeyondTheItemsCountsAreNotStored) {
    ZIP_DIR_INFO many;
    // 70000 different file names and the folder names d0 to d99 make 70100 names, more than the
    // 2-byte name count can hold, although each folder has just 700 files.
    for (uint32_t i = 0; i < 70000; ++i) Add(many, "d" + std::to_string(i % 100) + "/f" + std::to_string(i), i);
    many.FinishNames();
    EXPECT_EQ(many.GetNameCount(), 70100u);
    EXPECT_FALSE(many.IsStorable());
    std::string bytes;
    EXPECT_FALSE(many.SaveItem(new STREAM_HOLDER(new STRING_SINK(&bytes))));
    // The refusal comes before the first byte is written, so no half item is left behind.
    EXPECT_TRUE(bytes.empty());

    ZIP_DIR_INFO wide;
    // The numbers 0 to 65534 give f0 to f65534. The last step wraps to 0 and adds an x, giving
    // f0x, which makes 65536 different names: one more than 16 bits can count.
    for (uint32_t i = 0; i < 65536; ++i) Add(wide, "f" + std::to_string(i % 65535) + (i == 65535 ? "x" : ""), i);
    wide.FinishNames();
    EXPECT_EQ(wide.GetNameCount(), 65536u);
    EXPECT_FALSE(wide.IsStorable());

    ZIP_DIR_INFO short_write;
    Add(short_write, "a", 1);
    short_write.FinishNames();
    std::string partial;
    // The sink takes 3 bytes and then reports short writes; SaveItem has to pass that on as a
    // failure.
    EXPECT_FALSE(short_write.SaveItem(new STREAM_HOLDER(new STRING_SINK(&partial, 3))));
}

using ZipDirInfoBuildTest = ZipTest;

TEST_F(ZipDirInfoBuildTest, TheDigestIsTheMd5OfTheListOfCrcs) {
    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("tree.zip");
    // The order matters, as the digest runs over the joined list. The second twin is part of it
    // although the tree keeps only the first, so the digest covers entries that have no place of
    // their own in the tree.
    const char* const contents[] = {"", "contents of b", "notes", "zeta", "alpha", "beta", "docs a",
                                    "deep", "1", "2", "first twin", "second twin", "dated"};
    std::string listing;
    for (const char* content : contents) {
        char hex[9];
        const uint32_t crc = static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content), static_cast<uInt>(std::string(content).size())));
        // Takes four bits at a time from the top: shift 28 for the first digit, 0 for the last.
        // Leading zeros stay, so 0xA becomes 0000000A. No terminator is written, hence the
        // explicit length of 8 in the append.
        for (int i = 0; i < 8; ++i) hex[i] = "0123456789ABCDEF"[(crc >> (28 - 4 * i)) & 0xF];
        listing.append(hex, 8);
    }
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(listing.data(), static_cast<uint32_t>(listing.size()));
    md5.Final();
    ZIP_DIR_INFO* info = dir->EnsureDirInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetDigest().GetText(), md5.GetDigest().ToHexString().GetText());
    EXPECT_GT(info->GetSize(), info->GetNameBytes());

    std::unique_ptr<ZIP_ROOTDIR> empty = Mount("empty.zip");
    ZIP_DIR_INFO* none = empty->EnsureDirInfo();
    ASSERT_NE(none, nullptr);
    // Without entries there are no CRCs to list, so this is the MD5 of no bytes at all.
    EXPECT_STREQ(none->GetDigest().GetText(), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(none->GetNameCount(), 0u);
    EXPECT_EQ(empty->ListFiles(fs_test::Utf8(""), fs_test::Utf8("*")), nullptr);
}

}  // namespace
