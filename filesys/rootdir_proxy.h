// ROOTDIR_PROXY: the wrapper the root directory factory puts around the
// directories it makes. It gives the inner directory (owned) a mount
// prefix, its own last error and the stream layers chosen by the open
// flags: 0x10 reads through the file cache (a CACHEDFILE, not persisted
// with 0x800), 0x20 adds an 8192-byte write buffer, 0x40 and 0x400 load a
// memory image; in that order.
//
// With a prefix set, a path must begin with it, by whole components
// ("/card/update" passes "/card/update/x", never "/card/update2/x"); the
// inner directory sees the rest ('\' made '/'). A path outside the prefix
// is answered with 0 or null and leaves the last error alone.
#pragma once

#include <atomic>
#include <memory>

#include "filesys/rootdir.h"

class FILECACHE;

class ROOTDIR_PROXY : public ROOTDIR {
public:
    static constexpr uint32_t WRITE_BUFFER_SIZE = 8192;

    // Takes the inner directory over. The file cache (not owned) is the
    // factory's; null uses the process-wide one.
    explicit ROOTDIR_PROXY(ROOTDIR* inner, FILECACHE* fileCache = nullptr);
    ~ROOTDIR_PROXY() override;

    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    // A write open needs the inner directory's CanWrite. Then 0x40 loads
    // the file into memory (null, last error 1, when larger than 4096000
    // bytes) and 0x400 does so when it fits.
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    // The path's UTF-8 form with '/' separators; empty gives an empty
    // prefix.
    void SetMountPrefix(const WSTRING& path) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    [[nodiscard]] bool CopyTree(const CSTRING& source, const CSTRING& target) override;
    // Keys carry the prefix in front.
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    // The inner directory's sub-directory, not wrapped.
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override;
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    [[nodiscard]] bool RenameReplacing(const CSTRING& from, const CSTRING& to) override;
    bool CanSyncVolume() override { return inner_->CanSyncVolume(); }
    [[nodiscard]] bool SyncVolume(const CSTRING& folder) override;
    [[nodiscard]] bool SyncFolders(const std::vector<CSTRING>& folders) override;
    bool IsAccessible() override;
    // Drops the file cache's unreferenced chunks, then the inner Refresh.
    bool Refresh() override;
    // The own last error when not 0, else the inner directory's.
    int32_t GetLastError() override;
    void SetOwnerRoot(FILESYS_ROOT* root) override { owner_ = root; }
    FILESYS_ROOT* GetOwnerRoot() override { return owner_; }
    WSTRING GetPath() override;
    [[nodiscard]] bool Flush() override;

    ROOTDIR* GetInner() const { return inner_.get(); }

private:
    // Tests path against the prefix; true with the inner directory's path.
    bool Translate(const CSTRING& path, CSTRING& inner) const;
    DIR_LISTING* WithPrefix(DIR_LISTING* listing) const;

    std::unique_ptr<ROOTDIR> inner_;
    FILECACHE* fileCache_;
    std::atomic<int32_t> lastError_{0};
    FILESYS_ROOT* owner_ = nullptr;
    bool hasPrefix_ = false;
    CSTRING prefix_;
};
