// A test allocator for script states: it keeps every live block with its
// size, checks the sizes the engine reports, records the names of the
// first request and the last release, and can fail its n-th request.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <map>
#include <string>

namespace script_test {

class CountingAllocator {
public:
    CountingAllocator() = default;
    CountingAllocator(const CountingAllocator&) = delete;
    CountingAllocator& operator=(const CountingAllocator&) = delete;
    ~CountingAllocator();

    // The LuaAllocator entry; the user value is the CountingAllocator.
    static void* Allocate(void* self, void* block, size_t oldSize, size_t newSize, const char* name, int flag);

    // Requests with a non-zero new size seen so far.
    int requests() const { return requests_; }
    size_t liveBlocks() const { return live_.size(); }
    size_t liveBytes() const;
    // The most bytes live at once since PeakReset.
    size_t peakBytes() const { return peak_; }
    void PeakReset() { peak_ = total_; }
    // Calls whose old size did not match the block's recorded size.
    size_t largestRequest() const { return largestRequest_; }
    int sizeMismatches() const { return sizeMismatches_; }
    const std::string& firstRequestName() const { return firstRequestName_; }
    const std::string& lastReleaseName() const { return lastReleaseName_; }

    // Fails the request with this number (1-based), counting from now on
    // the total of requests; 0 never fails.
    void FailRequest(int number) { failAt_ = number; }

private:
    void* Serve(void* block, size_t oldSize, size_t newSize, const char* name);

    std::map<void*, size_t> live_;
    size_t total_ = 0;
    size_t peak_ = 0;
    int requests_ = 0;
    int failAt_ = 0;
    int sizeMismatches_ = 0;
    size_t largestRequest_ = 0;
    std::string firstRequestName_;
    std::string lastReleaseName_;
};

}  // namespace script_test
