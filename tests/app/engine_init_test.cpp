// The engine's initialisations: results, texts, decisions and leftovers.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/engine/capacity_datas.h"
#include "app/engine/checksums.h"
#include "app/engine/device_info_provider.h"
#include "app/engine/mergebox_engine.h"
#include "app/engine/sync_data.h"
#include "platform/mount_point.h"
#include "tests/app/engine_run_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace engine_test;

// Compared byte for byte with the engine's error_type text, so the spelling has to stay the same
// in both places.
const std::string INIT_ERROR = "An error occured during initialization.";

// Lays out a medium under /media/update and a device under /dev, runs an initialisation and judges
// it by the event the base fixture recorded. Several cases share one engine and one configuration,
// so the helpers rebuild the files from nothing.
class EngineInit : public ENGINE_RUN_FIXTURE {
protected:
    // A companion update: no version file, checksums off, one copy.
    void CompanionUpdate() {
        // Both trees go first, before anything is written. Otherwise a changed a.fbl or a version
        // file from an earlier case would decide the next one.
        std::filesystem::remove_all(Host("/media"));
        std::filesystem::remove_all(Host("/dev"));
        Description();
        Groups();
        // These two settings live in the configuration, not in the deleted folders. Other settings
        // a case has changed are not put back here.
        Setting("device", "validate_devicechecksums", "0");
        Setting("update_media", "use_update_checksum", "0");
        // The device's bytes differ from the medium's, and the medium's copy is complete with its
        // .md5 and .stm, so there is one valid copy to make and the result is 0.
        Write("/dev/map/a.fbl", "old a");
        MediumCopy("a.fbl", "new a");
    }
    // A static package of medium version text against the device's.
    void StaticUpdate(const std::string& medium, const std::string& device) {
        CompanionUpdate();
        Write("/media/update/dbver/dbver.pinfo", medium);
        // Without a device text there is no version file at all, since CompanionUpdate has just
        // removed /dev.
        if (!device.empty()) Write("/dev/dbver/dbver.pinfo", device);
    }
    // Returns the one recorded event, such as "init 0". With none or several it returns their
    // number, such as "events: 2", so a missing or repeated event fails the comparison with a
    // readable text.
    std::string InitUpdate() {
        events_.clear();
        initSeen_.clear();
        Engine()->InitUpdate();
        return events_.size() == 1 ? events_[0] : "events: " + std::to_string(events_.size());
    }
};

// initSeen_ is filled inside the event handler, so these cases also prove that result and text are
// already set when the event is sent, not only after the call has returned.
TEST_F(EngineInit, EachOutcomeEndsWithOneInitDoneAfterResultAndText) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        // Chooses between the calls "init_store_status" and "init_update".
        bool storeStatus;
        int32_t code;
        std::string text;
        const char* logged;  // on "mergebox", any level
    } cases[] = {
        {"no sys_sync.txt", [this] { std::filesystem::remove(Host("/prog/sys_sync.txt")); }, false, 2,
         INIT_ERROR, "Using dir config for device:<\\prog\\sync_files.ini> OPENED"},
        {"no sys_sync.txt, store status", [this] { std::filesystem::remove(Host("/prog/sys_sync.txt")); },
         true, 2, INIT_ERROR, "InitStoreDeviceStatus() failed: 2"},
        {"relative fingerprint_dirs_config_path",
         [this] { Description("fingerprint_dirs_config_path = prog\\sync_files.ini\n"); }, false, 2,
         INIT_ERROR, "Needs absolute path for [device] fingerprint_dirs_config_path"},
        {"directory configuration without a section", [this] { Groups("; nothing\n"); }, false, 2,
         INIT_ERROR, "Using dir config for device:<\\prog\\sync_files.ini> CAN'T OPEN"},
        {"valid", [] {}, false, 0, "", "Common update check decision: COMMON_UPDATE_STATE_VALID(2)"},
        {"nothing to update", [this] { std::filesystem::remove(Host("/media/update/map/a.fbl.stm")); },
         false, 5, "Content error.", "Common update check decision: COMMON_UPDATE_STATE_NONE(1)"},
        {"invalid", [this] { Write("/media/update/map/a.fbl", "changed"); }, false, 7,
         "Update package is invalid.", "Common update check decision: COMMON_UPDATE_STATE_INVALID(0)"},
        {"device space",
         [this] { Description("space_checking_path_min_kb = 9000000000000\n"); }, false, 10,
         "Not enough space on device.", "InitUpdate"},
        {"medium space, store status",
         [this] { Description("", "space_checking_path_min_kb = 9000000000000\n"); }, true, 13,
         "Not enough space for fingerprint on disk.", "Out of disk space on update media"},
        {"store status", [] {}, true, 0, "", "InitStoreDeviceStatus() was successful."},
        {"empty root path, store status",
         [this] {
             // Written out whole because Description() puts in a fixed root_path, and this case
             // needs an empty one.
             Write("/prog/sys_sync.txt",
                     "[device]\nchecksum_path = \\dev\\checksum\ndbver_path = \\dev\\dbver\n"
                     "space_checking_path = \\dev\n[update_media]\nroot_path =\nchecksum_path = checksum\n"
                     "dbver_path = dbver\nspace_checking_path = \\media\n");
         },
         true, 2, INIT_ERROR, "update_media/root_path is missing"},
        {"device root as root path, store status",
         [this] { Engine()->SetRootPath(Wide("\\")); }, true, 2, INIT_ERROR,
         "refuses the root path <\\>: it is the device root"},
        {"relative root path, store status",
         [this] { Engine()->SetRootPath(Wide("media\\update")); }, true, 2, INIT_ERROR,
         "refuses the root path <media\\update>: it is not absolute"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompanionUpdate();
        // An empty path lifts the override that a case may have left; the last two cases set one.
        // It has to come before setUp, which would otherwise lose its own path.
        Engine()->SetRootPath(WSTRING());
        c.setUp();
        // Cleared after setUp and right before the call, so that only what this initialisation
        // sends and logs is counted.
        events_.clear();
        initSeen_.clear();
        log_.Clear();
        if (c.storeStatus) {
            Call("init_store_status");
        } else {
            Call("init_update");
        }
        // Must be an ASSERT, as the lines below index the first entry of both lists.
        ASSERT_EQ(events_.size(), 1u) << log_.Dump();
        EXPECT_EQ(events_[0], "init " + std::to_string(c.code)) << log_.Dump();
        // The number, a blank and the text: "10 Not enough space on device." for a refusal, and "0
        // " with nothing after the blank for a success.
        EXPECT_EQ(initSeen_[0], std::to_string(c.code) + " " + c.text);
        // Only code 0 makes the engine ready. After a refusal it is idle again, which lets the
        // next case start on the same engine.
        EXPECT_EQ(Engine()->GetState(), c.code == 0 ? ENGINE_READY : ENGINE_IDLE);
        EXPECT_GE(log_.Count(c.logged), 1) << log_.Dump();
        // Initialisation only decides. Even in the valid case the copy has not been made yet.
        EXPECT_EQ(Read("/dev/map/a.fbl"), "old a");
    }
}

TEST(VolumeRoots, MountPointsAreTold) {
    EXPECT_TRUE(platform::IsMountPoint("/"));
    // A slash at the end makes no difference. This line needs a system with /proc mounted.
    EXPECT_TRUE(platform::IsMountPoint("/proc/"));
    testing_support::TempDir folder;
    EXPECT_FALSE(platform::IsMountPoint(folder.path()));
    // A path that does not exist, like the empty one below, gives false and no error.
    EXPECT_FALSE(platform::IsMountPoint(folder.path() + "/missing"));
    EXPECT_FALSE(platform::IsMountPoint(""));
}

// A version file on the medium makes the package static, and its comparison with the device's
// version comes on top of the md5 check: a newer version with a changed file is still refused with
// 7.
TEST_F(EngineInit, StaticPackageDecisions) {
    struct Case {
        const char* name;
        std::string medium;
        std::string device;  // empty: none
        std::function<void()> setUp;
        std::string event;
    } cases[] = {
        {"newer", "EU;Q2016.1;0", "EU;Q2015.1;0", [] {}, "init 0"},
        {"older, allowed by default", "EU;Q2014.1;0", "EU;Q2015.1;0", [] {}, "init 0"},
        {"older, not allowed", "EU;Q2014.1;0", "EU;Q2015.1;0",
         [this] { Setting("update_media", "old_static_package_allowed", "0"); }, "init 7"},
        {"other name", "NA;Q2016.1;0", "EU;Q2015.1;0", [] {}, "init 7"},
        {"joker", "ALL;X1.1;0", "EU;Q2015.1;0", [] {}, "init 0"},
        {"newer with a bad md5", "EU;Q2016.1;0", "EU;Q2015.1;0",
         [this] { Write("/media/update/map/a.fbl", "changed"); }, "init 7"},
        {"no device version file", "EU;Q2016.1;0", "", [] {}, "init 7"},
        {"no device version file, switch on", "EU;Q2016.1;0", "",
         [this] { Setting("device", "missing_dbver_pinfo_means_old_static_package", "1"); }, "init 0"},
        {"no device version file, switch on, bad md5", "EU;Q2016.1;0", "",
         [this] {
             // The switch lets a device without a version file be updated, but it does not replace
             // the md5 check: the changed bytes no longer match a.fbl.md5.
             Setting("device", "missing_dbver_pinfo_means_old_static_package", "1");
             Write("/media/update/map/a.fbl", "changed");
         },
         "init 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // StaticUpdate leaves these two switches as they are, so a case that changed one would
        // affect the next. They are reset before setUp, which may then change them for its own
        // case.
        Setting("update_media", "old_static_package_allowed", "1");
        Setting("device", "missing_dbver_pinfo_means_old_static_package", "0");
        StaticUpdate(c.medium, c.device);
        c.setUp();
        log_.Clear();
        EXPECT_EQ(InitUpdate(), c.event) << log_.Dump();
        // Holds for the refused packages too: the kind of package is known whatever the decision.
        EXPECT_TRUE(Engine()->IsStaticUpdate());
    }

    // A medium without a version file takes the companion path.
    CompanionUpdate();
    // Without its .stm file a.fbl is no copy any more, so nothing is left to update and the result
    // is 5.
    std::filesystem::remove(Host("/media/update/map/a.fbl.stm"));
    EXPECT_EQ(InitUpdate(), "init 5");
    // The flag was true after the static cases above, so this shows that a new initialisation sets
    // it back.
    EXPECT_FALSE(Engine()->IsStaticUpdate());
}

// With results kept, the refusal of "NA" against "EU" could be reused. The kept result must not
// outlive a change of the version file.
TEST_F(EngineInit, AChangedVersionFileChangesTheDecisionEvenWhenResultsAreKept) {
    Setting("update_media", "save_validity_check_result", "1");
    StaticUpdate("NA;Q2016.1;0", "EU;Q2015.1;0");
    EXPECT_EQ(InitUpdate(), "init 7");
    // Only the version file changes here. The map files stay as they were, so a kept result that
    // depended on them alone would give 7 again.
    Write("/media/update/dbver/dbver.pinfo", "EU;Q2016.1;0");
    EXPECT_EQ(InitUpdate(), "init 0");
    // The kept decision is now the new one, not the refusal from the first run.
    EXPECT_EQ(Engine()->GetCachedUpdateDecision(), COMMON_UPDATE_STATE_VALID);
}

TEST_F(EngineInit, EveryActiveBypassSwitchWarnsAtEveryInitialisation) {
    CompanionUpdate();
    // Comes after CompanionUpdate, which writes a description without debug keys. Three of the
    // switches are read from that file, the fourth from the configuration.
    Description("", "",
                "check_checksum_always_succeed = 1\ncheck_device_side_device_checksum_always_succeed = 1\n"
                "ignore_md5_file_errors = 1\n");
    Setting("device", "missing_dbver_pinfo_means_old_static_package", "1");
    Engine()->InitUpdate();
    Engine()->InitStoreDeviceStatus();
    for (const char* name : {"check_checksum_always_succeed", "check_device_side_device_checksum_always_succeed",
                             "ignore_md5_file_errors", "missing_dbver_pinfo_means_old_static_package"}) {
        // Two initialisations ran, one of each kind, so 2 means one warning for each. The log is
        // not cleared between them.
        EXPECT_EQ(log_.Count("mergebox", 2, std::string(name) + " is on"), 2) << name << log_.Dump();
    }
}

// Counts its own destruction in an int of the caller, which must outlive the provider.
class KEPT_PROVIDER : public DEVICE_INFO_PROVIDER {
public:
    explicit KEPT_PROVIDER(int* destroyed) : destroyed_(destroyed) {}
    ~KEPT_PROVIDER() override { ++*destroyed_; }
    void GetOsInfo(CSTRING& name, CSTRING&, CSTRING&) override { name = CSTRING::ConstructLiteral("Linux"); }

private:
    int* destroyed_;
};

// Once handed over, the provider belongs to the engine's side: the test never deletes it, and it
// must last through repeated initialisations of both kinds and go exactly once, with the
// repository.
TEST_F(EngineInit, TheProviderSurvivesAndTheRootPathOverrideReplacesBothPaths) {
    CompanionUpdate();
    int destroyed = 0;
    KEPT_PROVIDER* provider = new KEPT_PROVIDER(&destroyed);
    Engine()->SetDeviceInfoProvider(provider);
    EXPECT_EQ(InitUpdate(), "init 0");
    EXPECT_EQ(InitUpdate(), "init 0");
    Engine()->InitStoreDeviceStatus();
    EXPECT_EQ(GetDeviceInfoProvider(), provider);
    EXPECT_EQ(destroyed, 0);

    std::filesystem::rename(Host("/media/update"), Host("/media/other"));
    Engine()->SetRootPath(Wide("\\media\\other"));
    EXPECT_EQ(InitUpdate(), "init 0");
    SYNC_DATA* sync = Engine()->GetSyncData();
    EXPECT_EQ(Narrow(sync->rootPath), "\\media\\other");
    ASSERT_EQ(sync->updateMediaCapacities->GetCount(), 1);
    // The description gives no space_checking_path for the medium. The path checked for space
    // follows the override as the root path does.
    EXPECT_EQ(Narrow((*sync->updateMediaCapacities)[0].path), "\\media\\other");
    // The relative "dbver" of the description is joined to the override.
    EXPECT_EQ(Narrow(sync->updateMediaFileSet.GetDbverFolder()), "\\media\\other\\dbver");
    // Taken down here and not left to TearDown, because the count has to be read while the local
    // int still exists. The handlers leave first, as they do in TearDown.
    Disconnect();
    DestroyRepository();
    EXPECT_EQ(destroyed, 1);
}

TEST_F(EngineInit, LeftoverTemporaryFilesGoOnlyBesideTheirFileOrACopyTarget) {
    CompanionUpdate();
    // With "files = *" the device's file set takes in whatever lies in the folder, so a leftover
    // that stayed would change the checksum compared below.
    Groups("[map]\ndevice_dir = \\dev\\map\nupdate_media_dir = map\noperation = pseudocopy\nfiles = *\n"
           "recursive = 1\n");
    Write("/dev/map/x.fbl", "x");
    Write("/dev/map/x.fbl_temp", "half a copy");
    Write("/dev/map/a.fbl_temp", "half of a");     // a.fbl is a copy target and exists
    Write("/dev/map/sub/z.fbl_temp", "half of z");  // z.fbl is a copy target only
    MediumCopy("sub/z.fbl", "z");
    // There is neither a file "y" on the device nor a copy target of that name, so this may be
    // somebody's own file and has to stay.
    Write("/dev/map/y_temp", "mine");
    EXPECT_EQ(InitUpdate(), "init 0") << log_.Dump();
    // Copied into a std::string, since the text belongs to a temporary that ends with this
    // statement.
    const std::string first = ComputeSetChecksum(Engine()->GetSyncData()->deviceFileSet, true).ToHexString().GetText();
    EXPECT_FALSE(Exists("/dev/map/x.fbl_temp"));
    EXPECT_FALSE(Exists("/dev/map/a.fbl_temp"));
    EXPECT_FALSE(Exists("/dev/map/sub/z.fbl_temp"));
    EXPECT_EQ(Read("/dev/map/y_temp"), "mine");
    EXPECT_EQ(Read("/dev/map/x.fbl"), "x");
    EXPECT_EQ(log_.Count("mergebox", 3, "Deleted leftover temporary file <\\dev\\map\\x.fbl_temp>"), 1);

    EXPECT_EQ(InitUpdate(), "init 0");
    // A second run over the cleaned folder gives the same checksum, so the deleted files had no
    // part in the first one.
    EXPECT_EQ(ComputeSetChecksum(Engine()->GetSyncData()->deviceFileSet, true).ToHexString().GetText(), first);
    // The temporary file would have counted.
    Write("/dev/map/x.fbl_other", "half a copy");
    // "x.fbl_other" lies beside x.fbl but has another ending. It is kept and counted, and the
    // checksum changes.
    EXPECT_EQ(InitUpdate(), "init 0");
    EXPECT_NE(ComputeSetChecksum(Engine()->GetSyncData()->deviceFileSet, true).ToHexString().GetText(), first);
}


// A leftover "_temp" that is a link goes itself; what it names, outside
// the device, stays as it was.
TEST_F(EngineInit, LeftoverTemporaryLinksGoThemselvesNeverWhatTheyName) {
    namespace fs = std::filesystem;
    // A folder of its own, apart from the device and medium trees, so that damage done through a
    // link can be seen.
    testing_support::TempDir outside;
    testing_support::WriteFile(outside.file("victim"), "not the device's");
    testing_support::WriteFile(outside.file("folder/inside"), "neither");
    CompanionUpdate();
    // The folder must exist before a link can be made in it; only the medium has a "sub" so far.
    fs::create_directories(Host("/dev/map/sub"));
    fs::create_symlink(outside.file("victim"), Host("/dev/map/a.fbl_temp"));  // a.fbl exists
    // This link names a folder. A recursive delete that followed it would take "inside" along.
    fs::create_symlink(outside.file("folder"), Host("/dev/map/sub/z.fbl_temp"));  // z.fbl is a copy target
    MediumCopy("sub/z.fbl", "z");
    fs::create_symlink(outside.file("victim"), Host("/dev/map/y_temp"));  // no file of its own: kept
    EXPECT_EQ(InitUpdate(), "init 0") << log_.Dump();
    // symlink_status looks at the link itself. A plain exists() would follow it and answer for the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Host("/dev/map/a.fbl_temp"))));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Host("/dev/map/sub/z.fbl_temp"))));
    EXPECT_TRUE(fs::is_symlink(Host("/dev/map/y_temp")));
    EXPECT_EQ(testing_support::ReadFile(outside.file("victim")), "not the device's");
    EXPECT_EQ(testing_support::ReadFile(outside.file("folder/inside")), "neither");
    EXPECT_EQ(log_.Count("mergebox", 3, "Deleted leftover temporary file <\\dev\\map\\a.fbl_temp>"), 1) << log_.Dump();
    EXPECT_EQ(log_.Count("mergebox", 3, "Deleted leftover temporary file <\\dev\\map\\sub\\z.fbl_temp>"), 1);
}

}  // namespace
