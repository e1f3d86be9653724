/*
 * Spreads log lines over a ring of files, using a running byte count for each file to decide when
 * to move on. The constructor rebuilds the counts and the current index from the files on disk.
 * Write then opens, extends and closes one file per line, so no handle stays open between calls.
 * Write and GetName both hold the inherited lock_, because both depend on current_.
 */
#include "basic/limited_file_log_target.h"

#include "basic/file_log_target.h"
#include "platform/device_root.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

// With two files, "logs\app.txt" gives "logs/app_A.txt" and "logs/app_B.txt". A template without
// an extension keeps the dot: "app" gives "app_A.".
std::vector<CSTRING> LIMITED_FILE_LOG_TARGET::MakeFileNames(const char* fileTemplate, int32_t fileCount) {
    CSTRING path = CSTRING::ConstructCopy(fileTemplate);
    path.ReplaceChar('\\', '/');
    const int32_t slash = path.ReverseFindChar('/');
    const CSTRING directory = path.Left(slash >= 0 ? slash : 0);
    const CSTRING base = path.Tail(slash + 1);
    // Searched in the base name only, so a dot in a directory name is not taken for the start of
    // an extension.
    const int32_t dot = base.ReverseFindChar('.');
    const CSTRING stem = dot >= 0 ? base.Left(dot) : base;
    const CSTRING extension = dot >= 0 ? base.Tail(dot + 1) : CSTRING();

    std::vector<CSTRING> names;
    for (int32_t i = 0; i < fileCount; ++i) {
        CSTRING name = directory;
        if (slash >= 0) name.AppendChar('/');
        name.AppendCStr(stem.GetText());
        name.AppendChar('_');
        name.AppendChar(static_cast<char>('A' + i));
        name.AppendChar('.');
        name.AppendCStr(extension.GetText());
        names.push_back(name);
    }
    return names;
}

LIMITED_FILE_LOG_TARGET::LIMITED_FILE_LOG_TARGET(int32_t level, const char* filter, const char* fileTemplate,
                                                 int64_t sizeLimit, int32_t fileCount)
    : LOG_TARGET(level, filter), sizeLimit_(sizeLimit) {
    namespace fs = std::filesystem;
    bool haveLatest = false;
    fs::file_time_type latest;
    for (const CSTRING& name : MakeFileNames(fileTemplate, fileCount)) {
        const fs::path host(platform::MapSystemPath(name.GetText()));
        std::error_code sizeError;
        std::error_code timeError;
        const uintmax_t size = fs::file_size(host, sizeError);
        const fs::file_time_type written = fs::last_write_time(host, timeError);
        ENTRY entry{name, 0};
        if (sizeError || timeError) {
            std::error_code ignored;
            fs::remove(host, ignored);
        } else {
            entry.bytesWritten = static_cast<int64_t>(size);
            if (!haveLatest || written > latest) {
                haveLatest = true;
                latest = written;
                // The index this entry gets from the push_back below.
                current_ = static_cast<int32_t>(files_.size());
            }
        }
        files_.push_back(entry);
    }
}

const char* LIMITED_FILE_LOG_TARGET::GetName() const {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // The names stay fixed after construction, so the returned pointer outlives the lock, though
    // another file may have become current by then.
    return files_[static_cast<size_t>(current_)].fileName.GetText();
}

void LIMITED_FILE_LOG_TARGET::Write(const LOG_LINE& line) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    FILE* file = nullptr;
    // Tested before the line is written, so a file may pass the limit by part of a line: with
    // limit 100 and count 99, a 50-byte line still goes here and the next one rotates.
    if (files_[static_cast<size_t>(current_)].bytesWritten < sizeLimit_) {
        file = OpenLogFile(files_[static_cast<size_t>(current_)].fileName.GetText(), "a");
    } else {
        current_ = (current_ + 1) % static_cast<int32_t>(files_.size());
        files_[static_cast<size_t>(current_)].bytesWritten = 0;
        file = OpenLogFile(files_[static_cast<size_t>(current_)].fileName.GetText(), "w");
    }
    if (file == nullptr) return;
    int32_t prefixLength = 0;
    const char* prefix = FormatFilePrefix(line, &prefixLength);
    const char* text = line.text != nullptr ? line.text : "";
    const size_t textLength = std::strlen(text);
    size_t written = std::fwrite(prefix, 1, static_cast<size_t>(prefixLength), file);
    written += std::fwrite(text, 1, textLength, file);
    written += std::fwrite("\n", 1, 1, file);
    std::fclose(file);
    files_[static_cast<size_t>(current_)].bytesWritten += static_cast<int64_t>(written);
}
