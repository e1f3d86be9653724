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
#include "tests/kvcore/storage/storage_test_support.h"

using storage_test::Utf8;
using storage_test::Wide;

namespace {

// Returns the 16 raw digest bytes, not hex text, because that is the form the tests put into the
// ".md5" side files.
std::string Md5(const std::string& bytes) {
    MD5_IMP md5;
    MD5_DIGEST digest;
    md5.DigestBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()), &digest);
    return std::string(reinterpret_cast<const char*>(digest.bytes), 16);
}

std::string Narrow(const WSTRING& text) {
    const CSTRING utf8 = WideToUtf8N(text.GetText(), text.GetLength());
    return std::string(utf8.GetText(), static_cast<size_t>(utf8.GetLength()));
}

// What the release events delivered.
struct LISTENER {
    // Flattens each record to "path:ok" or "path:bad", so that a single comparison covers the
    // paths, the results and their order.
    void OnCheck(const RELEASECHECKER_CHECK_RECORD* record) {
        checks.push_back(Narrow(record->path) + (record->intact ? ":ok" : ":bad"));
    }
    void OnFailed(const int32_t*) { ++failed; }

    std::vector<std::string> checks;
    int failed = 0;
};

// Gives each test a fresh release checker and fresh checksum settings, with a listener connected
// to both release events. Checks are set off by opening files through content_ or by calling
// CheckArchive, and are then read back from the listener and the checker's models.
class ReleaseCheckerTest : public storage_test::StorageTest {
protected:
    void SetUp() override {
        StorageTest::SetUp();
        // Both objects outlive a single test. Without this, paths already checked, failures
        // already counted or a mode set earlier would change the results; the next Get() or
        // Create() starts anew.
        RELEASE_CHECKER::Destroy();
        FILE_CHECKSUMS::Destroy();
        IEVENT_SERVER* server = GetGlobalEventServer();
        ASSERT_NE(server, nullptr);
        RELEASECHECKER_CHECK_EVENT::Connect(server, &checkHolder_, NewCallback(&listener_, &LISTENER::OnCheck),
                                            nullptr, 100);
        RELEASECHECKER_FAILED_EVENT::Connect(server, &failedHolder_, NewCallback(&listener_, &LISTENER::OnFailed),
                                             nullptr, 100);
        content_ = GetStandardRootSlots().content;
        sysModel_ = repository_->GetService(ISYSMODEL::NAME());
        ASSERT_NE(sysModel_, nullptr);
    }
    void TearDown() override {
        // The callbacks point at listener_, so they are disconnected before anything else is taken
        // down. The base class goes last because repository_ is still needed to release the
        // service.
        checkHolder_.Reset(0);
        failedHolder_.Reset(0);
        RELEASE_CHECKER::Destroy();
        // GoogleTest runs TearDown even when an assertion stopped SetUp, so the service may not
        // have been fetched.
        if (sysModel_) repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
        StorageTest::TearDown();
    }

    // Opens a file of "content" for reading, as any reader would.
    bool OpenContent(const std::string& path, uint32_t flags = OPEN_READ, int32_t disposition = 3) {
        // Opening is what triggers the check; the stream itself is dropped at once. The result
        // says that the file could be opened, not that it passed: a file with a wrong digest still
        // opens.
        std::unique_ptr<FILE_STREAM> stream(content_->Open(Utf8(path), flags, disposition, -1, false));
        return stream != nullptr;
    }

    // Reads the paths of failed checks back through the list model. The cast relies on the entries
    // being wide string models.
    std::vector<std::string> Items() {
        std::vector<std::string> items;
        RELEASE_ITEM_LIST* list = RELEASE_CHECKER::Get()->GetItemListModel();
        for (int32_t i = 0; i < list->GetSize(); ++i) {
            items.push_back(Narrow(static_cast<WSTRING_VALUE_MODEL*>(list->GetItemModel(i))->Get()));
        }
        return items;
    }

    bool IntactModel() { return RELEASE_CHECKER::Get()->GetIntactModel()->Get(); }

    FILESYS_ROOT* content_ = nullptr;
    SERVICE_OBJECT* sysModel_ = nullptr;
    LISTENER listener_;
    CALLBACK_HOLDER checkHolder_;
    CALLBACK_HOLDER failedHolder_;
};

TEST_F(ReleaseCheckerTest, PublishesIntactOnlyAfterPassingChecksAndUntilAFailure) {
    // Before a file has been checked the answer is "not intact", so a lack of evidence does not
    // count as a pass.
    EXPECT_FALSE(RELEASE_CHECKER::Get()->IsIntact());
    EXPECT_FALSE(IntactModel());
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    ASSERT_NE(lookup, nullptr);
    // Compares addresses: the lookup must return the checker's own model and not a second one with
    // the same value.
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
    EXPECT_TRUE(IntactModel());
    EXPECT_TRUE(RELEASE_CHECKER::Get()->IsIntact());

    // The side file is found under the lower-case name, while the list and the event keep the
    // spelling "Bad.bin".
    device_.Write("/content/Bad.bin", "changed bytes");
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
    EXPECT_EQ(RELEASE_CHECKER::Get()->GetFailureCount(), 1);
}

TEST_F(ReleaseCheckerTest, EachPathIsCheckedOncePerRunAndWritesAreNotChecked) {
    device_.Write("/content/once.bin", "once");
    device_.Write("/content/once.bin.md5", Md5("once"));
    ASSERT_TRUE(OpenContent("once.bin"));
    // The content no longer fits its digest, but this path has had its check, so the second open
    // neither reports nor changes anything.
    device_.Write("/content/once.bin", "damaged since");
    ASSERT_TRUE(OpenContent("once.bin"));
    EXPECT_TRUE(IntactModel());
    EXPECT_EQ(listener_.checks.size(), 1u);

    device_.Write("/content/written.bin", "old");
    device_.Write("/content/written.bin.md5", Md5("something else"));
    // Neither opening for writing nor reading with a creating disposition is checked. They do not
    // use up the path's one check either: the plain open below still makes it and reports the file
    // as bad.
    ASSERT_TRUE(OpenContent("written.bin", OPEN_WRITE, OPEN_ALWAYS_DISPOSITION));
    ASSERT_TRUE(OpenContent("written.bin", OPEN_READ, CREATE_ALWAYS_DISPOSITION));
    EXPECT_EQ(listener_.checks.size(), 1u);
    // The caller's stream is not moved by the check.
    std::unique_ptr<FILE_STREAM> stream(content_->Open(Utf8("written.bin"), OPEN_READ, 3, -1, false));
    ASSERT_NE(stream, nullptr);
    // Computing the digest means reading the content, yet the caller must still start at byte 0.
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_EQ(listener_.checks, (std::vector<std::string>{"once.bin:ok", "written.bin:bad"}));
}

TEST_F(ReleaseCheckerTest, UsesTheConfiguredChecksumMode) {
    FILE_CHECKSUMS::Create()->SetMode(FILE_CHECKSUMS::MODE_CHECKSUM);
    const std::string data = "0123456\x01\x02\x03\x04";
    device_.Write("/content/c.bin", data);
    // The side file holds the length, 0B or 11, in four little-endian bytes, followed by the last
    // four bytes of the data. The explicit length 8 is needed because the literal contains zeros,
    // which would otherwise end the string.
    device_.Write("/content/c.bin.cks", std::string("\x0B\0\0\0\x01\x02\x03\x04", 8));
    // In mode 1 an ".md5" side file is not looked at.
    device_.Write("/content/d.bin", "d");
    device_.Write("/content/d.bin.md5", Md5("not d"));
    ASSERT_TRUE(OpenContent("c.bin"));
    ASSERT_TRUE(OpenContent("d.bin"));
    // d.bin leaves no record at all, although its ".md5" would not match; the one pass of c.bin is
    // enough for intact.
    EXPECT_EQ(listener_.checks, std::vector<std::string>{"c.bin:ok"});
    EXPECT_TRUE(IntactModel());

    // A side file of the wrong size fails the check.
    device_.Write("/content/e.bin", "e");
    // Five bytes instead of the eight a side file has in this mode. That counts as a failure,
    // unlike a side file that is absent.
    device_.Write("/content/e.bin.cks", "short");
    ASSERT_TRUE(OpenContent("e.bin"));
    EXPECT_FALSE(IntactModel());
}

TEST_F(ReleaseCheckerTest, ArchivesAreCheckedByTheirDeviceFile) {
    device_.MakeFolder("/media");
    device_.Write("/media/pkg.zip", "archive bytes");
    device_.Write("/media/pkg.zip.md5", Md5("archive bytes"));
    device_.Write("/media/bad.zip", "archive bytes");
    device_.Write("/media/bad.zip.md5", Md5("other"));
    OS_ROOTDIR media(Wide("/media"), false);
    for (const char* name : {"pkg.zip", "bad.zip"}) {
        std::unique_ptr<FILE_STREAM> archive(media.Open(Utf8(name), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        ASSERT_NE(archive, nullptr);
        RELEASE_CHECKER::Get()->CheckArchive(*archive);
        // The repeated call must add nothing, since an archive too is checked once per path. Its
        // record carries the full device path, not the name it was opened by.
        RELEASE_CHECKER::Get()->CheckArchive(*archive);
    }
    EXPECT_EQ(listener_.checks, (std::vector<std::string>{"/media/pkg.zip:ok", "/media/bad.zip:bad"}));
    EXPECT_EQ(Items(), std::vector<std::string>{"/media/bad.zip"});

    // An archive a root opened was checked then.
    device_.Write("/content/root.zip", "z");
    device_.Write("/content/root.zip.md5", Md5("z"));
    std::unique_ptr<FILE_STREAM> opened(content_->Open(Utf8("root.zip"), OPEN_READ, 3, -1, false));
    ASSERT_NE(opened, nullptr);
    RELEASE_CHECKER::Get()->CheckArchive(*opened);
    // Two records come from /media and one from opening root.zip; CheckArchive adds no fourth.
    EXPECT_EQ(listener_.checks.size(), 3u);
}

}  // namespace
