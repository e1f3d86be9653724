// Writes that stay in their folder. A host path below the device root or
// the writable folder is reached from a handle on that folder, and no
// component below it may be a symbolic link: such a path fails with ELOOP
// (IsLinkRefusal in files.h) and nothing is done. ".." components are taken
// lexically first, so a path never climbs out of its folder on the way.
// Where the kernel has openat2 one call resolves the whole path
// (RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS); else each folder on the way is
// opened with O_NOFOLLOW from the one before it.
//
// A path outside both folders (the program's own files named by the user)
// is used as it is.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>

#include <memory>
#include <string>

namespace platform {

class FOLDER_HANDLE;

// open(2) of a host path confined as above; O_NOFOLLOW is implied. The
// descriptor, or -1 with errno set.
int OpenConfined(const std::string& hostPath, int flags, mode_t mode);

// A stdio stream that writes the file at a host path, opened as
// OpenConfined does (a relative path is taken from the current folder):
// appending to it, or emptied first. Null, errno set, when it cannot be
// opened.
std::FILE* OpenConfinedStream(const std::string& hostPath, bool append);

// Reads the regular file at a host path, opened as OpenConfined does, in
// pieces handed to `sink`. False when it cannot be opened, is a link or no
// regular file, or a read fails.
typedef void (*FILE_PIECE_SINK)(const void* data, size_t size, void* context);
bool ReadConfinedRegularFile(const std::string& hostPath, FILE_PIECE_SINK sink, void* context);

// The folder holding a host path's last component, opened confined as
// above, for the *at calls on that name (mkdirat, unlinkat, renameat,
// utimensat), which never follow the name itself when told so. Outside
// both folders: AT_FDCWD and the whole path.
class CONFINED_PARENT {
public:
    explicit CONFINED_PARENT(const std::string& hostPath);
    // The same, sharing the neighbour's open folder when both paths lie in
    // the same one (a rename within a folder opens it once). The neighbour
    // must outlive this object.
    CONFINED_PARENT(const std::string& hostPath, const CONFINED_PARENT& neighbour);
    ~CONFINED_PARENT();
    CONFINED_PARENT(const CONFINED_PARENT&) = delete;
    CONFINED_PARENT& operator=(const CONFINED_PARENT&) = delete;

    // False (errno set when it was made) when the folder could not be opened.
    bool IsOpen() const { return open_; }
    int Folder() const { return fd_; }
    const char* Name() const { return name_.c_str(); }

private:
    CONFINED_PARENT(const std::string& hostPath, const CONFINED_PARENT* neighbour);

    std::shared_ptr<FOLDER_HANDLE> root_;  // keeps fd_ valid when it is the root's
    int fd_ = -1;
    bool ownsFd_ = false;
    bool open_ = false;
    std::string name_;
    std::string folder_;  // the folder's path, lexically; empty outside the roots
};

// Makes every confined resolution walk the components with O_NOFOLLOW, as
// on a kernel without openat2 (for the tests of that path); false restores
// openat2 where the kernel has it.
void ForceComponentWalks(bool force);

}  // namespace platform
