// IFILE_PROBLEM_REPORTER: where the file layer and the regional settings
// report missing or unreadable data files.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IFILE_PROBLEM_REPORTER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A read still failed after its retries.
    virtual void OnFileReadError(const CSTRING& fileName) = 0;
    // A set of files is missing: 2 no language files, 1 no voice files.
    virtual void MissingSet(int32_t set) = 0;
    virtual void OnFileChecksumError(const CSTRING& fileName) = 0;
    virtual void OnFileRenameError(const CSTRING& fileName) = 0;
    virtual void OnFileDisappearedError(const CSTRING& fileName) = 0;
};
