// INI_FILE_WRITER_JOB: a transfer job (type 7) that writes a file with
// exactly the given bytes: the device status, the checksum files. The file
// is written beside the target under a temporary name, flushed and then
// renamed over the target, so a failed job leaves the old file or none,
// never a torn one. The job's digest is the MD5 of the bytes; its weight
// in the queue's byte counts is their number.
#pragma once

#include "basic/kvstring.h"
#include "filesys/job_info.h"

class INI_FILE_WRITER_JOB : public JOBINFO {
public:
    // The directory writes the target path (absolute in it).
    INI_FILE_WRITER_JOB(ROOTDIR* directory, const WSTRING& target, const CSTRING& content);

    // Runs on the queue's worker. Result 300 when the target's folder
    // cannot be made, a target error code when the file cannot be written.
    void Execute() override;

    const CSTRING& GetContent() const { return content_; }

    // Appended to the target's name for the file being written.
    static constexpr const char* TEMP_SUFFIX = ".tmp";

private:
    // Writes the temporary file and renames it over the target; 0 or the
    // job result.
    int32_t WriteReplacing(ROOTDIR& directory, const CSTRING& path);

    CSTRING content_;
};
