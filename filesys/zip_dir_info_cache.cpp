/*
 * Holds the single object-cache type for zip directory trees behind g_mutex and builds trees
 * through ZIP_DIR_INFO::Build on request. Get creates and registers the instance, Find only looks,
 * and DestroyInstance or the destructor withdraws it.
 */
#include "filesys/zip_dir_info_cache.h"

#include <mutex>

#include "filesys/zip_dir_info.h"
#include "filesys/zip_rootdir.h"

namespace {

std::mutex g_mutex;
ZIP_DIR_INFO_CACHE* g_instance = nullptr;

}  // namespace

ZIP_DIR_INFO_CACHE* ZIP_DIR_INFO_CACHE::Get() {
    std::unique_lock<std::mutex> guard(g_mutex);
    if (g_instance) return g_instance;
    ZIP_DIR_INFO_CACHE* type = new ZIP_DIR_INFO_CACHE();
    if (!type->RegisterWithCache()) {
        // No object cache: nothing to register with.
        guard.unlock();
        // The destructor locks g_mutex too, so it must not run while the guard holds it.
        delete type;
        return nullptr;
    }
    g_instance = type;
    return type;
}

ZIP_DIR_INFO_CACHE* ZIP_DIR_INFO_CACHE::Find() {
    std::lock_guard<std::mutex> guard(g_mutex);
    return g_instance;
}

void ZIP_DIR_INFO_CACHE::DestroyInstance() {
    ZIP_DIR_INFO_CACHE* type;
    {
        // Detached under the lock and deleted outside it, because the destructor locks g_mutex
        // again.
        std::lock_guard<std::mutex> guard(g_mutex);
        type = g_instance;
        g_instance = nullptr;
    }
    delete type;
}

ZIP_DIR_INFO_CACHE::~ZIP_DIR_INFO_CACHE() {
    {
        std::lock_guard<std::mutex> guard(g_mutex);
        if (g_instance == this) g_instance = nullptr;
    }
    // Drops every tree of the type.
    UnregisterFromCache();
}

CACHEOBJ* ZIP_DIR_INFO_CACHE::Create(uint32_t idLow, uint32_t idHigh, void* extra) {
    if (!extra) return nullptr;
    ZIP_DIR_INFO* info = ZIP_DIR_INFO::Build(*static_cast<const ZIP_ARCHIVE_RECORD*>(extra));
    info->SetId(idLow, idHigh);
    return info;
}
