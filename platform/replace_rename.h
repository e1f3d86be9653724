// Renaming a file over an existing one in a single step.
#pragma once

#include <string>

namespace platform {

// Renames the file `from` to `to` (system paths, resolved as in files.h),
// replacing an existing file `to` atomically: at every moment `to` names
// either the old or the new file. Fails (errno set) when `to` is a folder.
// Below the device root or the writable folder no link on the way of
// either path is followed (ELOOP, confined_paths.h); a link named by
// either path is renamed or replaced itself.
bool RenameReplacing(const std::string& from, const std::string& to);

}  // namespace platform
