// SYNC_DATA::Prepare: reads the update description of one initialisation.
// Both description files lie on the device, never on the update medium.
#include <memory>

#include "app/engine/capacity_datas.h"
#include "app/engine/checksums.h"
#include "app/engine/device_status.h"
#include "app/engine/leftover_temp_files.h"
#include "app/engine/mergebox_status_reporter.h"
#include "app/engine/store_status_jobs.h"
#include "app/engine/sync_data.h"
#include "basic/debug_logger.h"
#include "basic/stream_encoding.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "config/config_include_opener.h"
#include "config/config_text_node.h"
#include "config/config_getters.h"
#include "config/sysconfig.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {


WSTRING Literal(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

// A description file read from a root of the file system as the main
// configuration reads it: its includes resolve in the same root and its
// messages name it. Null when it cannot be opened.
std::unique_ptr<CONFIG_FILE> LoadConfigFile(const char* rootName, const WSTRING& path) {
    SERVICE_REF<IFILESYS> fileSystem;
    // Without the main configuration or a file system service the answer is the same as for a file
    // that is not there.
    if (!GetSysConfig() || !fileSystem.Acquire()) return nullptr;
    FILESYS_ROOT* root = fileSystem->GetRoot(rootName);
    if (!root) return nullptr;
    std::unique_ptr<FILE_STREAM> stream(root->Open(WideToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    if (!stream) return nullptr;
    std::unique_ptr<CONFIG_FILE> file(new CONFIG_FILE(false));
    CONFIG_INCLUDE_OPENER opener(root, OPEN_EXISTING_DISPOSITION);
    // The encoding is detected from the stream's own content, so the description may be stored in
    // any encoding the detection knows.
    file->GetTextNode().Load(*stream, DetectStreamEncoding(*stream), &opener, -1, path);
    return file;
}

// A directory configuration counts only when it holds a section.
std::unique_ptr<CONFIG_FILE> LoadDirectoryConfig(const WSTRING& path) {
    std::unique_ptr<CONFIG_FILE> file = LoadConfigFile("root", path);
    if (!file) return nullptr;
    WSTRING_SET sections;
    file->ListSubSectionNames(sections);
    // A file that opens but holds no section is answered as null too, so the log line in Prepare
    // says "CAN'T OPEN" for it as well.
    if (sections.empty()) return nullptr;
    return file;
}

// The folder of the program's executable as the device sees it: the
// program folder the application set up, else the executable's folder.
WSTRING ProgramFolder() {
    // Three sources are tried in turn and the first that is not empty wins. Without a repository
    // the folder stays empty.
    WSTRING folder = GetConfigString("folders", "app");
    if (folder.IsEmpty()) folder = GetConfigString("folders", "exe");
    if (folder.IsEmpty()) {
        if (REPOSITORY* repository = GetRepository()) folder = repository->GetExecutableFolder();
    }
    folder.NormalizePath();
    return folder;
}

const char* Outcome(const CONFIG_FILE* file) { return file ? "OPENED" : "CAN'T OPEN"; }

}  // namespace

// Works in stages: load the description, settle which directory configuration serves which side,
// read the pairs, gather both file sets, set up the capacities and the status path, then compute
// the checksum. A missing description, device configuration, [device] or [update_media] section
// leaves the result false and skips the later stages. The answer is kept in prepared as well.
bool SYNC_DATA::Prepare(bool skipDeviceChecksum) {
    ReportStatus(1);
    std::unique_ptr<CONFIG_FILE> description = LoadConfigFile("exe", Literal(u"sys_sync.txt"));
    SETTINGS_STORE* device = description ? FindSection(*description, Literal(u"device")) : nullptr;
    SETTINGS_STORE* media = description ? FindSection(*description, Literal(u"update_media")) : nullptr;

    const WSTRING mediaConfigPath = PathCombineText(ProgramFolder(), u"sync_files.ini");
    // Both sides start with the same file; only a configured device path makes them differ.
    WSTRING deviceConfigPath = mediaConfigPath;
    WSTRING configured;
    if (device && device->GetString(Literal(u"fingerprint_dirs_config_path"), configured)) {
        configured.NormalizePath();
        deviceConfigPath = configured;
        if (!configured.IsAbsolutePath()) {
            LOG(mergebox, 3, "Needs absolute path for [device] fingerprint_dirs_config_path");
            // device and media point into the description, so they must be cleared together with
            // it. The null description then keeps the result false, although the directory
            // configurations are still tried and logged below.
            description.reset();
            device = nullptr;
            media = nullptr;
        }
    }

    std::unique_ptr<CONFIG_FILE> deviceConfig = LoadDirectoryConfig(deviceConfigPath);
    std::unique_ptr<CONFIG_FILE> mediaConfig;
    const bool samePath = ComparePathsNoCase(deviceConfigPath, mediaConfigPath) == 0;
    // With one path for both sides the file is loaded once and mediaConfig stays null.
    // updateMediaDirPairs then stays empty and GetUpdateMediaPairs falls back to the device's
    // pairs.
    if (!samePath) mediaConfig = LoadDirectoryConfig(mediaConfigPath);
    LOG(mergebox, 3, "Using dir config for device:<%s> %s", WideToUtf8(deviceConfigPath).GetText(),
        Outcome(deviceConfig.get()));
    LOG(mergebox, 3, "Using dir config for update media:<%s> %s", WideToUtf8(mediaConfigPath).GetText(),
        Outcome(samePath ? deviceConfig.get() : mediaConfig.get()));

    bool result = false;
    if (description && deviceConfig) {
        ReadDebugOptions(debugOptions, *description);
        if (device && media) {
            static const char16_t ROOT_PATH[] = u"root_path";
            // A root path set before Prepare wins and is written into the section, so that
            // whatever reads [update_media] later sees the same root. Otherwise the section's own
            // value is normalized and kept.
            if (!rootPath.IsEmpty()) {
                media->SetString(Literal(ROOT_PATH), rootPath);
            } else {
                WSTRING read;
                if (media->GetString(Literal(ROOT_PATH), read)) {
                    read.NormalizePath();
                    rootPath = read;
                }
            }
            // Must come before the medium's capacities are set up from this section, since they
            // then check the space of the root in use.
            if (!rootPath.IsEmpty()) media->SetString(Literal(u"space_checking_path"), rootPath);

            bool described = ReadFileGroups(deviceDirPairs, *description, *deviceConfig);
            if (described && mediaConfig) described = ReadFileGroups(updateMediaDirPairs, *description, *mediaConfig);
            // The chain stops at the first failure, and its order matters: the pairs have to be
            // read before either side gathers with them, and each set needs its Init before its
            // Gather.
            described = described && deviceFileSet.Init(*device, WSTRING()) && deviceFileSet.Gather(deviceDirPairs) &&
                        updateMediaFileSet.Init(*media, rootPath) && updateMediaFileSet.Gather(GetUpdateMediaPairs());
            // Before any checksum sees them.
            if (described) DropLeftoverTempFiles(*this);

            ReportStatus(8);
            deviceCapacities = std::make_shared<CAPACITY_DATAS>();
            updateMediaCapacities = std::make_shared<CAPACITY_DATAS>();
            // The capacities are set up even when the description failed; both parts must succeed
            // for a true result. GetDeviceStatus makes the status here when there is none yet.
            const bool capacities = deviceCapacities->Init(device, true) && updateMediaCapacities->Init(media, false) &&
                                    GetDeviceStatus(*this).SetPath(rootPath);
            ReportStatus(9);
            // Settled before the checksum, whose value has no say in whether the preparation
            // succeeded.
            result = described && capacities;

            // Either the caller or the configuration can switch the checksum off, and without the
            // setting it is computed. When skipped, deviceChecksum keeps the value it had.
            if (skipDeviceChecksum || !GetConfigBool("device", "validate_devicechecksums", true)) {
                LOG(mergebox, 3, "Calculation of device checksum on device skipped!");
            } else {
                LOG(mergebox, 3, "Calculating device checksum on device...");
                deviceChecksum = ComputeSetChecksum(deviceFileSet, true);
            }
        }
    }
    prepared = result;
    return result;
}
