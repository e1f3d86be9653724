// JOB_SUMMARY and TRANSFER_SNAPSHOT: copies of a transfer queue's public
// state, made under its lock and owned by the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "filesys/md5_digest.h"

class FILESYS_ROOT;
class JOBINFO;
class ROOTDIR;

struct JOB_SUMMARY {
    JOB_SUMMARY() = default;
    // A summary of the job as it stands.
    explicit JOB_SUMMARY(const JOBINFO& job);

    int32_t type = 0;
    int32_t result = 0;
    WSTRING label;
    int32_t id = -1;
    int64_t totalSize = 0;  // bytes to transfer plus the start offset
    int64_t done = 0;       // bytes transferred plus the start offset
    uint8_t finished = 0;
    uint8_t alreadyComplete = 0;
    FILESYS_ROOT* sourceRoot = nullptr;
    ROOTDIR* sourceDirectory = nullptr;
    WSTRING sourcePath;
    ROOTDIR* targetDirectory = nullptr;
    WSTRING targetPath;
    MD5_DIGEST digest;
};

struct TRANSFER_SNAPSHOT {
    int32_t count = 0;
    std::vector<JOB_SUMMARY> jobs;  // count summaries, in list order
    int64_t bytesDone = 0;
    int64_t bytesTotal = 0;
};
