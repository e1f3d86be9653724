/*
 * Serves a script state's memory requests from malloc and keeps a map from each live block to its
 * size. Allocate is the callback that forwards to Serve, which first compares the reported old
 * size with the map and then releases, refuses or moves the block while updating the totals.
 * Blocks still in the map are freed by the destructor, so the allocator has to outlive the state
 * that uses it.
 */
#include "tests/script/engine/counting_allocator.h"

#include <cstdlib>
#include <cstring>

namespace script_test {

CountingAllocator::~CountingAllocator() {
    for (auto& entry : live_) std::free(entry.first);
}

void* CountingAllocator::Allocate(void* self, void* block, size_t oldSize, size_t newSize, const char* name,
                                  int) {
    return static_cast<CountingAllocator*>(self)->Serve(block, oldSize, newSize, name);
}

void* CountingAllocator::Serve(void* block, size_t oldSize, size_t newSize, const char* name) {
    if (block != nullptr) {
        auto found = live_.find(block);
        // A block that is not in the map counts as a mismatch too, and so does a non-zero old size
        // given without a block.
        if (found == live_.end() || found->second != oldSize) ++sizeMismatches_;
    } else if (oldSize != 0) {
        ++sizeMismatches_;
    }
    if (newSize == 0) {
        if (block != nullptr) {
            auto found = live_.find(block);
            if (found != live_.end()) total_ -= found->second;
            live_.erase(block);
            std::free(block);
        }
        lastReleaseName_ = name;
        return nullptr;
    }
    ++requests_;
    if (newSize > largestRequest_) largestRequest_ = newSize;
    if (requests_ == 1) firstRequestName_ = name;
    // A forced failure is counted as a request but leaves the old block, the map and the byte
    // totals as they were, the way a failed realloc keeps its block.
    if (requests_ == failAt_) return nullptr;
    void* result = std::malloc(newSize);
    if (result == nullptr) return nullptr;
    if (block != nullptr) {
        std::memcpy(result, block, oldSize < newSize ? oldSize : newSize);
        auto found = live_.find(block);
        // The old size leaves the total before the new one is added, so growing from 100 to 150
        // bytes raises the peak by at most 50, although both blocks exist during the copy.
        if (found != live_.end()) total_ -= found->second;
        live_.erase(block);
        std::free(block);
    }
    live_[result] = newSize;
    total_ += newSize;
    if (total_ > peak_) peak_ = total_;
    return result;
}

size_t CountingAllocator::liveBytes() const {
    size_t total = 0;
    for (const auto& entry : live_) total += entry.second;
    return total;
}

}  // namespace script_test
