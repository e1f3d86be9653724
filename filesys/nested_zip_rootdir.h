// NESTED_ZIP_ROOTDIR: a read-only directory that opens "archive/path"
// paths: the archive is found in an inner directory, mounted for the one
// open, and kept mounted by the stream handed out until that stream is
// destroyed. A path without a folder part opens the inner directory's own
// file.
#pragma once

#include <atomic>
#include <memory>

#include "filesys/rootdir.h"

class NESTED_ZIP_ROOTDIR : public ROOTDIR {
public:
    // Takes the inner directory over (null is allowed).
    explicit NESTED_ZIP_ROOTDIR(ROOTDIR* inner) : inner_(inner) {}
    ~NESTED_ZIP_ROOTDIR() override;

    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    bool IsRootView() override { return false; }
    bool IsOsBacked() override { return false; }
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    [[nodiscard]] bool CopyTree(const CSTRING& source, const CSTRING& target) override;
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    [[nodiscard]] bool MakeWritable(const WSTRING& path) override;
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override { return false; }
    int64_t TotalBytes() override { return 0; }
    int64_t FreeBytes() override { return 0; }
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    bool IsAccessible() override;
    bool Refresh() override;
    int32_t GetLastError() override;
    void SetOwnerRoot(FILESYS_ROOT* root) override { owner_ = root; }
    FILESYS_ROOT* GetOwnerRoot() override { return owner_; }
    WSTRING GetPath() override { return WSTRING(); }

private:
    bool Deny();

    std::atomic<int32_t> lastError_{0};
    FILESYS_ROOT* owner_ = nullptr;
    std::unique_ptr<ROOTDIR> inner_;
};
