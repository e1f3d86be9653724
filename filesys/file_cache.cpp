#include "filesys/file_cache.h"

#include <atomic>

namespace {

std::atomic<FILECACHE*> g_fileCache{nullptr};
std::mutex g_createMutex;

std::array<uint8_t, 16> KeyOf(const HASH128& hash) {
    const uint32_t lanes[4] = {hash.h0, hash.h1, hash.h2, hash.h3};
    std::array<uint8_t, 16> key{};
    for (int lane = 0; lane < 4; ++lane) {
        for (int byte = 0; byte < 4; ++byte) key[lane * 4 + byte] = static_cast<uint8_t>(lanes[lane] >> (8 * byte));
    }
    return key;
}

}  // namespace

FILECACHE* FILECACHE::Create() {
    FILECACHE* cache = new FILECACHE();
    g_fileCache.store(cache);
    return cache;
}

FILECACHE* FILECACHE::GetInstance() { return g_fileCache.load(); }

FILECACHE* FILECACHE::GetOrCreate() {
    std::lock_guard<std::mutex> guard(g_createMutex);
    FILECACHE* cache = g_fileCache.load();
    return cache ? cache : Create();
}

FILECACHE::~FILECACHE() {
    FILECACHE* self = this;
    g_fileCache.compare_exchange_strong(self, nullptr);
}

uint32_t FILECACHE::GetFileIndex(const HASH128& fingerprint) {
    std::lock_guard<std::mutex> guard(mutex_);
    const auto inserted = indices_.emplace(KeyOf(fingerprint), static_cast<uint32_t>(indices_.size() + 1));
    if (inserted.second) fingerprints_.push_back(fingerprint);
    return inserted.first->second;
}

bool FILECACHE::GetFingerprintOfIndex(uint32_t index, HASH128* fingerprint) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (index == 0 || index > fingerprints_.size()) return false;
    *fingerprint = fingerprints_[index - 1];
    return true;
}

uint32_t FILECACHE::GetFileCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<uint32_t>(fingerprints_.size());
}
