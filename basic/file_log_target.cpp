/*
 * Turns log lines into file output along two routes. The direct route opens its file on the first
 * line and keeps the handle, while the buffered route opens, appends and closes whenever its
 * buffer has to go out. The cached-at-init destination wraps one inner destination, starting with
 * a buffered one and replacing it with a direct one when FlushCachedLogFiles walks the global list
 * of live destinations. Each destination guards its state with its own lock, and the list has a
 * separate mutex that is taken first when both are needed.
 */
#include "basic/file_log_target.h"

#include "basic/memory.h"
#include "platform/confined_paths.h"
#include "platform/device_root.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

CSTRING KeepName(const char* fileName) {
    if (fileName == nullptr) fileName = "";
    const size_t length = std::strlen(fileName);
    // A name of 300 characters keeps its first 259; a null name has already become an empty one.
    return CSTRING::ConstructFromChars(fileName, static_cast<int32_t>(std::min<size_t>(length, LOG_FILE_NAME_MAX)));
}

// A line buffer that grew past this for a long line is given back.
constexpr size_t KEPT_LINE_CAPACITY = 4096;

const char* TextOf(const LOG_LINE& line) { return line.text != nullptr ? line.text : ""; }

// The live cached-at-init destinations.
std::mutex& LiveLock() {
    // Allocated on first use and never deleted, so a destination destroyed during program exit can
    // still lock it.
    static std::mutex* lock = new std::mutex;
    return *lock;
}
std::vector<CACHED_AT_INIT_LOG_TARGET*>& LiveTargets() {
    static std::vector<CACHED_AT_INIT_LOG_TARGET*>* live = new std::vector<CACHED_AT_INIT_LOG_TARGET*>;
    return *live;
}

}  // namespace

FILE* OpenLogFile(const char* systemPath, const char* mode) {
    const std::string host = platform::MapSystemPath(systemPath);
    // Only the first letter of the mode counts for writing: "a" and "ab" both ask for an appending
    // stream, and the rest of the mode is not passed on.
    if (mode[0] == 'r') return std::fopen(host.c_str(), mode);
    // Log files are written beneath their folder: a link there is not
    // followed.
    return platform::OpenConfinedStream(host, mode[0] == 'a');
}

// --- FILE_LOG_TARGET ---

FILE_LOG_TARGET::FILE_LOG_TARGET(int32_t level, const char* filter, const char* fileName, bool keepOpen)
    : LOG_TARGET(level, filter), fileName_(KeepName(fileName)), keepOpen_(keepOpen) {}

FILE_LOG_TARGET::~FILE_LOG_TARGET() {
    if (file_ != nullptr) std::fclose(file_);
}

void FILE_LOG_TARGET::Write(const LOG_LINE& line) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (file_ == nullptr) {
        // The handle stays null after a failed open, which is what makes the next line try again.
        file_ = OpenLogFile(fileName_.GetText(), "a");
        if (file_ == nullptr) return;
        // Unbuffered, the whole line goes out in one write.
        if (!keepOpen_) std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    int32_t prefixLength = 0;
    const char* prefix = FormatFilePrefix(line, &prefixLength);
    if (keepOpen_) {
        std::fwrite(prefix, 1, static_cast<size_t>(prefixLength), file_);
        std::fputs(TextOf(line), file_);
        std::fputc('\n', file_);
        return;
    }
    line_.assign(prefix, static_cast<size_t>(prefixLength));
    line_ += TextOf(line);
    line_ += '\n';
    std::fwrite(line_.data(), 1, line_.size(), file_);
    // Swapping with an empty string gives the memory back, which clear() need not do.
    if (line_.capacity() > KEPT_LINE_CAPACITY) std::string().swap(line_);
}

void FILE_LOG_TARGET::Flush() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (file_ != nullptr) std::fflush(file_);
}

// --- CACHED_FILE_LOG_TARGET ---

CACHED_FILE_LOG_TARGET::CACHED_FILE_LOG_TARGET(int32_t level, const char* filter, const char* fileName,
                                               int32_t capacity)
    : LOG_TARGET(level, filter),
      fileName_(KeepName(fileName)),
      buffer_(static_cast<char*>(AllocMemory(static_cast<size_t>(capacity > 0 ? capacity : 1)))),
      capacity_(capacity > 0 ? capacity : 1) {}

CACHED_FILE_LOG_TARGET::~CACHED_FILE_LOG_TARGET() {
    // An empty buffer is skipped, so a destination that holds no lines does not open its file.
    if (used_ != 0) AppendToFile(nullptr, 0, nullptr);
    FreeMemory(buffer_);
}

// Appends the buffer and, when given, the prefix, the line's text and
// CR LF; the buffer is empty afterwards even when the file cannot be opened.
void CACHED_FILE_LOG_TARGET::AppendToFile(const char* prefix, int32_t prefixLength, const LOG_LINE* line) {
    FILE* file = OpenLogFile(fileName_.GetText(), "ab");
    if (file != nullptr) {
        // Buffered lines go out before the new one, which keeps the file in the order of the Write
        // calls.
        std::fwrite(buffer_, 1, static_cast<size_t>(used_), file);
        if (line != nullptr) {
            std::fwrite(prefix, 1, static_cast<size_t>(prefixLength), file);
            std::fputs(TextOf(*line), file);
            std::fwrite("\r\n", 1, 2, file);
        }
        std::fclose(file);
    }
    used_ = 0;
}

void CACHED_FILE_LOG_TARGET::Write(const LOG_LINE& line) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (buffer_ == nullptr) return;
    int32_t prefixLength = 0;
    const char* prefix = FormatFilePrefix(line, &prefixLength);
    const char* text = TextOf(line);
    const int64_t textLength = static_cast<int64_t>(std::strlen(text));
    // The 2 is for CR LF, and the sum is 64-bit so that a huge text cannot overflow it. With
    // capacity 100, 60 bytes used and a prefix of 20, a text of 18 fits exactly (100), while one
    // of 19 sends buffer and line to the file. A line longer than the whole buffer takes the same
    // way out. Past this check the copies below stay within capacity_.
    if (int64_t{used_} + prefixLength + textLength + 2 > capacity_) {
        AppendToFile(prefix, prefixLength, &line);
        return;
    }
    std::memcpy(buffer_ + used_, prefix, static_cast<size_t>(prefixLength));
    used_ += prefixLength;
    std::memcpy(buffer_ + used_, text, static_cast<size_t>(textLength));
    used_ += static_cast<int32_t>(textLength);
    buffer_[used_++] = '\r';
    buffer_[used_++] = '\n';
}

void CACHED_FILE_LOG_TARGET::Flush() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (used_ != 0) AppendToFile(nullptr, 0, nullptr);
}

// --- CACHED_AT_INIT_LOG_TARGET ---

CACHED_AT_INIT_LOG_TARGET::CACHED_AT_INIT_LOG_TARGET(int32_t level, const char* filter, const char* fileName,
                                                     int32_t capacity)
    : LOG_TARGET(level, filter),
      fileName_(KeepName(fileName)),
      level_(level),
      filter_(CSTRING::ConstructCopy(filter)),
      inner_(nullptr) {
    auto* cached = new CACHED_FILE_LOG_TARGET(level, filter, fileName_.GetText(), capacity);
    // Without a buffer the destination stays inert: inner_ remains null, calls do nothing, and it
    // never enters the live list.
    if (!cached->IsValid()) {
        delete cached;
        return;
    }
    inner_ = cached;
    // Registered last, once inner_ is set, because a switch may come from another thread as soon
    // as the list holds this destination.
    std::lock_guard<std::mutex> guard(LiveLock());
    LiveTargets().push_back(this);
}

CACHED_AT_INIT_LOG_TARGET::~CACHED_AT_INIT_LOG_TARGET() {
    {
        // First, so that FlushCachedLogFiles never meets a half-destroyed
        // destination.
        std::lock_guard<std::mutex> guard(LiveLock());
        auto& live = LiveTargets();
        // Does nothing when the constructor gave up before registering.
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
        if (live.empty()) live.shrink_to_fit();
    }
    // If the switch has not happened yet, this writes out the lines still buffered.
    delete inner_;
}

bool CACHED_AT_INIT_LOG_TARGET::IsValid() const {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return inner_ != nullptr;
}

void CACHED_AT_INIT_LOG_TARGET::Write(const LOG_LINE& line) {
    // Held across the inner call so that a switch cannot delete inner_ while it is writing. The
    // inner destination then takes its own lock, always after this one.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (inner_ != nullptr) inner_->Write(line);
}

void CACHED_AT_INIT_LOG_TARGET::Flush() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (inner_ != nullptr) inner_->Flush();
}

void CACHED_AT_INIT_LOG_TARGET::SetTime(const platform::SYSTEM_TIME* time) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (inner_ != nullptr) inner_->SetTime(time);
}

void CACHED_AT_INIT_LOG_TARGET::SwitchCachedAtInitTarget() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (inner_ == nullptr) return;
    // Must come before the new destination starts writing, so that the start-up lines precede
    // later ones in the file.
    delete inner_;  // writes out the buffer
    // Works on a copy, so filter_ keeps its original form and a repeated switch builds the same
    // filter again.
    CSTRING filter = filter_;
    filter.ReplaceChar('-', '_');
    inner_ = new FILE_LOG_TARGET(level_, filter.GetText(), fileName_.GetText(), true);
}

void FlushCachedLogFiles() {
    // Held for the whole walk: a destination being destroyed waits here before its members go
    // away, and the list cannot change during the loop.
    std::lock_guard<std::mutex> guard(LiveLock());
    for (CACHED_AT_INIT_LOG_TARGET* target : LiveTargets()) target->SwitchCachedAtInitTarget();
}
