/*
 * Keeps one host folder as the root of system paths and translates path text in both directions.
 * Going to the host, leading ".." components first shorten the root, then the remaining names are
 * appended; the way back computes a lexical relative path. The root is shared between threads
 * under one mutex and settles on the current folder if it is used before being set.
 */
#include "platform/device_root.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace platform {

namespace {

std::mutex rootLock;
bool rootSet = false;
// Never destroyed: a thread still running while the process
// exits may use it after the static destructors ran.
std::string& root = *new std::string;

std::string CurrentFolder() {
    std::string folder;
    return GetCurrentFolder(&folder) ? folder : ".";
}

// Call under rootLock.
const std::string& Root() {
    if (!rootSet) {
        root = CurrentFolder();
        rootSet = true;
    }
    return root;
}

}  // namespace

bool GetCurrentFolder(std::string* folder) {
    folder->assign(256, '\0');
    for (;;) {
        if (getcwd(&(*folder)[0], folder->size()) != nullptr) {
            folder->resize(folder->find('\0'));
            return true;
        }
        // ERANGE means the buffer was too small, so it doubles from 256 to 512 and so on; other
        // errors end the loop.
        if (errno != ERANGE) return false;
        folder->resize(folder->size() * 2);
    }
}

bool AbsoluteFromCurrentFolder(const std::string& path, std::string* absolute) {
    if (path.empty() || path[0] == '/') {
        *absolute = path;
        return true;
    }
    if (!GetCurrentFolder(absolute)) return false;
    *absolute += "/" + path;
    return true;
}

void SetDeviceRoot(const std::string& hostFolder) {
    std::lock_guard<std::mutex> guard(rootLock);
    root = hostFolder.empty() ? CurrentFolder() : hostFolder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    rootSet = true;
}

std::string GetDeviceRoot() {
    std::lock_guard<std::mutex> guard(rootLock);
    // The returned copy is made before the guard releases the lock, so a later SetDeviceRoot
    // cannot disturb it.
    return Root();
}

std::string ClimbedRoot(const char* systemPath, const char** rest) {
    std::string host = GetDeviceRoot();
    const char* p = systemPath == nullptr ? "" : systemPath;
    for (;;) {
        while (*p == '\\' || *p == '/') ++p;
        // Only a whole ".." component climbs: "..\x" does, "..x" ends the loop.
        if (p[0] != '.' || p[1] != '.' || (p[2] != 0 && p[2] != '\\' && p[2] != '/')) break;
        const size_t slash = host.find_last_of('/');
        // An absolute root stops climbing at "/": "/a/b" becomes "/a", then "/", and stays there.
        host.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
        p += 2;
    }
    *rest = p;
    return host;
}

std::string MapSystemPath(const char* systemPath) {
    const char* rest;
    std::string host = ClimbedRoot(systemPath, &rest);
    host.reserve(host.size() + std::strlen(rest) + 1);
    // Each name is appended whole, after one '/'.
    for (const char* p = rest; *p != 0;) {
        if (*p == '\\' || *p == '/') {
            ++p;
            continue;
        }
        const char* end = p + std::strcspn(p, "\\/");
        // A root of "/" already ends in a slash, so "x" gives "/x" and not "//x".
        if (host.empty() || host.back() != '/') host.push_back('/');
        host.append(p, static_cast<size_t>(end - p));
        p = end;
    }
    return host;
}

std::string SystemPathOfHostFolder(const std::string& hostFolder) {
    namespace fs = std::filesystem;
    fs::path folder(hostFolder);
    if (folder.is_relative()) folder = fs::path(CurrentFolder()) / folder;
    // With root "/r/dev", the folder "/r/out" gives "../out" and so "/../out"; the root itself
    // gives ".", which the return line turns into "/".
    const fs::path relative = folder.lexically_normal().lexically_relative(fs::path(GetDeviceRoot()).lexically_normal());
    std::string system = "/" + relative.generic_string();
    while (system.size() > 1 && system.back() == '/') system.pop_back();
    return system == "/." ? "/" : system;
}

}  // namespace platform

namespace platform {

std::string SystemPathBelowRoot(const std::string& hostPath) {
    // Relative input is refused here because SystemPathOfHostFolder would resolve it from the
    // current folder.
    if (hostPath.empty() || hostPath[0] != '/') return std::string();
    const std::string system = SystemPathOfHostFolder(hostPath);
    // Climbing out of the root, or the root itself, is not below it.
    if (system == "/" || system == "/.." || system.compare(0, 4, "/../") == 0) return std::string();
    return system;
}

}  // namespace platform
