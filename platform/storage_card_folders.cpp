#include "platform/storage_card_folders.h"

#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
std::vector<std::string> g_folders;
std::vector<bool> g_mountPoints;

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
