// SAVE_ROOTDIR: the saved-state files of the persistence manager seen as a
// directory. A path names a saved-state file by key (the manager's folder,
// ".sav" appended); reads and writes go through the saved-state streams
// with the checksum choice 1.
#pragma once

#include "filesys/rootdir.h"

class SAVE_ROOTDIR : public ROOTDIR {
public:
    bool CanWrite(const CSTRING&, uint32_t, int32_t) override { return true; }
    // Read flag: the file's content (null with FILE_NOT_FOUND when there is
    // none); else write flag: a stream saved when it is destroyed; neither:
    // null with FILE_OPEN_FAILED. Read wins when both are set; the
    // disposition is not consulted. A path that would leave the manager's
    // folder is refused with PERMISSION_DENIED.
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    // Stores empty content for the file; whether the manager accepted it.
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING&) override { return false; }
    [[nodiscard]] bool DeleteDirectory(const CSTRING&, bool) override { return false; }
    [[nodiscard]] bool CopyTree(const CSTRING&, const CSTRING&) override { return false; }
    DIR_LISTING* ListFiles(const CSTRING&, const CSTRING&) override { return nullptr; }
    DIR_LISTING* ListDirs(const CSTRING&, const CSTRING&) override { return nullptr; }
    FILE_INFO* GetFileInfo(const CSTRING&) override { return nullptr; }
    [[nodiscard]] bool SetFileTime(const CSTRING&, const DATETIMETYPE&) override { return false; }
    // Each lane times its factor plus 305419896, then the path's bytes with
    // their terminating zero.
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    // A new SAVE_ROOTDIR (the path is not used).
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override { return true; }
    int64_t TotalBytes() override { return 0; }
    int64_t FreeBytes() override { return 0; }
    [[nodiscard]] bool Rename(const CSTRING&, const CSTRING&) override { return false; }
    bool IsAccessible() override { return true; }
    bool Refresh() override { return true; }
    int32_t GetLastError() override { return lastError_; }
    void SetOwnerRoot(FILESYS_ROOT* root) override { owner_ = root; }
    FILESYS_ROOT* GetOwnerRoot() override { return owner_; }

private:
    int32_t lastError_ = 0;
    FILESYS_ROOT* owner_ = nullptr;
};
