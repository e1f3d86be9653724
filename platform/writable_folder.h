// The program's writable folder: where the single-instance lock and socket,
// the registry store and other state files live. The program's own folder
// is never written. The program entry sets it (from its command line or
// the default below) before anything uses it.
#pragma once

#include <string>

namespace platform {

// "$XDG_STATE_HOME/mergebox", else "$HOME/.local/state/mergebox", else
// "/tmp/mergebox-<user id>".
std::string DefaultWritableFolder();
// Sets the folder (empty: the default; a relative one is taken from the
// current folder) and creates it, owner-only, when it
// does not exist; false (nothing set) when it cannot be made, or is another
// user's or writable by others.
bool SetWritableFolder(const std::string& folder);
// The folder set last (absolute), else the default (not created).
std::string GetWritableFolder();
// Makes the writable folder the process's current folder, so that files
// named by a bare name (the UI error log, a crash log that cannot be
// written beside the program) land there, never in the folder the program
// was started from. False when the folder cannot be entered.
bool EnterWritableFolder();

}  // namespace platform
