// CAPACITY_DATAS: the space checking paths of one side of an update (the
// device or the update medium), each with its block size, free and total
// bytes (lowered by a quota) and the minimum free bytes it must keep.
// Read from the side's section of "sys_sync.txt"; main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"

class SETTINGS_STORE;

struct CAPACITY_ENTRY {
    WSTRING path;  // normalised, no trailing separator
    int32_t blockSize = 4096;
    uint64_t freeBytes = 0;
    uint64_t totalBytes = 0;
    uint64_t minFreeBytes = 0;

    // The size rounded up to whole blocks; exact for block size 0 or 1.
    uint64_t Round(uint64_t size) const;
};

class CAPACITY_DATAS {
public:
    // Reads "space_checking_path", "space_checking_path_2", ... up to the
    // first missing number, asks the file system about each path and, with
    // withQuotas, applies the quota keys. False (logged) when the first path
    // is missing, a path cannot be asked or the update was interrupted.
    bool Init(SETTINGS_STORE* section, bool withQuotas);
    // Limits the entry to a quota of bytes: the total becomes the quota and
    // the free bytes at most what the files below path leave of it. A quota
    // at or above the total changes nothing.
    void ApplyQuota(CAPACITY_ENTRY& entry, uint64_t quota, const WSTRING& path);

    int32_t GetCount() const { return int32_t(entries_.size()); }
    CAPACITY_ENTRY& operator[](int32_t index) { return entries_[size_t(index)]; }
    const CAPACITY_ENTRY& operator[](int32_t index) const { return entries_[size_t(index)]; }
    void Clear() { entries_.clear(); }

private:
    std::vector<CAPACITY_ENTRY> entries_;
};
