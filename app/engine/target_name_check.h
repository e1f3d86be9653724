// TARGET_NAME_CHECK: a JOB_SINK that runs nothing and tells whether every
// file an update would make fits the device's file system: a copy's
// target and the "<target>_temp" it is first written to, a rename's and a
// written file's target must stay within the name and path limits of the
// folder that would hold them. An update found too long is refused before
// it touches the device, instead of failing half-way. Main thread only.
#pragma once

#include "app/engine/job_sink.h"

class TARGET_NAME_CHECK : public JOB_SINK {
public:
    bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                 const FILE_DATA* fileData) override;
    bool AddDelete(const WSTRING&, int32_t) override { return true; }
    bool AddWriteFile(const WSTRING& target, const CSTRING& content) override;
    bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) override;
    bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) override;
    bool IsVirtual() override { return true; }

    // False once a path did not fit (each such path is logged once).
    bool AllFit() const { return allFit_; }

private:
    bool Check(const WSTRING& path);

    bool allFit_ = true;
};
