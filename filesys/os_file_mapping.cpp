/*
 * Maps parts of a file into memory at arbitrary byte offsets, although views must start on a page
 * boundary. OpenFileMapping yields the file and mapping handles, MapView and UnmapView work on
 * single views, and CloseFileMapping gives the handles back. Both view calls round with the same
 * cached page size, which is what lets an unmap find the start of its view.
 */
#include <atomic>
#include <cstdint>

#include "basic/debug_logger.h"
#include "filesys/os_files.h"
#include "filesys/stream_codes.h"
#include "platform/file_mapping.h"
#include "platform/files.h"
#include "platform/virtual_memory.h"

namespace {

// Asked once; -1 until then.
std::atomic<int64_t> g_granularity{-1};

// Threads racing on the first call may each ask, but they store the same page size, so no lock is
// needed.
uint32_t Granularity() {
    int64_t value = g_granularity.load();
    if (value < 0) {
        value = static_cast<int64_t>(platform::GetPageSize());
        g_granularity.store(value);
    }
    return static_cast<uint32_t>(value);
}

}  // namespace

namespace OS {

uint32_t GetAllocationGranularity() { return Granularity(); }

FILE_MAPPING OpenFileMapping(const WSTRING& path, int64_t size) {
    Granularity();
    FILE_MAPPING result;
    const OS_FILE_HANDLE file = OpenFile(path, OPEN_EXISTING_DISPOSITION, 1, false);
    if (file == INVALID_OS_FILE) {
        LOG(file, 1, "CreateFile error: %d", platform::GetLastFileError());
        return result;
    }
    const int mapping = size >= 0 ? platform::CreateFileMapping(file, static_cast<uint64_t>(size)) : -1;
    if (mapping < 0) {
        LOG(file, 1, "CreateFileMapping error: %d", platform::GetLastFileError());
        CloseFile(file, false);
        return result;
    }
    result.file = file;
    result.mapping = mapping;
    return result;
}

// Resetting both handles makes a second call on the same object do nothing.
void CloseFileMapping(FILE_MAPPING& mapping) {
    if (mapping.mapping != INVALID_OS_FILE) platform::CloseFileMapping(mapping.mapping);
    if (mapping.file != INVALID_OS_FILE) CloseFile(mapping.file, false);
    mapping.mapping = INVALID_OS_FILE;
    mapping.file = INVALID_OS_FILE;
}

const void* MapView(const FILE_MAPPING& mapping, int64_t offset, uint32_t length) {
    if (mapping.mapping == INVALID_OS_FILE || offset < 0) return nullptr;
    const uint32_t granularity = Granularity();
    // With 4096-byte pages, offset 5000 and length 100, r is 904: the view starts at 4096, spans
    // 1004 bytes, and the caller gets its address plus 904.
    const uint64_t r = static_cast<uint64_t>(offset) % granularity;
    // Length 0 maps the rest of the mapping.
    const size_t viewLength = length == 0 ? 0 : static_cast<size_t>(length) + r;
    const void* view = platform::MapFileView(mapping.mapping, static_cast<uint64_t>(offset) - r, viewLength);
    if (view == nullptr) return nullptr;
    return static_cast<const uint8_t*>(view) + r;
}

void UnmapView(const void* address) {
    if (address == nullptr) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    // r is less than a page, so rounding down restores the view's start. Pass the address MapView
    // returned, not one advanced into later pages.
    platform::UnmapFileView(reinterpret_cast<const void*>(at - at % Granularity()));
}

}  // namespace OS
