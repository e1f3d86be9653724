// Log destinations that write files: FILE_LOG_TARGET (writes every line
// at once, or keeps lines in the stdio buffer until flushed), CACHED_FILE_LOG_TARGET (collects lines in a
// buffer and appends it when full) and CACHED_AT_INIT_LOG_TARGET (cached
// until start-up ends, then direct). File names are system paths, resolved
// from the device root. Lines start with the file prefix (see
// FormatFileLinePrefix).
#pragma once

#include "basic/kvstring.h"
#include "basic/log_sink.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The longest file name a file destination keeps.
constexpr int32_t LOG_FILE_NAME_MAX = 259;

class FILE_LOG_TARGET : public LOG_TARGET {
public:
    FILE_LOG_TARGET(int32_t level, const char* filter, const char* fileName, bool keepOpen);
    ~FILE_LOG_TARGET() override;

    // Appends prefix, text and "\n" (text mode "a"); a file that cannot be
    // opened drops the line and the next line tries again. The file stays
    // open. Without keepOpen each line is put together here and handed to
    // the file in one write, so that a line is in the file, whole, when
    // Write returns, even if the process dies right after it.
    void Write(const LOG_LINE& line) override;
    void Flush() override;
    const char* GetName() const override { return fileName_.GetText(); }

private:
    CSTRING fileName_;
    bool keepOpen_;
    FILE* file_ = nullptr;
    // The line being put together (without keepOpen).
    std::string line_;
};

class CACHED_FILE_LOG_TARGET : public LOG_TARGET {
public:
    // capacity: the buffer size in bytes (at least 1).
    CACHED_FILE_LOG_TARGET(int32_t level, const char* filter, const char* fileName, int32_t capacity);
    // Writes out what the buffer holds.
    ~CACHED_FILE_LOG_TARGET() override;

    // Buffers prefix, text and "\r\n"; when they do not fit, appends the
    // buffer and the line to the file (binary mode "ab") and empties the
    // buffer (whose lines are lost when the file cannot be opened).
    void Write(const LOG_LINE& line) override;
    void Flush() override;
    const char* GetName() const override { return fileName_.GetText(); }
    // False when the buffer could not be allocated.
    bool IsValid() const { return buffer_ != nullptr; }
    int32_t GetCapacity() const { return capacity_; }

private:
    void AppendToFile(const char* prefix, int32_t prefixLength, const LOG_LINE* line);

    CSTRING fileName_;
    char* buffer_;
    int32_t used_ = 0;
    int32_t capacity_;
};

// Cached while the program starts; FlushCachedLogFiles switches it to a
// FILE_LOG_TARGET kept open. Accepts by the level and filter as written.
class CACHED_AT_INIT_LOG_TARGET : public LOG_TARGET {
public:
    CACHED_AT_INIT_LOG_TARGET(int32_t level, const char* filter, const char* fileName, int32_t capacity);
    ~CACHED_AT_INIT_LOG_TARGET() override;

    void Write(const LOG_LINE& line) override;
    void Flush() override;
    void SetTime(const platform::SYSTEM_TIME* time) override;
    const char* GetName() const override { return fileName_.GetText(); }
    // Under the lock: FlushCachedLogFiles may be switching the inner
    // destination on another thread.
    bool IsValid() const;
    // Writes out the buffer and goes on with direct writing (the kept
    // filter with every "-" turned into "_").
    void SwitchCachedAtInitTarget();

private:
    CSTRING fileName_;
    int32_t level_;
    CSTRING filter_;
    LOG_TARGET* inner_;
};

// Switches every live CACHED_AT_INIT_LOG_TARGET to direct writing; the hook
// of the Running phase.
void FlushCachedLogFiles();

// Opens a log file (system path, resolved from the device root) with a
// stdio mode; null when it cannot be opened.
FILE* OpenLogFile(const char* systemPath, const char* mode);
