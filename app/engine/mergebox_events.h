// The engine's events. Each type's key is its class name followed by
// "::GetName()". They are fired synchronously on the main thread; the
// payload lives for the duration of the fire.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/md5_digest.h"
#include "kvcore/implementation/typed_event.h"

struct MERGEBOX_UPDATE_DONE_PAYLOAD {
    int32_t result;  // 0 success, 1 failure
    bool isStaticUpdate;
};

// The file events of a virtual run: what a real run would do.
struct MERGEBOX_FILE_COPY_PAYLOAD {
    const WSTRING& source;
    const WSTRING& target;
    const MD5_DIGEST& digest;  // expected digest of the copy (zero: none known)
};

struct MERGEBOX_FILE_DELETE_PAYLOAD {
    const WSTRING& path;
    bool ignoreErrors;
};

struct MERGEBOX_FILE_CREATE_PAYLOAD {
    const WSTRING& path;
    const CSTRING& content;  // the bytes the file would hold
};

struct MERGEBOX_FILE_RENAME_PAYLOAD {
    const WSTRING& oldPath;
    const WSTRING& newPath;
};

DECLARE_EVENT_TYPE(MERGEBOX_INIT_DONE_EVENT, int32_t)         // the result code
DECLARE_EVENT_TYPE(MERGEBOX_PROGRESS_EVENT, int32_t)          // percent, 0 to 100
DECLARE_EVENT_TYPE(MERGEBOX_STORESTATUS_DONE_EVENT, int32_t)  // 0 success, 1 failure
DECLARE_EVENT_TYPE(MERGEBOX_UPDATE_DONE_EVENT, MERGEBOX_UPDATE_DONE_PAYLOAD)
DECLARE_EVENT_TYPE(MERGEBOX_FILE_COPY_EVENT, MERGEBOX_FILE_COPY_PAYLOAD)
DECLARE_EVENT_TYPE(MERGEBOX_FILE_DELETE_EVENT, MERGEBOX_FILE_DELETE_PAYLOAD)
DECLARE_EVENT_TYPE(MERGEBOX_FILE_CREATE_EVENT, MERGEBOX_FILE_CREATE_PAYLOAD)
DECLARE_EVENT_TYPE(MERGEBOX_FILE_RENAME_EVENT, MERGEBOX_FILE_RENAME_PAYLOAD)
