// FILESYS_ROOT: a named root of the file system (FILESYS::GetRoot): the
// directories mounted in it, its sub-roots and its path limits. It owns
// the mounted directories and the sub-roots. No lock: a root is changed by
// its owner, as its directories are.
#pragma once

#include <atomic>
#include <memory>

#include "filesys/filesys_root_base.h"

class FILESYS_ROOT : public FILESYS_ROOT_BASE {
public:
    FILESYS_ROOT();
    ~FILESYS_ROOT() override;

    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition, int32_t limit,
                      bool writableOnly) override;
    void CollectPriorities(std::set<int32_t>& priorities) override;
    void CollectDirectories(std::map<int32_t, ROOTDIR*>& directories) override;
    void SetPathLimit(const CSTRING& path, int32_t priority) override;
    void ClearPathLimits() override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    DIR_LISTING* ListFiles(const CSTRING& path, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& path, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path, int32_t limit) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time, int32_t limit) override;
    void Mount(ROOTDIR* directory, int32_t priority) override;
    ROOTDIR* Unmount(ROOTDIR* directory) override;
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    int32_t GetMountCount() override;
    bool AllWritableAre(bool value) override;
    bool HasReadOnly() override;
    bool HasWritable() override;
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    FILESYS_ROOT* GetSubRoot(const CSTRING& name) override;
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    int32_t GetLastError() override;

    // Splits a rooted path "§name§/inner" (or "§name§"): true with the
    // sub-root's name and the inner path ('\' made '/'); false for a plain
    // path.
    static bool SplitRootedPath(const CSTRING& path, CSTRING& name, CSTRING& inner);

private:
    enum class LISTING_KIND { FILES, DIRS };
    DIR_LISTING* List(LISTING_KIND kind, const CSTRING& path, const CSTRING& pattern);
    int32_t ResolveLimit(const CSTRING& path, int32_t limit) const;
    ROOTDIR* ChooseVolumeDirectory();
    // Runs op on each directory that can write (or on every one) and ORs
    // the answers; a failing directory with an error sets the last error.
    template <typename OP>
    bool VisitWriters(bool writableOnly, OP op);

    std::map<CSTRING, std::unique_ptr<FILESYS_ROOT>, CStringLess> subRoots_;
    std::map<int32_t, std::unique_ptr<ROOTDIR>> directories_;
    std::map<CSTRING, int32_t, CStringLess> pathLimits_;
    // Written by whichever thread used the root last.
    std::atomic<int32_t> lastError_{0};
};
