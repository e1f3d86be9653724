/*
 * Checks how save files are read, written and deleted, either as one plain file or as two copies,
 * A and B, that take turns. Each copy has a side file with a generation number and a checksum: the
 * newer valid copy is read, and a save goes to the other, so the last good save survives a failed
 * write. The tests plant copies on the device, go through the save functions, and compare files
 * and generations afterwards. A gated directory makes chosen opens, reads or writes fail and
 * counts write opens, which shows whether a save touched the device.
 */
#include <gtest/gtest.h>

#include <string>

#include "basic/memory.h"
#include "filesys/file_checksums.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/implementation/storage/save_file_io.h"
#include "tests/kvcore/storage/storage_test_support.h"

using storage_test::Bytes;
using storage_test::GATED_DIR;
using storage_test::Wide;

namespace {

// Lowest byte first whatever the machine: 7 becomes 07 00 00 00.
std::string LittleEndian(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The mode 1 checksum: length, then the last four bytes.
std::string Checksum(const std::string& text) {
    // Text shorter than four bytes is padded with zeros. "newest" gives length 6 and "west"; "a"
    // gives length 1, then "a" and three zeros.
    std::string tail = text.size() >= 4 ? text.substr(text.size() - 4) : text;
    tail.resize(4, '\0');
    return LittleEndian(static_cast<uint32_t>(text.size())) + tail;
}

class SaveFileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        WRITABLE_OS_ROOTDIR::ResetCreateGuards();
        device_.MakeFolder("/data");
        // The root is given the directory and this pointer is merely borrowed, to set and clear
        // failures, so the fixture does not delete it.
        dir_ = new GATED_DIR("/data");
        root_.Mount(dir_, 100);
        checksums_ = FILE_CHECKSUMS::Create();
        checksums_->SetMode(1);
        checksums_->SetGenerationEnabled(true);
    }
    void TearDown() override { FILE_CHECKSUMS::Destroy(); }

    // A copy with its side file: "<stem>_<copy>.sav" and its ".cks".
    void PutCopy(const std::string& stem, char copy, uint32_t generation, const std::string& content,
                 const std::string& checked) {
        // Copy 'B' becomes 'b': the data file carries the upper-case letter and its side file the
        // lower-case one.
        const std::string lower(1, static_cast<char>(copy - 'A' + 'a'));
        device_.Write("/data/" + stem + "_" + std::string(1, copy) + ".sav", content);
        // Four bytes of generation come before the eight of checksum. Passing a "checked" text
        // other than the content plants a copy that does not match its side file.
        device_.Write("/data/" + stem + "_" + lower + ".sav.cks", LittleEndian(generation) + Checksum(checked));
    }
    std::string Read(const std::string& path, int32_t twoCopies = 1) {
        void* data = nullptr;
        uint32_t size = 0;
        if (!ReadSaveFile(root_, Wide(path), twoCopies, 0, &data, &size)) {
            EXPECT_EQ(data, nullptr);
            EXPECT_EQ(size, 0u);
            return "<none>";
        }
        const std::string text = Bytes(data, size);
        // A loaded buffer belongs to the caller, so it is freed once its bytes are copied into the
        // string.
        FreeMemory(data);
        return text;
    }
    bool Write(const std::string& path, const std::string& text, int32_t twoCopies = 1, CSTRING* reason = nullptr) {
        CSTRING ignored;
        return WriteSaveFile(root_, Wide(path), text.data(), static_cast<uint32_t>(text.size()), twoCopies, 0, -1,
                             false, reason ? reason : &ignored);
    }
    // Combines the two lowest bytes, which is enough for the small generations used here. A side
    // file too short to hold a generation gives 0.
    uint32_t SideGeneration(const std::string& sideFile) {
        const std::string bytes = device_.Read("/data/" + sideFile);
        if (bytes.size() < 4) return 0;
        return uint32_t(uint8_t(bytes[0])) | (uint32_t(uint8_t(bytes[1])) << 8);
    }

    storage_test::DEVICE_ROOT device_;
    FILESYS_ROOT root_;
    GATED_DIR* dir_ = nullptr;
    FILE_CHECKSUMS* checksums_ = nullptr;
};

TEST_F(SaveFileIoTest, TheNewerCopyIsReadAndTheOlderOneWritten) {
    PutCopy("s", 'A', 5, "older", "older");
    PutCopy("s", 'B', 6, "newer", "newer");
    EXPECT_EQ(Read("s.sav"), "newer");
    // B has generation 6 and is the newer, so the save replaces A and gives it 6 + 1 = 7. B stays
    // as it was, to fall back on.
    ASSERT_TRUE(Write("s.sav", "newest"));
    EXPECT_EQ(device_.Read("/data/s_A.sav"), "newest");
    EXPECT_EQ(SideGeneration("s_a.sav.cks"), 7u);
    EXPECT_EQ(device_.Read("/data/s_B.sav"), "newer");
    // A fresh record reads the copies again.
    EXPECT_EQ(Read("s.sav"), "newest");
    // With A at 7 the roles have swapped: B is now the older one and gets generation 8.
    ASSERT_TRUE(Write("s.sav", "next"));
    EXPECT_EQ(device_.Read("/data/s_B.sav"), "next");
    EXPECT_EQ(SideGeneration("s_b.sav.cks"), 8u);
    EXPECT_EQ(Read("s.sav"), "next");
}

TEST_F(SaveFileIoTest, AFarNewerGenerationCountsAsWrappedAround) {
    PutCopy("w", 'A', 5, "copy a", "copy a");
    // 40 is 35 ahead of 5, too far for copies that take turns, so B is taken for the older one
    // from before a wrap. The save therefore goes over B and continues from A with 5 + 1 = 6.
    PutCopy("w", 'B', 40, "copy b", "copy b");
    EXPECT_EQ(Read("w.sav"), "copy a");
    ASSERT_TRUE(Write("w.sav", "over b"));
    EXPECT_EQ(device_.Read("/data/w_B.sav"), "over b");
    EXPECT_EQ(SideGeneration("w_b.sav.cks"), 6u);
    EXPECT_EQ(device_.Read("/data/w_A.sav"), "copy a");
}

TEST_F(SaveFileIoTest, ACopyThatDoesNotMatchItsSideFileIsDeletedAndTheOtherRead) {
    PutCopy("m", 'A', 5, "good", "good");
    // B has the higher generation but its checksum belongs to another text. It is removed along
    // with its side file, and A is read instead.
    PutCopy("m", 'B', 6, "damaged", "what was saved");
    EXPECT_EQ(Read("m.sav"), "good");
    EXPECT_FALSE(device_.Exists("/data/m_B.sav"));
    EXPECT_FALSE(device_.Exists("/data/m_b.sav.cks"));
    EXPECT_EQ(device_.Read("/data/m_A.sav"), "good");
    EXPECT_TRUE(device_.Exists("/data/m_a.sav.cks"));
    // The next save goes to the copy that went.
    ASSERT_TRUE(Write("m.sav", "repaired"));
    EXPECT_EQ(device_.Read("/data/m_B.sav"), "repaired");
    EXPECT_EQ(Read("m.sav"), "repaired");
}

TEST_F(SaveFileIoTest, ACopyThatCannotBeReadIsKeptAndTheLoadFails) {
    // Unlike a damaged copy, one that merely cannot be read may still be good. The load fails
    // rather than quietly returning "older", and nothing is deleted.
    struct Case {
        const char* name;
        bool failOpen;
    } cases[] = {{"cannot be opened", true}, {"reads short", false}};
    int round = 0;
    for (const Case& c : cases) {
        // A new stem for each round, k1 and then k2, so that nothing remembered about the first
        // pair of copies affects the second.
        const std::string stem = "k" + std::to_string(++round);
        PutCopy(stem, 'A', 5, "older", "older");
        PutCopy(stem, 'B', 6, "newer", "newer");
        if (c.failOpen) {
            dir_->FailOpens(stem + "_B.sav");
        } else {
            dir_->FailReads(stem + "_B.sav");
        }
        EXPECT_EQ(Read(stem + ".sav"), "<none>") << c.name;
        dir_->Heal();
        EXPECT_EQ(device_.Read("/data/" + stem + "_B.sav"), "newer") << c.name;
        EXPECT_TRUE(device_.Exists("/data/" + stem + "_b.sav.cks")) << c.name;
        // Once the fault is gone the newer copy loads again, so the failure itself must not be
        // remembered.
        EXPECT_EQ(Read(stem + ".sav"), "newer") << c.name;
    }
}

TEST_F(SaveFileIoTest, PlainFilesAreReadWhenNoCopyHasASideFile) {
    device_.Write("/data/p.sav", "plain");
    // The two-copy read falls back to the plain name when it finds no copies; the next line reads
    // it directly.
    EXPECT_EQ(Read("p.sav"), "plain");
    EXPECT_EQ(Read("p.sav", 0), "plain");
    EXPECT_EQ(Read("missing.sav"), "<none>");
    // Without the two copies the plain file is written, without side file.
    ASSERT_TRUE(Write("q.sav", "single", 0));
    EXPECT_EQ(device_.Read("/data/q.sav"), "single");
    EXPECT_FALSE(device_.Exists("/data/q_A.sav"));
    EXPECT_FALSE(device_.Exists("/data/q.sav.cks"));
}

TEST_F(SaveFileIoTest, AWriteThatFailsBeforeItsRenameLeavesTheOldFile) {
    device_.Write("/data/old.sav", "old content");
    // New content goes to a ".new" file that is renamed over the old one at the end. Failing that
    // first step therefore leaves old.sav untouched.
    dir_->FailWrites("old.sav.new");
    CSTRING reason;
    EXPECT_FALSE(Write("old.sav", "new content", 0, &reason));
    EXPECT_STREQ(reason.GetText(), "cannot create the temporary file");
    EXPECT_EQ(device_.Read("/data/old.sav"), "old content");

    // A copy whose write fails keeps both copies and their generations.
    PutCopy("c", 'A', 5, "older", "older");
    PutCopy("c", 'B', 6, "newer", "newer");
    // A is the older copy and so the target of the save. Its generation must stay 5: a raised
    // number on old bytes would make it pass for the newer copy.
    dir_->FailWrites("c_A.sav.new");
    EXPECT_FALSE(Write("c.sav", "lost"));
    EXPECT_EQ(device_.Read("/data/c_A.sav"), "older");
    EXPECT_EQ(SideGeneration("c_a.sav.cks"), 5u);
    EXPECT_EQ(Read("c.sav"), "newer");
}

TEST_F(SaveFileIoTest, ASaveOfWhatIsThereAlreadyWritesNothing) {
    // Two copies: each copy takes the bytes once; from then on a save of
    // the same bytes leaves both copies and their generations alone.
    ASSERT_TRUE(Write("u.sav", "same"));
    ASSERT_TRUE(Write("u.sav", "same"));
    EXPECT_EQ(device_.Read("/data/u_A.sav"), "same");
    EXPECT_EQ(device_.Read("/data/u_B.sav"), "same");
    const int writes = dir_->WriteOpens("u_A.sav.new") + dir_->WriteOpens("u_B.sav.new");
    // Side files are counted too, since a save that merely raised a generation would still write
    // to the device.
    const int sideWrites = dir_->WriteOpens("u_a.sav.cks.new") + dir_->WriteOpens("u_b.sav.cks.new");
    // The first save went to A with generation 1, the second to B with generation 2; from the
    // third on both hold the bytes.
    EXPECT_EQ(writes, 2);
    ASSERT_TRUE(Write("u.sav", "same"));
    EXPECT_EQ(dir_->WriteOpens("u_A.sav.new") + dir_->WriteOpens("u_B.sav.new"), writes);
    EXPECT_EQ(dir_->WriteOpens("u_a.sav.cks.new") + dir_->WriteOpens("u_b.sav.cks.new"), sideWrites);
    EXPECT_EQ(SideGeneration("u_a.sav.cks"), 1u);
    EXPECT_EQ(SideGeneration("u_b.sav.cks"), 2u);

    // Other bytes, or a copy whose side file no longer vouches for them,
    // are written as before.
    struct Case {
        const char* name;
        const char* stem;
        const char* newerChecked;  // what the newer copy's side file vouches for
        const char* saved;
    } cases[] = {
        {"other bytes", "v1", "kept", "changed"},
        {"same length, other bytes", "v2", "kept", "KEPT"},
        {"side file of other bytes", "v3", "else", "kept"},
    };
    for (const Case& c : cases) {
        PutCopy(c.stem, 'A', 5, "kept", "kept");
        PutCopy(c.stem, 'B', 6, "kept", c.newerChecked);
        ASSERT_TRUE(Write(std::string(c.stem) + ".sav", c.saved)) << c.name;
        EXPECT_EQ(dir_->WriteOpens(std::string(c.stem) + "_A.sav.new"), 1) << c.name;
        EXPECT_EQ(device_.Read("/data/" + std::string(c.stem) + "_A.sav"), c.saved) << c.name;
        // In each case the save goes to A, and its generation follows B's 6.
        EXPECT_EQ(SideGeneration(std::string(c.stem) + "_a.sav.cks"), 7u) << c.name;
    }

    // A single file: written when it differs, left alone when it holds the
    // bytes.
    ASSERT_TRUE(Write("p.sav", "plain", 0));
    ASSERT_TRUE(Write("p.sav", "plain", 0));
    // Two equal saves open the temporary file once; the different third one brings the count to 2.
    EXPECT_EQ(dir_->WriteOpens("p.sav.new"), 1);
    ASSERT_TRUE(Write("p.sav", "plainer", 0));
    EXPECT_EQ(dir_->WriteOpens("p.sav.new"), 2);
    EXPECT_EQ(device_.Read("/data/p.sav"), "plainer");
}

TEST_F(SaveFileIoTest, CopiesOfAPathWithFoldersStayInTheFolder) {
    device_.MakeFolder("/data/dir");
    // The copy letter is added to the file name and not to the folder, so dir\f.sav becomes
    // dir/f_A.sav.
    ASSERT_TRUE(Write("dir\\f.sav", "in folder"));
    EXPECT_EQ(device_.Read("/data/dir/f_A.sav"), "in folder");
    EXPECT_TRUE(device_.Exists("/data/dir/f_a.sav.cks"));
    EXPECT_EQ(Read("dir\\f.sav"), "in folder");
}

TEST_F(SaveFileIoTest, DeletingRemovesTheFileTheCopiesAndTheirSideFiles) {
    device_.Write("/data/d.sav", "plain");
    device_.Write("/data/d.sav.cks", "side");
    PutCopy("d", 'A', 5, "a", "a");
    PutCopy("d", 'B', 6, "b", "b");
    // Read before deleting, so that the side files are already cached. Otherwise the last check
    // could not show that deleting clears that cache as well.
    EXPECT_EQ(Read("d.sav"), "b");
    DeleteSaveFile(root_, Wide("d.sav"));
    for (const char* file : {"d.sav", "d.sav.cks", "d_A.sav", "d_a.sav.cks", "d_B.sav", "d_b.sav.cks"}) {
        EXPECT_FALSE(device_.Exists(std::string("/data/") + file)) << file;
    }
    // The cached side files went too: nothing is read back.
    EXPECT_EQ(Read("d.sav"), "<none>");
}

}  // namespace
