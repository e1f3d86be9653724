#include "platform/storage_card_folders.h"

#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
// Never destroyed: a thread still running while the process
// exits may use them after the static destructors ran.
std::vector<std::string>& g_folders = *new std::vector<std::string>;
std::vector<bool>& g_mountPoints = *new std::vector<bool>;

}  // namespace

void SetStorageCardFolders(const std::vector<std::string>& folders, const std::vector<bool>& mountPoints) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_folders = folders;
    g_mountPoints = mountPoints;
    g_mountPoints.resize(folders.size(), false);
}

std::vector<std::string> GetStorageCardFolders() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_folders;
}

bool IsStorageCardMountPoint(size_t index) {
    std::lock_guard<std::mutex> guard(g_lock);
    return index < g_mountPoints.size() && g_mountPoints[index];
}

}  // namespace platform
