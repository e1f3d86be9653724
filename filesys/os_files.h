// The OS functions: the file system's only way to the operating system's
// files, folders, listings, volumes and file mappings. Paths are device
// paths ('\' or '/' separated, "\" is the device root); names that do not
// exist exactly are found ignoring case. Wide paths are UTF-16, narrow ones
// UTF-8.
//
// Every function that touches a file takes the flag `alternate`. No
// alternate function table exists, so with the flag set every such
// function fails (answers its failure value); OS::DeleteDirectory answers
// true.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"
#include "filesys/dir_entry.h"
#include "filesys/file_info.h"

typedef int32_t OS_FILE_HANDLE;
constexpr OS_FILE_HANDLE INVALID_OS_FILE = -1;

// A read-only mapping of a file: both handles -1 when opening failed.
struct FILE_MAPPING {
    OS_FILE_HANDLE file = INVALID_OS_FILE;
    OS_FILE_HANDLE mapping = INVALID_OS_FILE;
};

namespace OS {

// --- Opening, reading and writing ---
// access bit 0 reads, bit 1 writes; kind 2 creates always (an existing file
// is emptied), 4 opens always, any other kind opens an existing file.
OS_FILE_HANDLE OpenFile(const WSTRING& path, int32_t kind, uint32_t access, bool alternate);
OS_FILE_HANDLE OpenFile(const CSTRING& path, int32_t kind, uint32_t access, bool alternate);
void CloseFile(OS_FILE_HANDLE handle, bool alternate);
// Bytes read, or -1 (logged on "file").
[[nodiscard]] int32_t ReadFile(OS_FILE_HANDLE handle, void* buffer, uint32_t count, bool alternate);
// Bytes written, or -1.
[[nodiscard]] int32_t WriteFile(OS_FILE_HANDLE handle, const void* data, uint32_t count, bool alternate);
// Origins 0 start, 1 current, 2 end: the new position, or -1.
[[nodiscard]] int64_t Seek(OS_FILE_HANDLE handle, int64_t offset, int origin, bool alternate);
// The size in bytes (64-bit), or -1.
int64_t GetFileSize(OS_FILE_HANDLE handle, bool alternate);
// Ends the file at its current file pointer.
[[nodiscard]] bool SetEndOfFile(OS_FILE_HANDLE handle, bool alternate);
[[nodiscard]] bool FlushFile(OS_FILE_HANDLE handle, bool alternate);
// What was written to the volume that holds the folder reaches the disk.
[[nodiscard]] bool SyncVolume(const CSTRING& folder, bool alternate);
// The folders' entries (their renames) reach the disk.
[[nodiscard]] bool SyncFolders(const std::vector<CSTRING>& folders, bool alternate);

// --- Names and attributes ---
// A new record the caller deletes, or null when there is no such entry.
FILE_INFO* GetFileInfo(const WSTRING& path, bool alternate);
FILE_INFO* GetFileInfo(const CSTRING& path, bool alternate);
// Sets the times named by which (1 creation, 2 last access, 4 last write)
// to time; the others keep their values. Fails for a missing path.
[[nodiscard]] bool SetFileTimes(const CSTRING& path, const DATETIMETYPE& time, bool alternate, uint32_t which);
[[nodiscard]] bool MoveFile(const CSTRING& from, const CSTRING& to, bool alternate);
// Renames from over an existing file to in one step.
[[nodiscard]] bool MoveFileReplacing(const CSTRING& from, const CSTRING& to, bool alternate);
[[nodiscard]] bool DeleteFile(const CSTRING& path, bool alternate);

// --- Directories ---
// Creates the folder with its parents; the first component must exist.
// True when the folder exists afterwards.
[[nodiscard]] bool CreateDirectoryPath(const WSTRING& path, bool alternate);
[[nodiscard]] bool CreateDirectoryPath(const CSTRING& path, bool alternate);
[[nodiscard]] bool DeleteDirectory(const WSTRING& path, bool contentsOnly, bool alternate);
[[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly, bool alternate);
[[nodiscard]] bool CopyDirectory(const WSTRING& from, const WSTRING& to, bool alternate);
[[nodiscard]] bool CopyDirectory(const CSTRING& from, const CSTRING& to, bool alternate);
// The files (ListDirectory) or folders (ListSubdirectories) of folder that
// match the pattern ('*' and '?', ignoring case; "*.*" matches every
// name); a new listing the caller deletes, or null when nothing matches.
DIR_LISTING* ListDirectory(const WSTRING& folder, const WSTRING& pattern, bool alternate);
DIR_LISTING* ListDirectory(const CSTRING& folder, const CSTRING& pattern, bool alternate);
DIR_LISTING* ListSubdirectories(const WSTRING& folder, const WSTRING& pattern, bool alternate);
DIR_LISTING* ListSubdirectories(const CSTRING& folder, const CSTRING& pattern, bool alternate);
// Total size of the files below folder; names beginning with '.' are
// skipped.
int64_t GetTreeSize(const WSTRING& folder);
int64_t GetTreeSize(const CSTRING& folder);

// --- Volumes and folders ---
// The volume's total bytes and the bytes free to the caller, -1 on failure.
int64_t GetDiskTotalSize(const CSTRING& path);
int64_t GetDiskFreeSize(const CSTRING& path);
// 0 the program's folder; 1 and 6 ".", 2 and 4 "save", 3
// "root\Library\Private Documents", others "__nowhere__", each below it.
WSTRING GetSpecialFolder(int32_t kind);
// The storage-card folders, keyed by their device paths; a new listing.
DIR_LISTING* ListStorageCards();

// --- Platform hooks (no effect here) ---
void AttachDirectory(bool alternate);
void DetachDirectory(bool alternate);
bool IsVolumeAccessible(bool alternate);
bool RefreshVolume();
[[nodiscard]] int32_t MakeWritable(const WSTRING& path);

// --- File mappings ---
// The file opened for reading and a read-only mapping of size bytes (0:
// the whole file).
FILE_MAPPING OpenFileMapping(const WSTRING& path, int64_t size);
void CloseFileMapping(FILE_MAPPING& mapping);
// Maps length bytes from offset (the view starts at the page below it);
// the address of the byte at offset, or null.
const void* MapView(const FILE_MAPPING& mapping, int64_t offset, uint32_t length);
// Unmaps a view returned by MapView.
void UnmapView(const void* address);
// The page granularity of views.
uint32_t GetAllocationGranularity();

}  // namespace OS
