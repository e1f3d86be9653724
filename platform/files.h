// Files of the device: system paths ('\' or '/' separated, relative to the
// device root, see device_root.h) resolved to host paths, and files opened
// as descriptors. A name that does not exist exactly is found ignoring
// ASCII letter case, component by component, as the original file system
// did. Every operation asks the fault hook first (file_fault_hook.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The host path of a system path. Components that do not exist exactly are
// matched against the folder's entries ignoring case; components with no
// match are kept as written (a file about to be created).
std::string ResolveSystemPath(const std::string& systemPath);
// The same; `existing` gets the length of the leading part of the host path
// that exists (its whole length when the entry exists), or
// std::string::npos when that is not known (a path with "." or "..").
std::string ResolveSystemPath(const std::string& systemPath, size_t* existing);
// The same for a path whose exact host path, MapSystemPath(systemPath), was
// just found missing: that is not looked at again.
std::string ResolveMissingSystemPath(const std::string& systemPath, size_t* existing);

// kind 2 creates always (an existing file is emptied), 4 opens always, any
// other kind opens an existing file; access bit 0 reads, bit 1 writes.
// Only regular files are opened: a folder fails with EISDIR; a named pipe,
// a device or a socket with ENXIO, and the open never waits for a pipe's
// other end. A file opened to write or to create below the device root or
// the writable folder is reached without following links
// (confined_paths.h): a link on the way fails with ELOOP. The descriptor,
// or -1 (errno set).
int OpenFile(const std::string& systemPath, int kind, uint32_t access);
void CloseFile(int fd);
// The count read (0 at the end), or -1.
int32_t ReadFile(int fd, void* buffer, uint32_t count);
// Writes all bytes unless an error stops it: the count written, -1 when
// nothing could be written.
int32_t WriteFile(int fd, const void* data, uint32_t count);
// Origins 0 start, 1 current, 2 end: the new position, or -1.
int64_t SeekFile(int fd, int64_t offset, int origin);
// The size, or -1. Asked right after a read-only open (no other file call
// of the thread between), it is the size that open found.
int64_t GetFileSize(int fd);
// Ends the file at its current file pointer.
bool TruncateFileHere(int fd);
bool FlushFile(int fd);
// Brings everything written to the file system that holds the folder
// (a system path) to the disk, with one syncfs: cheaper than a flush of
// each file written there, and as strong. False when it cannot.
bool SyncFileSystemOf(const std::string& systemFolder);
// Brings the folders' entries (names made, renamed or removed in them) to
// the disk: folders that share a file system with one syncfs of it, a
// folder alone on its file system with a flush of the folder. False when
// one cannot be opened or synced.
bool SyncFolders(const std::vector<std::string>& systemFolders);

// The last error of the calling thread (errno).
int GetLastFileError();
// Whether the error says the volume (or the user's quota) is full.
bool IsNoSpaceError(int error);
// Whether the error says that a write, a folder change, a rename or a
// removal was refused because a symbolic link lay on its way.
bool IsLinkRefusal(int error);

}  // namespace platform
