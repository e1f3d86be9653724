// The directories that show a folder of something else (ROOT_FOLDER_ROOTDIR,
// SUBFOLDER_ROOTDIR) and the one that holds nothing (NULL_ROOTDIR).
#include <gtest/gtest.h>

#include <memory>

#include "basic/memory_buffer.h"
#include "filesys/devnull_stream.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/null_rootdir.h"
#include "filesys/root_folder_rootdir.h"
#include "filesys/rootdir_factory.h"
#include "filesys/stream_codes.h"
#include "filesys/subfolder_rootdir.h"
#include "tests/filesys/rootdir_test_support.h"

namespace folder_view_rootdirs_test {

using fs_test::FAKE_DIR;
using fs_test::Narrow;
using fs_test::Utf8;

namespace {

std::string OpenText(ROOTDIR& directory, const std::string& path) {
    std::unique_ptr<FILE_STREAM> stream(directory.Open(Utf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION));
    return stream ? fs_test::ReadAllText(*stream) : std::string("<null>");
}

// Takes ownership of the listing. Null and empty both come out as no keys, so a test cannot tell
// them apart here.
std::vector<std::string> Keys(DIR_LISTING* listing) {
    std::unique_ptr<DIR_LISTING> owned(listing);
    std::vector<std::string> keys;
    if (owned) {
        for (const auto& entry : *owned) keys.push_back(Narrow(entry.second.key));
    }
    return keys;
}

class FolderViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = new FAKE_DIR("fake", true);
        // "top.ini" lies beside "cfg", not in it, so a view of "cfg" that let a path out would
        // return "outside".
        dir_->files = {{"cfg/a.ini", "in cfg"}, {"cfg/sub/b.ini", "below"}, {"top.ini", "outside"}};
        dir_->listings["cfg"] = {"a.ini", "sub"};
        root_.Mount(dir_, 10);
    }

    FILESYS_ROOT root_;
    FAKE_DIR* dir_ = nullptr;
};

TEST_F(FolderViewTest, RootFolderViewJoinsPathsAndRefusesWaysOut) {
    ROOT_FOLDER_ROOTDIR view(&root_, Utf8("cfg"));
    EXPECT_TRUE(view.IsRootView());
    EXPECT_TRUE(view.CanWrite(Utf8("a.ini"), OPEN_WRITE, OPEN_ALWAYS_DISPOSITION));
    // A leading slash and backslashes are accepted, as the view joins the path to "cfg". "top.ini"
    // is null because it is looked for inside "cfg"; the paths with ".." or a drive are refused,
    // even "sub/../../top.ini", which starts inside the folder.
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"a.ini", "in cfg"}, {"/a.ini", "in cfg"}, {"sub\\b.ini", "below"}, {"top.ini", "<null>"},
        {"../top.ini", "<null>"}, {"sub/../../top.ini", "<null>"}, {"C:/top.ini", "<null>"},
    };
    for (const auto& c : cases) EXPECT_EQ(OpenText(view, c.path), c.text) << c.path;
    // The code is that of the last row, the drive path.
    EXPECT_EQ(view.GetLastError(), PERMISSION_DENIED);

    std::unique_ptr<FILE_INFO> info(view.GetFileInfo(Utf8("a.ini")));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->size, 6);
    EXPECT_EQ(view.GetLastError(), 0);

    std::unique_ptr<MEMORY_BUFFER> whole(view.ReadWholeFile(Utf8("sub/b.ini"), false, false));
    EXPECT_NE(whole, nullptr);

    // Writes reach the root's writable directory below the folder.
    {
        // The braces close the stream before the file's text is looked at.
        std::unique_ptr<FILE_STREAM> out(view.Open(Utf8("new.ini"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
        ASSERT_NE(out, nullptr);
        out->Write("n", 1);
    }
    EXPECT_EQ(dir_->files["cfg/new.ini"], "n");
    EXPECT_TRUE(view.DeleteFile(Utf8("new.ini")));
    EXPECT_EQ(dir_->files.count("cfg/new.ini"), 0u);
}

TEST_F(FolderViewTest, RootFolderViewListsKeysWithoutItsFolder) {
    ROOT_FOLDER_ROOTDIR view(&root_, Utf8("cfg"));
    EXPECT_EQ(Keys(view.ListFiles(CSTRING(), Utf8("*"))), (std::vector<std::string>{"a.ini", "sub"}));
    EXPECT_EQ(Keys(view.ListFiles(Utf8(".."), Utf8("*"))), std::vector<std::string>());

    // A view mounted in another root through the factory serves that root.
    ROOTDIR_FACTORY factory;
    FILESYS_ROOT other;
    // Two joins take place: "b.ini" in other becomes "cfg/sub/b.ini" in root_. The view depends on
    // root_, which outlives other because the fixture is destroyed after the test's locals.
    other.Mount(factory.CreateRootFolder(&root_, fs_test::W(u"cfg\\sub")), 5);
    std::unique_ptr<FILE_STREAM> stream(other.Open(Utf8("b.ini"), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs_test::ReadAllText(*stream), "below");
}

TEST_F(FolderViewTest, SubfolderViewForwardsJoinedPathsToItsOwnDirectory) {
    auto* inner = new FAKE_DIR("inner", false);
    inner->files = {{"pkg/data/x.txt", "x"}, {"outside.txt", "no"}};
    inner->listings["pkg/data"] = {"x.txt"};
    // The view works on a directory of its own, not on a root; the test hands inner over and does
    // not delete it.
    SUBFOLDER_ROOTDIR view(inner, Utf8("pkg/data"));
    EXPECT_EQ(OpenText(view, "x.txt"), "x");
    EXPECT_EQ(OpenText(view, "../../outside.txt"), "<null>");
    EXPECT_EQ(view.GetLastError(), PERMISSION_DENIED);
    EXPECT_EQ(OpenText(view, "missing.txt"), "<null>");
    // This path stays inside the folder, so inner is asked and the lookup fails with 9; the one
    // before was refused for leading out.
    EXPECT_EQ(view.GetLastError(), 9);
    // Listings keep the inner directory's keys.
    EXPECT_EQ(Keys(view.ListFiles(CSTRING(), Utf8("*"))), (std::vector<std::string>{"pkg/data\\x.txt"}));
    EXPECT_FALSE(view.CanWrite(Utf8("x.txt"), OPEN_WRITE, OPEN_ALWAYS_DISPOSITION));
    // The ban on leaving the folder covers subdirectories as well as files.
    EXPECT_EQ(view.OpenSubDirectory(fs_test::W(u"..\\up")), nullptr);
    view.SetOwnerRoot(&root_);
    // The owner set on the view is passed on to the wrapped directory.
    EXPECT_EQ(inner->GetOwnerRoot(), &root_);
}

TEST(NullRootDir, WritesVanishAndNothingReads) {
    NULL_ROOTDIR directory;
    std::unique_ptr<FILE_STREAM> out(directory.Open(Utf8("any"), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Narrow(out->GetName()), "DEVNULL");
    // Write returns -1 although GetError stays 0, so a caller that checks the result sees a
    // failure where one that checks the error sees none.
    EXPECT_EQ(out->Write("abc", 3), -1);
    EXPECT_EQ(out->GetError(), 0);
    EXPECT_EQ(directory.Open(Utf8("any"), OPEN_READ, OPEN_EXISTING_DISPOSITION), nullptr);
    EXPECT_TRUE(directory.CanWrite(Utf8("any"), OPEN_WRITE, OPEN_ALWAYS_DISPOSITION));
    EXPECT_EQ(directory.GetFileInfo(Utf8("any")), nullptr);
    std::unique_ptr<ROOTDIR> sub(directory.OpenSubDirectory(fs_test::W(u"x")));
    // A subdirectory of nothing is again a NULL_ROOTDIR, and the caller owns it.
    EXPECT_NE(dynamic_cast<NULL_ROOTDIR*>(sub.get()), nullptr);
    EXPECT_EQ(directory.GetOwnerRoot(), nullptr);
}

}  // namespace

}  // namespace folder_view_rootdirs_test
