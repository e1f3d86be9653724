// Set checksums and the checksum validation before an update.
//
// A set checksum XORs the MD5 digests of a file set's instruction files
// and fingerprints (and of its ".md5" files' stored digests), so the order
// of the files does not matter. It is a plain, unkeyed digest that binds
// no file names: it detects corruption and mismatched media, not
// tampering. The format is shared with the program that prepares media.
//
// Checksum files ("device_checksum.md5", the update checksum file) hold
// exactly 32 hexadecimal digits and no line end; any other length counts
// as missing. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/md5_digest.h"

class FILE_SET;
class JOB_SINK;
class SYNC_DATA;
class UPDATE_MEDIA_FILE_SET;

enum CHECKSUM_STATE : int32_t {
    CHECKSUM_STATE_NEED_STORE_STATUS = 0,  // the device no longer matches its stored checksum
    CHECKSUM_STATE_NEED_UPDATE = 1,        // the device matches; the medium has no update checksum
    CHECKSUM_STATE_INVALID_UPDATE = 2,     // an ".md5" check or the update checksum failed
    CHECKSUM_STATE_VALID_UPDATE = 3,       // everything checked matches
};

// The XOR of the fingerprint digests of every entry and, with includeMd5,
// of the stored digests of every ".md5" file. Content files never enter.
MD5_DIGEST ComputeSetChecksum(const FILE_SET& fileSet, bool includeMd5);

// Reads the checksum file at path through the device directory; false when
// it cannot be read, is not exactly 32 bytes long or is not hexadecimal.
bool ReadChecksumFileAt(const WSTRING& path, MD5_DIGEST& digest);
// The file name in the set's checksum folder.
bool ReadChecksumFile(const FILE_SET& fileSet, const WSTRING& name, MD5_DIGEST& digest);
// The digest as 32 upper-case hexadecimal digits, no line end.
CSTRING FormatChecksumFile(const MD5_DIGEST& digest);
// Hands the checksum file (set's checksum folder + name) to the sink.
// Answers true.
bool WriteChecksumFile(const FILE_SET& fileSet, JOB_SINK& sink, const WSTRING& name, const MD5_DIGEST& digest);

// Checks every content file that has an ".md5" file against the stored
// digest, stopping at the first mismatch. The answer is kept until the set
// is gathered again.
bool VerifyMd5Files(UPDATE_MEDIA_FILE_SET& fileSet);

// Decides whether the medium fits the device (see CHECKSUM_STATE).
CHECKSUM_STATE ValidateChecksums(SYNC_DATA& syncData, bool skipDeviceChecks);
