// ROOTDIR: a directory of the file system. It opens files by a path
// relative to itself and, depending on its kind, creates and deletes files
// and folders, lists, reports file information and free space. Directories
// are mounted into the roots of the file system (FILESYS_ROOT) with
// priorities; a root passes every file operation on to them.
//
// Paths are UTF-8 with '/' separators unless the operation says wide text.
// A path that joins a directory's base may not leave it: a ".." component
// or a drive ("C:") is refused with last error PERMISSION_DENIED. A leading
// separator still means "relative to the base".
//
// Failures answer 0, false or null and leave an error code (stream_codes.h)
// in the directory (GetLastError). Listings, FILE_INFO records and
// sub-directories handed out belong to the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "filesys/dir_entry.h"

class FILE_STREAM;
class FILESYS_ROOT;
class MEMORY_BUFFER;
struct DATETIMETYPE;
struct FILE_INFO;
struct HASH128;

class ROOTDIR {
public:
    ROOTDIR() = default;
    virtual ~ROOTDIR();
    ROOTDIR(const ROOTDIR&) = delete;
    ROOTDIR& operator=(const ROOTDIR&) = delete;

    // Whether the directory accepts an open of path with these open-mode
    // bits and disposition for writing.
    virtual bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) = 0;
    // A folder of a root seen as a directory.
    virtual bool IsRootView();
    // Served by operating-system folders.
    virtual bool IsOsBacked();
    // A stream over the file, or null. flags: OPEN_MODE bits; disposition:
    // OPEN_DISPOSITION.
    virtual FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) = 0;
    // The whole file through Open (flags 0x1001 with option, else 1), with
    // two zero bytes after it when terminate is set; null on failure.
    virtual MEMORY_BUFFER* ReadWholeFile(const CSTRING& path, bool terminate, bool option);
    // The folder of the root under which the content is seen (no effect
    // by default).
    virtual void SetMountPrefix(const WSTRING& path);
    [[nodiscard]] virtual bool DeleteFile(const CSTRING& path) = 0;
    // Creates the folder with its missing parents.
    [[nodiscard]] virtual bool CreateDirectory(const CSTRING& path) = 0;
    [[nodiscard]] virtual bool DeleteDirectory(const CSTRING& path, bool contentsOnly) = 0;
    // Copies the folder source of this directory into the device folder
    // target (a program-given path, not joined).
    [[nodiscard]] virtual bool CopyTree(const CSTRING& source, const CSTRING& target) = 0;
    // The files (ListFiles) or sub-folders (ListDirs) of the folder that
    // match the pattern; null when there is none.
    virtual DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) = 0;
    virtual DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) = 0;
    virtual FILE_INFO* GetFileInfo(const CSTRING& path) = 0;
    // Sets the creation, access and write times.
    [[nodiscard]] virtual bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) = 0;
    // Mixes what the directory holds below path into the hash.
    virtual void Fingerprint(const CSTRING& path, HASH128& hash) = 0;
    // Clears a read-only mark (0 by default).
    [[nodiscard]] virtual bool MakeWritable(const WSTRING& path);
    // A new directory over a folder of this one, or null.
    virtual ROOTDIR* OpenSubDirectory(const WSTRING& path) = 0;
    virtual bool UsesAlternateIo() = 0;
    // Size of the volume and the bytes free to the caller.
    virtual int64_t TotalBytes() = 0;
    virtual int64_t FreeBytes() = 0;
    // Fails when the target exists.
    [[nodiscard]] virtual bool Rename(const CSTRING& from, const CSTRING& to) = 0;
    // Renames a file over an existing target in one step; directories that
    // cannot answer false.
    [[nodiscard]] virtual bool RenameReplacing(const CSTRING& from, const CSTRING& to);
    // Whether SyncVolume can stand for the flushes of the files written
    // here (OSFILE::DeferSync); false by default.
    virtual bool CanSyncVolume() { return false; }
    // What was written to the volume that holds the folder reaches the
    // disk, with one sync of the whole volume; false when it cannot.
    [[nodiscard]] virtual bool SyncVolume(const CSTRING& folder);
    // The folders' entries (names renamed into them) reach the disk; false
    // when one cannot.
    [[nodiscard]] virtual bool SyncFolders(const std::vector<CSTRING>& folders);
    virtual bool IsAccessible() = 0;
    virtual bool Refresh() = 0;
    virtual int32_t GetLastError() = 0;
    // The root the directory is mounted in (not owned).
    virtual void SetOwnerRoot(FILESYS_ROOT* root) = 0;
    virtual FILESYS_ROOT* GetOwnerRoot() = 0;
    // The folder the directory stands for (empty by default).
    virtual WSTRING GetPath();
    // The rest of the file opened for reading (flags 1) into out; false
    // and out empty when it cannot be opened or read whole.
    [[nodiscard]] virtual bool ReadFileToBuffer(const WSTRING& path, std::vector<uint8_t>& out);
    // Stores what the directory keeps in memory (true by default).
    [[nodiscard]] virtual bool Flush();
};
