/*
 * Saves, loads and deletes small files. A save goes to a sibling file first and is renamed over
 * the target, so a reader finds either the old content or the complete new one. A completed save
 * and an actual deletion are also reported to the folder listings.
 */
#include "platform/host_files.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/folder_listings.h"

namespace platform {

namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        // write may take only a part: if 60 of 100 bytes go out, the next round starts at byte 60
        // with 40 left.
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteHostFileAtomically(const std::string& path, const void* data, size_t size) {
    std::string temp = path + ".XXXXXX";
    const int fd = mkostemp(&temp[0], O_CLOEXEC);
    if (fd < 0) return false;
    // The data must be on disk before the rename, or a crash could leave the target name on an
    // incomplete file.
    const bool written = WriteAll(fd, static_cast<const unsigned char*>(data), size) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    NoteEntryAdded(path);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // Flushing the folder makes the rename itself durable; a failure here does not undo the save.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool ReadHostFile(const std::string& path, void* buffer, size_t capacity, size_t* count) {
    *count = 0;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    while (*count < capacity) {
        const ssize_t n = read(fd, out + *count, capacity - *count);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        *count += static_cast<size_t>(n);
    }
    close(fd);
    return true;
}

bool RemoveHostFile(const std::string& path) {
    // A file already missing counts as removed, but no removal is noted.
    if (unlink(path.c_str()) != 0) return errno == ENOENT;
    NoteEntryRemoved(path);
    return true;
}

}  // namespace platform
