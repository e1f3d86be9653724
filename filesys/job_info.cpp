/*
 * Ends a job record by destroying the source stream it still holds, and tests whether its two ends
 * are usable.
 */
#include "filesys/job_info.h"

#include "basic/wide_path.h"
#include "filesys/file_stream.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "filesys/stream_sink.h"

JOBINFO::~JOBINFO() {
    delete sourceStream;
}

void JOBINFO::Execute() {}

bool JOBINFO::HasValidSource() const { return sourceDirectory && !sourcePath.IsEmpty(); }

bool JOBINFO::HasValidTarget() const {
    // CanWrite is asked last, as it needs both a directory and a path.
    return targetDirectory && !targetPath.IsEmpty() &&
           targetDirectory->CanWrite(WidePathToUtf8(targetPath), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION);
}
