// JOB_SINK: the receiver of the engine's file operations. The file data of
// an update and the device status never touch files themselves; they
// describe each operation to a sink, which turns it into a transfer job,
// keeps only removals, fires an event (a virtual run) or adds up space.
// Paths are absolute device paths. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/md5_digest.h"

class FILE_DATA;

class JOB_SINK {
public:
    JOB_SINK() = default;
    virtual ~JOB_SINK() = default;
    JOB_SINK(const JOB_SINK&) = delete;
    JOB_SINK& operator=(const JOB_SINK&) = delete;

    // Copies a file. The expected digest (zero: none known) is the one the
    // copy must have; fileData describes the source (may be null).
    virtual bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                         const FILE_DATA* fileData) = 0;
    // Removes a file; with ignoreErrors non-zero its failure counts as success.
    virtual bool AddDelete(const WSTRING& path, int32_t ignoreErrors) = 0;
    // Writes a file with exactly these bytes.
    virtual bool AddWriteFile(const WSTRING& target, const CSTRING& content) = 0;
    // Writes a file with this text as UTF-8 without a byte-order mark.
    virtual bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) = 0;
    virtual bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) = 0;
    // True when the sink runs no real file operation.
    virtual bool IsVirtual() = 0;
};
