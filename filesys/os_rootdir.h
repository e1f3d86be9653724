// OS_ROOTDIR and WRITABLE_OS_ROOTDIR: directories over a folder of the
// device (a device path: "/" is the device root).
//
// OS_ROOTDIR only reads: its write-side operations answer 0 without
// touching the folder and its opens read existing files. WRITABLE_OS_ROOTDIR
// also writes; CreateDirectory, DeleteDirectory and CopyTree refuse while
// the setting folders.dont_create_files is set (read once per operation
// and kept).
//
// No lock: the directories keep nothing but the last error, which belongs
// to whichever operation set it last.
#pragma once

#include <atomic>

#include "filesys/rootdir.h"

class OS_ROOTDIR : public ROOTDIR {
public:
    // folder: the device folder, '\' or '/' separated.
    OS_ROOTDIR(const WSTRING& folder, bool alternate);
    ~OS_ROOTDIR() override;

    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    bool IsOsBacked() override { return true; }
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    [[nodiscard]] bool CopyTree(const CSTRING& source, const CSTRING& target) override;
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    // Mixes the names, sizes and times of the files below the folder
    // (breadth first; names beginning with '.' left out).
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override { return alternate_; }
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    bool CanSyncVolume() override { return !alternate_; }
    [[nodiscard]] bool SyncVolume(const CSTRING& folder) override;
    [[nodiscard]] bool SyncFolders(const std::vector<CSTRING>& folders) override;
    bool IsAccessible() override;
    bool Refresh() override;
    int32_t GetLastError() override { return lastError_; }
    void SetOwnerRoot(FILESYS_ROOT* root) override { owner_ = root; }
    FILESYS_ROOT* GetOwnerRoot() override { return owner_; }
    WSTRING GetPath() override;

    // Only for holders of a device directory.
    // Sets the times named by which (1 creation, 2 last access, 4 last
    // write).
    [[nodiscard]] virtual bool SetFileTimes(const CSTRING& path, const DATETIMETYPE& time, uint32_t which);
    // Total size of the files below a device folder (not joined).
    virtual int64_t GetTreeSize(const CSTRING& folder);
    // File information of a wide path; the last error stays.
    virtual FILE_INFO* GetFileInfoWide(const WSTRING& path);

    const CSTRING& GetBasePath() const { return base_; }

protected:
    // base joined with path into full; false with last error 8 when the
    // path would leave the base.
    bool Join(const CSTRING& path, CSTRING& full);
    // Records an OS function's answer as last error 0 or 1.
    bool Result(bool ok);
    DIR_LISTING* List(bool dirs, const CSTRING& folder, const CSTRING& pattern);

    CSTRING base_;
    std::atomic<int32_t> lastError_{0};
    bool alternate_;
    FILESYS_ROOT* owner_ = nullptr;
};

class WRITABLE_OS_ROOTDIR : public OS_ROOTDIR {
public:
    // With create set the folder is made with its parents at once, whatever
    // folders.dont_create_files says.
    WRITABLE_OS_ROOTDIR(const WSTRING& folder, bool create, bool alternate);

    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    [[nodiscard]] bool CopyTree(const CSTRING& source, const CSTRING& target) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    [[nodiscard]] bool MakeWritable(const WSTRING& path) override;
    // Creates the folder (with parents) unless the path ends with a
    // separator.
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    // -1 when the volume cannot be asked.
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    [[nodiscard]] bool RenameReplacing(const CSTRING& from, const CSTRING& to) override;
    [[nodiscard]] bool SetFileTimes(const CSTRING& path, const DATETIMETYPE& time, uint32_t which) override;
    int64_t GetTreeSize(const CSTRING& folder) override;

    // Forgets the latched folders.dont_create_files values, so that the
    // next guarded operation reads the setting again (for tests).
    static void ResetCreateGuards();
};
