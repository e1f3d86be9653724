/*
 * Tests the proxy that answers for an inner directory under a mount prefix. A path such as
 * "/card/update/sync/a.ini" is matched against the prefix, cut and passed on to "/medium" as the
 * rest, while the keys of a listing get the prefix back. Limits on memory images, write access and
 * queries are covered too. The proxy keeps its last error between calls, so the order of the opens
 * within a test matters.
 */
#include <gtest/gtest.h>

#include <memory>

#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/os_rootdir.h"
#include "filesys/rootdir_proxy.h"
#include "filesys/stream_codes.h"
#include "tests/filesys/rootdir_test_support.h"

namespace rootdir_proxy_test {

using fs_test::W;
using fs_test::DEVICE_ROOT;
using fs_test::Narrow;
using fs_test::Utf8;

namespace {

class RootdirProxyTest : public ::testing::Test {
protected:
    void SetUp() override {
        device_.Write("/medium/sync/a.ini", "[a]");
        // A decoy for "/card/update2/a.ini": if the prefix were compared as plain text, cutting it
        // would leave "2/a.ini", and this file would be opened or deleted by mistake.
        device_.Write("/medium/2/a.ini", "two");
        // Set with backslashes while the tests mostly ask with slashes, so matching has to treat
        // both as separators.
        proxy_.SetMountPrefix(W(u"\\card\\update"));
    }

    std::unique_ptr<FILE_STREAM> Open(const std::string& path, uint32_t flags = OPEN_READ) {
        return std::unique_ptr<FILE_STREAM>(proxy_.Open(Utf8(path), flags, OPEN_EXISTING_DISPOSITION));
    }

    DEVICE_ROOT device_;
    ROOTDIR_PROXY proxy_{new WRITABLE_OS_ROOTDIR(W(u"/medium"), false, false)};
};

TEST_F(RootdirProxyTest, PrefixMatchesWholeComponentsAndIsCutOff) {
    std::unique_ptr<FILE_STREAM> stream = Open("/card/update/sync/a.ini");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs_test::ReadAllText(*stream), "[a]");
    EXPECT_EQ(proxy_.GetLastError(), 0);

    // A failed open leaves its error; refused paths leave it alone.
    EXPECT_EQ(Open("/card/update/sync/missing.ini"), nullptr);
    EXPECT_EQ(proxy_.GetLastError(), FILE_OPEN_FAILED);
    // In turn: another folder, a longer component, a prefix cut short and a missing leading
    // separator. The error expected is the one left by the failed open above, because refused
    // paths do not set their own.
    for (const char* refused : {"/card/other/a.ini", "/card/update2/a.ini", "/card/updat", "card/update/sync/a.ini"}) {
        EXPECT_EQ(Open(refused), nullptr) << refused;
        EXPECT_EQ(proxy_.GetLastError(), FILE_OPEN_FAILED) << refused;
        EXPECT_EQ(std::unique_ptr<FILE_INFO>(proxy_.GetFileInfo(Utf8(refused))), nullptr) << refused;
        EXPECT_FALSE(proxy_.DeleteFile(Utf8(refused))) << refused;
    }
    EXPECT_TRUE(device_.Exists("/medium/2/a.ini"));
    EXPECT_NE(Open("/card/update\\sync\\a.ini"), nullptr);

    // A prefix with a trailing separator also names its own folder.
    proxy_.SetMountPrefix(W(u"/card/update/"));
    EXPECT_NE(Open("/card/update/sync/a.ini"), nullptr);
    std::unique_ptr<DIR_LISTING> top(proxy_.ListDirs(Utf8("/card/update"), Utf8("*.*")));
    ASSERT_NE(top, nullptr);
    // The folders "sync" and "2" of the inner directory, reached without the trailing separator.
    EXPECT_EQ(top->size(), 2u);

    // An empty prefix passes every path.
    proxy_.SetMountPrefix(W(u""));
    EXPECT_NE(Open("sync\\a.ini"), nullptr);
    EXPECT_NE(Open("/2/a.ini"), nullptr);
}

TEST_F(RootdirProxyTest, ListingKeysCarryThePrefix) {
    std::unique_ptr<DIR_LISTING> listing(proxy_.ListFiles(Utf8("/card/update/sync"), Utf8("*.ini")));
    ASSERT_NE(listing, nullptr);
    ASSERT_EQ(listing->size(), 1u);
    const std::string key = Narrow(listing->begin()->first);
    // Either separator may stand between prefix and rest, so both spellings are accepted. What
    // counts is that the key works as a path, which the open below checks.
    EXPECT_TRUE(key == "/card/update/sync\\a.ini" || key == "/card/update\\sync\\a.ini") << key;
    EXPECT_EQ(Narrow(listing->begin()->second.key), key);
    // The key opens the same file again.
    EXPECT_NE(Open(std::string(WidePathToUtf8(listing->begin()->first).GetText())), nullptr);
    // A folder outside the prefix gives null, not an empty listing.
    EXPECT_EQ(std::unique_ptr<DIR_LISTING>(proxy_.ListFiles(Utf8("/card/else"), Utf8("*.ini"))), nullptr);
}

TEST_F(RootdirProxyTest, MemoryImagesAreLimitedTo4096000Bytes) {
    device_.Write("/medium/fits.bin", std::string(4096000, 'f'));
    device_.Write("/medium/large.bin", std::string(4096001, 'l'));
    struct Case {
        const char* path;
        uint32_t flags;
        bool opens;
        uint32_t streamFlags;
        int32_t error;
    } cases[] = {
        {"/card/update/fits.bin", 0x41, true, STREAM_FLAG_MEMORY_IMAGE, 0},
        {"/card/update/large.bin", 0x41, false, 0, STREAM_ERROR_UNNAMED},
        {"/card/update/large.bin", 0x401, true, 0, 0},
        {"/card/update/fits.bin", 0x401, true, STREAM_FLAG_MEMORY_IMAGE, 0},
    };
    // The limit itself still fits: 4096000 bytes become an image, one more does not. Above it 0x41
    // fails with an error, while 0x401 falls back to an ordinary stream. That row follows the
    // failing one and expects error 0, so a successful open also clears the old error.
    for (const Case& c : cases) {
        std::unique_ptr<FILE_STREAM> stream = Open(c.path, c.flags);
        ASSERT_EQ(stream != nullptr, c.opens) << c.path << " " << c.flags;
        EXPECT_EQ(proxy_.GetLastError(), c.error) << c.path << " " << c.flags;
        if (!stream) continue;
        EXPECT_EQ(stream->GetStreamFlags(), c.streamFlags) << c.path << " " << c.flags;
        char last = 0;
        ASSERT_TRUE(stream->Seek(-1, SEEK_FROM_END));
        ASSERT_EQ(stream->Read(&last, 1), 1);
        // "/card/update/" has 13 characters, so index 13 is the first letter of the file name, 'f'
        // or 'l', the same letter the file is filled with.
        EXPECT_EQ(last, c.path[13]);
    }
}

TEST_F(RootdirProxyTest, WriteOpensNeedAWritableInnerDirectory) {
    ROOTDIR_PROXY readOnly(new OS_ROOTDIR(W(u"/medium"), false));
    EXPECT_EQ(std::unique_ptr<FILE_STREAM>(readOnly.Open(Utf8("sync/a.ini"), OPEN_WRITE, OPEN_ALWAYS_DISPOSITION)),
              nullptr);
    // The refused write sets no error, so a null stream has to be checked for by itself.
    EXPECT_EQ(readOnly.GetLastError(), 0);
    EXPECT_NE(std::unique_ptr<FILE_STREAM>(readOnly.Open(Utf8("sync/a.ini"), OPEN_READ, OPEN_EXISTING_DISPOSITION)),
              nullptr);
    EXPECT_FALSE(readOnly.CanWrite(Utf8("x"), OPEN_WRITE, 2));

    std::unique_ptr<FILE_STREAM> writer(
        proxy_.Open(Utf8("/card/update/new.txt"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->Write("hi", 2), 2);
    // Closes the stream before the file is read back from the device.
    writer.reset();
    EXPECT_EQ(device_.Read("/medium/new.txt"), "hi");
}

TEST_F(RootdirProxyTest, SubDirectoriesAndQueriesGoToTheInnerDirectory) {
    std::unique_ptr<ROOTDIR> sub(proxy_.OpenSubDirectory(W(u"/card/update/sync")));
    ASSERT_NE(sub, nullptr);
    // The result belongs to the inner directory and is not wrapped again, so paths given to it
    // carry no mount prefix.
    EXPECT_EQ(dynamic_cast<ROOTDIR_PROXY*>(sub.get()), nullptr);
    EXPECT_EQ(Narrow(sub->GetPath()), "/medium/sync");
    EXPECT_EQ(std::unique_ptr<ROOTDIR>(proxy_.OpenSubDirectory(W(u"/elsewhere"))), nullptr);
    EXPECT_EQ(Narrow(proxy_.GetPath()), "/medium");
    // False although the inner directory is an OS one: the proxy answers this for itself, while
    // path, write access and size come from inside.
    EXPECT_FALSE(proxy_.IsOsBacked());
    EXPECT_FALSE(proxy_.IsRootView());
    EXPECT_TRUE(proxy_.CanWrite(Utf8("x"), OPEN_WRITE, 2));
    EXPECT_GT(proxy_.TotalBytes(), 0);
}

}  // namespace

}  // namespace rootdir_proxy_test
