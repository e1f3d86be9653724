#include "platform/replace_rename.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/files.h"
#include "platform/folder_listings.h"

namespace platform {

bool RenameReplacing(const std::string& from, const std::string& to) {
    const std::string source = ResolveSystemPath(from);
    size_t existing;
    const std::string target = ResolveSystemPath(to, &existing);
    // Only an existing target can be a folder.
    struct stat info;
    if (existing >= target.size() && lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (std::rename(source.c_str(), target.c_str()) != 0) return false;
    NoteEntryRenamed(source, target);
    return true;
}

}  // namespace platform
