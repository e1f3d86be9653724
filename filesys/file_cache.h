// FILECACHE: the process-wide file cache. Its identity map gives every
// distinct file fingerprint a small file index (1, 2, 3 ... in order of
// first use; 0 means no index was asked for), which identifies a file to
// the object cache: the zip directories key their directory trees by it.
//
// The root directory factory makes the instance (Create) when it is built
// and destroys it with itself; code that needs it before that makes it the
// same way. The map has its own lock: archives are opened on any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "basic/hash128.h"

class FILECACHE {
public:
    // A new instance, published as the process-wide one.
    static FILECACHE* Create();
    // The process-wide instance, or null.
    static FILECACHE* GetInstance();
    // The process-wide instance, made when there is none.
    static FILECACHE* GetOrCreate();

    // Withdraws itself from the process-wide pointer.
    ~FILECACHE();
    FILECACHE(const FILECACHE&) = delete;
    FILECACHE& operator=(const FILECACHE&) = delete;

    // The index of the fingerprint; a new fingerprint gets the map's new
    // element count.
    uint32_t GetFileIndex(const HASH128& fingerprint);
    // The fingerprint that has the index; false for an index never given.
    bool GetFingerprintOfIndex(uint32_t index, HASH128* fingerprint);
    uint32_t GetFileCount();

private:
    FILECACHE() = default;

    typedef std::array<uint8_t, 16> KEY;

    std::mutex mutex_;
    std::map<KEY, uint32_t> indices_;
    // Fingerprints by index - 1.
    std::vector<HASH128> fingerprints_;
};
