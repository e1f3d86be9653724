// FILE_OPENER: opens files for reading in one directory by wide path.
// Loaders that read files relative to a folder hand such an object to the
// code that opens their files.
#pragma once

#include "basic/kvstring.h"

class FILE_STREAM;
class ROOTDIR;

class FILE_OPENER {
public:
    // The directory is not owned and must outlive the opener.
    explicit FILE_OPENER(ROOTDIR* directory) : directory_(directory) {}
    virtual ~FILE_OPENER() = default;
    FILE_OPENER(const FILE_OPENER&) = delete;
    FILE_OPENER& operator=(const FILE_OPENER&) = delete;

    // A stream over the existing file, read whole into memory (open mode
    // read | in-memory, disposition open-existing); null when it cannot be
    // opened. The caller owns the stream.
    virtual FILE_STREAM* Open(const WSTRING& path);

    ROOTDIR* GetDirectory() const { return directory_; }

private:
    ROOTDIR* directory_;
};
