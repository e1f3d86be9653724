/*
 * Tests that the factory turns path strings into directories with the right access, and that it
 * mounts packages found inside another root. Directories are checked by their path, the type
 * inside the proxy and their effect on a device root. Packages are built in memory as a header
 * block followed by a zip archive, written below a mounted content root and then opened through
 * it. The damaged ones are cuts of those same bytes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/rootdir_factory.h"
#include "filesys/rootdir_proxy.h"
#include "tests/filesys/rootdir_test_support.h"
#include "tests/filesys/zip_test_support.h"
#include "tests/support/stored_zip.h"

namespace rootdir_factory_test {

using fs_test::W;
using fs_test::Narrow;

namespace {

TEST(RootDirFactory, SdCardFolderFollowsTheSetting) {
    ROOTDIR_FACTORY factory;
    // Constructing a factory is enough to make it the one returned globally.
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
    // The setting is put in front as it stands: "/card1;/card2" is not split at the semicolon, and
    // an empty setting gives the same "/maps" as one that is not set.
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
    // The cast to OS_ROOTDIR would also accept a class derived from it, so this check rules out
    // the writable type.
    EXPECT_EQ(dynamic_cast<WRITABLE_OS_ROOTDIR*>(proxy->GetInner()), nullptr);
    // The third argument asks for the folder to be made, as "/rw/deep" shows below, but a
    // read-only directory does not act on it.
    EXPECT_FALSE(device.Exists("/ro"));

    std::filesystem::create_directory(device.Host("/rw"));
    std::unique_ptr<ROOTDIR> made(factory.CreateOsRoot(W(u"/rw/deep"), false, true, 0));
    EXPECT_TRUE(std::filesystem::is_directory(device.Host("/rw/deep")));
    EXPECT_TRUE(made->CanWrite(CSTRING(), 2, 2));
    std::unique_ptr<ROOTDIR> notMade(factory.CreateOsRoot(W(u"/card"), false, false, 0));
    EXPECT_FALSE(device.Exists("/card"));
    // CanWrite is true although "/card" does not exist, so it is no proof that the folder is
    // there.
    EXPECT_TRUE(notMade->CanWrite(CSTRING(), 2, 2));

    // "/" is the device root; names are found ignoring case.
    device.Write("/Maps/Europe.ZIP", "zip");
    std::unique_ptr<ROOTDIR> top(factory.CreateOsRoot(W(u"/"), true, false, 0));
    std::unique_ptr<FILE_STREAM> stream(top->Open(CSTRING::ConstructLiteral("maps/europe.zip"), 1, 3));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs_test::ReadAllText(*stream), "zip");
    // A path that climbs out with ".." yields no stream. The unique_ptr would free one if it were
    // returned.
    EXPECT_EQ(std::unique_ptr<FILE_STREAM>(top->Open(CSTRING::ConstructLiteral("../x"), 1, 3)), nullptr);
}


// The block in front of a headed package's archive: signature, header id,
// timestamp, content id, little-endian.
std::string PackageBlock(uint32_t headerId, uint32_t timestamp, uint32_t contentId) {
    std::string block = "MBPH";
    for (uint32_t value : {headerId, timestamp, contentId}) {
        // Lowest byte first: 7 becomes 07 00 00 00 and 0x90ABCDEF becomes EF CD AB 90. With the
        // signature the block is 4 + 3 * 4 = 16 bytes long.
        for (int shift = 0; shift < 32; shift += 8) block.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return block;
}

using PackageRootTest = zip_test::ZipTest;

TEST_F(PackageRootTest, APackageMountsWithItsContentIdAndTimestampOrNotAtAll) {
    const std::string archive =
        testing_support::StoredZip({{"info.ini", "[theme]\n"}, {"defaults/user.ini", "kept"}});
    // Both numbers above 0x7FFFFFFF, so none is cut to a sign.
    const std::string block = PackageBlock(7, 0x90ABCDEFu, 0xC0000123u);
    struct Case {
        const char* what;
        const char* file;
        std::string bytes;  // none: the file is missing
        bool exists;
        const char16_t* subPath;
        bool opens;
        uint32_t contentId;
        uint32_t timestamp;
    };
    // Half an archive has lost the end record by which a zip is read, and "short.gro" holds only
    // 10 of the 16 header bytes. A plain zip opens too, but has no header to take numbers from and
    // reports 0 for both.
    const Case cases[] = {
        {"a headed package", "night.gro", block + archive, true, u"", true, 0xC0000123u, 0x90ABCDEFu},
        {"a folder of a headed package", "night.gro", block + archive, true, u"defaults", true, 0xC0000123u,
         0x90ABCDEFu},
        {"a plain zip archive", "day.gro", archive, true, u"", true, 0, 0},
        {"a headed package whose archive is broken", "cut.gro", block + archive.substr(0, archive.size() / 2), true,
         u"", false, 0, 0},
        {"a header and nothing else", "bare.gro", block, true, u"", false, 0, 0},
        {"shorter than a header", "short.gro", block.substr(0, 10), true, u"", false, 0, 0},
        {"neither header nor archive", "text.gro", "just some text that is no archive", true, u"", false, 0, 0},
        {"a missing file", "none.gro", "", false, u"", false, 0, 0},
    };
    FILESYS_ROOT content;
    content.Mount(factory_->CreateOsRoot(fs_test::W(u"/content"), true, false, 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.exists) device_.Write(std::string("/content/skin/") + c.file, c.bytes);
        // Start values that no row expects, so the call has to set both outputs, to 0 when it
        // fails as well.
        uint32_t contentId = 55;
        uint32_t timestamp = 66;
        std::unique_ptr<ROOTDIR> dir(factory_->CreatePackageFromRootFile(
            &content, fs_test::Wide(std::string("skin\\") + c.file), fs_test::W(c.subPath), -1, 0, &contentId,
            &timestamp));
        EXPECT_EQ(dir != nullptr, c.opens);
        EXPECT_EQ(contentId, c.contentId);
        EXPECT_EQ(timestamp, c.timestamp);
        if (!dir) continue;
        // With a sub path that folder becomes the top of the mount: "defaults/user.ini" in the
        // archive is opened as "user.ini".
        if (c.subPath[0] == 0) {
            EXPECT_EQ(ReadEntry(*dir, "info.ini"), "[theme]\n");
        } else {
            EXPECT_EQ(ReadEntry(*dir, "user.ini"), "kept");
        }
    }
}
}  // namespace

}  // namespace rootdir_factory_test
