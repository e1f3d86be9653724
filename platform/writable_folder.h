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
// Sets the folder (empty: the default) and creates it, owner-only, when it
// does not exist; false (nothing set) when it cannot be made, or is another
// user's or writable by others.
bool SetWritableFolder(const std::string& folder);
// The folder set last, else the default (not created).
std::string GetWritableFolder();

}  // namespace platform
