// FILESYS_ROOT_BASE: the interface of a named root of the file system, a
// mount point that unites directories (ROOTDIR) under one name by priority.
//
// Paths are UTF-8 with '/' separators. A rooted path "§name§/path" names
// the path inside the root's sub-root `name`; only Open, GetFileInfo,
// ListFiles and ListDirs resolve rooted paths. A limit is a minimum
// priority: -1 stands for the limit registered for the path (none: every
// directory).
#pragma once

#include <cstdint>
#include <map>
#include <set>

#include "basic/kvstring.h"
#include "filesys/dir_entry.h"

class FILE_STREAM;
class FILESYS_ROOT;
class ROOTDIR;
struct DATETIMETYPE;
struct FILE_INFO;
struct HASH128;

class FILESYS_ROOT_BASE {
public:
    FILESYS_ROOT_BASE() = default;
    virtual ~FILESYS_ROOT_BASE();
    FILESYS_ROOT_BASE(const FILESYS_ROOT_BASE&) = delete;
    FILESYS_ROOT_BASE& operator=(const FILESYS_ROOT_BASE&) = delete;

    // The first stream a directory at or above the limit opens; a write,
    // a create-always open or writableOnly asks only directories that can
    // write.
    virtual FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition, int32_t limit,
                              bool writableOnly) = 0;
    virtual void CollectPriorities(std::set<int32_t>& priorities) = 0;
    // Adds (priority, directory) pairs; a priority present keeps its entry.
    virtual void CollectDirectories(std::map<int32_t, ROOTDIR*>& directories) = 0;
    // Keeps the larger of a registered limit and priority.
    virtual void SetPathLimit(const CSTRING& path, int32_t priority) = 0;
    virtual void ClearPathLimits() = 0;
    // The writing operations visit every directory that can write (Rename:
    // every directory) and answer whether any succeeded.
    [[nodiscard]] virtual bool CreateDirectory(const CSTRING& path) = 0;
    [[nodiscard]] virtual bool DeleteDirectory(const CSTRING& path, bool contentsOnly) = 0;
    [[nodiscard]] virtual bool DeleteFile(const CSTRING& path) = 0;
    // The listings of all directories merged by name, each entry with the
    // priorities of the directories that hold it; null when none has an
    // entry (a rooted path gives an empty listing instead).
    virtual DIR_LISTING* ListFiles(const CSTRING& path, const CSTRING& pattern) = 0;
    virtual DIR_LISTING* ListDirs(const CSTRING& path, const CSTRING& pattern) = 0;
    // The first record of a directory at or above the limit (negative: all).
    virtual FILE_INFO* GetFileInfo(const CSTRING& path, int32_t limit) = 0;
    [[nodiscard]] virtual bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time, int32_t limit) = 0;
    // Mounts the directory (owned from now on) at the first free priority
    // at or above the one asked for.
    virtual void Mount(ROOTDIR* directory, int32_t priority) = 0;
    // Gives a mounted directory back to the caller; null when not mounted.
    virtual ROOTDIR* Unmount(ROOTDIR* directory) = 0;
    virtual void Fingerprint(const CSTRING& path, HASH128& hash) = 0;
    virtual int32_t GetMountCount() = 0;
    // Whether every directory's CanWrite equals value (true when empty).
    virtual bool AllWritableAre(bool value) = 0;
    virtual bool HasReadOnly() = 0;
    virtual bool HasWritable() = 0;
    [[nodiscard]] virtual bool Rename(const CSTRING& from, const CSTRING& to) = 0;
    // The sub-root of that name, made empty on first use.
    virtual FILESYS_ROOT* GetSubRoot(const CSTRING& name) = 0;
    // Of the first directory that can write, else of the first; 0 when
    // nothing is mounted.
    virtual int64_t TotalBytes() = 0;
    virtual int64_t FreeBytes() = 0;
    // The error code of the last directory that failed, or 0.
    virtual int32_t GetLastError() = 0;
};
