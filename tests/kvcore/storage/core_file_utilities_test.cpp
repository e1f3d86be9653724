/*
 * Tests small storage helpers: reading the version from an info file, writing the camera section,
 * file and folder operations by wide path, and packing the program version into 32 bits. The
 * fixture mounts the device folder /data as a writable root, so a test can prepare or inspect
 * files on the device side while the helper works through root_. The camera and version tests need
 * no file system and run without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/stream_sink.h"
#include "kvcore/implementation/storage/camera_section.h"
#include "kvcore/implementation/storage/info_file.h"
#include "kvcore/implementation/storage/program_version.h"
#include "kvcore/implementation/storage/rootdir_by_name.h"
#include "tests/kvcore/storage/storage_test_support.h"
#include "tests/support/test_support.h"

using storage_test::Utf8;
using storage_test::Wide;

namespace {

using testing_support::Utf16Le;

class CoreFileUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        WRITABLE_OS_ROOTDIR::ResetCreateGuards();
        device_.MakeFolder("/data");
        root_.Mount(new WRITABLE_OS_ROOTDIR(Wide("/data"), false, false), 100);
    }

    std::string Version(INFO_FILE& file) {
        // The start text shows that ReadVersion overwrites its argument even when it finds no
        // version: such cases give an empty string, not "unset".
        CSTRING version = CSTRING::ConstructLiteral("unset");
        file.ReadVersion(&version);
        return version.GetText();
    }
    std::string Content(INFO_FILE& file) {
        const char* text = nullptr;
        uint32_t length = 0;
        file.GetContent(&text, &length);
        // A null text means that nothing has been loaded yet, which must stay distinct from a
        // loaded but empty file.
        return text ? std::string(text, length) : "<null>";
    }

    storage_test::DEVICE_ROOT device_;
    FILESYS_ROOT root_;
};

TEST_F(CoreFileUtilitiesTest, InfoFilesGiveTheVersionOfTheirInfoSection) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* version;
    } cases[] = {
        {"8-bit", "[INFO]\nname=maps\nversion=2.5\n", "2.5"},
        {"other case", "[Info]\r\nVersion = 3.4\r\n", "3.4"},
        {"UTF-16LE", "\xFF\xFE" + Utf16Le(u"[INFO]\r\nversion=1.2\r\n"), "1.2"},
        {"UTF-16LE without mark", Utf16Le(u"[INFO]\nversion=1.3\n"), "1.3"},
        {"UTF-8", "\xEF\xBB\xBF[INFO]\nversion=\xC3\xA9t\xC3\xA9\n", "\xC3\xA9t\xC3\xA9"},
        {"no INFO section", "[other]\nversion=9\n", ""},
        {"no version key", "[INFO]\nname=x\n", ""},
    };
    // Section and key names match in any letter case and spaces around '=' are dropped, so
    // "Version = 3.4" gives 3.4. UTF-16 is recognised without a mark too, and the accented UTF-8
    // value comes back byte for byte.
    for (const Case& c : cases) {
        device_.Write("/data/pkg/info.ini", c.bytes);
        INFO_FILE file(&root_, Utf8("pkg/info.ini"));
        EXPECT_EQ(Version(file), c.version) << c.name;
    }
}

TEST_F(CoreFileUtilitiesTest, InfoFilesKeepTheirTextAndKeepItWhenTheFileGoes) {
    const std::string text = "[other]\nversion=9\n";
    device_.Write("/data/info.ini", text);
    INFO_FILE file(&root_, Utf8("info.ini"));
    // GetContent has nothing to give until ReadVersion has loaded the file.
    EXPECT_EQ(Content(file), "<null>");
    EXPECT_EQ(Version(file), "");
    EXPECT_EQ(Content(file), text);

    std::remove(device_.Host("/data/info.ini").c_str());
    EXPECT_EQ(Version(file), "");
    EXPECT_EQ(Content(file), text);

    CSTRING out;
    file.GetKind(&out);
    EXPECT_STREQ(out.GetText(), "file");
    file.GetFileName(&out);
    EXPECT_STREQ(out.GetText(), "info.ini");
    INFO_FILE nested(&root_, Utf8("a/b/info.ini"));
    nested.GetFileName(&out);
    EXPECT_STREQ(out.GetText(), "info.ini");
}

// Collects what is written; can be told to take nothing.
class TEXT_SINK : public STREAM_SINK {
public:
    int32_t GetError() const override { return 0; }
    int32_t Write(const void* data, uint32_t length) override {
        // Reports no bytes taken while GetError stays 0, so a writer has to look at the returned
        // count to notice the failure.
        if (refuse) return 0;
        bytes.append(static_cast<const char*>(data), length);
        return static_cast<int32_t>(length);
    }
    bool Flush() override { return true; }

    std::string bytes;
    bool refuse = false;
};

TEST(CameraSectionTest, HoldsZerosInUtf16LittleEndianWithAMark) {
    TEXT_SINK sink;
    EXPECT_TRUE(WriteCameraSection(sink));
    EXPECT_EQ(sink.bytes, "\xFF\xFE" + Utf16Le(u"[camera]\ngcx=0\ngcy=0\nzoom=0.000000\ntilt=0\nrotation=0\nengine=0\n"));

    TEXT_SINK refusing;
    refusing.refuse = true;
    EXPECT_FALSE(WriteCameraSection(refusing));
}

TEST_F(CoreFileUtilitiesTest, FolderOperationsTakeWidePathsWithEitherSeparator) {
    EXPECT_TRUE(PrepareFolderByName(root_, Wide("a\\b/c")));
    EXPECT_TRUE(device_.Exists("/data/a/b/c"));
    device_.Write("/data/a/b/f.txt", "x");
    EXPECT_TRUE(DeleteFileByName(root_, Wide("a\\b\\f.txt")));
    EXPECT_FALSE(device_.Exists("/data/a/b/f.txt"));
    // The file is already gone, and deleting a missing file counts as a failure.
    EXPECT_FALSE(DeleteFileByName(root_, Wide("a\\b\\f.txt")));

    device_.Write("/data/a/b/g.txt", "y");
    // With 1 as the last argument the contents go and the folder a itself stays; with 0 below, the
    // folder goes as well.
    EXPECT_TRUE(RemoveFolderByName(root_, Wide("a"), 1));
    EXPECT_TRUE(device_.Exists("/data/a"));
    EXPECT_FALSE(device_.Exists("/data/a/b"));
    EXPECT_TRUE(RemoveFolderByName(root_, Wide("a"), 0));
    EXPECT_FALSE(device_.Exists("/data/a"));
    // Outside paths stay refused.
    EXPECT_FALSE(PrepareFolderByName(root_, Wide("..\\outside")));
}

// The first number takes the highest byte: 9, 12 and 44 become 09, 0C and 2C. A long last number
// is cut to its two leading digits, so 488600 is packed as 48 (0x30) and not as its low byte 0x98.
// Missing numbers count as 0, so "1.2" gives 0x01020000.
TEST(ProgramVersionTest, PacksOneBytePerNumber) {
    struct Case {
        const char* text;
        uint32_t packed;
    } cases[] = {
        {"9.12.44.488600", 0x090C2C30u},
        {"9.12.44.48", 0x090C2C30u},
        {"1.2", 0x01020000u},
        {"0.1", 0x00010000u},
        {"1.2.3.7", 0x01020307u},
        {"", 0u},
    };
    for (const Case& c : cases) EXPECT_EQ(PackProgramVersion(c.text), c.packed) << c.text;
    EXPECT_EQ(GetPackedProgramVersion(), PackProgramVersion(GetProgramVersionText()));
    EXPECT_NE(GetProgramVersionText()[0], '\0');
}

}  // namespace
