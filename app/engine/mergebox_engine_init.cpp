// MERGEBOX_ENGINE: the two initialisations and the common update check.
#include <string>

#include "app/engine/capacity_datas.h"
#include "app/engine/content_version.h"
#include "app/engine/device_info_provider.h"
#include "app/engine/file_set.h"
#include "app/engine/medium_entry_check.h"
#include "app/engine/mergebox_engine.h"
#include "app/engine/mergebox_events.h"
#include "app/engine/mergebox_results.h"
#include "app/engine/space_changes.h"
#include "app/engine/store_status_jobs.h"
#include "app/engine/sync_data.h"
#include "app/engine/target_name_check.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "config/config_getters.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/device_root.h"
#include "platform/folder_listings.h"
#include "platform/mount_point.h"

namespace {


// The default branch stands for the valid state; CommonUpdateCheck passes one of the three states
// and nothing else.
const char* DecisionName(int32_t decision) {
    switch (decision) {
        case COMMON_UPDATE_STATE_INVALID: return "COMMON_UPDATE_STATE_INVALID";
        case COMMON_UPDATE_STATE_NONE: return "COMMON_UPDATE_STATE_NONE";
        default: return "COMMON_UPDATE_STATE_VALID";
    }
}

// Lets two spellings of one folder compare equal: "/mnt/usb/" becomes "/mnt/usb". The root "/" is
// kept, since removing its slash would leave an empty path.
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// Gives the initialisation an empty record, so nothing read from an earlier medium carries over.
// The provider is taken out before the old record is deleted and put back once the new one exists.
// An empty root path override leaves the record's own path to be settled by the preparation.
void MERGEBOX_ENGINE::ReplaceSyncData() {
    // The old record's device status would destroy the provider.
    DEVICE_INFO_PROVIDER* provider = TakeDeviceInfoProvider();
    if (syncData_) syncData_->Shutdown();
    delete syncData_;
    syncData_ = new SYNC_DATA();
    if (provider) InstallDeviceInfoProvider(provider);
    if (!rootPath_.IsEmpty()) syncData_->rootPath = rootPath_;
}

// The state and the last result are set before the event is fired, so a handler that starts the
// next step at once finds the engine ready.
void MERGEBOX_ENGINE::PostInitDone(int32_t code) {
    result_.Set(code);
    lastInitResult_ = code;
    state_ = result_.Get() == 0 ? ENGINE_READY : ENGINE_IDLE;
    MERGEBOX_INIT_DONE_EVENT::Fire(MERGEBOX_INIT_DONE_EVENT::GetSignal(GetGlobalEventServer()), &code);
}

// The text is set first so that it is already in place when the done event arrives.
void MERGEBOX_ENGINE::EndInit(int32_t code) {
    SetErrorText(code);
    PostInitDone(code);
}

// Reads the options of the current record, so it must follow ReplaceSyncData. The last switch
// comes straight from the configuration.
void MERGEBOX_ENGINE::LogBypassSwitches() {
    const DEBUG_OPTIONS& options = syncData_->debugOptions;
    const struct {
        bool on;
        const char* name;
    } switches[] = {
        {options.checkChecksumAlwaysSucceed != 0, "[debug] check_checksum_always_succeed"},
        {options.checkDeviceSideDeviceChecksumAlwaysSucceed != 0,
         "[debug] check_device_side_device_checksum_always_succeed"},
        {options.ignoreMd5FileErrors != 0, "[debug] ignore_md5_file_errors"},
        {GetConfigBool("device", "missing_dbver_pinfo_means_old_static_package", false),
         "[device] missing_dbver_pinfo_means_old_static_package"},
    };
    for (const auto& bypass : switches) {
        if (bypass.on) LOG(mergebox, 2, "Bypass switch %s is on: package checks are weakened", bypass.name);
    }
}

// The static check comes first and settles the matter unless it finds no static package; only then
// is the companion check asked. Both results are reset beforehand, so a companion result from an
// earlier call cannot be handed out when that check is skipped. Needs a record from
// ReplaceSyncData.
int32_t MERGEBOX_ENGINE::CommonUpdateCheck(int32_t* staticResult, int32_t* companionResult) {
    // Decided afresh every time: the medium may have changed since the
    // last check, and a kept answer would apply a package nobody checked.
    staticCheckResult_ = NOT_STATIC_UPDATE;
    companionCheckResult_ = WORKBENCH_UPDATE_NOTHING;
    staticCheckResult_ = CheckStaticUpdate(*syncData_);
    int32_t decision;
    if (staticCheckResult_ != NOT_STATIC_UPDATE) {
        // An invalid package is always refused. An old one is refused only when
        // "old_static_package_allowed" is switched off; with the setting absent it is accepted.
        const bool refused =
            staticCheckResult_ == INVALID_PACKAGE ||
            (staticCheckResult_ == OLD_PACKAGE && !GetConfigBool("update_media", "old_static_package_allowed", true));
        decision = refused ? COMMON_UPDATE_STATE_INVALID : COMMON_UPDATE_STATE_VALID;
    } else {
        isStaticUpdate_ = false;
        companionCheckResult_ = CheckWorkbenchUpdate(*syncData_);
        // Finding nothing is kept apart from finding something unusable: the first gives NONE,
        // which InitUpdate reports as a content error, the second INVALID, reported as an invalid
        // package.
        decision = companionCheckResult_ == WORKBENCH_UPDATE_VALID     ? COMMON_UPDATE_STATE_VALID
                   : companionCheckResult_ == WORKBENCH_UPDATE_NOTHING ? COMMON_UPDATE_STATE_NONE
                                                                       : COMMON_UPDATE_STATE_INVALID;
    }
    cachedDecision_ = decision;
    LOG(mergebox, 3, "Common update check decision: %s(%d)", DecisionName(decision), decision);
    if (staticResult) *staticResult = staticCheckResult_;
    if (companionResult) *companionResult = companionCheckResult_;
    return cachedDecision_;
}

// Checks in stages whether the update can run: entry kinds, preparation, package decision, target
// names, space. The first failing stage ends the initialisation with its own code. No file is
// copied here; the planned jobs go to sinks that merely examine them. Each path ends in exactly
// one EndInit, so the done event is fired once per call.
void MERGEBOX_ENGINE::InitUpdate() {
    LOG(mergebox, 3, "InitUpdate");
    // Gathering and planning look up every target; nothing else writes the
    // device's folders meanwhile.
    platform::FOLDER_LISTING_SCOPE listings(platform::FOLDER_LISTING_SCOPE::AFRESH);
    ClearErrorType();
    lastInitKind_ = ENGINE_INIT_UPDATE;
    ReplaceSyncData();
    const bool prepared = syncData_->Prepare(true);
    LogBypassSwitches();
    // Also after a failed preparation: a named pipe that could not be read
    // makes the package invalid, not the initialisation.
    if (!syncData_->rootPath.IsEmpty() && !HoldsOnlyFilesAndFolders(syncData_->rootPath)) {
        EndInit(MERGEBOX_INVALID_PACKAGE);
        return;
    }
    if (!prepared) {
        EndInit(MERGEBOX_INIT_ERROR);
        return;
    }
    int32_t staticResult = NOT_STATIC_UPDATE;
    const int32_t decision = CommonUpdateCheck(&staticResult, nullptr);
    if (decision != COMMON_UPDATE_STATE_VALID) {
        EndInit(decision == COMMON_UPDATE_STATE_NONE ? MERGEBOX_CONTENT_ERROR : MERGEBOX_INVALID_PACKAGE);
        return;
    }
    // Has to run before the two passes below, so that dropped copy instructions count neither for
    // the names nor for the space. Old packages and companion updates keep all their instructions.
    if (staticResult == SAME_PACKAGE || staticResult == NEWER_PACKAGE) DiscardOldFiles(*syncData_);

    // A trial run: the check receives the same jobs as a real sink would and judges their target
    // names. It precedes the space count because a name that does not fit makes the package
    // invalid however much room there is.
    TARGET_NAME_CHECK names;
    QueueUpdateJobs(syncData_->updateMediaFileSet, names);
    if (!names.AllFit()) {
        EndInit(MERGEBOX_INVALID_PACKAGE);
        return;
    }
    // The same jobs are played through a second time, now against the device's capacities.
    SPACE_CHANGES changes(syncData_->deviceCapacities.get(), true);
    QueueUpdateJobs(syncData_->updateMediaFileSet, changes);
    changes.Log();
    EndInit(changes.IsEnough() ? MERGEBOX_OK : MERGEBOX_NO_DEVICE_SPACE);
}

// Tests run from the plain text of the path to the mounted file system, and the first match gives
// the reason for the log. What passes is an absolute folder below the device root that is neither
// a drive root nor a mount point.
bool MERGEBOX_ENGINE::IsUsableStatusRoot(const WSTRING& rootPath) const {
    const char* reason = nullptr;
    const CSTRING text = WideToUtf8(rootPath);
    const char16_t* units = rootPath.GetText();
    const int32_t length = rootPath.GetLength();
    // The length is tested before the units are read, so short paths are not read past their end.
    // "E:" and "E:\" count as drive roots; "E:\status" has 9 units and goes on to the later tests.
    const bool driveRoot = length >= 2 && units[1] == u':' &&
                           (length == 2 || (length == 3 && (units[2] == u'\\' || units[2] == u'/')));
    if (rootPath.IsEmpty()) {
        reason = "it is empty";
    } else if (driveRoot) {
        reason = "it is a drive root";
    } else if (!rootPath.IsAbsolutePath()) {
        reason = "it is not absolute";
    } else {
        // Compared as host paths, so a different spelling that maps to the device root is caught
        // too.
        const std::string host = WithoutTrailingSlash(platform::MapSystemPath(text.GetText()));
        if (host == WithoutTrailingSlash(platform::MapSystemPath("\\"))) {
            reason = "it is the device root";
        } else if (platform::IsMountPoint(host)) {
            reason = "it is a mount point";
        }
    }
    if (!reason) return true;
    LOG(mergebox, 1, "InitStoreDeviceStatus() refuses the root path <%s>: %s", text.GetText(), reason);
    return false;
}

// Prepares writing the device status to the medium, without writing it yet. Unlike InitUpdate it
// makes no package decision; what counts is a usable root and enough room on the medium.
void MERGEBOX_ENGINE::InitStoreDeviceStatus() {
    platform::FOLDER_LISTING_SCOPE listings(platform::FOLDER_LISTING_SCOPE::AFRESH);
    LOG(mergebox, 3, "InitStoreDeviceStatus");
    ClearErrorType();
    lastInitKind_ = ENGINE_INIT_STORE_STATUS;
    ReplaceSyncData();
    const bool prepared = syncData_->Prepare(false);
    LogBypassSwitches();
    // Storing the status deletes the medium's earlier files below the root.
    if (!prepared || !IsUsableStatusRoot(syncData_->rootPath)) {
        LOG(mergebox, 3, "InitStoreDeviceStatus() failed: %d", int(MERGEBOX_INIT_ERROR));
        EndInit(MERGEBOX_INIT_ERROR);
        return;
    }
    // The status jobs are played into a sink that adds up their space, here against the capacities
    // of the update medium instead of the device.
    SPACE_CHANGES changes(syncData_->updateMediaCapacities.get(), false);
    QueueStoreStatusJobs(*syncData_, changes);
    changes.Log();
    if (changes.IsEnough()) {
        LOG(mergebox, 3, "InitStoreDeviceStatus() was successful.");
        EndInit(MERGEBOX_OK);
        return;
    }
    LOG(mergebox, 1, "Out of disk space on update media");
    LOG(mergebox, 3, "InitStoreDeviceStatus() failed: %d", int(MERGEBOX_NO_FINGERPRINT_SPACE));
    EndInit(MERGEBOX_NO_FINGERPRINT_SPACE);
}
