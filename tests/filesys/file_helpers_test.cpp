/*
 * These tests run the file helper functions against memory streams, fake directories and real
 * folders below a device root, and compare results with values worked out by hand. Data goes from
 * a stream or directory through a helper into a buffer, hash or range list. Several tests fill the
 * output with stale content first, which shows that a call replaces what was there, even when it
 * fails. Fault settings and piece sizes on the fakes produce short and failing reads on demand.
 * Raw pointers returned by the open, read and find functions go into unique_ptr, because the
 * caller owns them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "basic/hash128.h"
#include "basic/memory_buffer.h"
#include "filesys/file_helpers.h"
#include "filesys/filesys_root.h"
#include "filesys/memory_block_stream.h"
#include "filesys/os_rootdir.h"
#include "filesys/rootdir_proxy.h"
#include "filesys/string_range.h"
#include "tests/filesys/filesys_test_support.h"
#include "tests/filesys/rootdir_test_support.h"

namespace file_helpers_test {

using fs_test::W;
using fs_test::DEVICE_ROOT;
using fs_test::FAKE_DIR;
using fs_test::Narrow;
using fs_test::Utf8;

namespace {

// Asks nothing: any question fails the test.
class SILENT_DIR : public FAKE_DIR {
public:
    SILENT_DIR() : FAKE_DIR("silent", true) {}
    FILE_INFO* GetFileInfo(const CSTRING& path) override {
        ADD_FAILURE() << "asked for " << path.GetText();
        return nullptr;
    }
    bool CreateDirectory(const CSTRING& path) override {
        ADD_FAILURE() << "created " << path.GetText();
        return false;
    }
};

// A path without a folder part, or with only a leading slash or backslash, succeeds without a
// question to the directory. For other paths the result tells whether the parent is a usable
// folder, which is created first if need be.
TEST(EnsureParentDirectory, ChecksOrCreatesTheFolderOfAFile) {
    SILENT_DIR silent;
    EXPECT_TRUE(EnsureParentDirectory(silent, W(u"c.txt")));
    EXPECT_TRUE(EnsureParentDirectory(silent, W(u"\\c.txt")));
    EXPECT_TRUE(EnsureParentDirectory(silent, W(u"/c.txt")));

    DEVICE_ROOT device;
    device.Write("/base/ro/b/keep.txt", "k");
    device.Write("/base/file", "not a folder");
    // The folder exists but loses its write permission, so existence alone must not be enough for
    // ro/b/c.txt to succeed.
    std::filesystem::permissions(device.Host("/base/ro/b"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    WRITABLE_OS_ROOTDIR dir(W(u"/base"), false, false);
    EXPECT_FALSE(EnsureParentDirectory(dir, W(u"ro/b/c.txt")));
    // Here the parent exists as a plain file, so it can neither serve as a folder nor be created
    // as one.
    EXPECT_FALSE(EnsureParentDirectory(dir, W(u"file/c.txt")));
    // Three levels are absent, and one call creates new, new/a and new/a/b. The later call with
    // backslashes finds them already there and still succeeds.
    EXPECT_TRUE(EnsureParentDirectory(dir, W(u"new/a/b/c.txt")));
    EXPECT_TRUE(std::filesystem::is_directory(device.Host("/base/new/a/b")));
    EXPECT_TRUE(EnsureParentDirectory(dir, W(u"new\\a\\b\\d.txt")));
    // Entries in a folder without write permission cannot be deleted by an ordinary user, so the
    // permission is restored before the test ends.
    std::filesystem::permissions(device.Host("/base/ro/b"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);

    // A directory that is not writable cannot create the absent folder: the call fails and leaves
    // nothing on disk.
    OS_ROOTDIR readOnly(W(u"/base"), false);
    EXPECT_FALSE(EnsureParentDirectory(readOnly, W(u"other/c.txt")));
    EXPECT_FALSE(device.Exists("/base/other"));
}

TEST(FileEntryFingerprint, MixesTimeSizePrioritiesAndKey) {
    DIR_ENTRY entry;
    entry.key = WSTRING::ConstructLiteral(u"maps\\Europe.zip");
    // The two halves differ so that their order shows in the hash: the high word 1 is mixed before
    // the low word 2.
    entry.lastWriteTime = 0x0000000100000002ull;
    entry.size = 300;
    HASH128 hash;
    FileEntryFingerprint(entry, hash);

    HASH128 expected;
    // The order of the words matters as much as their values. The key text follows the four
    // numbers, so a change to this sequence changes existing fingerprints.
    for (uint32_t word : {1u, 2u, 300u, 0u}) expected.MixWord(word);
    expected.UpdateWString(u"maps\\Europe.zip");
    EXPECT_TRUE(HASH128::Equals(hash, expected));

    // The key is cleaned first but keeps its case.
    DIR_ENTRY slashed = entry;
    // The double forward slash is reduced to a single backslash before hashing, so both spellings
    // of the key give one fingerprint.
    slashed.key = WSTRING::ConstructLiteral(u"maps//Europe.zip");
    HASH128 same;
    FileEntryFingerprint(slashed, same);
    EXPECT_TRUE(HASH128::Equals(hash, same));
    DIR_ENTRY lower = entry;
    lower.key = WSTRING::ConstructLiteral(u"maps\\europe.zip");
    HASH128 other;
    FileEntryFingerprint(lower, other);
    EXPECT_FALSE(HASH128::Equals(hash, other));
    DIR_ENTRY held = entry;
    // Only the priorities differ from the first entry, so they alone must alter the hash.
    held.priorities = {100, 101};
    HASH128 twice;
    FileEntryFingerprint(held, twice);
    EXPECT_FALSE(HASH128::Equals(hash, twice));
}

TEST(ReadStreamRest, ReadsFromThePositionToTheEnd) {
    MEMORY_BLOCK_STREAM stream(16);
    ASSERT_EQ(stream.Write("0123456789", 10), 10);
    // Stale bytes make the next check meaningful: after the write the position is 10, the rest is
    // empty, and the vector must still be cleared.
    std::vector<uint8_t> out{9, 9};
    EXPECT_TRUE(ReadStreamRest(stream, out));  // at the end
    EXPECT_TRUE(out.empty());
    // From position 4 of 10 the rest is six bytes.
    ASSERT_TRUE(stream.Seek(4, SEEK_FROM_START));
    EXPECT_TRUE(ReadStreamRest(stream, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), "456789");

    // Fewer bytes than the size promises: false and nothing kept.
    FAKE_DIR dir("d", false);
    dir.files["f"] = std::string(100, 'x');
    // The file reports 100 bytes but reading breaks at 50, so the bytes already delivered must be
    // dropped along with the result.
    dir.faults.failReadAt = 50;
    std::unique_ptr<FILE_STREAM> failing(dir.Open(Utf8("f"), 1, 3));
    EXPECT_FALSE(ReadStreamRest(*failing, out));
    EXPECT_TRUE(out.empty());

    // Through a directory.
    dir.faults = fs_test::FAKE_FAULTS();
    EXPECT_TRUE(dir.ReadFileToBuffer(W(u"f"), out));
    EXPECT_EQ(out.size(), 100u);
    // The vector still holds 100 bytes from the read before, and a failed lookup has to empty it.
    EXPECT_FALSE(dir.ReadFileToBuffer(W(u"missing"), out));
    EXPECT_TRUE(out.empty());
    std::unique_ptr<MEMORY_BUFFER> whole(dir.ReadWholeFile(Utf8("f"), true, false));
    ASSERT_NE(whole, nullptr);
    // The 100 bytes of the file are followed by two zero bytes, giving 102.
    EXPECT_EQ(whole->GetSize(), 102u);
}

TEST(ReadUtf16TextAt, ReadsLittleEndianUnitsUpToTheZeroUnit) {
    // "Ab" and U+00E9 at offset 2, then an unterminated "c" at offset 10.
    const std::string bytes("--A\0b\0\xE9\0\0\0c\0", 12);
    struct Case {
        const char* name;
        int64_t offset;
        // Counts 16-bit units without the zero unit: three units fit a limit of 3, while a limit
        // of 2 fails at the third and keeps the first two.
        size_t limit;
        uint32_t chunk;
        // True only if the zero unit was reached. On failure the text holds the complete units
        // read so far, such as "c" from offset 10, and a lone byte at offset 11 adds nothing.
        bool read;
        std::u16string text;
    };
    const Case cases[] = {
        {"a text", 2, SIZE_MAX, 0, true, u"Ab\u00E9"},
        {"a text in odd pieces", 2, SIZE_MAX, 1, true, u"Ab\u00E9"},
        {"the zero unit at once", 8, SIZE_MAX, 0, true, u""},
        {"the stream ends first", 10, SIZE_MAX, 0, false, u"c"},
        {"half a unit at the end", 11, SIZE_MAX, 0, false, u""},
        {"the seek fails", 13, SIZE_MAX, 0, false, u""},
        {"exactly the limit", 2, 3, 0, true, u"Ab\u00E9"},
        {"over the limit", 2, 2, 0, false, u"Ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filesys_test::BYTES_STREAM stream(bytes);
        // With one byte per read, a unit arrives in two halves that must be joined before it is
        // compared with zero.
        stream.chunk = c.chunk;
        std::u16string text = u"old";
        EXPECT_EQ(ReadUtf16TextAt(stream, c.offset, text, c.limit), c.read);
        EXPECT_EQ(text, c.text);
    }
}

// Short reads are continued, not taken as the end. With pieces of four, a request for 11 of 10
// bytes gets 4, 4 and 2, then nothing more, and fails.
TEST(ReadStreamExactly, CollectsPiecesUntilTheSizeOrFails) {
    struct Case {
        const char* name;
        uint32_t chunk;       // most bytes one read delivers (0: all)
        int64_t failReadAt;   // -1: never
        uint32_t size;
        bool read;
    };
    const Case cases[] = {
        {"in one read", 0, -1, 10, true},
        {"in pieces of three", 3, -1, 10, true},
        {"nothing asked", 0, -1, 0, true},
        {"the stream ends first", 4, -1, 11, false},
        {"a read fails", 3, 6, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        filesys_test::BYTES_STREAM stream("0123456789");
        stream.chunk = c.chunk;
        stream.failReadAt = c.failReadAt;
        std::string out(c.size, '-');
        EXPECT_EQ(ReadStreamExactly(stream, &out[0], c.size), c.read);
        // After a failure the buffer may be partly filled, so its content is compared only on
        // success.
        if (c.read) {
            EXPECT_EQ(out, std::string("0123456789").substr(0, c.size));
        }
    }
}

TEST(FileFunctions, OpenReadAndFindThroughARoot) {
    FILESYS_ROOT root;
    auto* dir = new FAKE_DIR("d", false);
    // The key has a forward slash while the requests below use a backslash, so the lookup depends
    // on the separators being converted.
    dir->files["config/a.ini"] = "abc";
    dir->listings["voices"] = {"voice_en", "voice_de"};
    root.Mount(dir, 0);

    std::unique_ptr<FILE_STREAM> stream(OpenFileW(&root, W(u"config\\a.ini"), 1, 3, -1, 0));
    ASSERT_NE(stream, nullptr);
    // A null root is allowed and gives a null stream.
    EXPECT_EQ(OpenFileW(nullptr, W(u"config\\a.ini"), 1, 3, -1, 0), nullptr);
    std::unique_ptr<FILE_STREAM> direct(OpenFileInW(dir, W(u"config\\a.ini"), 1, 3));
    ASSERT_NE(direct, nullptr);

    std::unique_ptr<MEMORY_BUFFER> buffer(ReadWholeFileW(&root, W(u"config\\a.ini"), -1, true, false));
    ASSERT_NE(buffer, nullptr);
    // Three bytes of text plus two zero bytes. The terminator is what lets the next line read the
    // data as a C string.
    ASSERT_EQ(buffer->GetSize(), 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->GetData())), "abc");
    EXPECT_EQ(ReadWholeFileW(&root, W(u"config\\none.ini"), -1, true, false), nullptr);

    std::unique_ptr<DIR_LISTING> found(FindFilesW(&root, W(u"voices"), W(u"voice*")));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->size(), 2u);
    EXPECT_EQ(std::unique_ptr<DIR_LISTING>(FindFilesW(static_cast<ROOTDIR*>(dir), W(u"voices"), W(u"voice*")))->size(), 2u);
}

// voice_file.txt matches the mask but is a file, and other is a folder that does not match, which
// leaves voice_en. The leading backslash in the search path still means a folder below /base.
TEST(FileFunctions, FindFilesListsOnlySubFolders) {
    DEVICE_ROOT device;
    device.Write("/base/voices/voice_en/info.ini", "en");
    device.Write("/base/voices/voice_file.txt", "file");
    device.Write("/base/voices/other/x", "x");
    ROOTDIR_PROXY dir(new OS_ROOTDIR(W(u"/base"), false));
    std::unique_ptr<DIR_LISTING> found(FindFilesW(&dir, W(u"\\voices"), W(u"voice*")));
    ASSERT_NE(found, nullptr);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(Narrow(found->begin()->second.name), "voice_en");
}

// Expected pairs are start and length. In "a,,b" the empty part is {2, 0}. Even when empty parts
// are kept, ",a," yields nothing after its last separator, and an empty text yields no range.
TEST(StringRanges, SplitAtKeepsEmptyPartsOnlyWhenAsked) {
    struct Case {
        const char16_t* text;
        bool keepEmpty;
        std::vector<std::pair<int32_t, int32_t>> ranges;
    } cases[] = {
        {u"a,,b", true, {{0, 1}, {2, 0}, {3, 1}}},
        {u"a,,b", false, {{0, 1}, {3, 1}}},
        {u",a,", true, {{0, 0}, {1, 1}}},
        {u",a,", false, {{1, 1}}},
        {u"", true, {}},
        {u"abc", false, {{0, 3}}},
        {u"a;b,c", false, {{0, 1}, {2, 1}, {4, 1}}},
    };
    // The list is reused across the cases and starts with a bogus range, so SplitAt must clear it
    // before adding its own.
    std::vector<STRING_RANGE> out{{7, 7}};
    for (const Case& c : cases) {
        SplitAt(out, WSTRING::ConstructLiteral(c.text), u",;", 2, c.keepEmpty);
        std::vector<std::pair<int32_t, int32_t>> got;
        for (const STRING_RANGE& r : out) got.emplace_back(r.start, r.length);
        EXPECT_EQ(got, c.ranges) << Narrow(WSTRING::ConstructLiteral(c.text)) << " " << c.keepEmpty;
    }
}

// The offset moves the start and shortens the length, so {10, 5} with offset 2 becomes {12, 3}. A
// negative offset counts as 0. Offset 7 goes beyond the five units: the start still moves to 17,
// but the length stops at 0 instead of turning negative.
TEST(StringRanges, SubRangeCutsTheFront) {
    struct Case {
        int32_t offset;
        int32_t start;
        int32_t length;
    } cases[] = {{-3, 10, 5}, {0, 10, 5}, {2, 12, 3}, {5, 15, 0}, {7, 17, 0}};
    for (const Case& c : cases) {
        STRING_RANGE out{0, 0};
        STRING_RANGE::SubRange(STRING_RANGE{10, 5}, out, c.offset);
        EXPECT_EQ(out.start, c.start) << c.offset;
        EXPECT_EQ(out.length, c.length) << c.offset;
    }
}

TEST(StringRanges, NarrowTextWidensByteByByteAndTextsConcatenate) {
    const WSTRING widened = ConstructFromNarrowCStr("oVU8\xC4");
    ASSERT_EQ(widened.GetLength(), 5);
    // The byte 0xC4 must become U+00C4. Widening it as a signed char would extend the sign and
    // give 0xFFC4.
    EXPECT_EQ(widened.GetText()[4], u'\u00C4');
    EXPECT_TRUE(ConstructFromNarrowCStr(nullptr).IsEmpty());
    const char16_t* text = u"SOFTWARE\\";
    EXPECT_EQ(Narrow(ConcatTextWString2(text, WSTRING::ConstructLiteral(u"oVU8"))), "SOFTWARE\\oVU8");
}

}  // namespace

}  // namespace file_helpers_test
