#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "filesys/os_rootdir.h"
#include "filesys/rootdir_factory.h"
#include "filesys/rootdir_proxy.h"
#include "tests/filesys/rootdir_test_support.h"

namespace rootdir_factory_test {

using fs_test::W;
using fs_test::Narrow;

namespace {

TEST(RootDirFactory, SdCardFolderFollowsTheSetting) {
    ROOTDIR_FACTORY factory;
    EXPECT_EQ(GetRootDirFactory(), &factory);
    struct Case {
        const char16_t* setting;  // null: not set
        const char* path;
    } cases[] = {
        {u"/card1", "/card1/maps"},
        {u"/card1;/card2", "/card1;/card2/maps"},
        {u"", "/maps"},
        {nullptr, "/maps"},
    };
    for (const Case& c : cases) {
        fs_test::TEST_CONFIG config;
        if (c.setting) config.Set(u"folders", u"sdcardpath", c.setting);
        std::unique_ptr<ROOTDIR> dir(factory.CreateOsRoot(W(u"%SDCARD%\\maps"), true, false, 0));
        ASSERT_NE(dir, nullptr);
        EXPECT_EQ(Narrow(dir->GetPath()), c.path);
    }
    EXPECT_EQ(factory.CreateNothing(), nullptr);
}

TEST(RootDirFactory, MakesProxiedReadOnlyOrWritableDirectories) {
    fs_test::DEVICE_ROOT device;
    ROOTDIR_FACTORY factory;
    std::unique_ptr<ROOTDIR> readOnly(factory.CreateOsRoot(W(u"/ro"), true, true, 0));
    auto* proxy = dynamic_cast<ROOTDIR_PROXY*>(readOnly.get());
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(dynamic_cast<OS_ROOTDIR*>(proxy->GetInner()), nullptr);
    EXPECT_EQ(dynamic_cast<WRITABLE_OS_ROOTDIR*>(proxy->GetInner()), nullptr);
    EXPECT_FALSE(device.Exists("/ro"));

    std::filesystem::create_directory(device.Host("/rw"));
    std::unique_ptr<ROOTDIR> made(factory.CreateOsRoot(W(u"/rw/deep"), false, true, 0));
    EXPECT_TRUE(std::filesystem::is_directory(device.Host("/rw/deep")));
    EXPECT_TRUE(made->CanWrite(CSTRING(), 2, 2));
    std::unique_ptr<ROOTDIR> notMade(factory.CreateOsRoot(W(u"/card"), false, false, 0));
    EXPECT_FALSE(device.Exists("/card"));
    EXPECT_TRUE(notMade->CanWrite(CSTRING(), 2, 2));

    // "/" is the device root; names are found ignoring case.
    device.Write("/Maps/Europe.ZIP", "zip");
    std::unique_ptr<ROOTDIR> top(factory.CreateOsRoot(W(u"/"), true, false, 0));
    std::unique_ptr<FILE_STREAM> stream(top->Open(CSTRING::ConstructLiteral("maps/europe.zip"), 1, 3));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs_test::ReadAllText(*stream), "zip");
    EXPECT_EQ(std::unique_ptr<FILE_STREAM>(top->Open(CSTRING::ConstructLiteral("../x"), 1, 3)), nullptr);
}

}  // namespace

}  // namespace rootdir_factory_test
