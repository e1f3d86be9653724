/*
 * Pairs an OS file handle with a position of its own, so that a lost handle can be replaced and
 * the work resumed where it stopped. Read, Seek and Write each loop over the OS call and a reopen,
 * and position_ moves only after a call has succeeded, because every reopen seeks back to it. Read
 * waits by itself and reopens once per pass; Seek and Write rely on ReopenFile, which has a retry
 * loop of its own. The flush threshold is shared by all streams.
 */
#include "filesys/osfile.h"

#include <atomic>
#include <new>

#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/memory.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/file_events.h"
#include "filesys/file_info.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifile_problem_reporter.h"
#include "kvcore/interface/service_ref.h"
#include "platform/files.h"
#include "platform/retry_clock.h"

namespace {

std::atomic<uint32_t> g_flushFilesAfterWrite{0};

// Without a thread server or a known main thread the answer is false, and ReopenFile then fires no
// event.
bool OnMainThread() {
    THREAD_SERVER* server = GetThreadServer();
    if (server == nullptr) return false;
    WORKER_THREAD* main = server->GetMainThread();
    return main != nullptr && main->IsCurrentThread();
}

// Counts 0 to 4 give 0, 200, 800, 1800 and 3200 ms, so the first retry comes at once and five
// passes wait 6000 ms in total.
uint32_t RetryWait(int count) { return static_cast<uint32_t>(count * count) * OSFILE::RETRY_STEP_MS; }

}  // namespace

void OSFILE::SetFlushFilesAfterWrite(uint32_t bytes) { g_flushFilesAfterWrite.store(bytes); }

uint32_t OSFILE::GetFlushFilesAfterWrite() { return g_flushFilesAfterWrite.load(); }

OSFILE* OSFILE::Open(const OSFILE_ORIGIN& origin, const CSTRING& path, uint32_t bits, int32_t disposition,
                     int32_t* lastError) {
    if (!origin.canWrite) {
        // A directory that cannot write opens every file for reading.
        bits &= ~static_cast<uint32_t>(OPEN_WRITE);
        // A request to create is turned into opening what is already there.
        disposition = OPEN_EXISTING_DISPOSITION;
    }
    const CSTRING full = CSTRING::CombinePath(origin.basePath, path);
    // Only the two lowest bits, read and write, reach the OS. The stream keeps all of them for
    // GetOpenBits and masks them again on each reopen.
    const OS_FILE_HANDLE handle = OS::OpenFile(full, disposition, bits & 3u, origin.alternate);
    OSFILE* file = nullptr;
    if (handle != INVALID_OS_FILE) {
        file = new (std::nothrow) OSFILE(origin, Utf8ToWString(path.GetText(), path.GetLength()), bits, handle);
        // No stream took over the handle, so it has to be closed here or it would leak.
        if (file == nullptr) OS::CloseFile(handle, origin.alternate);
    }
    if (lastError != nullptr) *lastError = file != nullptr ? 0 : FILE_OPEN_FAILED;
    return file;
}

// Takes over the handle, which may be invalid when Clone could not open the file.
OSFILE::OSFILE(const OSFILE_ORIGIN& origin, const WSTRING& path, uint32_t bits, OS_FILE_HANDLE handle)
    : origin_(origin), path_(path), bits_(bits), handle_(handle) {}

OSFILE::~OSFILE() {
    if (GetFlushFilesAfterWrite() != 0) {
        flushedPosition_ = position_;
        (void)Flush();  // a destructor has nobody to tell
    }
    OS::CloseFile(handle_, origin_.alternate);
}

CSTRING OSFILE::PathUtf8() const { return WideToUtf8(path_.GetText()); }

CSTRING OSFILE::FullPath() const { return CSTRING::CombinePath(origin_.basePath, PathUtf8()); }

// Uses the open-existing disposition whatever the first open asked for. Repeating a creating
// disposition here could empty a file that already holds written data.
OS_FILE_HANDLE OSFILE::OpenAgain() const {
    return OS::OpenFile(FullPath(), OPEN_EXISTING_DISPOSITION, bits_ & 3u, origin_.alternate);
}

bool OSFILE::ReopenForRead() {
    if (handle_ != INVALID_OS_FILE) OS::CloseFile(handle_, origin_.alternate);
    handle_ = OpenAgain();
    if (handle_ == INVALID_OS_FILE) return false;
    // A new handle starts at 0. If the seek back fails, the false result keeps Read's next pass
    // from reading at the wrong place.
    if (OS::Seek(handle_, static_cast<int64_t>(position_), SEEK_FROM_START, origin_.alternate) == -1) {
        error_ = SEEK_FAILED;
        return false;
    }
    return true;
}

bool OSFILE::ReopenFile() {
    platform::RETRY_CLOCK& clock = platform::GetRetryClock();
    uint64_t since = clock.Now();
    for (int count = 0; count < ATTEMPTS; ++count) {
        const uint32_t wait = RetryWait(count);
        LOG(file, 3, "OSFILE::ReopenFile: Retry. File: %s Count: %d Waittime: %d", PathUtf8().GetText(), count,
            static_cast<int>(wait));
        if (wait != 0) clock.Sleep(wait);
        // handle_ is overwritten right after the close, with the invalid value if the open fails,
        // so the next pass does not close the same handle twice.
        if (handle_ != INVALID_OS_FILE) OS::CloseFile(handle_, origin_.alternate);
        handle_ = OpenAgain();
        if (handle_ != INVALID_OS_FILE) {
            if (OS::Seek(handle_, static_cast<int64_t>(position_), SEEK_FROM_START, origin_.alternate) != -1) {
                return true;
            }
            error_ = SEEK_FAILED;
        }
        const uint64_t now = clock.Now();
        // If the opens take no time, the passes end at 0, 200, 1000, 2800 and 6000 ms, so the
        // event fires once, with 6000. Slow opens can bring it earlier, and resetting since lets
        // it fire again after another such stretch.
        if (now - since > BLOCKED_REPORT_MS && OnMainThread()) {
            const int32_t blocked = static_cast<int32_t>(now - since);
            MAIN_THREAD_BLOCKED_IN_FILE_READ_EVENT::Fire(
                MAIN_THREAD_BLOCKED_IN_FILE_READ_EVENT::GetSignal(GetGlobalEventServer()), &blocked);
            since = now;
        }
    }
    // Replaces a SEEK_FAILED left by a pass whose open worked, so running out of attempts is
    // reported as a failed open.
    error_ = FILE_OPEN_FAILED;
    return false;
}

int32_t OSFILE::Read(void* buffer, uint32_t length) {
    platform::RETRY_CLOCK& clock = platform::GetRetryClock();
    bool open = true;
    for (int count = 0; count < ATTEMPTS; ++count) {
        if (open) {
            const int32_t got = OS::ReadFile(handle_, buffer, length, origin_.alternate);
            // 0 bytes is the end of the file and counts as success. A short read is returned as it
            // is, so callers that need an exact amount must loop.
            if (got >= 0) {
                error_ = 0;
                if (got > 0) position_ += static_cast<uint64_t>(got);
                return got;
            }
        }
        const uint32_t wait = RetryWait(count);
        LOG(file, 3, "OSFILE::Read Retry. File: %s Count: %d Waittime: %d", PathUtf8().GetText(), count,
            static_cast<int>(wait));
        if (wait != 0) clock.Sleep(wait);
        // If this fails, the next pass skips the read and goes straight to a longer pause and
        // another reopen.
        open = ReopenForRead();
    }
    error_ = FILE_READ_FAILED;
    const int32_t position = static_cast<int32_t>(position_);
    LOG(file, 1, "OSFILE::ReadFile failed, sending event (%s, %ld).", PathUtf8().GetText(), position);
    SERVICE_REF<IFILE_PROBLEM_REPORTER> reporter;
    if (reporter.Acquire()) reporter->OnFileReadError(WidePathToUtf8(GetName()));
    return -1;
}

FILE_STREAM* OSFILE::Clone() {
    // The clone has its own handle and position, so reading from one does not move the other.
    return new (std::nothrow) OSFILE(origin_, path_, bits_, OpenAgain());
}

bool OSFILE::Truncate() { return OS::SetEndOfFile(handle_, false); }

int64_t OSFILE::GetSize() {
    const int64_t size = OS::GetFileSize(handle_, origin_.alternate);
    if (size == -1) {
        error_ = GETSIZE_FAILED;
        return -1;
    }
    error_ = 0;
    return size;
}

bool OSFILE::Seek(int64_t offset, int origin) {
    if (origin == SEEK_FROM_CURRENT && offset == 0) return true;
    // Both shortcuts answer without an OS call and leave error_ alone. The sign is tested before
    // the cast, since a negative offset would become a huge unsigned number.
    if (origin == SEEK_FROM_START && offset >= 0 && static_cast<uint64_t>(offset) == position_) return true;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        const int64_t at = OS::Seek(handle_, offset, origin, origin_.alternate);
        if (at != -1) {
            position_ = static_cast<uint64_t>(at);
            error_ = 0;
            return true;
        }
        // ReopenFile restores position_, so an offset relative to the current position still
        // counts from the same point on the next attempt. When it fails it has used up its own
        // attempts, and going on would only repeat them.
        if (!ReopenFile()) break;
    }
    error_ = SEEK_FAILED;
    FILE_PROBLEM_INFO info;
    info.path = WidePathToUtf8(GetName());
    info.position = static_cast<int32_t>(position_);
    FILE_SEEK_ERROR_EVENT::Fire(FILE_SEEK_ERROR_EVENT::GetSignal(GetGlobalEventServer()), &info);
    return false;
}

WSTRING OSFILE::GetName() { return PathCombine(origin_.directoryPath, path_); }

MEMORY_BUFFER* OSFILE::ReadAll(bool terminate) {
    const int64_t size = GetSize();
    if (size == -1) return nullptr;
    const int64_t rest = size - static_cast<int64_t>(position_);
    // Only the bytes after the position are counted: size 100 at position 40 leaves 60 and asks
    // for 70. A position beyond the end gives null.
    if (rest < 0 || !EnsureMemoryAvailable(static_cast<size_t>(rest) + 10)) return nullptr;
    return ReadAllThroughRead(terminate);
}

// The content is not read, so a change that alters neither the size nor the file information goes
// unnoticed. A failed GetSize mixes in 0xFFFFFFFF.
void OSFILE::Fingerprint(HASH128& hash) {
    hash.UpdateWString(path_.GetText());
    hash.MixWord(static_cast<uint32_t>(GetSize()));
    if (FILE_INFO* info = OS::GetFileInfo(FullPath(), origin_.alternate)) {
        FileInfoFingerprint(*info, hash);
        delete info;
    }
}

int32_t OSFILE::Write(const void* data, uint32_t length) {
    int32_t written = -1;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        // A retry sends the whole block again from position_, where ReopenFile has put the handle.
        // The OS may take fewer bytes than asked, and callers see that in the result.
        const int32_t put = OS::WriteFile(handle_, data, length, origin_.alternate);
        if (put != -1) {
            error_ = 0;
            written = put;
            break;
        }
        // A full volume stays full: no retry.
        if (platform::IsNoSpaceError(platform::GetLastFileError())) {
            error_ = DISK_FULL;
            return -1;
        }
        error_ = FILE_WRITE_FAILED;
        if (!ReopenFile()) return -1;
    }
    if (written == -1) return -1;
    position_ += static_cast<uint64_t>(written);
    const uint32_t flushAfter = GetFlushFilesAfterWrite();
    // With a threshold of 1000 and sequential writes from 0, reaching 1000 does not flush but
    // reaching 1001 does.
    if (flushAfter != 0 && position_ - flushedPosition_ > flushAfter) {
        flushedPosition_ = position_;
        // The bytes are written; a failed flush shows at the next one.
        (void)Flush();
    }
    return written;
}

// With syncDeferred_ set, true means the flush was postponed, not that the bytes have reached
// storage.
bool OSFILE::Flush() { return syncDeferred_ || OS::FlushFile(handle_, false); }
