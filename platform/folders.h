// Folders, folder listings, attributes and times of device files. Paths
// are system paths resolved as in files.h. Times are file times (100 ns
// since 1601, UTC; system_time.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct FIND_DATA {
    std::string name;
    bool directory = false;
    bool hidden = false;    // the name begins with '.'
    bool readOnly = false;  // the owner cannot write
    bool symbolicLink = false;  // the other fields describe the link's target
    bool special = false;       // a named pipe, a device or a socket: neither file nor folder
    bool temporary = false;     // in the root: the folder of a configured storage card
    uint64_t size = 0;
    uint64_t creationTime = 0;  // the birth time where the file system keeps it, else the change time
    uint64_t lastAccessTime = 0;
    uint64_t lastWriteTime = 0;
};

// Whether name matches a pattern of '*' and '?' ignoring ASCII case; "*.*"
// matches every name, as it did on the original system.
bool MatchFilePattern(const std::string& pattern, const std::string& name);

// Which entries FindFiles may leave out: with FIND_FOLDERS those the
// folder's listing already shows are no folders (links are kept), with
// FIND_NON_FOLDERS those it shows are plain folders.
enum FIND_KINDS { FIND_ALL, FIND_FOLDERS, FIND_NON_FOLDERS };

// The entries of a folder that match the pattern ("." and ".." never
// appear), in name order. False when the folder cannot be read.
bool FindFiles(const std::string& systemFolder, const std::string& pattern, std::vector<FIND_DATA>* entries,
               FIND_KINDS kinds = FIND_ALL);
// All entries of a folder, in name order, with their kinds only: name,
// hidden, directory, symbolicLink and special are as FindFiles gives them,
// the other fields stay empty. The folder's listing tells the kinds; only
// links and entries of unknown kind are looked at one by one.
bool FindFileKinds(const std::string& systemFolder, std::vector<FIND_DATA>* entries);
// What a find would report for the path (its name is the last component).
// False when it does not exist.
bool GetFileAttributes(const std::string& systemPath, FIND_DATA* data);

// Making, removing, renaming and copying to, and setting times: below the
// device root or the writable folder no link on the way is followed (ELOOP,
// confined_paths.h); a link named by the path is acted on itself.
bool CreateFolder(const std::string& systemPath);
// Removes an empty folder.
bool RemoveFolder(const std::string& systemPath);
bool RemoveFile(const std::string& systemPath);
// Renames a file or folder; fails when the target exists.
bool MoveFile(const std::string& from, const std::string& to);
// Copies a file's content, permissions and modification time, replacing an
// existing target.
bool CopyFile(const std::string& from, const std::string& to);
// Sets the last access and/or last write time (null keeps a time). Linux
// keeps no settable creation time.
bool SetFileTimes(const std::string& systemPath, const uint64_t* lastAccess, const uint64_t* lastWrite);

// Total bytes of the volume holding the path, bytes free to the caller and
// the file system's block size (its cluster). False when it cannot be
// asked.
bool GetDiskSpace(const std::string& systemPath, uint64_t* total, uint64_t* freeToCaller, uint32_t* blockSize);

// Whether an entry could be made at the system path: every component that
// does not exist yet fits the name limit of the file system that would
// hold it, and the whole host path its path limit (both asked with
// pathconf of the nearest existing folder). An existing path fits.
bool FitsNameLimits(const std::string& systemPath);

}  // namespace platform
