// SUBFOLDER_ROOTDIR: a folder of another directory (owned) seen as a
// directory, such as a folder inside a zip archive. Paths are joined to
// the folder and handed to the inner directory; a path that would leave
// the folder (a ".." component or a drive) is refused with
// PERMISSION_DENIED. Listings keep the inner directory's keys.
#pragma once

#include "filesys/rootdir.h"

class SUBFOLDER_ROOTDIR : public ROOTDIR {
public:
    // Takes the inner directory over; folder: UTF-8 with '/' separators.
    SUBFOLDER_ROOTDIR(ROOTDIR* inner, const CSTRING& folder);
    ~SUBFOLDER_ROOTDIR() override;

    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    // The folder source of the view into the device folder target.
    [[nodiscard]] bool CopyTree(const CSTRING& source, const CSTRING& target) override;
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override;
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    bool IsAccessible() override;
    bool Refresh() override;
    // A refused path's PERMISSION_DENIED, else the inner directory's.
    int32_t GetLastError() override;
    void SetOwnerRoot(FILESYS_ROOT* root) override;
    FILESYS_ROOT* GetOwnerRoot() override;
    // The inner directory's path joined with the folder.
    WSTRING GetPath() override;
    [[nodiscard]] bool Flush() override;

private:
    bool Join(const CSTRING& path, CSTRING& joined);

    CSTRING folder_;
    ROOTDIR* inner_;
    int32_t refused_ = 0;
};
