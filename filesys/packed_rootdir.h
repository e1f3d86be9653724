// PACKED_ROOTDIR: a directory kept in memory and stored as one saved-state
// file of the persistence manager (the group names its root, the file name
// the path in it). It is loaded once when made and written on every Flush
// and when it is destroyed.
//
// Packed file, little-endian: count (4), then per entry the name length
// (4), the name (no terminator), the type (1: 2 data follows, 1 no data)
// and, for type 2, the data length (4) and the data.
//
// Names are kept in byte-wise order. Opens hand out streams that share the
// entry's data: an entry replaced or deleted while a stream over it is open
// lives on until that stream is destroyed. One thread at a time.
#pragma once

#include <map>
#include <memory>

#include "filesys/rootdir.h"

class MEMORY_BLOCK_STREAM;

class PACKED_ROOTDIR : public ROOTDIR {
public:
    // The block size of the entries' memory streams.
    static constexpr int32_t ENTRY_BLOCK_SIZE = 5000;

    // Loads the saved-state file; a missing or unreadable file starts empty
    // and a damaged one keeps the entries before the damage.
    PACKED_ROOTDIR(const CSTRING& group, const WSTRING& fileName);
    // Saves (as Flush).
    ~PACKED_ROOTDIR() override;

    bool CanWrite(const CSTRING&, uint32_t, int32_t) override { return true; }
    // Disposition 2: the name gets new empty data; 3: the name's data from
    // its start, null when the name is not held; others: null. The flags are
    // not consulted.
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    // Removes the name; false when it is not held.
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING&) override { return false; }
    [[nodiscard]] bool DeleteDirectory(const CSTRING&, bool) override { return false; }
    [[nodiscard]] bool CopyTree(const CSTRING&, const CSTRING&) override { return false; }
    DIR_LISTING* ListFiles(const CSTRING&, const CSTRING&) override { return nullptr; }
    DIR_LISTING* ListDirs(const CSTRING&, const CSTRING&) override { return nullptr; }
    // Writable, not a folder, the data's size; null when the name is not
    // held (nothing is added).
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    [[nodiscard]] bool SetFileTime(const CSTRING&, const DATETIMETYPE&) override { return false; }
    void Fingerprint(const CSTRING&, HASH128&) override {}
    ROOTDIR* OpenSubDirectory(const WSTRING&) override { return nullptr; }
    bool UsesAlternateIo() override { return false; }
    int64_t TotalBytes() override { return 0; }
    int64_t FreeBytes() override { return 0; }
    [[nodiscard]] bool Rename(const CSTRING&, const CSTRING&) override { return false; }
    bool IsAccessible() override { return true; }
    bool Refresh() override { return true; }
    int32_t GetLastError() override { return 0; }
    void SetOwnerRoot(FILESYS_ROOT* root) override { owner_ = root; }
    FILESYS_ROOT* GetOwnerRoot() override { return owner_; }
    // Writes the packed file; false (logged) when the persistence manager
    // gives no stream or refuses the save. The content stays either way.
    [[nodiscard]] bool Flush() override;

    int32_t GetEntryCount() const { return static_cast<int32_t>(files_.size()); }

private:
    typedef std::map<CSTRING, std::shared_ptr<MEMORY_BLOCK_STREAM>, CStringLess> FILE_MAP;

    void Load();

    FILE_MAP files_;
    CSTRING group_;
    WSTRING fileName_;
    FILESYS_ROOT* owner_ = nullptr;
};
