// FILE_EVENT_JOB_SINK: the sink of a virtual run. Every operation fires
// its MERGEBOX_FILE_*_EVENT through the global event server at once and
// answers true; no file is read or written. Main thread only.
#pragma once

#include "app/engine/job_sink.h"

class FILE_EVENT_JOB_SINK : public JOB_SINK {
public:
    bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                 const FILE_DATA* fileData) override;
    bool AddDelete(const WSTRING& path, int32_t ignoreErrors) override;
    bool AddWriteFile(const WSTRING& target, const CSTRING& content) override;
    // The event carries the UTF-8 bytes a real run would write.
    bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) override;
    bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) override;
    bool IsVirtual() override { return true; }
};
