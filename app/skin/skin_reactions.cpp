// The skin's reactions to the engine's events, to a removed medium and to
// the UI's init_status; the progress bar and the medium's clean-up.
#include <memory>

#include "app/engine/mergebox_events.h"
#include "app/engine/mergebox_results.h"
#include "app/skin/generic_mergebox_skin.h"
#include "app/skin/updater_files.h"
#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/imergebox_engine.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "platform/folders.h"

void GENERIC_MERGEBOX_SKIN::OnInitDone(const int32_t* code) {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::OnInitDone mResult=(%d)", int(*code));
    // Reads that failed on a medium pulled out during the initialisation
    // (its removal not seen yet) end it as the removal does: 11, not a
    // package fault.
    if (*code != MERGEBOX_OK && *code != MERGEBOX_MEDIA_NOT_FOUND) ReportMediumGone();
    const bool packageFault =
        !removalReported_ && *code >= MERGEBOX_CONTENT_ERROR && *code <= MERGEBOX_INVALID_PACKAGE;
    if (packageFault && currentMode_.Get() == MODE_UPDATE && initStatus_.Get() == INIT_RUNNING) {
        initStatus_.Set(INIT_PACKAGE_FAULT);
    }
    if (initStatus_.Get() != INIT_PACKAGE_FAULT) initStatus_.Set(INIT_ENDED);
}

void GENERIC_MERGEBOX_SKIN::OnProgress(const int32_t* percent) {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::OnProgress progress=%u", unsigned(*percent));
    const int32_t share = currentMode_.Get() == MODE_STORE_STATUS ? storeShare_ : updateShare_;
    progress_.Set(*percent * 100 / (100 + share));
}

void GENERIC_MERGEBOX_SKIN::OnStoreStatusDone(const int32_t* result) {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::OnStoreStatusDone result=%d", int(*result));
    if (*result != 0) ReportMediumGone();
    DeleteUpdateChecksum();
    // A failed pass leaves no partial output on the medium.
    if (*result != 0) DeleteUpdateRoot();
    Finish();
}

void GENERIC_MERGEBOX_SKIN::OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload) {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::OnUpdateDone result=%d isStaticUpdate=%d", int(payload->result),
        payload->isStaticUpdate ? 1 : 0);
    if (payload->result != 0) ReportMediumGone();
    SERVICE_REF<ISYSCONFIG> config;
    const bool mayClean = config.Acquire() && config->GetBoolW(u"generic_mergebox", u"may_clean_usb_after_update", true);
    if (mayClean && payload->result == 0 && !payload->isStaticUpdate) {
        DeleteUpdateChecksum();
        DeleteUpdateRoot();
    }
    Finish();
}

bool GENERIC_MERGEBOX_SKIN::IsMediumGone() const {
    if (updateRoot_.IsEmpty()) return false;
    // The device itself, whatever packages are mounted over the folder.
    platform::FIND_DATA data;
    return !platform::GetFileAttributes(WidePathToUtf8(PathNormalizedCopy(updateRoot_)).GetText(), &data);
}

// The pass's reads and writes can fail on a medium pulled out before the
// removal is seen: such a pass ended through the removal all the same.
void GENERIC_MERGEBOX_SKIN::ReportMediumGone() {
    if (removalReported_ || !IsMediumGone()) return;
    removalReported_ = true;
    LOG(mergebox, 1, "USB removed before completion");
    SERVICE_REF<IMERGEBOX_ENGINE> engine;
    if (engine.Acquire()) engine->SetError(MERGEBOX_MEDIA_NOT_FOUND);
}

void GENERIC_MERGEBOX_SKIN::Finish() {
    if (startNaviBeforeOk_) {
        StartNavi();
    } else {
        progress_.Set(100);
    }
}

// The file the mode decision compared: the update root, the checksum
// folder, the update checksum's name.
void GENERIC_MERGEBOX_SKIN::DeleteUpdateChecksum() {
    LOG(mergebox, 3, "Deleting update checksum");
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire() || updateRoot_.IsEmpty()) return;
    const WSTRING folder = config->GetString(Literal(MEDIA), Literal(u"checksum_path"), WSTRING());
    const WSTRING name =
        config->GetString(Literal(MEDIA), Literal(u"update_checksum_md5"), Literal(u"update_checksum.md5"));
    const WSTRING path = JoinMediaPath(JoinMediaPath(updateRoot_, folder), name);
    LOG(mergebox, 3, "%s", WideToUtf8(path).GetText());
    if (HasParentComponent(path)) return;
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = fileSystem.Acquire() ? DeviceRoot(fileSystem.Get()) : nullptr;
    if (root && !root->DeleteFile(WidePathToUtf8(PathNormalizedCopy(path)))) {
        LOG(mergebox, 3, "The update checksum was not deleted (missing?)");
    }
}

// Never the device root or the medium's own folder: only an update folder
// below the medium folder goes, links in it as links.
void GENERIC_MERGEBOX_SKIN::DeleteUpdateRoot() {
    const WSTRING root = PathNormalizedCopy(updateRoot_);
    const WSTRING medium = MediumFolderOf(root);
    if (root.IsEmpty() || ComparePathsNoCase(root, Literal(u"\\")) == 0 || ComparePathsNoCase(root, medium) == 0 ||
        HasParentComponent(updateRoot_)) {
        LOG(mergebox, 1, "The update folder \"%s\" is not deleted: it is no folder below the medium",
            WideToUtf8(updateRoot_).GetText());
        return;
    }
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* device = fileSystem.Acquire() ? DeviceRoot(fileSystem.Get()) : nullptr;
    if (!device) return;
    const CSTRING path = WidePathToUtf8(root);
    const std::unique_ptr<FILE_INFO> info(device->GetFileInfo(path, -1));
    if (!info || !info->directory) return;
    // The archives lie in the folder: they go first.
    UnmountPackages();
    if (!device->DeleteDirectory(path, false)) {
        LOG(mergebox, 1, "The update folder %s could not be deleted", path.GetText());
    }
}

void GENERIC_MERGEBOX_SKIN::UnmountPackages() {
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* device = fileSystem.Acquire() ? DeviceRoot(fileSystem.Get()) : nullptr;
    for (ROOTDIR* archive : mountedPackages_) {
        LOG(mergebox, 3, "Unmounting %s", WideToUtf8(archive->GetPath()).GetText());
        std::unique_ptr<ROOTDIR> unmounted(device ? device->Unmount(archive) : nullptr);
    }
    mountedPackages_.clear();
}

void GENERIC_MERGEBOX_SKIN::ExitProgram() {
    OnExit();
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
}

void GENERIC_MERGEBOX_SKIN::OnRemovableDevice(const REMOVABLE_DEVICE_PAYLOAD* payload) {
    if (!payload->removed || currentMode_.Get() == MODE_UNDECIDED) return;
    if (progress_.Get() == 100) {
        ExitProgram();
        return;
    }
    LOG(mergebox, 1, "USB removed before completion");
    removalReported_ = true;
    SERVICE_REF<IMERGEBOX_ENGINE> engine;
    if (engine.Acquire()) {
        engine->SetError(MERGEBOX_MEDIA_NOT_FOUND);
        engine->Abort();
    }
    // No pass was running: no done event will finish the run.
    if (progress_.Get() == 0) progress_.Set(100);
}

void GENERIC_MERGEBOX_SKIN::OnMediaRemoved() {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::OnMediaRemoved()");
    UnmountPackages();
    const REMOVABLE_DEVICE_PAYLOAD removal{nullptr, true};
    OnRemovableDevice(&removal);
}

void GENERIC_MERGEBOX_SKIN::OnInitStatusChanged(int32_t value) {
    if (value != INIT_STORE_INSTEAD) return;
    if (!noFingerprintGeneration_) {
        currentMode_.Set(MODE_STORE_STATUS);
    } else {
        ExitProgram();
    }
}
