// The content version check. A static package carries "dbver.pinfo" in the
// medium's dbver folder; its version is compared with the device's own
// "dbver.pinfo". A medium without one carries an update prepared for this
// very device, which the checksums decide.
//
// "dbver.pinfo" is 8-bit text of the form
//   name;prefix<first><separator><second>;<third>
// for example "EU;Q2015.8;0". The name "ALL" on the medium fits any device.
// Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class SYNC_DATA;
class UPDATE_MEDIA_FILE_SET;

struct CONTENT_VERSION {
    CSTRING name;
    CSTRING prefix;
    int32_t separator = 0;
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
};

// CompareContentVersions answers.
enum CONTENT_VERSION_COMPARISON : int32_t {
    CONTENT_VERSION_MISMATCH = 0,
    CONTENT_VERSION_OLDER = 1,   // the medium's is older
    CONTENT_VERSION_SAME = 2,
    CONTENT_VERSION_NEWER = 3,   // the medium's is newer
    CONTENT_VERSION_JOKER = 4,   // the medium's fits any device
};

// CheckStaticUpdate answers.
enum STATIC_UPDATE_STATE : int32_t {
    NOT_STATIC_UPDATE = 0,
    INVALID_PACKAGE = 1,
    OLD_PACKAGE = 2,
    SAME_PACKAGE = 3,
    NEWER_PACKAGE = 4,
    JOKER_PACKAGE = 5,
};

// CheckWorkbenchUpdate answers.
enum WORKBENCH_UPDATE_STATE : int32_t {
    WORKBENCH_UPDATE_INVALID = 0,
    WORKBENCH_UPDATE_VALID = 1,    // valid, with file operations
    WORKBENCH_UPDATE_NOTHING = 2,  // nothing to do
};

// Parses the text; false, with "Invalid dbver.pinfo format, <n>" logged,
// when it is malformed. The second and third numbers are 0 unless their
// whole text is a decimal number (leading blanks allowed).
bool ParseContentVersion(CONTENT_VERSION& version, const CSTRING& text);
// Reads the file whole through the device directory and parses it; false
// without a message when it cannot be read.
bool ReadContentVersion(CONTENT_VERSION& version, const WSTRING& path);
// "%s;%s%d%c%d;%d", for the log.
CSTRING FormatContentVersion(const CONTENT_VERSION& version);
// See CONTENT_VERSION_COMPARISON. Names and prefixes compare exactly; the
// second number and the separator take no part.
int32_t CompareContentVersions(const CONTENT_VERSION& device, const CONTENT_VERSION& medium);

// See STATIC_UPDATE_STATE; logs its decision.
int32_t CheckStaticUpdate(SYNC_DATA& syncData);
// See WORKBENCH_UPDATE_STATE.
int32_t CheckWorkbenchUpdate(SYNC_DATA& syncData);
// True when no instruction file of the set copies or deletes.
bool HasNoFileOperations(const UPDATE_MEDIA_FILE_SET& fileSet);
