// Content header records: the header id, timestamp and content id that
// content files and update packages carry. The engine asks the installed
// CONTENT_HEADER_READER. The built-in reader reads a package's record from
// its header block (filesys/package_header.h) and knows no header block of
// other content files; finding nothing counts as all three numbers being
// zero.
#pragma once

#include <cstdint>
#include <vector>

#include "app/engine/slots.h"
#include "basic/kvstring.h"
#include "filesys/package_header.h"

class FILESYS_ROOT;

typedef std::vector<CONTENT_HEADER> CONTENT_HEADER_LIST;

class CONTENT_HEADER_READER {
public:
    virtual ~CONTENT_HEADER_READER() = default;
    // The records of a content file's own header block; false when it has
    // none or it cannot be read.
    virtual bool ReadFileHeaders(FILESYS_ROOT* root, const WSTRING& path, CONTENT_HEADER_LIST& records) = 0;
    // The header record of an update package; false when there is none.
    virtual bool ReadPackageHeader(FILESYS_ROOT* root, const WSTRING& path, CONTENT_HEADER& record) = 0;
};

// The largest timestamp of the records (unsigned); 0 for none.
uint32_t LatestTimestamp(const CONTENT_HEADER_LIST& records);
