/*
 * Resolves both paths, refuses a folder as the target and renames relative to the opened parent
 * folders, noting the lookup and the finished rename for the folder listings.
 */
#include "platform/replace_rename.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/confined_paths.h"
#include "platform/file_fault_hook.h"
#include "platform/files.h"
#include "platform/folder_listings.h"

namespace platform {

bool RenameReplacing(const std::string& from, const std::string& to) {
    const std::string source = ResolveSystemPath(from);
    size_t existing;
    const std::string target = ResolveSystemPath(to, &existing);
    // Only an existing target can be a folder.
    struct stat info;
    // lstat looks at a link itself, so a link to a folder does not count as a folder here and can
    // be replaced.
    const bool found = existing >= target.size() && lstat(target.c_str(), &info) == 0;
    if (existing >= target.size()) NoteLookedUp(target, found);
    if (found && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    if (InjectRenameFault(source, target)) return false;
    const CONFINED_PARENT sourceParent(source);
    if (!sourceParent.IsOpen()) return false;
    const CONFINED_PARENT targetParent(target, sourceParent);
    if (!targetParent.IsOpen()) return false;
    if (renameat(sourceParent.Folder(), sourceParent.Name(), targetParent.Folder(), targetParent.Name()) != 0) {
        return false;
    }
    // Reached only after a successful rename, so a failed one leaves no note.
    NoteEntryRenamed(source, target);
    return true;
}

}  // namespace platform
