/*
 * Gathers what a crash report needs about the running process and writes the report text, using
 * fixed buffers and plain system calls instead of the heap. LINE_READER feeds the lines of
 * /proc/self/maps to ParseMapsLine, from which both the module list and the program's address
 * range are built. Threads come from the entries of /proc/self/task, and modules and threads are
 * handed to a visitor one at a time. Report text gathers in CRASH_FILE and reaches the file when
 * the buffer fills or on Flush or Close.
 */
#include "platform/crash_io.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <unwind.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform {

namespace {

// Small text helpers without the C library's formatting.

size_t AppendText(char* out, size_t size, size_t at, const char* text) {
    while (*text && at + 1 < size) out[at++] = *text++;
    // Text that does not fit is cut, and the result is always terminated. The returned position is
    // that of the zero, so calls can be chained; size must not be 0.
    out[at < size ? at : size - 1] = 0;
    return at;
}

// The digits come out lowest first and are copied back in reverse. The loop runs at least once, so
// 0 gives "0"; the largest value has 20 digits, which fits the scratch array.
size_t AppendDecimal(char* out, size_t size, size_t at, uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n > 0 && at + 1 < size) out[at++] = digits[--n];
    out[at < size ? at : size - 1] = 0;
    return at;
}

// Stops at the first character that is no hex digit and leaves *text there, so the caller can
// check the separator. False when there was no digit at all.
bool ParseHex(const char** text, uintptr_t* value) {
    const char* p = *text;
    uintptr_t result = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
        const char c = *p;
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        result = result << 4 | uintptr_t(digit);
    }
    *text = p;
    *value = result;
    return digits > 0;
}

// Leaves *text behind the last digit: "-5 20" gives -5 with the text at the space. Without digits
// the result is 0.
long ParseSigned(const char** text) {
    const char* p = *text;
    const bool negative = *p == '-';
    if (negative) ++p;
    long value = 0;
    while (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    *text = p;
    return negative ? -value : value;
}

// Passes the whole run of spaces too, since maps pads the path with them. At the end of the text
// it stays put, so extra calls do no harm.
const char* SkipField(const char* p) {
    while (*p && *p != ' ') ++p;
    while (*p == ' ') ++p;
    return p;
}

// The result points into path and lives only as long as it does.
const char* BaseName(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/') name = p + 1;
    }
    return name;
}

// One line of /proc/self/maps: its range and its path (empty for an
// anonymous mapping).
bool ParseMapsLine(const char* line, uintptr_t* start, uintptr_t* end, const char** path) {
    const char* p = line;
    if (!ParseHex(&p, start) || *p++ != '-' || !ParseHex(&p, end)) return false;
    // p stands on the space after the end address, so the first skip only passes that space and
    // the fourth arrives at the inode. What remains is the path, whole even when it holds spaces.
    for (int i = 0; i < 4; ++i) p = SkipField(p);  // range, permissions, offset, device
    p = SkipField(p);                               // inode
    *path = p;
    return true;
}

// Reads a small file into `out` (zero-terminated, line end cut); false when
// it cannot be read.
bool ReadSmallFile(const char* path, char* out, size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ssize_t n;
    do {
        // One byte is kept back for the zero; content beyond that is cut.
        n = read(fd, out, size - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0) return false;
    out[n] = 0;
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r')) out[--n] = 0;
    return true;
}

}  // namespace

// --- CRASH_FILE ---

bool CRASH_FILE::Open(const char* path, bool append) {
    // Writes out and releases a file still open from before.
    Close();
    // Safe in a signal handler: the file itself may not be a link.
    fd_ = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC), 0644);
    return fd_ >= 0;
}

// Text is only copied here until the buffer is full. Without an open file it is dropped.
void CRASH_FILE::Write(const char* text, size_t length) {
    if (fd_ < 0) return;
    while (length > 0) {
        if (used_ == BUFFER_BYTES) Flush();
        size_t n = BUFFER_BYTES - used_;
        if (n > length) n = length;
        std::memcpy(buffer_ + used_, text, n);
        used_ += n;
        text += n;
        length -= n;
    }
}

void CRASH_FILE::Write(const char* text) { Write(text, std::strlen(text)); }

// write may take only part of the data, hence the loop. used_ is cleared even when writing fails:
// Write counts on finding room afterwards and would otherwise loop forever on a full buffer.
void CRASH_FILE::Flush() {
    const char* data = buffer_;
    size_t left = used_;
    while (fd_ >= 0 && left > 0) {
        const ssize_t n = write(fd_, data, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        data += n;
        left -= size_t(n);
    }
    used_ = 0;
}

// The buffered text must go out while the descriptor is still open. Setting fd_ to -1 makes a
// second call do nothing.
void CRASH_FILE::Close() {
    if (fd_ < 0) return;
    Flush();
    close(fd_);
    fd_ = -1;
}

// --- LINE_READER ---

bool LINE_READER::Open(const char* path) {
    Close();
    fd_ = open(path, O_RDONLY | O_CLOEXEC);
    start_ = end_ = 0;
    eof_ = false;
    return fd_ >= 0;
}

// Overwrites data_, so it may run only when all of it has been consumed. A read error ends the
// input just as the end of the file does.
bool LINE_READER::Fill() {
    if (eof_ || fd_ < 0) return false;
    ssize_t n;
    do {
        n = read(fd_, data_, sizeof data_);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    start_ = 0;
    end_ = size_t(n);
    return true;
}

// The line stays valid until the next call. One longer than LINE_BYTES is cut, but its rest is
// still consumed, so the next call starts at a true line start. `any` tells an empty line from the
// end of the input, and a last line without a line end is still delivered.
bool LINE_READER::Next(const char** line, size_t* length) {
    size_t n = 0;
    bool any = false;
    for (;;) {
        if (start_ == end_ && !Fill()) break;
        const char c = data_[start_++];
        any = true;
        if (c == '\n') break;
        if (n < LINE_BYTES) line_[n++] = c;
    }
    if (!any) return false;
    if (n > 0 && line_[n - 1] == '\r') --n;
    line_[n] = 0;
    *line = line_;
    *length = n;
    return true;
}

void LINE_READER::Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// --- MEMORY_READER ---

MEMORY_READER::MEMORY_READER() : fd_(open("/proc/self/mem", O_RDONLY | O_CLOEXEC)) {}

MEMORY_READER::~MEMORY_READER() {
    if (fd_ >= 0) close(fd_);
}

// Going through /proc/self/mem turns an unreadable address into a failed read instead of a fault.
bool MEMORY_READER::ReadWord(uintptr_t address, uint32_t* value) {
    // Offsets are signed: the top half of the address space cannot be asked.
    if (fd_ < 0 || address > uintptr_t(LLONG_MAX) - sizeof *value) return false;
    ssize_t n;
    do {
        n = pread(fd_, value, sizeof *value, off_t(address));
    } while (n < 0 && errno == EINTR);
    // A short read, as at the edge of a mapping, counts as a failure.
    return n == ssize_t(sizeof *value);
}

// --- Process, modules, threads ---

namespace {

struct FRAME_SINK {
    void** frames;
    int maxFrames;
    int count;  // -1 while on the capturing function's own frame
};

// With maxFrames 2, the first call moves count from -1 to 0 and stores nothing; the next two fill
// slots 0 and 1, and count 2 ends the walk.
_Unwind_Reason_Code TakeFrame(_Unwind_Context* context, void* argument) {
    FRAME_SINK& sink = *static_cast<FRAME_SINK*>(argument);
    const uintptr_t address = _Unwind_GetIP(context);
    if (address == 0) return _URC_END_OF_STACK;
    if (sink.count >= 0) sink.frames[sink.count] = reinterpret_cast<void*>(address);
    return ++sink.count == sink.maxFrames ? _URC_END_OF_STACK : _URC_NO_REASON;
}

}  // namespace

// The unwinder linked into the program: nothing to load, nothing allocated,
// so the first capture may be the one a fault handler makes.
__attribute__((noinline)) int CaptureBacktrace(void** frames, int maxFrames) {
    // A negative limit would never equal the count, and TakeFrame would write past the array.
    if (maxFrames <= 0) return 0;
    FRAME_SINK sink{frames, maxFrames, -1};
    _Unwind_Backtrace(&TakeFrame, &sink);
    // The count is still -1 when the unwinder delivered no frame.
    return sink.count > 0 ? sink.count : 0;
}

bool GetProcessInfo(PROCESS_INFO* info) {
    info->processId = uint32_t(getpid());
    info->parentId = uint32_t(getppid());
    // -1 is also a valid nice value, so only errno shows a failure.
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    info->basePriority = errno == 0 ? nice : 0;
    char path[256];
    info->name[0] = 0;
    // On failure the ids and priority are already filled in and the name is empty.
    if (!GetProgramPath(path, sizeof path)) return false;
    AppendText(info->name, sizeof info->name, 0, BaseName(path));
    return true;
}

// Neighbouring lines with the same path merge into one module, reported once another path turns up
// or the lines end. Ranges 1000-2000 and 2000-5000 (hex) give base 1000 and size 4000. The name
// passed on is valid only during the visitor's call.
bool ForEachModule(MODULE_VISITOR visitor, void* context) {
    LINE_READER maps;
    if (!maps.Open("/proc/self/maps")) return false;
    char current[256] = {0};
    uintptr_t base = 0;
    uintptr_t top = 0;
    const char* line;
    size_t length;
    while (maps.Next(&line, &length)) {
        uintptr_t start, end;
        const char* path;
        if (!ParseMapsLine(line, &start, &end, &path) || *path != '/') continue;
        if (std::strcmp(path, current) == 0) {
            if (start < base) base = start;
            if (end > top) top = end;
            continue;
        }
        // Must come before current, base and top are overwritten with the new module's.
        if (current[0]) visitor(BaseName(current), base, top - base, context);
        AppendText(current, sizeof current, 0, path);
        base = start;
        top = end;
    }
    if (current[0]) visitor(BaseName(current), base, top - base, context);
    return true;
}

bool ForEachThread(THREAD_VISITOR visitor, void* context) {
    const int fd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    alignas(8) char entries[4096];
    for (;;) {
        const long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            // struct linux_dirent64: inode (8), offset (8), record length
            // (2), type (1), name.
            uint16_t recordLength;
            std::memcpy(&recordLength, entries + at + 16, sizeof recordLength);
            const char* name = entries + at + 19;
            // Advanced before the name test, so that skipped entries such as "." and ".." are
            // passed as well.
            at += recordLength;
            if (*name < '0' || *name > '9') continue;
            const uint32_t threadId = uint32_t(ParseSigned(&name));
            char path[64];
            size_t end = AppendText(path, sizeof path, 0, "/proc/self/task/");
            end = AppendDecimal(path, sizeof path, end, threadId);
            // A thread may end while being listed; its name then stays empty and its numbers 0.
            char threadName[64] = {0};
            AppendText(path, sizeof path, end, "/comm");
            ReadSmallFile(path, threadName, sizeof threadName);
            int priority = 0;
            int nice = 0;
            char stat[512];
            // `end` still marks the place after the thread id, so this replaces "/comm".
            AppendText(path, sizeof path, end, "/stat");
            if (ReadSmallFile(path, stat, sizeof stat)) {
                // Fields after the name in parentheses, from the state (3)
                // on: priority is field 18, nice field 19.
                const char* p = std::strrchr(stat, ')');
                // The last parenthesis counts, because a thread's name may contain one itself.
                if (p) {
                    p += 2;
                    for (int field = 3; field < 18 && *p; ++field) p = SkipField(p);
                    priority = int(ParseSigned(&p));
                    // ParseSigned stopped at the space, so this skip only steps onto the nice
                    // field.
                    p = SkipField(p);
                    nice = int(ParseSigned(&p));
                }
            }
            visitor(threadId, threadName, priority, nice, context);
        }
    }
    close(fd);
    return true;
}

// readlink neither terminates the text nor reports a cut, so a result that fills all size - 1
// bytes is refused as possibly cut.
bool GetProgramPath(char* path, size_t size) {
    if (size < 2) return false;
    const ssize_t n = readlink("/proc/self/exe", path, size - 1);
    if (n <= 0 || size_t(n) >= size - 1) return false;
    path[n] = 0;
    return true;
}

bool GetProgramImage(uintptr_t* base, uintptr_t* end) {
    char program[512];
    if (!GetProgramPath(program, sizeof program)) return false;
    LINE_READER maps;
    if (!maps.Open("/proc/self/maps")) return false;
    bool found = false;
    const char* line;
    size_t length;
    while (maps.Next(&line, &length)) {
        uintptr_t start, stop;
        const char* path;
        if (!ParseMapsLine(line, &start, &stop, &path) || std::strcmp(path, program) != 0) continue;
        // `found` is tested first because *base and *end hold nothing usable before the first
        // match. They are left untouched when no line matches.
        if (!found || start < *base) *base = start;
        if (!found || stop > *end) *end = stop;
        found = true;
    }
    return found;
}

}  // namespace platform
