// Jobs that make a group of copies durable at once. The copies of the
// group write their targets without a flush of their own (JOBINFO::
// syncLater); a VOLUME_SYNC_JOB after them brings everything written to
// the device's volume to the disk with one sync, before the group's
// renames put the targets in place; a FOLDER_SYNC_JOB after the renames
// brings the folders' new entries to the disk. A sync that fails fails its
// job (the queue stops there, so nothing is renamed onto data that may
// not be on the disk).
#pragma once

#include <vector>

#include "basic/kvstring.h"
#include "filesys/job_info.h"

class ROOTDIR;

class VOLUME_SYNC_JOB : public JOBINFO {
public:
    // folder: a folder on the volume, in the directory.
    VOLUME_SYNC_JOB(ROOTDIR* directory, const WSTRING& folder);
    void Execute() override;

private:
    ROOTDIR* directory_;
};

class FOLDER_SYNC_JOB : public JOBINFO {
public:
    FOLDER_SYNC_JOB(ROOTDIR* directory, std::vector<WSTRING> folders);
    void Execute() override;

private:
    ROOTDIR* directory_;
    std::vector<WSTRING> folders_;
};
