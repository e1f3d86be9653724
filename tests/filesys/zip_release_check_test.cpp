// A zip directory hands its archive to the release checker when it fetches
// the archive's tree.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "filesys/file_checksums.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/md5_imp.h"
#include "filesys/os_rootdir.h"
#include "filesys/release_checker.h"
#include "filesys/stream_codes.h"
#include "filesys/zip_rootdir.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/filesys/gated_roots_test_support.h"
#include "tests/support/test_support.h"

namespace zip_release_check_test {

using gated_roots_test::Md5;
using gated_roots_test::Narrow;
using gated_roots_test::Utf8;
using gated_roots_test::Wide;

namespace {

std::string Fixture(const std::string& name) {
    return testing_support::ReadFile(testing_support::FixturePath("filesys/zip/" + name));
}

// Records one text per check event, path and result together, so a single comparison covers which
// files were checked, how each check ended and how many there were.
struct CHECKS {
    void OnCheck(const RELEASECHECKER_CHECK_RECORD* record) {
        seen.push_back(Narrow(record->path) + (record->intact ? ":ok" : ":bad"));
    }
    std::vector<std::string> seen;
};

class ZipReleaseCheckTest : public gated_roots_test::GatedRootsTest {
protected:
    void SetUp() override {
        GatedRootsTest::SetUp();
        // Both objects outlive a single test, so they are dropped here; results left by an earlier
        // test could otherwise hide or add a check.
        RELEASE_CHECKER::Destroy();
        FILE_CHECKSUMS::Destroy();
        IEVENT_SERVER* server = GetGlobalEventServer();
        ASSERT_NE(server, nullptr);
        RELEASECHECKER_CHECK_EVENT::Connect(server, &holder_, NewCallback(&checks_, &CHECKS::OnCheck), nullptr, 100);
        device_.MakeFolder("/media");
    }
    void TearDown() override {
        // Lets go of the callback before the checker is destroyed, while checks_ is still there to
        // be called.
        holder_.Reset(0);
        RELEASE_CHECKER::Destroy();
        GatedRootsTest::TearDown();
    }

    std::unique_ptr<ZIP_ROOTDIR> Mount(const std::string& name) {
        // Needed just for opening the archive: it is gone when Mount returns, and the mounted
        // directory works on without it.
        OS_ROOTDIR media(Wide("/media"), false);
        std::unique_ptr<ZIP_ROOTDIR> dir(ZIP_ROOTDIR::Create());
        // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(dir->OpenArchive(media.Open(Utf8(name), OPEN_READ, OPEN_EXISTING_DISPOSITION), 0)) << name;
        return dir;
    }

    // The stream is closed again at once. What counts is the lookup, which makes the directory
    // fetch its tree and so sets off the check.
    bool Opens(ZIP_ROOTDIR& dir, const char* path) {
        std::unique_ptr<FILE_STREAM> stream(dir.Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION));
        return stream != nullptr;
    }

    // Declared before holder_, so that it is destroyed after it: the callback in holder_ points
    // here.
    CHECKS checks_;
    CALLBACK_HOLDER holder_;
};

TEST_F(ZipReleaseCheckTest, TheFirstTreeFetchChecksTheArchiveFileOnce) {
    const std::string tree = Fixture("tree.zip");
    device_.Write("/media/pkg.zip", tree);
    // The .md5 file beside the archive is what makes it subject to the check; the next test shows
    // that an archive without one raises no event.
    device_.Write("/media/pkg.zip.md5", Md5(tree));

    std::unique_ptr<ZIP_ROOTDIR> dir = Mount("pkg.zip");
    EXPECT_TRUE(checks_.seen.empty()) << "opening the archive fetches no tree";
    EXPECT_TRUE(Opens(*dir, "a/b.txt"));
    EXPECT_EQ(checks_.seen, std::vector<std::string>{"/media/pkg.zip:ok"});
    EXPECT_TRUE(RELEASE_CHECKER::Get()->IsIntact());

    // Later lookups, and another directory over the same file, check no more.
    EXPECT_TRUE(Opens(*dir, "docs/a.txt"));
    std::unique_ptr<ZIP_ROOTDIR> again = Mount("pkg.zip");
    // Listing needs the tree just as Open does, but comes through a second ZIP_ROOTDIR; the count
    // below has to stay at one for both.
    std::unique_ptr<DIR_LISTING> listing(again->ListFiles(Utf8("docs"), Utf8("*")));
    EXPECT_NE(listing, nullptr);
    EXPECT_EQ(checks_.seen.size(), 1u);
}

TEST_F(ZipReleaseCheckTest, AnArchiveThatFailsItsCheckIsListedAndStillReads) {
    const std::string stored = Fixture("stored.zip");
    device_.Write("/media/bad.zip", stored);
    // The sum belongs to other bytes, so the check fails while the archive itself is a sound zip
    // file. That is why its entries can still be expected to open.
    device_.Write("/media/bad.zip.md5", Md5(stored + "changed"));
    device_.Write("/media/plain.zip", stored);  // no side file: not counted

    std::unique_ptr<ZIP_ROOTDIR> plain = Mount("plain.zip");
    EXPECT_TRUE(Opens(*plain, "window.bin"));
    EXPECT_TRUE(checks_.seen.empty());

    std::unique_ptr<ZIP_ROOTDIR> bad = Mount("bad.zip");
    // Asking for file information is enough to fetch the tree; no entry has to be opened for the
    // check to run.
    std::unique_ptr<FILE_INFO> info(bad->GetFileInfo(Utf8("window.bin")));
    EXPECT_NE(info, nullptr);
    EXPECT_EQ(checks_.seen, std::vector<std::string>{"/media/bad.zip:bad"});
    EXPECT_FALSE(RELEASE_CHECKER::Get()->IsIntact());
    // One and not two: plain.zip, read earlier in this test, does not enter the count.
    EXPECT_EQ(RELEASE_CHECKER::Get()->GetFailureCount(), 1);
    EXPECT_TRUE(Opens(*bad, "second.bin"));
}

}  // namespace

}  // namespace zip_release_check_test
