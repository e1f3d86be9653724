#include "platform/file_mapping.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/virtual_memory.h"

namespace platform {

namespace {

std::mutex g_lock;
// Never destroyed: a thread still running while the process
// exits may use them after the static destructors ran.
std::map<int, uint64_t>& g_mappingSizes = *new std::map<int, uint64_t>;  // mapping -> size
std::map<const void*, size_t>& g_viewLengths = *new std::map<const void*, size_t>;  // view -> length

}  // namespace

int CreateFileMapping(int fd, uint64_t size) {
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) return -1;
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);
    if (size == 0) size = fileSize;
    // A read-only mapping cannot reach past the file, nor be empty.
    if (size == 0 || size > fileSize) return -1;
    const int mapping = dup(fd);
    if (mapping < 0) return -1;
    std::lock_guard<std::mutex> guard(g_lock);
    g_mappingSizes[mapping] = size;
    return mapping;
}

void CloseFileMapping(int mapping) {
    if (mapping < 0) return;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_mappingSizes.erase(mapping);
    }
    close(mapping);
}

const void* MapFileView(int mapping, uint64_t offset, size_t length) {
    uint64_t size;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto found = g_mappingSizes.find(mapping);
        if (found == g_mappingSizes.end()) return nullptr;
        size = found->second;
    }
    if (offset % GetPageSize() != 0 || offset > size) return nullptr;
    if (length == 0) length = static_cast<size_t>(size - offset);
    // Past the mapping a view would fault on access.
    if (length == 0 || length > size - offset) return nullptr;
    void* view = mmap(nullptr, length, PROT_READ, MAP_SHARED, mapping, static_cast<off_t>(offset));
    if (view == MAP_FAILED) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    g_viewLengths[view] = length;
    return view;
}

bool UnmapFileView(const void* view) {
    size_t length;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto found = g_viewLengths.find(view);
        if (found == g_viewLengths.end()) return false;
        length = found->second;
        g_viewLengths.erase(found);
    }
    return munmap(const_cast<void*>(view), length) == 0;
}

}  // namespace platform
