// IPRELOADMANAGER: the store of preload files, data that subsystems derive
// once (zip directory listings, icon tables, package lists) and read back
// on later starts. Each is "preloads/<name>.prl" in the "cache" root and
// begins with the program version (4 bytes, little-endian) and the 16-byte
// digest of the inputs it was made from; reading succeeds only while both
// still match. A new program version wipes the folder.
#pragma once

#include <cstdint>
#include <map>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class BUFFERED_READER;
class STREAM_HOLDER;
struct DIR_ENTRY;
struct HASH128;
struct PathNoCaseLess;

class IPRELOADMANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A reader positioned at the payload, or null when the file is missing
    // or of another version or digest. The caller owns the reader.
    virtual BUFFERED_READER* OpenForRead(const CSTRING& name, const uint8_t digest[16]) = 0;
    // A holder of a stream positioned after the header, or null; destroying
    // the holder saves the file.
    virtual STREAM_HOLDER* OpenForWrite(const CSTRING& name, const uint8_t digest[16]) = 0;
    // Feeds every entry into the hash, in order, and answers the sum of the
    // low words of their sizes.
    virtual uint32_t SumFingerprints(const std::map<WSTRING, DIR_ENTRY, PathNoCaseLess>& entries,
                                     HASH128& hash) = 0;
    // "preloads/<name>.prl".
    virtual void GetPath(WSTRING* path, const CSTRING& name) = 0;
};
