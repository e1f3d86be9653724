// SYNC_DATA: everything one initialisation of the engine reads: the folder
// pairs of both sides, the file sets, the device checksum, the medium's
// root path, the device status, the debug switches, the capacities of both
// sides and the set-up result. A new one replaces the old at every
// initialisation. Main thread only.
#pragma once

#include <memory>

#include "app/engine/debug_options.h"
#include "app/engine/file_group.h"
#include "app/engine/file_set.h"
#include "basic/kvstring.h"
#include "filesys/md5_digest.h"

class CAPACITY_DATAS;
class DEVICE_STATUS;

class SYNC_DATA {
public:
    // Points the process-wide debug switches at this record's.
    SYNC_DATA();
    // Shuts down when that has not happened yet.
    ~SYNC_DATA();
    SYNC_DATA(const SYNC_DATA&) = delete;
    SYNC_DATA& operator=(const SYNC_DATA&) = delete;

    // Reads "sys_sync.txt" (root "exe") and the directory configurations
    // ("sync_files.ini" in the program's folder, or the device's own named
    // by [device] fingerprint_dirs_config_path), then the folder pairs, the
    // file sets of both sides, the capacities and the device status's
    // path, and (unless skipped) the device checksum. Sets and answers
    // prepared. Main thread only.
    bool Prepare(bool skipDeviceChecksum);
    // Frees what the record read: the capacities, the process-wide pointer
    // to the debug switches (when it still points here), the device status
    // (and with it the installed device-info provider), the root path, the
    // file sets and the folder pairs. Logs "Mergebox killed." once.
    void Shutdown();

    // Filled when the update-media directory configuration is a separate file.
    DIR_PAIR_LIST updateMediaDirPairs;
    DIR_PAIR_LIST deviceDirPairs;
    DEVICE_FILE_SET deviceFileSet;
    UPDATE_MEDIA_FILE_SET updateMediaFileSet;
    MD5_DIGEST deviceChecksum;
    WSTRING rootPath;
    // Made by whoever computes them; shared pointers so that the record
    // needs no more than their names.
    std::shared_ptr<DEVICE_STATUS> deviceStatus;
    DEBUG_OPTIONS debugOptions;
    std::shared_ptr<CAPACITY_DATAS> deviceCapacities;
    std::shared_ptr<CAPACITY_DATAS> updateMediaCapacities;
    bool prepared = false;
    bool shutDown = false;

    // The pairs the medium side gathers with: its own when read, else the
    // device's.
    const DIR_PAIR_LIST& GetUpdateMediaPairs() const {
        return updateMediaDirPairs.empty() ? deviceDirPairs : updateMediaDirPairs;
    }
};
