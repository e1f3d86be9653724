// The release check: files handed out by a root, and archives whose tree is
// fetched, against their checksum side files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/text_convert.h"
#include "databind/value_models.h"
#include "filesys/file_checksums.h"
#include "filesys/file_stream.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_imp.h"
#include "filesys/os_rootdir.h"
#include "filesys/release_checker.h"
#include "filesys/release_item_list.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/filesys/gated_roots_test_support.h"
#include "tests/support/log_capture.h"

namespace release_checker_test {

using gated_roots_test::Md5;
using gated_roots_test::Narrow;
using gated_roots_test::Utf8;
using gated_roots_test::Wide;

namespace {

// What the release events delivered.
struct LISTENER {
    // Folds path and verdict into one text such as "good.bin:ok", so a single vector comparison
    // checks which files were checked, in what order and with what result.
    void OnCheck(const RELEASECHECKER_CHECK_RECORD* record) {
        checks.push_back(Narrow(record->path) + (record->intact ? ":ok" : ":bad"));
    }
    void OnFailed(const int32_t*) { ++failed; }

    std::vector<std::string> checks;
    int failed = 0;
};

// Puts a new release checker on top of the gated roots, listens to its two events and gives the
// tests short ways to open files and read the published state. The check runs inside the open, so
// results can be compared as soon as OpenContent returns.
class ReleaseCheckerTest : public gated_roots_test::GatedRootsTest {
protected:
    void SetUp() override {
        GatedRootsTest::SetUp();
        // Both objects are shared by the whole process. The checker remembers paths and failures
        // and the checksums keep their mode, so leftovers would change the verdicts of the next
        // test. Get or Create makes them anew when needed.
        RELEASE_CHECKER::Destroy();
        FILE_CHECKSUMS::Destroy();
        IEVENT_SERVER* server = GetGlobalEventServer();
        // A fatal failure here leaves SetUp early, with sysModel_ still null; TearDown tests for
        // that before it releases the service.
        ASSERT_NE(server, nullptr);
        RELEASECHECKER_CHECK_EVENT::Connect(server, &checkHolder_, NewCallback(&listener_, &LISTENER::OnCheck),
                                            nullptr, 100);
        RELEASECHECKER_FAILED_EVENT::Connect(server, &failedHolder_, NewCallback(&listener_, &LISTENER::OnFailed),
                                             nullptr, 100);
        content_ = GetStandardRootSlots().content;
        // Held for the whole test and given back in TearDown, one release for this one request.
        sysModel_ = repository_->GetService(ISYSMODEL::NAME());
        ASSERT_NE(sysModel_, nullptr);
    }
    void TearDown() override {
        // The listener is disconnected first, then the checker goes, and the service is released
        // while the repository of the base class is still there. The base class comes last, as it
        // came first in SetUp.
        checkHolder_.Reset(0);
        failedHolder_.Reset(0);
        RELEASE_CHECKER::Destroy();
        if (sysModel_) repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
        GatedRootsTest::TearDown();
    }

    // Opens a file of "content" for reading, as any reader would.
    bool OpenContent(const std::string& path, uint32_t flags = OPEN_READ, int32_t disposition = 3) {
        // The stream closes again on return; tests that need it open call the root themselves. The
        // result tells only whether the file opened, since a file that fails its check is handed
        // out as well.
        std::unique_ptr<FILE_STREAM> stream(content_->Open(Utf8(path), flags, disposition, -1, false));
        return stream != nullptr;
    }

    std::vector<std::string> Items() {
        std::vector<std::string> items;
        RELEASE_ITEM_LIST* list = RELEASE_CHECKER::Get()->GetItemListModel();
        for (int32_t i = 0; i < list->GetSize(); ++i) {
            // The cast relies on the list holding nothing but text models. Each holds the path of
            // one file that failed.
            items.push_back(Narrow(static_cast<WSTRING_VALUE_MODEL*>(list->GetItemModel(i))->Get()));
        }
        return items;
    }

    // Reads the published model, whereas IsIntact asks the checker directly; the tests compare
    // both to show that they agree.
    bool IntactModel() { return RELEASE_CHECKER::Get()->GetIntactModel()->Get(); }

    FILESYS_ROOT* content_ = nullptr;
    SERVICE_OBJECT* sysModel_ = nullptr;
    // Declared before the holders, so it is destroyed after them and the connections never outlast
    // their receiver.
    LISTENER listener_;
    CALLBACK_HOLDER checkHolder_;
    CALLBACK_HOLDER failedHolder_;
};

TEST_F(ReleaseCheckerTest, PublishesIntactOnlyAfterPassingChecksAndUntilAFailure) {
    // Not intact at the start: the state needs at least one passing check and no failure.
    EXPECT_FALSE(RELEASE_CHECKER::Get()->IsIntact());
    EXPECT_FALSE(IntactModel());
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    ASSERT_NE(lookup, nullptr);
    // Compares pointers: the name must lead to the checker's own model, not to a second one with
    // an equal value.
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_BOOL, "other.release_package_intact"),
              RELEASE_CHECKER::Get()->GetIntactModel());
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_LIST, "other.release_package_item_list"),
              RELEASE_CHECKER::Get()->GetItemListModel());

    device_.Write("/content/plain.txt", "no side file");
    ASSERT_TRUE(OpenContent("plain.txt"));
    EXPECT_FALSE(IntactModel()) << "a file without a side file is not counted";
    EXPECT_TRUE(listener_.checks.empty());

    device_.Write("/content/good.bin", "good bytes");
    device_.Write("/content/good.bin.md5", Md5("good bytes"));
    ASSERT_TRUE(OpenContent("good.bin"));
    // The first check that counts and passes turns the model to true.
    EXPECT_TRUE(IntactModel());
    EXPECT_TRUE(RELEASE_CHECKER::Get()->IsIntact());

    device_.Write("/content/Bad.bin", "changed bytes");
    // The side file is found although its name differs in case from "Bad.bin", and the reports
    // keep the spelling used to open the file.
    device_.Write("/content/bad.bin.md5", Md5("original bytes"));
    ASSERT_TRUE(OpenContent("Bad.bin"));
    EXPECT_FALSE(IntactModel());
    EXPECT_EQ(Items(), std::vector<std::string>{"Bad.bin"});
    EXPECT_EQ(listener_.checks, (std::vector<std::string>{"good.bin:ok", "Bad.bin:bad"}));
    EXPECT_EQ(listener_.failed, 1);

    // A later passing check does not make the package intact again.
    device_.Write("/content/more.bin", "more");
    device_.Write("/content/more.bin.md5", Md5("more"));
    ASSERT_TRUE(OpenContent("more.bin"));
    EXPECT_FALSE(IntactModel());
    // Stays at 1, as passing checks neither raise nor lower the count.
    EXPECT_EQ(RELEASE_CHECKER::Get()->GetFailureCount(), 1);
}

TEST_F(ReleaseCheckerTest, EachPathIsCheckedOncePerRunAndWritesAreNotChecked) {
    device_.Write("/content/once.bin", "once");
    device_.Write("/content/once.bin.md5", Md5("once"));
    ASSERT_TRUE(OpenContent("once.bin"));
    // The content no longer matches its side file. A second check would give "once.bin:bad", so
    // the unchanged results prove that none took place.
    device_.Write("/content/once.bin", "damaged since");
    ASSERT_TRUE(OpenContent("once.bin"));
    EXPECT_TRUE(IntactModel());
    EXPECT_EQ(listener_.checks.size(), 1u);

    device_.Write("/content/written.bin", "old");
    device_.Write("/content/written.bin.md5", Md5("something else"));
    ASSERT_TRUE(OpenContent("written.bin", OPEN_WRITE, OPEN_ALWAYS_DISPOSITION));
    // Asks only for reading, but a disposition that may replace the content also keeps the check
    // away.
    ASSERT_TRUE(OpenContent("written.bin", OPEN_READ, CREATE_ALWAYS_DISPOSITION));
    EXPECT_EQ(listener_.checks.size(), 1u);
    // The caller's stream is not moved by the check.
    std::unique_ptr<FILE_STREAM> stream(content_->Open(Utf8("written.bin"), OPEN_READ, 3, -1, false));
    ASSERT_NE(stream, nullptr);
    // The check has read the content by now, yet the caller gets the stream at its start.
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_EQ(listener_.checks, (std::vector<std::string>{"once.bin:ok", "written.bin:bad"}));
}

TEST_F(ReleaseCheckerTest, UsesTheConfiguredChecksumMode) {
    // Set before the first open, because the mode decides which side file is looked for: ".cks"
    // here, ".md5" otherwise.
    FILE_CHECKSUMS::Create()->SetMode(FILE_CHECKSUMS::MODE_CHECKSUM);
    const std::string data = "0123456\x01\x02\x03\x04";
    device_.Write("/content/c.bin", data);
    // Eight bytes: the size of the data as four bytes, low byte first (7 + 4 = 11 = 0x0B), then
    // the last four bytes of the data.
    device_.Write("/content/c.bin.cks", std::string("\x0B\0\0\0\x01\x02\x03\x04", 8));
    // In mode 1 an ".md5" side file is not looked at.
    device_.Write("/content/d.bin", "d");
    device_.Write("/content/d.bin.md5", Md5("not d"));
    ASSERT_TRUE(OpenContent("c.bin"));
    ASSERT_TRUE(OpenContent("d.bin"));
    EXPECT_EQ(listener_.checks, std::vector<std::string>{"c.bin:ok"});
    EXPECT_TRUE(IntactModel());

    // A file of another size under the side file's name is no side file:
    // not counted.
    device_.Write("/content/e.bin", "e");
    // Five bytes instead of eight. Counting this as a failure would take the intact state away
    // from the package.
    device_.Write("/content/e.bin.cks", "short");
    ASSERT_TRUE(OpenContent("e.bin"));
    EXPECT_EQ(listener_.checks, std::vector<std::string>{"c.bin:ok"});
    EXPECT_TRUE(IntactModel());
}

// An update medium lists each content file's MD5 in a companion ".md5" text
// ("<32 hex digits> <name>"). Those are no side files of the checker: no
// failure, no verdict, and at most one low-level line for all of them.
TEST_F(ReleaseCheckerTest, MediumMd5ListsAreNotSideFiles) {
    test_support::LOG_CAPTURE log;
    // Three files, so that the single log line expected below shows a message given once and not
    // per file.
    for (const char* name : {"map.dat", "poi.dat", "voice.dat"}) {
        const std::string bytes = std::string("content of ") + name;
        MD5_IMP md5;
        MD5_DIGEST digest;
        // The digest is that of the real content, so nothing but its text form keeps the companion
        // from being a side file.
        md5.DigestBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &digest);
        device_.Write(std::string("/content/") + name, bytes);
        device_.Write(std::string("/content/") + name + ".md5",
                      std::string(digest.ToHexString().GetText()) + " " + name + "\n");
        ASSERT_TRUE(OpenContent(name));
    }
    EXPECT_TRUE(listener_.checks.empty());
    EXPECT_EQ(listener_.failed, 0);
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(RELEASE_CHECKER::Get()->GetFailureCount(), 0);
    EXPECT_EQ(log.Count("VerifyBuffer failed"), 0) << log.Dump();
    EXPECT_EQ(log.Count("does not match"), 0) << log.Dump();
    EXPECT_EQ(log.Count("file", 4, "no checksum side file"), 1) << log.Dump();

    // A real side file beside them is still checked.
    device_.Write("/content/own.bin", "own");
    device_.Write("/content/own.bin.md5", Md5("own"));
    ASSERT_TRUE(OpenContent("own.bin"));
    EXPECT_EQ(listener_.checks, std::vector<std::string>{"own.bin:ok"});
    // Also shows that the lists left no failure behind, since one failure would keep the model at
    // false.
    EXPECT_TRUE(IntactModel());
}

// Forwards to a stream and records the largest read asked of it.
class READ_RECORDER : public FILE_STREAM {
public:
    // Takes over the inner stream and deletes it in the destructor. The counter is only borrowed
    // and must outlive this object.
    READ_RECORDER(FILE_STREAM* inner, uint32_t* largest) : inner_(inner), largest_(largest) {}
    ~READ_RECORDER() override { delete inner_; }

    int32_t GetError() const override { return inner_->GetError(); }

    // Notes the length asked for, not the number of bytes delivered, since a single large request
    // is what the test must catch.
    int32_t Read(void* buffer, uint32_t length) override {
        if (length > *largest_) *largest_ = length;
        return inner_->Read(buffer, length);
    }
    bool Truncate() override { return inner_->Truncate(); }
    int64_t GetSize() override { return inner_->GetSize(); }
    uint32_t GetStreamFlags() override { return inner_->GetStreamFlags(); }
    bool IsSeekable() override { return inner_->IsSeekable(); }
    bool Seek(int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
    int64_t GetPosition() override { return inner_->GetPosition(); }
    // The wrapper is put around streams opened without write access only, so it reports read-only
    // and refuses writing and flushing without asking the inner stream.
    bool IsReadOnly() override { return true; }
    WSTRING GetName() override { return inner_->GetName(); }
    void Fingerprint(HASH128& hash) override { inner_->Fingerprint(hash); }
    int32_t Write(const void*, uint32_t) override { return -1; }
    bool Flush() override { return false; }

private:
    FILE_STREAM* inner_;
    uint32_t* largest_;
};

// Mounted in place of a plain directory, it lets the test watch the reads of the checker, which
// works on the stream that the directory returned.
class RECORDING_DIR : public gated_roots_test::GATED_DIR {
public:
    RECORDING_DIR(const std::string& folder, uint32_t* largest) : GATED_DIR(folder), largest_(largest) {}
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override {
        FILE_STREAM* stream = GATED_DIR::Open(path, flags, disposition);
        // A failed open stays null, and a stream opened for writing is passed on unwrapped.
        return stream && !(flags & OPEN_WRITE) ? new READ_RECORDER(stream, largest_) : stream;
    }

private:
    uint32_t* largest_;
};

// A file of several MiB is checked in pieces, never read whole, in either
// checksum mode; the verdict still depends on every byte (the last one
// changed) and on the tail that straddles two pieces.
TEST_F(ReleaseCheckerTest, LargeFilesAreCheckedInPieces) {
    struct CASE {
        int32_t mode;
        bool generations;
        bool damaged;
    };
    const CASE cases[] = {
        {FILE_CHECKSUMS::MODE_MD5, false, false},      {FILE_CHECKSUMS::MODE_MD5, false, true},
        {FILE_CHECKSUMS::MODE_MD5, true, false},       {FILE_CHECKSUMS::MODE_CHECKSUM, false, false},
        {FILE_CHECKSUMS::MODE_CHECKSUM, false, true},  {FILE_CHECKSUMS::MODE_CHECKSUM, true, false},
    };
    // 3 MiB + 2: the last piece is shorter than the tail of the eight-byte
    // checksum.
    std::string bytes(3 * 1024 * 1024 + 2, '\0');
    // Fills the file with changing values; with equal bytes a tail taken from the wrong place
    // could go unnoticed.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) >> 3);
    int index = 0;
    for (const CASE& c : cases) {
        SCOPED_TRACE(index);
        // Each case opens the same name "big.dat", and a path is checked once per run. Without a
        // new checker the second case would bring no event.
        RELEASE_CHECKER::Destroy();
        listener_.checks.clear();
        FILE_CHECKSUMS::Create()->SetMode(c.mode);
        FILE_CHECKSUMS::Get()->SetGenerationEnabled(c.generations);

        const std::string folder = "/big" + std::to_string(index++);
        device_.MakeFolder(folder);
        device_.Write(folder + "/big.dat", bytes);
        // With generations enabled the side file begins with a four-byte number, here 7, and the
        // checksum of the mode follows it.
        std::string side = c.generations ? std::string("\x07\0\0\0", 4) : std::string();
        if (c.mode == FILE_CHECKSUMS::MODE_MD5) {
            side += Md5(bytes);
        } else {
            const uint32_t n = static_cast<uint32_t>(bytes.size());
            // The size is 3145730, or 0x300002, stored as 02 00 30 00. The last four bytes of the
            // content follow; two of them lie behind the 3 MiB mark.
            side += std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + bytes.substr(n - 4);
        }
        device_.Write(folder + (c.mode == FILE_CHECKSUMS::MODE_MD5 ? "/big.dat.md5" : "/big.dat.cks"), side);
        if (c.damaged) {
            // The side file was built from the unchanged bytes, so overwriting the data afterwards
            // makes the two disagree.
            std::string changed = bytes;
            changed[changed.size() / 2] ^= 1;
            // The eight-byte checksum sees just the size and the last four bytes. The flipped bit
            // in the middle is enough for MD5 but would pass here, so the last byte changes too.
            if (c.mode == FILE_CHECKSUMS::MODE_CHECKSUM) changed.back() ^= 1;
            device_.Write(folder + "/big.dat", changed);
        }

        // Declared before the root and the stream, so it is still there when both are destroyed.
        uint32_t largest = 0;
        FILESYS_ROOT root;
        root.Mount(new RECORDING_DIR(folder, &largest), 0);
        std::unique_ptr<FILE_STREAM> stream(root.Open(Utf8("big.dat"), OPEN_READ, 3, -1, false));
        ASSERT_NE(stream, nullptr);
        // Compared after the ASSERT on the stream: a damaged file is reported but still opened.
        EXPECT_EQ(listener_.checks, std::vector<std::string>{c.damaged ? "big.dat:bad" : "big.dat:ok"});
        // Proves that the reads went through the recorder. With 0 the limit below would hold
        // without saying anything.
        EXPECT_GT(largest, 0u);
        EXPECT_LE(largest, FILE_CHECKSUMS::STREAM_PIECE);
    }
    // Drops the mode and the generation setting chosen by the last case.
    FILE_CHECKSUMS::Destroy();
}

TEST_F(ReleaseCheckerTest, ArchivesAreCheckedByTheirDeviceFile) {
    device_.MakeFolder("/media");
    device_.Write("/media/pkg.zip", "archive bytes");
    device_.Write("/media/pkg.zip.md5", Md5("archive bytes"));
    device_.Write("/media/bad.zip", "archive bytes");
    device_.Write("/media/bad.zip.md5", Md5("other"));
    // Opened straight from the directory and not through a FILESYS_ROOT, so the open itself checks
    // nothing and the result comes from CheckArchive.
    OS_ROOTDIR media(Wide("/media"), false);
    for (const char* name : {"pkg.zip", "bad.zip"}) {
        std::unique_ptr<FILE_STREAM> archive(media.Open(Utf8(name), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        ASSERT_NE(archive, nullptr);
        RELEASE_CHECKER::Get()->CheckArchive(*archive);
        // The second call for the same archive must add no event, just as a second open of a file
        // does not.
        RELEASE_CHECKER::Get()->CheckArchive(*archive);
    }
    // These archives are reported with their full device path, while files opened through a root
    // carry the path given to that root.
    EXPECT_EQ(listener_.checks, (std::vector<std::string>{"/media/pkg.zip:ok", "/media/bad.zip:bad"}));
    EXPECT_EQ(Items(), std::vector<std::string>{"/media/bad.zip"});

    // An archive a root opened was checked then.
    device_.Write("/content/root.zip", "z");
    device_.Write("/content/root.zip.md5", Md5("z"));
    std::unique_ptr<FILE_STREAM> opened(content_->Open(Utf8("root.zip"), OPEN_READ, 3, -1, false));
    ASSERT_NE(opened, nullptr);
    // The open already gave the third result. The same file must be recognised although the root
    // knows it as "root.zip" and the archive check goes by the device file, so the count stays at
    // 3.
    RELEASE_CHECKER::Get()->CheckArchive(*opened);
    EXPECT_EQ(listener_.checks.size(), 3u);
}

}  // namespace

}  // namespace release_checker_test
