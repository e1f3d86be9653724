/*
 * Writes bytes held in memory to a file as one job of a transfer queue. The constructor describes
 * the job, with the same directory as source and target. Execute then secures the target's folder,
 * leaves the writing to WriteReplacing and stores the outcome in result, adding the digest after a
 * success.
 */
#include "app/engine/ini_file_writer_job.h"

#include <cstring>

#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/md5_context.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_queue.h"
#include "filesys/transfer_results.h"

INI_FILE_WRITER_JOB::INI_FILE_WRITER_JOB(ROOTDIR* directory, const WSTRING& target, const CSTRING& content)
    : content_(content) {
    type = JOB_CUSTOM;
    createParentDirectories = 1;
    sourceDirectory = directory;
    targetDirectory = directory;
    targetPath = target;
    bytesToTransfer = content.GetLength();
}

void INI_FILE_WRITER_JOB::Execute() {
    const CSTRING path = WidePathToUtf8(targetPath);
    int32_t code = 0;
    // Tested first because both later branches dereference the directory.
    if (!targetDirectory) {
        code = TransferTargetResult(DEVICE_NOT_FOUND);
    } else if (createParentDirectories && !EnsureParentDirectory(*targetDirectory, targetPath)) {
        LOG(mergebox, 1, "INI_FILE_WRITER_JOB::Execute() Could not create: %s", path.GetText());
        code = TRANSFER_PARENT_NOT_CREATED;
    } else {
        code = WriteReplacing(*targetDirectory, path);
    }
    result = code;
    // The digest is taken from the bytes in memory, not read back from the file. After a failure
    // it stays untouched.
    if (code == 0) {
        MD5_CONTEXT md5;
        md5.Init();
        md5.Update(content_.GetText(), uint32_t(content_.GetLength()));
        md5.Final();
        digest = md5.GetDigest();
    }
}

int32_t INI_FILE_WRITER_JOB::WriteReplacing(ROOTDIR& directory, const CSTRING& path) {
    const CSTRING temp =
        CSTRING::ConstructConcat(path.GetText(), path.GetLength(), TEMP_SUFFIX, int32_t(std::strlen(TEMP_SUFFIX)));
    FILE_STREAM* stream = directory.Open(temp, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION);
    if (!stream) return TransferTargetResult(directory.GetLastError());

    const uint32_t length = uint32_t(content_.GetLength());
    const int32_t wrote = stream->Write(content_.GetText(), length);
    // A short write counts as a failure just like a negative answer: 60 of 100 bytes written skips
    // the flush and keeps the old file.
    bool written = wrote >= 0 && uint32_t(wrote) == length && stream->Flush();
    // The error has to be fetched while the stream still exists.
    int32_t error = written ? 0 : stream->GetError();
    delete stream;
    if (written) {
        // The old file goes only once the new one is whole.
        TRANSFER::MakeTargetWritable(&directory, targetPath);
        FILE_INFO* info = directory.GetFileInfo(path);
        const bool exists = info != nullptr;
        delete info;
        written = (!exists || directory.DeleteFile(path)) && directory.Rename(temp, path);
    }
    if (written) return 0;
    // After a complete write error is 0, so a failed delete or rename takes its code from the
    // directory. It is read before the temporary file is deleted, since that call may change it.
    if (error == 0) error = directory.GetLastError();
    directory.DeleteFile(temp);
    return TransferTargetResult(error);
}
