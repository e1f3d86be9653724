// PRELOADMANAGER: the implementation "PRELOADMANAGER" of IPRELOADMANAGER.
//
// Preload files are saved-state files (two copies with side files when the
// checksum store has them on) at "preloads/<name>.prl" in the "cache" root:
// the packed program version (4 bytes, little-endian), the 16-byte digest
// the writer passed, then the caller's payload. The folder carries a stamp,
// the file "preloadmgr" whose digest is the HASH128 of the version: the
// first open of a run finds a stamp of another version, wipes the folder
// and writes a new stamp.
#pragma once

#include <cstdint>
#include <mutex>

#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/service_ref.h"

class PRELOADMANAGER : public IPRELOADMANAGER {
public:
    static constexpr uint32_t READ_BLOCK_SIZE = 4096;

    explicit PRELOADMANAGER(uint32_t version);

    BUFFERED_READER* OpenForRead(const CSTRING& name, const uint8_t digest[16]) override;
    STREAM_HOLDER* OpenForWrite(const CSTRING& name, const uint8_t digest[16]) override;
    uint32_t SumFingerprints(const std::map<WSTRING, DIR_ENTRY, PathNoCaseLess>& entries, HASH128& hash) override;
    void GetPath(WSTRING* path, const CSTRING& name) override;

    // The digest of the folder stamp for a version.
    static void StampDigest(uint32_t version, uint8_t digest[16]);

private:
    // Whether the folder can be used; checks it once per run (see above).
    bool EnsureFolder();

    uint32_t version_;
    bool ready_ = false;
    // Held while the folder is checked; the check opens files itself.
    std::recursive_mutex folderMutex_;
    SERVICE_REF<IFILESYS> fileSystem_;
};
