/*
 * Checks directories served out of zip archives. The nested kind wraps an outer folder and treats
 * an archive name inside a path as a folder to enter; the factory calls mount a single archive
 * from a root's file or from a stream, optionally at a folder inside it. The fixtures build on
 * ZipTest and its device, factory and archive files. Failures are checked through a null result
 * and then the directory's last error, which has to be read before the next call on that
 * directory.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "tests/filesys/filesys_test_support.h"
#include "tests/filesys/zip_test_support.h"

namespace nested_zip_rootdir_test {

using fs_test::Utf8;
using fs_test::W;
using zip_test::ReadRest;
using zip_test::ZipTest;

namespace {

// Bytes that report their stream's end.
class WATCHED_STREAM : public filesys_test::BYTES_STREAM {
public:
    // The destructor writes through this pointer, so the flag must outlive the stream. The tests
    // use a local declared before the call that takes the stream over.
    WATCHED_STREAM(const std::string& bytes, bool* destroyed) : BYTES_STREAM(bytes), destroyed_(destroyed) {}
    ~WATCHED_STREAM() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

class NestedZipTest : public ZipTest {
protected:
    // The base setup runs first, so what it prepares is in place before the device and factory are
    // used. The folder mixes three archives, a plain file and a text file that merely carries a
    // .zip name, for the failure cases. The inner directory is passed as a bare pointer and is not
    // deleted here.
    void SetUp() override {
        ZipTest::SetUp();
        device_.Write("/nest/x.zip", zip_test::Fixture("tree.zip"));
        device_.Write("/nest/s.zip", zip_test::Fixture("stored.zip"));
        device_.Write("/nest/d.zip", zip_test::Fixture("deflated.zip"));
        device_.Write("/nest/a.txt", "outer a");
        device_.Write("/nest/notzip.zip", "plain text, no archive");
        nested_.reset(factory_->CreateNestedZipRoot(new OS_ROOTDIR(W(u"\\nest"), false)));
    }

    // Uses EXPECT because the fatal ASSERT forms need a function returning void. A failed open
    // returns an empty string, so the caller's comparison is still evaluated without touching a
    // null stream.
    std::string Read(const std::string& path) {
        std::unique_ptr<FILE_STREAM> stream(nested_->Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        EXPECT_NE(stream, nullptr) << path << " error " << nested_->GetLastError();
        return stream ? ReadRest(*stream) : std::string();
    }

    std::unique_ptr<ROOTDIR> nested_;
};

TEST_F(NestedZipTest, OpensFilesOfArchivesFoundInTheInnerDirectory) {
    EXPECT_EQ(Read("x.zip/docs/a.txt"), "docs a");          // deflated
    EXPECT_EQ(Read("x.zip/docs/NOTES.TXT"), "notes");       // stored
    EXPECT_EQ(Read("x.zip/docs/sub/deep.txt"), "deep");
    EXPECT_EQ(Read("s.zip/window.bin"), "0123456789");
    // With no archive name in the path, the file comes from the outer folder itself.
    EXPECT_EQ(Read("a.txt"), "outer a");

    // The archive stays mounted while the stream lives, and a stream read
    // only partly ends cleanly with its archive.
    std::unique_ptr<FILE_STREAM> stream(nested_->Open(Utf8("x.zip/a/b.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    ASSERT_NE(stream, nullptr);
    char first[4];
    ASSERT_EQ(stream->Read(first, 4), 4);
    EXPECT_EQ(std::string(first, 4), "cont");
    stream.reset();
}

TEST_F(NestedZipTest, ADeflatedEntryReadPartlyEndsBeforeItsArchive) {
    // The entry's stream gives its decompressor back to the archive
    // directory when it ends; the directory must still be there then.
    const std::string all = Read("d.zip/big.txt");
    // The full read is the reference for the partial ones, so its size is settled first.
    ASSERT_EQ(all.size(), 5000u);
    // Stops right at the start, early on, and one byte short of the 5000, so no stream here
    // delivers its whole entry before it is destroyed.
    for (uint32_t taken : {1u, 100u, 4999u}) {
        std::unique_ptr<FILE_STREAM> stream(nested_->Open(Utf8("d.zip/big.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        ASSERT_NE(stream, nullptr);
        std::string part(taken, '\0');
        ASSERT_EQ(stream->Read(&part[0], taken), static_cast<int32_t>(taken));
        EXPECT_EQ(part, all.substr(0, taken));
        stream.reset();
    }
    // Another entry of the same archive must still unpack after three streams were dropped
    // halfway.
    EXPECT_EQ(Read("d.zip/small.txt"), "tiny");
}

TEST_F(NestedZipTest, RefusalsAndFailuresCarryTheirErrors) {
    struct CASE {
        const char* path;
        uint32_t flags;
        int32_t error;
    };
    // The first three rows name an entry that opens with plain OPEN_READ, so it is the flags that
    // are refused. The fourth finds a file that is no archive. In the last two the archive opens
    // but has no such file; a folder inside it counts as not found as well.
    const CASE cases[] = {
        {"x.zip/docs/a.txt", OPEN_WRITE, PERMISSION_DENIED},
        {"x.zip/docs/a.txt", OPEN_READ | OPEN_WRITE, PERMISSION_DENIED},
        {"x.zip/docs/a.txt", OPEN_CACHED, PERMISSION_DENIED},
        {"notzip.zip/a.txt", OPEN_READ, DATA_PROBLEM},
        {"x.zip/docs/missing.txt", OPEN_READ, DEVICE_NOT_FOUND},
        {"x.zip/docs", OPEN_READ, DEVICE_NOT_FOUND},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(nested_->Open(Utf8(c.path), c.flags, OPEN_EXISTING_DISPOSITION), nullptr) << c.path;
        EXPECT_EQ(nested_->GetLastError(), c.error) << c.path;
    }
    // A missing archive or file gives the inner directory's error.
    OS_ROOTDIR inner(W(u"\\nest"), false);
    // The plain directory fails first, so that its own error can serve as the expected value
    // below.
    EXPECT_EQ(inner.Open(Utf8("missing.zip"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
    for (const char* path : {"missing.zip/a.txt", "missing.txt"}) {
        EXPECT_EQ(nested_->Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr) << path;
        EXPECT_EQ(nested_->GetLastError(), inner.GetLastError()) << path;
    }
    // Nothing else is served.
    EXPECT_FALSE(nested_->DeleteFile(Utf8("a.txt")));
    EXPECT_EQ(nested_->GetLastError(), PERMISSION_DENIED);
    // A refused listing is null, not an empty listing.
    EXPECT_EQ(nested_->ListFiles(Utf8(""), Utf8("*")), nullptr);
    EXPECT_EQ(nested_->GetFileInfo(Utf8("a.txt")), nullptr);
    EXPECT_FALSE(nested_->CanWrite(Utf8("a.txt"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));

    // A nested root without an inner directory is still created; the failure shows up when
    // something is opened.
    std::unique_ptr<ROOTDIR> empty(factory_->CreateNestedZipRoot(nullptr));
    EXPECT_EQ(empty->Open(Utf8("a.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
    EXPECT_EQ(empty->GetLastError(), DATA_PROBLEM);
}

using ZipFactoryTest = ZipTest;

TEST_F(ZipFactoryTest, MountsArchivesFromRootsAndStreams) {
    FILESYS_ROOT root;
    root.Mount(factory_->CreateOsRoot(W(u"\\zips"), true, false, 0), 100);
    std::unique_ptr<ROOTDIR> zip(factory_->CreateZipFromRootFile(&root, W(u"tree.zip"), WSTRING(), -1, 0));
    ASSERT_NE(zip, nullptr);
    EXPECT_EQ(ReadEntry(*zip, "docs/a.txt"), "docs a");
    EXPECT_EQ(factory_->CreateZipFromRootFile(&root, W(u"missing.zip"), WSTRING(), -1, 0), nullptr);
    // A file that is present but cut short gives null, just as the missing one does.
    EXPECT_EQ(factory_->CreateZipFromRootFile(&root, W(u"truncated.zip"), WSTRING(), -1, 0), nullptr);

    // The other mounts pass 0 here. This file is mounted with 100, and its entry must still read
    // back whole.
    std::unique_ptr<ROOTDIR> shifted(factory_->CreateZipFromStream(OpenFile("base100.bin"), 100, WSTRING()));
    ASSERT_NE(shifted, nullptr);
    EXPECT_EQ(ReadEntry(*shifted, "second.bin"), "abcdefghij");
    EXPECT_EQ(factory_->CreateZipFromStream(nullptr, 0, WSTRING()), nullptr);

    bool closed = false;
    // The stream is taken over even when mounting fails. It is already destroyed when null comes
    // back, so a caller must not delete it again.
    EXPECT_EQ(factory_->CreateZipFromStream(new WATCHED_STREAM("no archive here", &closed), 0, WSTRING()), nullptr);
    EXPECT_TRUE(closed);
}

TEST_F(ZipFactoryTest, ASubPathMountsAFolderOfTheArchive) {
    std::unique_ptr<ROOTDIR> docs(factory_->CreateZipFromStream(OpenFile("tree.zip"), 0, W(u"docs")));
    ASSERT_NE(docs, nullptr);
    EXPECT_EQ(ReadEntry(*docs, "a.txt"), "docs a");
    // The nested test reads this entry as NOTES.TXT, so names match without regard to case.
    EXPECT_EQ(ReadEntry(*docs, "notes.txt"), "notes");
    EXPECT_EQ(ReadEntry(*docs, "sub/deep.txt"), "deep");
    std::unique_ptr<DIR_LISTING> listing(docs->ListFiles(Utf8(""), Utf8("*.txt")));
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->size(), 5u);
    std::unique_ptr<FILE_INFO> sub(docs->GetFileInfo(Utf8("sub")));
    ASSERT_NE(sub, nullptr);
    EXPECT_TRUE(sub->directory);
    // Files outside the folder stay out of reach.
    for (const char* path : {"a/b.txt", "dated.txt"}) {
        // The tree does hold a/b.txt, but the path is looked up below docs, where it does not
        // exist.
        EXPECT_EQ(docs->Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr) << path;
        EXPECT_EQ(docs->GetLastError(), DEVICE_NOT_FOUND) << path;
    }
    // Climbing out with ".." is refused outright, with a different error from a name that is
    // merely absent.
    EXPECT_EQ(docs->Open(Utf8("../a/b.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
    EXPECT_EQ(docs->GetLastError(), PERMISSION_DENIED);

    // A deeper folder from a root's file, with backslashes.
    FILESYS_ROOT root;
    root.Mount(factory_->CreateOsRoot(W(u"\\zips"), true, false, 0), 100);
    std::unique_ptr<ROOTDIR> deep(factory_->CreateZipFromRootFile(&root, W(u"tree.zip"), W(u"docs\\sub"), -1, 0));
    ASSERT_NE(deep, nullptr);
    EXPECT_EQ(ReadEntry(*deep, "DEEP.TXT"), "deep");
    // The file a.txt lies in docs, one level above the mounted folder, so it is not visible here.
    EXPECT_EQ(deep->Open(Utf8("a.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);

    // A folder the archive lacks mounts, and finds nothing.
    std::unique_ptr<ROOTDIR> none(factory_->CreateZipFromStream(OpenFile("tree.zip"), 0, W(u"missing")));
    // Success here does not prove that the folder exists; a caller learns that from the first
    // failed open.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Open(Utf8("a.txt"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
    EXPECT_EQ(none->GetLastError(), DEVICE_NOT_FOUND);
    // A non-archive with a sub-path closes its stream as well.
    bool closed = false;
    EXPECT_EQ(factory_->CreateZipFromStream(new WATCHED_STREAM("no archive", &closed), 0, W(u"docs")), nullptr);
    EXPECT_TRUE(closed);
}

}  // namespace

}  // namespace nested_zip_rootdir_test
