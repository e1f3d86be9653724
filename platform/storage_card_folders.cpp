#include "platform/storage_card_folders.h"

#include <mutex>

namespace platform {

namespace {

std::mutex g_lock;
std::vector<std::string> g_folders;

}  // namespace

void SetStorageCardFolders(const std::vector<std::string>& folders) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_folders = folders;
}

std::vector<std::string> GetStorageCardFolders() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_folders;
}

}  // namespace platform
