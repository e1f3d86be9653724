// What the crash log writer needs from the system, all usable from a fault
// handler: no allocator, no stdio, no lock. Output and input go through
// file descriptors and fixed buffers; memory is read through
// /proc/self/mem, so a word that cannot be read is reported, not touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A file written through a fixed buffer.
class CRASH_FILE {
public:
    static constexpr size_t BUFFER_BYTES = 2048;

    CRASH_FILE() = default;
    ~CRASH_FILE() { Close(); }
    CRASH_FILE(const CRASH_FILE&) = delete;
    CRASH_FILE& operator=(const CRASH_FILE&) = delete;

    // Opens (creating it) for appending, or truncated; false on failure.
    bool Open(const char* path, bool append);
    bool IsOpen() const { return fd_ >= 0; }
    void Write(const char* text, size_t length);
    void Write(const char* text);
    // Hands the buffered bytes to the file.
    void Flush();
    void Close();

private:
    int fd_ = -1;
    size_t used_ = 0;
    char buffer_[BUFFER_BYTES];
};

// Reads a text file line by line into a fixed buffer. A line longer than
// the buffer is cut to it (the rest is skipped).
class LINE_READER {
public:
    static constexpr size_t LINE_BYTES = 512;

    LINE_READER() = default;
    ~LINE_READER() { Close(); }
    LINE_READER(const LINE_READER&) = delete;
    LINE_READER& operator=(const LINE_READER&) = delete;

    bool Open(const char* path);
    bool IsOpen() const { return fd_ >= 0; }
    // The next line without its line end, zero-terminated; false at the end.
    bool Next(const char** line, size_t* length);
    void Close();

private:
    bool Fill();

    int fd_ = -1;
    char data_[4096];
    size_t start_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    char line_[LINE_BYTES + 1];
};

// Reads this process's memory without touching it.
class MEMORY_READER {
public:
    MEMORY_READER();
    ~MEMORY_READER();
    MEMORY_READER(const MEMORY_READER&) = delete;
    MEMORY_READER& operator=(const MEMORY_READER&) = delete;

    // False when the word cannot be read (or the reader could not open).
    bool ReadWord(uintptr_t address, uint32_t* value);

private:
    int fd_;
};

// The return addresses of the calling thread, innermost first; at most
// `maxFrames`. Safe in a fault handler: it neither loads nor allocates.
int CaptureBacktrace(void** frames, int maxFrames);

struct PROCESS_INFO {
    uint32_t processId;
    uint32_t parentId;
    int basePriority;  // the nice value
    char name[256];    // the executable's file name
};
bool GetProcessInfo(PROCESS_INFO* info);

// One loaded file of the process, as /proc/self/maps lists it: the file
// name, the lowest mapped address and the extent up to its highest one.
typedef void (*MODULE_VISITOR)(const char* name, uintptr_t base, uintptr_t size, void* context);
bool ForEachModule(MODULE_VISITOR visitor, void* context);

// One thread of the process: id, name, priority and nice value.
typedef void (*THREAD_VISITOR)(uint32_t threadId, const char* name, int priority, int nice, void* context);
bool ForEachThread(THREAD_VISITOR visitor, void* context);

// The address range of the running executable's mappings; false when it
// cannot be found.
bool GetProgramImage(uintptr_t* base, uintptr_t* end);

// The running executable's path into `path` (zero-terminated); false when
// it does not fit or cannot be read.
bool GetProgramPath(char* path, size_t size);

}  // namespace platform
