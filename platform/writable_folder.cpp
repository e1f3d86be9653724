#include "platform/writable_folder.h"

#include "platform/device_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
// Never destroyed: a thread still running while the process
// exits may use it after the static destructors ran.
std::string& g_folder = *new std::string;

// Creates every missing component of the path, owner-only; true when the
// folder exists, is this user's and others cannot write to it.
bool MakeFolders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // The folder itself must be this user's and closed to others: the lock
    // and the socket in it are trusted.
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & 022) == 0;
}

// The path made absolute from the current folder, so that it keeps its
// meaning when the current folder changes.
std::string Absolute(const std::string& path) {
    std::string absolute;
    return AbsoluteFromCurrentFolder(path, &absolute) ? absolute : path;
}

}  // namespace

std::string DefaultWritableFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && *state == '/') return std::string(state) + "/mergebox";
    const char* home = std::getenv("HOME");
    if (home && *home == '/') return std::string(home) + "/.local/state/mergebox";
    return "/tmp/mergebox-" + std::to_string(getuid());
}

bool SetWritableFolder(const std::string& folder) {
    std::string path = Absolute(folder.empty() ? DefaultWritableFolder() : folder);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (!MakeFolders(path)) return false;
    std::lock_guard<std::mutex> lock(g_lock);
    g_folder = path;
    return true;
}

std::string GetWritableFolder() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_folder.empty() ? DefaultWritableFolder() : g_folder;
}

bool EnterWritableFolder() {
    const std::string folder = GetWritableFolder();
    return chdir(folder.c_str()) == 0;
}

}  // namespace platform
