// ROOT_FOLDER_ROOTDIR: a folder of a FILESYS_ROOT seen as a directory, so
// that part of one root can be mounted into another. Every path is joined
// to the folder and handed to the root; a path that would leave the folder
// (a ".." component or a drive) is refused with PERMISSION_DENIED.
//
// The root is not owned and must outlive the view.
#pragma once

#include "filesys/rootdir.h"

class ROOT_FOLDER_ROOTDIR : public ROOTDIR {
public:
    // folder: UTF-8 with '/' separators.
    ROOT_FOLDER_ROOTDIR(FILESYS_ROOT* root, const CSTRING& folder);

    // Whether the root has a writable directory.
    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    bool IsRootView() override { return true; }
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    MEMORY_BUFFER* ReadWholeFile(const CSTRING& path, bool terminate, bool option) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    [[nodiscard]] bool CopyTree(const CSTRING&, const CSTRING&) override { return false; }
    // The root's listing with the folder cut from the front of every key.
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    ROOTDIR* OpenSubDirectory(const WSTRING&) override { return nullptr; }
    bool UsesAlternateIo() override { return false; }
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    bool IsAccessible() override { return false; }
    bool Refresh() override { return false; }
    // A refused path's PERMISSION_DENIED, else the root's last error.
    int32_t GetLastError() override;
    void SetOwnerRoot(FILESYS_ROOT* root) override { owner_ = root; }
    FILESYS_ROOT* GetOwnerRoot() override { return owner_; }

private:
    // The root's path of a path of the view; false (PERMISSION_DENIED) when
    // it would leave the folder.
    bool Join(const CSTRING& path, CSTRING& joined);
    DIR_LISTING* CutKeys(DIR_LISTING* listing) const;

    FILESYS_ROOT* root_;
    CSTRING folder_;
    FILESYS_ROOT* owner_ = nullptr;
    int32_t refused_ = 0;
};
