// The skin at Running: package side files and mounting, the mode decision
// and the wait for the medium.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "databind/call_model.h"
#include "databind/empty_call_args.h"
#include "tests/app/skin/media_test_fixture.h"

namespace update_media_test {

using skin_test::MEDIA_TEST;
using skin_test::Md5LowerHex;
using skin_test::StoredZip;

// The text ends inside [update_media], so keys a test appends, such as checksum_path, belong to
// that section until another header follows.
const char MEDIUM[] = "[update_media]\nroot_path=\\card\\update\n";

std::string Upper(std::string text) {
    // The cast matters because toupper is undefined for negative char values.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The command "media_removed" gives the packages back.
void Unmount(GENERIC_MERGEBOX_SKIN& skin) {
    // 13 is the length of "media_removed"; FindChild takes the name together with its length.
    auto* command = dynamic_cast<CALL_MODEL*>(skin.GetSection().FindChild("media_removed", 13));
    ASSERT_NE(command, nullptr);
    EMPTY_CALL_ARGS args;
    command->Invoke(args);
    EXPECT_EQ(skin.GetMountedPackageCount(), 0u);
}

TEST_F(MEDIA_TEST, APackageIsMountedOnlyWhenItsSideFileHoldsItsDigest) {
    const std::string archive = StoredZip({{"x.txt", "from the package"}});
    const std::string digest = Md5LowerHex(archive);
    struct CASE {
        const char* name;
        std::string side;  // "-": no side file
        bool mounted;
        const char* logged;
    };
    // A wrong length is reported as a size error, whereas 32 characters that are a different
    // digest or no hexadecimal at all are both reported as an invalid checksum.
    const CASE cases[] = {
        {"lower case", digest, true, "GENERIC_MERGEBOX_SKIN An update package was mounted: \\card\\update\\a.update"},
        {"upper case", Upper(digest), true, "GENERIC_MERGEBOX_SKIN mounting update package: \\card\\update\\a.update "},
        {"33 bytes", digest + "\n", false, "HasValidChecksum, invalid size. File=\\card\\update\\a.update"},
        {"none", "-", false, "HasValidChecksum, could not open md5 file. File=\\card\\update\\a.update"},
        {"wrong digest", std::string(32, '0'), false, "HasValidChecksum, invalid checksum. File=\\card\\update\\a.update"},
        {"not hexadecimal", std::string(32, 'g'), false, "HasValidChecksum, invalid checksum. File=\\card\\update\\a.update"},
    };
    for (const CASE& c : cases) {
        for (const bool ignoreErrors : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ignoreErrors ? " ignoring errors" : ""));
            device_.Write("/card/update/a.update", archive);
            if (c.side != "-") device_.Write("/card/update/a.update.md5", c.side);
            // This skin is made before its settings are added and never runs Init_ConfigReady, so
            // the test also relies on MountUpdatePackages reading the root path and the debug
            // switch when it is called.
            auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
            Configure(std::string(MEDIUM) + "[debug]\nignore_md5_file_errors=" + (ignoreErrors ? "1" : "0") + "\n");
            log_.Clear();
            skin->MountUpdatePackages();
            // With errors ignored, even the rows without a usable side file mount their package.
            const bool mounted = c.mounted || ignoreErrors;
            EXPECT_EQ(skin->GetMountedPackageCount(), mounted ? 1u : 0u);
            EXPECT_EQ(ReadThroughRoot("/card/update/x.txt"), mounted ? "from the package" : "");
            // The complaint about the side file is expected once in both rounds, so ignoring an
            // error does not silence it.
            EXPECT_EQ(log_.Count(c.logged), 1) << log_.Dump();
            EXPECT_EQ(log_.Count("An update package was mounted"), mounted ? 1 : 0);
            // The package is given back while its archive still exists; the files are deleted only
            // at the end of the round.
            Unmount(*skin);
            skin.reset();
            config_->RemoveLayer(1000);
            std::filesystem::remove_all(device_.Host("/card"));
        }
    }
}

TEST_F(MEDIA_TEST, TheFirstListedPackageWinsForAFileBothHold) {
    const std::string a = StoredZip({{"x.txt", "a's"}, {"only_a.txt", "a"}});
    const std::string b = StoredZip({{"x.txt", "b's"}, {"only_b.txt", "b"}});
    // b.update is written first on purpose: the winner must follow the order of the listing, not
    // that of creation.
    WritePackage("b.update", {{"x.txt", "b's"}, {"only_b.txt", "b"}}, Md5LowerHex(b).c_str());
    WritePackage("a.update", {{"x.txt", "a's"}, {"only_a.txt", "a"}}, Md5LowerHex(a).c_str());
    // Another extension is no package.
    device_.Write("/card/update/c.zip", StoredZip({{"x.txt", "c's"}}));
    GENERIC_MERGEBOX_SKIN* skin = Started(MEDIUM);
    skin->MountUpdatePackages();
    EXPECT_EQ(skin->GetMountedPackageCount(), 2u);
    EXPECT_EQ(ReadThroughRoot("/card/update/x.txt"), "a's");
    // The archives lie over each other file by file, so b.update still supplies what a.update
    // lacks.
    EXPECT_EQ(ReadThroughRoot("/card/update/only_b.txt"), "b");
    // A second call does not stack the archives again.
    skin->MountUpdatePackages();
    EXPECT_EQ(skin->GetMountedPackageCount(), 2u);
}

TEST_F(MEDIA_TEST, TheModeFollowsTheContentAndTheChecksums) {
    struct CASE {
        const char* name;
        const char* settings;
        const char* update;  // update_checksum.md5, null: none
        const char* device;  // device_checksum.md5, null: none
        int32_t mode;
        const char* logged;  // null: none of the lines below
    };
    // Mode 2 stands for an update and mode 1 for none. A missing update checksum means no update,
    // but a missing device checksum counts as a difference. With checksums unused, even equal
    // files give mode 2.
    const CASE cases[] = {
        {"no update checksum", "", nullptr, "d", 1,
         "NOT AN UPDATE because \\card\\update\\update_checksum.md5 cannot be found."},
        {"no device checksum", "", "u", nullptr, 2, nullptr},
        {"equal", "", "same", "same", 1, "NOT AN UPDATE because device and update checksums are equal."},
        {"different", "", "u", "d", 2, nullptr},
        {"checksums unused", "use_update_checksum=0\n", "same", "same", 2,
         "update_checksum.md5 is not used, it is considered as a change"},
        {"in a checksum folder", "checksum_path=sums\n", "u", "d", 2, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the row that sets checksum_path=sums keeps its checksum files in a subfolder.
        const std::string folder = std::string(c.settings).find("sums") != std::string::npos ? "sums/" : "";
        // Without content the checksums would not be looked at, so each row gets a map file.
        device_.Write("/card/update/map/a.fbl", "content");
        if (c.update) device_.Write("/card/update/" + folder + "update_checksum.md5", c.update);
        if (c.device) device_.Write("/card/update/" + folder + "device_checksum.md5", c.device);
        Configure(std::string(MEDIUM) + c.settings);
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        log_.Clear();
        skin->Init_Running();
        EXPECT_EQ(skin->GetCurrentMode(), c.mode);
        EXPECT_EQ(skin->GetInitStatus(), 0);
        EXPECT_FALSE(skin->MadeUpdateRoot());
        if (c.logged) {
            EXPECT_EQ(log_.Count(c.logged), 1) << log_.Dump();
        }
        // Adding both kinds of line shows that at most one reason is logged, and none when the
        // checksums really decide for an update.
        EXPECT_EQ(log_.Count("NOT AN UPDATE") + log_.Count("is considered as a change"), c.logged ? 1 : 0);
        skin.reset();
        config_->RemoveLayer(1000);
        std::filesystem::remove_all(device_.Host("/card"));
    }
}

TEST_F(MEDIA_TEST, OnlyAFileOrAVisibleFolderIsContent) {
    struct CASE {
        const char* entry;
        bool folder;
        int32_t mode;
    };
    // The leading dot matters for folders only: a folder ".hidden" is no content and gives mode 1,
    // but a file of the same name does count and gives mode 2.
    const CASE cases[] = {{".hidden", true, 1}, {".hidden", false, 2}, {"map", true, 2}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.folder ? " folder" : " file"));
        if (c.folder) {
            device_.MakeFolder(std::string("/card/update/") + c.entry);
        } else {
            device_.Write(std::string("/card/update/") + c.entry, "x");
        }
        // With the checksums out of use, the mode depends on the content alone.
        Configure(std::string(MEDIUM) + "use_update_checksum=0\n");
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        log_.Clear();
        skin->Init_Running();
        EXPECT_EQ(skin->GetCurrentMode(), c.mode);
        // Without content the checksums are not looked at.
        EXPECT_EQ(log_.Count("is considered as a change"), c.mode == 2 ? 1 : 0);
        skin.reset();
        config_->RemoveLayer(1000);
        std::filesystem::remove_all(device_.Host("/card"));
    }
}

TEST_F(MEDIA_TEST, WithoutFingerprintsNothingToDoIsAContentError) {
    // The folder exists but is empty, so there is nothing to install. As no_fingerprint_generation
    // also rules out storing the status, the skin ends in MODE_NOTHING and reports code 5 exactly
    // once.
    device_.MakeFolder("/card/update");
    GENERIC_MERGEBOX_SKIN* skin = Started(std::string(MEDIUM) + "[generic_mergebox]\nno_fingerprint_generation=1\n");
    skin->Init_Running();
    EXPECT_EQ(skin->GetCurrentMode(), GENERIC_MERGEBOX_SKIN::MODE_NOTHING);
    EXPECT_EQ(initDone_, std::vector<int32_t>{5});
    EXPECT_EQ(EngineText("error_type"), "Content error.");
    EXPECT_EQ(skin->GetInitStatus(), 1);
}

TEST_F(MEDIA_TEST, TheSkinWaitsForTheMediumAndDecidesOnce) {
    GENERIC_MERGEBOX_SKIN* skin = Started(MEDIUM);
    skin->Init_Running();
    // Status 6 holds while the medium is missing and turns to 7 once it has been found.
    EXPECT_EQ(skin->GetInitStatus(), 6);
    // A second call starts no second timer.
    skin->Init_Running();
    Advance(500);
    EXPECT_EQ(skin->GetInitStatus(), 6);
    // Both files are in place before the clock moves on, so the next look finds content and
    // checksum together.
    device_.Write("/card/update/map/a.fbl", "content");
    device_.Write("/card/update/update_checksum.md5", "u");
    Advance(500);
    EXPECT_EQ(skin->GetInitStatus(), 7);
    EXPECT_EQ(skin->GetCurrentMode(), 0);
    // Finding the medium does not decide the mode at once: after 300 it is still 0, and after 700
    // more, 1000 in all, it is 2.
    Advance(300);
    EXPECT_EQ(skin->GetCurrentMode(), 0);
    Advance(700);
    EXPECT_EQ(skin->GetCurrentMode(), 2);
    // Decided once: neither a later timer nor a later call changes it.
    device_.Write("/card/update/device_checksum.md5", "u");
    Advance(2000);
    skin->DecideMode();
    EXPECT_EQ(skin->GetCurrentMode(), 2);
    EXPECT_EQ(skin->GetInitStatus(), 7);
    EXPECT_TRUE(initDone_.empty());
}

TEST_F(MEDIA_TEST, AMediumWithoutUpdateFolderGetsOneAndStoresTheStatus) {
    // Only the medium's own folder exists. That is enough to count as present, so the skin makes
    // the update folder instead of waiting. The new folder is empty, which gives mode 1.
    device_.MakeFolder("/card");
    GENERIC_MERGEBOX_SKIN* skin = Started(MEDIUM);
    skin->Init_Running();
    EXPECT_TRUE(device_.Exists("/card/update"));
    EXPECT_TRUE(skin->MadeUpdateRoot());
    EXPECT_EQ(skin->GetCurrentMode(), 1);
    EXPECT_EQ(skin->GetInitStatus(), 0);
}

TEST_F(MEDIA_TEST, WithoutWaitingAMissingMediumEndsTheInitialisation) {
    GENERIC_MERGEBOX_SKIN* skin = Started(std::string(MEDIUM) + "[generic_mergebox]\nwait_for_storage_media=0\n");
    skin->Init_Running();
    EXPECT_EQ(log_.Count("Update media is not available: \\card\\update"), 1) << log_.Dump();
    EXPECT_EQ(EngineText("error_type"), "Storage media not found.");
    // The vector holds exactly one entry, so the end is reported once, with 11 instead of the 5 of
    // a content error.
    EXPECT_EQ(initDone_, std::vector<int32_t>{11});
    EXPECT_EQ(skin->GetInitStatus(), 1);
    EXPECT_EQ(skin->GetCurrentMode(), 0);
    // Letting time pass shows that no timer was left behind that could still decide a mode.
    Advance(2000);
    EXPECT_EQ(skin->GetCurrentMode(), 0);
}

}  // namespace update_media_test
