// NULL_ROOTDIR: a writable directory that holds nothing. A write open gives
// a stream that keeps nothing (DEVNULL_STREAM); there is nothing to read.
#pragma once

#include "filesys/rootdir.h"

class NULL_ROOTDIR : public ROOTDIR {
public:
    bool CanWrite(const CSTRING&, uint32_t, int32_t) override { return true; }
    // With the write bit a new DEVNULL_STREAM, else null.
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    [[nodiscard]] bool DeleteFile(const CSTRING&) override { return false; }
    [[nodiscard]] bool CreateDirectory(const CSTRING&) override { return false; }
    [[nodiscard]] bool DeleteDirectory(const CSTRING&, bool) override { return false; }
    [[nodiscard]] bool CopyTree(const CSTRING&, const CSTRING&) override { return false; }
    DIR_LISTING* ListFiles(const CSTRING&, const CSTRING&) override { return nullptr; }
    DIR_LISTING* ListDirs(const CSTRING&, const CSTRING&) override { return nullptr; }
    FILE_INFO* GetFileInfo(const CSTRING&) override { return nullptr; }
    [[nodiscard]] bool SetFileTime(const CSTRING&, const DATETIMETYPE&) override { return false; }
    void Fingerprint(const CSTRING&, HASH128&) override {}
    // Another NULL_ROOTDIR.
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override { return false; }
    int64_t TotalBytes() override { return 0; }
    int64_t FreeBytes() override { return 0; }
    [[nodiscard]] bool Rename(const CSTRING&, const CSTRING&) override { return false; }
    bool IsAccessible() override { return false; }
    bool Refresh() override { return false; }
    int32_t GetLastError() override { return 0; }
    void SetOwnerRoot(FILESYS_ROOT*) override {}
    FILESYS_ROOT* GetOwnerRoot() override { return nullptr; }
};
