/*
 * Tests the checksum side files that accompany save files, and the choice between the two copies
 * of a save. Most tests update or plant a side file under a temporary device root, then compare
 * its raw bytes or ask for a buffer to be verified against it. Mode 1 stores a length and the last
 * four bytes, mode 2 an MD5 digest, and mode 0 accepts a buffer without a side file. With
 * generations enabled, a number in front of the checksum decides which copy is read and which is
 * overwritten. Since side files stay cached once read, tests take care over which names they
 * reuse.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "filesys/file_checksums.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/save_file.h"
#include "tests/filesys/rootdir_test_support.h"
#include "tests/support/log_capture.h"

namespace file_checksums_test {

using fs_test::DEVICE_ROOT;
using fs_test::W;

namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a negative char would index outside the digit table.
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string LittleEndian(uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

class FileChecksumsTest : public ::testing::Test {
protected:
    void SetUp() override {
        WRITABLE_OS_ROOTDIR::ResetCreateGuards();
        // The folder is created before the root directory over it is mounted.
        std::filesystem::create_directories(device_.Host("/data"));
        root_.Mount(new WRITABLE_OS_ROOTDIR(W(u"/data"), true, false), 100);
    }

    // Writes a side file the way the store does: generation (optional) and
    // the checksum of content.
    void WriteSide(const std::string& name, uint32_t generation, const std::string& checksum) {
        // Generation 0 means no prefix, giving an 8-byte mode 1 file; any other value adds four
        // bytes in front, making 12.
        device_.Write("/data/" + name, (generation ? LittleEndian(generation) : std::string()) + checksum);
    }
    // The mode 1 checksum of a text.
    static std::string Checksum8(const std::string& text) {
        // Takes the last four bytes, or pads a shorter text with zeros at the end. "newest" gives
        // 06 00 00 00 followed by the bytes of "west".
        std::string tail = text.size() >= 4 ? text.substr(text.size() - 4) : text;
        tail.resize(4, '\0');
        return LittleEndian(static_cast<uint32_t>(text.size())) + tail;
    }

    // Declared before root_, so it is destroyed after the mounts that use its folders.
    DEVICE_ROOT device_;
    FILESYS_ROOT root_;
    FILE_CHECKSUMS checksums_;
};

TEST_F(FileChecksumsTest, ModeOneSideFilesHoldLengthAndLastFourBytes) {
    checksums_.SetMode(1);
    struct Case {
        std::string content;
        const char* expected;
    } cases[] = {
        {std::string("abcdef\x01\x02\x03\x04", 10), "0A 00 00 00 01 02 03 04"},
        {"abc", "03 00 00 00 61 62 63 00"},
        {"", "00 00 00 00 00 00 00 00"},
    };
    // The rounds share one file name on purpose: each Update has to replace what the previous
    // round left, or VerifyBuffer would compare against an old checksum.
    for (const Case& c : cases) {
        SAVE_FILE file = SAVE_FILE::Create(&root_, W(u"f.sav"));
        ASSERT_TRUE(checksums_.Update(file, c.content.data(), static_cast<uint32_t>(c.content.size()), WSTRING(), -1));
        EXPECT_EQ(Hex(device_.Read("/data/f.sav.cks")), c.expected) << Hex(c.content);
        EXPECT_TRUE(checksums_.VerifyBuffer(c.content.data(), static_cast<uint32_t>(c.content.size()), &root_,
                                            W(u"f.sav")));
    }
    EXPECT_TRUE(checksums_.GetSideFileExtension().Equals(W(u".cks")));
}

TEST_F(FileChecksumsTest, ModeTwoUsesTheMd5DigestAndChecksTheSideFileSize) {
    checksums_.SetMode(2);
    EXPECT_TRUE(checksums_.GetSideFileExtension().Equals(W(u".md5")));
    SAVE_FILE file = SAVE_FILE::Create(&root_, W(u"g.sav"));
    ASSERT_TRUE(checksums_.Update(file, "abc", 3, WSTRING(), -1));
    // The well-known MD5 digest of "abc". The file holds just these 16 bytes, because generations
    // are not enabled.
    EXPECT_EQ(Hex(device_.Read("/data/g.sav.md5")), "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72");
    EXPECT_TRUE(checksums_.VerifyBuffer("abc", 3, &root_, W(u"g.sav")));
    // Same length as the stored text, so only the digest can tell the two apart.
    EXPECT_FALSE(checksums_.VerifyBuffer("abd", 3, &root_, W(u"g.sav")));

    // A side file of the wrong size fails and is reported.
    test_support::LOG_CAPTURE log("main");
    // Uses a name not verified before, so the planted 12 bytes are read instead of a cached entry.
    device_.Write("/data/h.sav.md5", std::string(12, 'x'));
    EXPECT_FALSE(checksums_.VerifyBuffer("abc", 3, &root_, W(u"h.sav")));
    EXPECT_EQ(log.Count("main", 1, "Checksum VerifyBuffer failed: h.sav.md5, ChecksumSize = 16, FileSize = 12"), 1)
        << log.Dump();
}

TEST_F(FileChecksumsTest, VerificationNeedsASideFileFromAWritableDirectory) {
    checksums_.SetMode(0);
    // With checking off, a missing side file is no failure; the same call in mode 1 below has to
    // fail.
    EXPECT_TRUE(checksums_.VerifyBuffer("abc", 3, &root_, W(u"none.sav")));
    EXPECT_TRUE(checksums_.GetSideFileExtension().IsEmpty());

    checksums_.SetMode(1);
    EXPECT_FALSE(checksums_.VerifyBuffer("abc", 3, &root_, W(u"none.sav")));

    // A matching side file in a read-only directory does not count.
    FILESYS_ROOT readOnly;
    device_.Write("/ro/r.sav.cks", Checksum8("abc"));
    readOnly.Mount(new OS_ROOTDIR(W(u"/ro"), false), 0);
    EXPECT_FALSE(checksums_.VerifyBuffer("abc", 3, &readOnly, W(u"r.sav")));
    // Mounts the same folder again, now as writable. The unchanged side file is then accepted,
    // which shows that the directory type caused the refusal and that the earlier failure was not
    // remembered.
    readOnly.Mount(new WRITABLE_OS_ROOTDIR(W(u"/ro"), false, false), 10);
    EXPECT_TRUE(checksums_.VerifyBuffer("abc", 3, &readOnly, W(u"r.sav")));
}

// Only the side file's name is lowered: "State.SAV" gets "state.sav.cks". Other tests rely on this
// when they plant "_a" files for a copy named "_A".
TEST_F(FileChecksumsTest, SideFileNamesAreLowerCase) {
    checksums_.SetMode(1);
    SAVE_FILE file = SAVE_FILE::Create(&root_, W(u"State.SAV"));
    ASSERT_TRUE(checksums_.Update(file, "abc", 3, WSTRING(), -1));
    EXPECT_TRUE(device_.Exists("/data/state.sav.cks"));
    EXPECT_FALSE(device_.Exists("/data/State.SAV.cks"));
}

// Each row gives the generations of copies A and B, the copy to write, the copy to read and the
// next number, which is one above the copy read. Larger does not always mean newer: 1 counts as
// newer than 64, and 5 as newer than 40. On a tie, B is read and A is written.
TEST_F(FileChecksumsTest, GenerationsChooseTheCopies) {
    checksums_.SetMode(1);
    checksums_.SetGenerationEnabled(true);
    ASSERT_TRUE(checksums_.IsGenerationEnabled());
    struct Case {
        uint32_t a, b;
        const char16_t* write;
        const char16_t* read;
        uint32_t next;
    } cases[] = {
        {64, 1, u"s_A.sav", u"s_B.sav", 2},
        {0, 0, u"s_A.sav", u"s_B.sav", 1},
        {5, 40, u"s_B.sav", u"s_A.sav", 6},
        {5, 6, u"s_A.sav", u"s_B.sav", 7},
        {6, 6, u"s_A.sav", u"s_B.sav", 7},
        {7, 0, u"s_B.sav", u"s_A.sav", 8},
    };
    int round = 0;
    for (const Case& c : cases) {
        // Fresh names per case: read side files stay cached.
        const std::string stem = "s" + std::to_string(++round);
        // Generation 0 in the table stands for a copy without a side file, so none is written and
        // the record has to report 0.
        if (c.a) WriteSide(stem + "_a.sav.cks", c.a, Checksum8("x"));
        if (c.b) WriteSide(stem + "_b.sav.cks", c.b, Checksum8("x"));
        const WSTRING path = fs_test::Wide(stem + ".sav");
        SAVE_FILE file = SAVE_FILE::Create(&root_, path);
        checksums_.PickWriteTarget(file);
        checksums_.PickReadTarget(file);
        EXPECT_EQ(file.generationA, c.a);
        EXPECT_EQ(file.generationB, c.b);
        // Swaps the leading "s" of the table's name for this round's stem: "s_A.sav" becomes
        // "s1_A.sav" in round 1.
        const std::string expectedWrite = stem + fs_test::Narrow(W(c.write)).substr(1);
        const std::string expectedRead = stem + fs_test::Narrow(W(c.read)).substr(1);
        EXPECT_EQ(fs_test::Narrow(file.writePath), expectedWrite) << c.a << "/" << c.b;
        EXPECT_EQ(fs_test::Narrow(file.readPath), expectedRead) << c.a << "/" << c.b;
        EXPECT_EQ(checksums_.NextGeneration(file), c.next) << c.a << "/" << c.b;
    }
}

TEST_F(FileChecksumsTest, UpdateWritesTheNextGenerationToTheOlderCopy) {
    checksums_.SetMode(1);
    checksums_.SetGenerationEnabled(true);
    WriteSide("u_a.sav.cks", 5, Checksum8("old"));
    WriteSide("u_b.sav.cks", 6, Checksum8("new"));
    SAVE_FILE file = SAVE_FILE::Create(&root_, W(u"u.sav"));
    // No target is picked beforehand, so Update itself has to find that A, with 5 against 6, is
    // the older copy.
    ASSERT_TRUE(checksums_.Update(file, "newest", 6, WSTRING(), -1));
    // Generation 7 comes first, then length 6 and "west": 07 00 00 00 06 00 00 00 77 65 73 74.
    EXPECT_EQ(Hex(device_.Read("/data/u_a.sav.cks")), Hex(LittleEndian(7) + Checksum8("newest")));

    // A later record sees copy A as the newer one now.
    SAVE_FILE again = SAVE_FILE::Create(&root_, W(u"u.sav"));
    checksums_.PickReadTarget(again);
    EXPECT_EQ(fs_test::Narrow(again.readPath), "u_A.sav");
    // Verifies by the copy's own path, so the generation in front of the checksum must not be
    // taken for part of it.
    EXPECT_TRUE(checksums_.VerifyBuffer("newest", 6, &root_, W(u"u_A.sav")));
}

TEST_F(FileChecksumsTest, TheCacheKeepsRootsApart) {
    checksums_.SetMode(1);
    FILESYS_ROOT other;
    std::filesystem::create_directories(device_.Host("/other"));
    other.Mount(new WRITABLE_OS_ROOTDIR(W(u"/other"), true, false), 100);
    SAVE_FILE mine = SAVE_FILE::Create(&root_, W(u"same.sav"));
    SAVE_FILE theirs = SAVE_FILE::Create(&other, W(u"same.sav"));
    // Both updates run before the first check. If entries were kept by path alone, the second
    // would replace the first and "mine" would no longer verify.
    ASSERT_TRUE(checksums_.Update(mine, "mine", 4, WSTRING(), -1));
    ASSERT_TRUE(checksums_.Update(theirs, "theirs", 6, WSTRING(), -1));
    EXPECT_TRUE(checksums_.VerifyBuffer("mine", 4, &root_, W(u"same.sav")));
    EXPECT_TRUE(checksums_.VerifyBuffer("theirs", 6, &other, W(u"same.sav")));
    EXPECT_FALSE(checksums_.VerifyBuffer("theirs", 6, &root_, W(u"same.sav")));
}

// The suffix goes before the last dot of the file name. Both slash kinds end a folder, so the dot
// in "a.b\c" is not an extension, and a name without one still gets a trailing dot.
TEST(SaveFileTest, CopyPathsKeepTheFolderAndTheExtension) {
    struct Case {
        const char16_t* path;
        const char* a;
        const char* b;
    } cases[] = {
        {u"state.sav", "state_A.sav", "state_B.sav"},
        {u"state", "state_A.", "state_B."},
        {u"dir/sub\\x.prl", "dir/sub\\x_A.prl", "dir/sub\\x_B.prl"},
        {u"a.b\\c", "a.b\\c_A.", "a.b\\c_B."},
    };
    for (const Case& c : cases) {
        // No root is needed here, since only the paths built by Create are checked.
        const SAVE_FILE file = SAVE_FILE::Create(nullptr, W(c.path));
        EXPECT_EQ(fs_test::Narrow(file.pathA), c.a);
        EXPECT_EQ(fs_test::Narrow(file.pathB), c.b);
    }
}

}  // namespace

}  // namespace file_checksums_test
