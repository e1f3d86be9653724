/*
 * Runs the application's folder setup against a temporary device root and checks which directories
 * it mounts, what it writes back and when the system text layer appears. A test first prepares
 * device folders and automatic settings, then calls InitFolders, and reads the outcome from the
 * recording root-directory factory, the mounted priorities and the configuration. The fixture also
 * listens for the configuration-loaded event, so the order of layer and event can be checked.
 */
#include <gtest/gtest.h>

#include "kvcore/implementation/shell_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "platform/storage_card_folders.h"
#include "tests/kvcore/application/app_test_support.h"

namespace app_test {
namespace {

class AppFoldersTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // As PreInit leaves it, with the program's folder in the device.
        MakeDeviceFolder("/prog");
        SetAuto("folders", "exe", "/prog");
        SYS_CONFIG_LOADED_EVENT::Connect(events_, &holder_, NewCallback(this, &AppFoldersTest::OnLoaded), nullptr,
                                         100);
    }
    void TearDown() override {
        // The listener goes first, because the base TearDown destroys the repository.
        holder_.Reset(0);
        AppTest::TearDown();
    }
    void OnLoaded(const EMPTY_EVENT_PAYLOAD*) {
        ++loaded_;
        // Sampled inside the event: once InitFolders has returned, the layer's presence would no
        // longer show which of the two came first.
        layerAtEvent_ = config_->GetLayer(ISYSCONFIG::LAYER_SYS_TXT) != nullptr;
    }

    CALLBACK_HOLDER holder_;
    int loaded_ = 0;
    bool layerAtEvent_ = false;
};

TEST_F(AppFoldersTest, TheProgramFolderBecomesExeAndSysSyncLayerTen) {
    WriteDevice("/prog/sys_sync.txt", "[main]\nname=from_file\n");
    ASSERT_TRUE(app_->InitFolders());

    // The factory records its calls in order, so the front is the first root created, the program
    // folder, and the back is the last, the whole device.
    EXPECT_EQ(Doubles().osRoots.front(), "/prog|ro|nocreate");
    EXPECT_EQ(Mounts("exe"), std::vector<int32_t>{100});
    EXPECT_EQ(AutoValue("folders", "app"), "/prog");
    EXPECT_EQ(Value("main", "name"), "from_file");
    EXPECT_EQ(Narrow(config_->GetLayerName(ISYSCONFIG::LAYER_SYS_TXT)), "SYS_TXT");
    EXPECT_EQ(loaded_, 1);
    EXPECT_TRUE(layerAtEvent_) << "the layer is in place when the event fires";
    EXPECT_EQ(AutoValue("folders", "root"), "/");
    EXPECT_EQ(Doubles().osRoots.back(), "/|rw|create");
    EXPECT_EQ(Mounts("root"), std::vector<int32_t>{100});
    EXPECT_TRUE(Mounts("sdcard").empty()) << "no card, no mount";
}

TEST_F(AppFoldersTest, AConfiguredAppFolderWinsAndAMissingSysSyncStillGivesLayerTen) {
    MakeDeviceFolder("/other");
    SetAuto("folders", "app_folder", "/other");
    ASSERT_TRUE(app_->InitFolders());
    EXPECT_EQ(Doubles().osRoots.front(), "/other|ro|nocreate");
    EXPECT_EQ(AutoValue("folders", "app"), "/other");
    EXPECT_NE(config_->GetLayer(ISYSCONFIG::LAYER_SYS_TXT), nullptr);
    EXPECT_EQ(loaded_, 1);
}

TEST_F(AppFoldersTest, AHandedOverTextIsLoadedWithOneMarkAndIncludesResolveInExe) {
    WriteDevice("/prog/sys_sync.txt", "[main]\nname=from_file\n");
    WriteDevice("/prog/extra.txt", "[extra]\nvalue=7\n");
    // Both passes use the same application. The handed-over name must win over the one in
    // /prog/sys_sync.txt.
    for (const char16_t* text : {u"[main]\nname=handed\n!include:extra.txt\n", u"\xFEFF[main]\nname=handed\n!include:extra.txt\n"}) {
        SCOPED_TRACE(text[0] == 0xFEFF ? "with mark" : "without mark");
        app_->SetConfigText(WSTRING::ConstructLiteral(text));
        ASSERT_TRUE(app_->InitFolders());
        // A second mark would make "\xFEFF[main]" the first line: no section.
        EXPECT_EQ(Value("main", "name"), "handed");
        EXPECT_EQ(Value("extra", "value"), "7");
    }
}

TEST_F(AppFoldersTest, DontCreateFilesMountsTheDeviceWithoutFileCreation) {
    SetAuto("folders", "dont_create_files", "1");
    ASSERT_TRUE(app_->InitFolders());
    EXPECT_EQ(Doubles().osRoots.back(), "/|rw|nocreate");
    EXPECT_EQ(Mounts("root"), std::vector<int32_t>{100});
}

TEST_F(AppFoldersTest, CardFoldersAreMountedOnceEachAndWrittenBack) {
    struct CASE {
        const char* setting;
        std::vector<int32_t> mounts;
        const char* rewritten;
    };
    // Priorities count up from 100. "X;x" differs only in case and gives one mount; "B;A;" comes
    // out as "A;B", and its trailing semicolon adds no folder.
    const CASE cases[] = {
        {"X;x", {100}, "X"},
        {"A;B", {100, 101}, "A;B"},
        {"B;A;", {100, 101}, "A;B"},
    };
    MakeDeviceFolder("/A");
    MakeDeviceFolder("/B");
    MakeDeviceFolder("/X");
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.setting);
        // Restarts the fixture so that the previous case's mounts are gone. The calls stay paired
        // with gtest's own: its SetUp is matched by the first TearDown here, its TearDown by the
        // last SetUp. The device folders survive, since device_ is a member.
        TearDown();
        SetUp();
        SetAuto("folders", "sdcardpath", c.setting);
        ASSERT_TRUE(app_->InitFolders());
        EXPECT_EQ(Mounts("sdcard"), c.mounts);
        EXPECT_EQ(AutoValue("folders", "sdcardpath"), c.rewritten);
    }
}

TEST_F(AppFoldersTest, AnEmptyCardSettingTakesTheOperatingSystemsList) {
    MakeDeviceFolder("/card1");
    platform::SetStorageCardFolders({"/card1"});
    std::vector<WSTRING> folders;
    app_->GetStorageCardFolders(&folders);
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_TRUE(app_->InitFolders());
    EXPECT_EQ(Mounts("sdcard"), std::vector<int32_t>{100});
    // Compared with the application's own answer, so the test does not fix how the path is
    // spelled.
    EXPECT_EQ(AutoValue("folders", "sdcardpath"), Narrow(folders[0]));
}

}  // namespace
}  // namespace app_test
