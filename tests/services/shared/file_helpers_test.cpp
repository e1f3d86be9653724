/*
 * Tests the helpers that find, open and list files below a folder, on real files in a temporary
 * device root. The fixture builds a small tree and an OS_ROOTDIR on it, which the tests hand to
 * each helper with wide, backslash-separated relative paths. What the helpers return belongs to
 * the caller, so results are held in a unique_ptr or freed by Names. Each helper is also given a
 * null folder, which must answer null.
 */
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/os_rootdir.h"
#include "platform/device_root.h"
#include "services/shared/file_opener.h"
#include "services/shared/wide_dir_calls.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace file_helpers_test {

namespace {

// Takes over the listing and deletes it. A null listing and an empty one both give no names, so a
// test that cares about null must compare the pointer itself. Names are cut to one byte per
// character, which suits the ASCII names used here.
std::vector<std::string> Names(DIR_LISTING* listing) {
    std::vector<std::string> names;
    if (listing == nullptr) return names;
    for (const auto& item : *listing) {
        std::string name;
        for (int32_t i = 0; i < item.second.name.GetLength(); ++i) name += char(item.second.name.GetText()[i]);
        names.push_back(name);
    }
    delete listing;
    return names;
}

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }

// A device root in a temporary folder with the folder "\data" holding two
// files, two sub-folders and a file in one of them.
class SharedFileHelpers : public ::testing::Test {
protected:
    // The root is set first, because "\data" is resolved against it when the folder object is
    // made.
    void SetUp() override {
        platform::SetDeviceRoot(temp_.path());
        testing_support::WriteFile(temp_.file("data/a.txt"), "alpha");
        testing_support::WriteFile(temp_.file("data/b.bin"), "bb");
        testing_support::WriteFile(temp_.file("data/sub1/inner.txt"), "inner text");
        testing_support::WriteFile(temp_.file("data/sub2/x.txt"), "x");
        directory_.reset(new OS_ROOTDIR(W(u"\\data"), false));
    }
    // The folder object goes before the root it was opened under. The root is shared by the whole
    // process, so it is reset for the tests that follow.
    void TearDown() override {
        directory_.reset();
        platform::SetDeviceRoot(std::string());
    }

    testing_support::TempDir temp_;
    std::unique_ptr<OS_ROOTDIR> directory_;
};

TEST_F(SharedFileHelpers, FileInfoFindsFilesByBackslashPathsAndAnswersNullWhenMissing) {
    struct CASE {
        const char16_t* path;
        bool found;
        int64_t size;
        bool folder;
    };
    // The sizes are those of the texts written in SetUp: "alpha" is 5 bytes and "inner text" 10.
    const CASE cases[] = {
        {u"a.txt", true, 5, false},          {u"sub1\\inner.txt", true, 10, false},
        {u"sub1", true, 0, true},            {u"missing.txt", false, 0, false},
        {u"sub1\\missing.txt", false, 0, false},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<FILE_INFO> info(GetFileInfoW(directory_.get(), W(c.path)));
        // Stops at the first wrong answer, so the lines below can rely on info matching c.found.
        ASSERT_EQ(info != nullptr, c.found) << std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path));
        if (!info) continue;
        EXPECT_EQ(info->directory != 0, c.folder);
        // A folder's size is left unchecked, so the 0 given for "sub1" is only a filler.
        if (!c.folder) {
            EXPECT_EQ(info->size, c.size);
        }
    }
    EXPECT_EQ(GetFileInfoW(nullptr, W(u"a.txt")), nullptr);
}

TEST_F(SharedFileHelpers, TheOpenerReadsExistingFilesAndAnswersNullForMissingOnes) {
    FILE_OPENER opener(directory_.get());
    std::unique_ptr<FILE_STREAM> stream(opener.Open(W(u"sub1\\inner.txt")));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->GetSize(), 10);
    char buffer[16] = {};
    // Asks for 16 bytes and gets 10: a read past the end answers with what there is.
    ASSERT_EQ(stream->Read(buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), "inner text");
    EXPECT_TRUE(stream->IsReadOnly());

    EXPECT_EQ(opener.Open(W(u"sub1\\absent.txt")), nullptr);
    EXPECT_EQ(opener.Open(W(u"new.txt")), nullptr);  // never creates a file
    // Looks at the disk as well, since a null answer alone would not show that no file was left
    // behind.
    EXPECT_TRUE(testing_support::ReadFile(temp_.file("data/new.txt")).empty());
    FILE_OPENER nowhere(nullptr);
    EXPECT_EQ(nowhere.Open(W(u"a.txt")), nullptr);
}

TEST_F(SharedFileHelpers, ListFilesLeavesSubFoldersOutAndFindFilesListsOnlyThem) {
    EXPECT_EQ(Names(ListFilesW(directory_.get(), W(u""), W(u"*"))), (std::vector<std::string>{"a.txt", "b.bin"}));
    EXPECT_EQ(Names(ListFilesW(directory_.get(), W(u""), W(u"*.txt"))), (std::vector<std::string>{"a.txt"}));
    EXPECT_EQ(Names(ListFilesW(directory_.get(), W(u"sub2"), W(u"*"))), (std::vector<std::string>{"x.txt"}));
    // Despite its name FindFilesW answers folders only, and the same "*" that gave the files above
    // gives the two sub-folders here.
    EXPECT_EQ(Names(FindFilesW(directory_.get(), W(u""), W(u"*"))), (std::vector<std::string>{"sub1", "sub2"}));
    EXPECT_EQ(Names(FindFilesW(directory_.get(), W(u""), W(u"*2"))), (std::vector<std::string>{"sub2"}));
    // A missing folder yields no names; whether the listing is null or empty is not told apart
    // here.
    EXPECT_TRUE(Names(ListFilesW(directory_.get(), W(u"none"), W(u"*"))).empty());
    EXPECT_EQ(ListFilesW(nullptr, W(u""), W(u"*")), nullptr);
}

}  // namespace

}  // namespace file_helpers_test
