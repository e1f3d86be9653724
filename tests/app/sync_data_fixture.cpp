/*
 * Builds the SYNC_DATA that the sync tests work on, from configuration texts and real files. SetUp
 * creates the configuration with one layer, Setting changes that layer at any later time, and
 * Prepare reads the groups and gathers both file sets. A test must write its files before Prepare,
 * as files added later are not in the gathered sets.
 */
#include "tests/app/sync_data_fixture.h"

#include "app/engine/file_group.h"

namespace engine_test {

void SYNC_FIXTURE::SetUp() {
    GATHERING_ENVIRONMENT::SetUp();
    config_.reset(new SYSCONFIG());
    settings_ = new CONFIG_FILE(false);
    // The layer passes to config_, which owns it from here on; settings_ remains as a plain
    // pointer for Setting.
    config_->AddLayer(settings_, ISYSCONFIG::LAYER_SYS_TXT);
}

void SYNC_FIXTURE::TearDown() {
    // Taken down in reverse order: the data first, then the configuration, then the environment
    // beneath them.
    sync_.reset();
    config_.reset();
    GATHERING_ENVIRONMENT::TearDown();
}

void SYNC_FIXTURE::Setting(const std::string& section, const std::string& key, const std::string& value) {
    // Worker threads read their sections through the configuration at any
    // time: the layer changes only under its lock.
    const CONFIG_TREE_GUARD guard = config_->LockTree();
    settings_->GetSubSection(Wide(section), true)->SetString(Wide(key), Wide(value));
}

std::string SYNC_FIXTURE::DefaultGroups() {
    return "[copy]\ndevice_dir = \\dev\\copy\nupdate_media_dir = copy\noperation = copy\n"
           "files = *.dat,*.md5\nrecursive = 1\n"
           "[pseudo]\ndevice_dir = \\dev\\pseudo\nupdate_media_dir = pseudo\noperation = pseudocopy\n"
           "files = *.fbl,*.md5\nrecursive = 1\n";
}

bool SYNC_FIXTURE::Prepare(const std::string& groups) {
    // The old data goes before the configurations it was read from are replaced.
    sync_.reset();
    description_ = LoadConfig("/prog/sys_sync.txt",
                              "[device]\nchecksum_path = \\dev\\checksum\ndbver_path = \\dev\\dbver\n"
                              "[update_media]\nroot_path = \\media\\update\nchecksum_path = checksum\n"
                              "dbver_path = dbver\n");
    directory_ = LoadConfig("/prog/sync_files.ini", groups);
    sync_.reset(new SYNC_DATA());
    sync_->rootPath = Wide("\\media\\update");
    SETTINGS_STORE* device = FindSection(*description_, Wide("device"));
    SETTINGS_STORE* media = FindSection(*description_, Wide("update_media"));
    // The order counts: both sections are checked before they are dereferenced, the groups are
    // read before Gather needs them, and each set is initialised before it gathers. The first step
    // that fails skips the rest.
    return device != nullptr && media != nullptr &&
           ReadFileGroups(sync_->deviceDirPairs, *description_, *directory_) &&
           sync_->deviceFileSet.Init(*device, WSTRING()) && sync_->updateMediaFileSet.Init(*media, sync_->rootPath) &&
           sync_->deviceFileSet.Gather(sync_->deviceDirPairs) &&
           sync_->updateMediaFileSet.Gather(sync_->GetUpdateMediaPairs());
}

}  // namespace engine_test
