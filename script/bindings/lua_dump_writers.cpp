/*
 * Sends dump text to a file, to nowhere or to a growing buffer. Both Printf and the one-argument
 * Write end in the virtual two-argument Write, so a derived writer only replaces that one to
 * receive all the text. The file writer drops text while no file is open.
 */
#include "script/bindings/lua_dump_writers.h"

#include "basic/format_engine.h"
#include "basic/kvstring.h"
#include "basic/outside_path.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

#include <cstdarg>
#include <cstring>
#include <exception>
#include <string>

// The caller owns the returned stream. "+dump.txt" opens "dump.txt" for appending, while a lone
// "+" leaves an empty path and gives null.
FILE_STREAM* LuaDumpOpenFile(const char* name, size_t length) {
    const bool append = length > 0 && name[0] == '+';
    if (append) {
        ++name;
        --length;
    }
    CSTRING path;
    path.AssignChars(name, static_cast<int32_t>(length));
    if (path.IsEmpty() || !IsSafeRelativePath(path)) return nullptr;
    path.ReplaceAll("\\", 1, "/", 1);
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return nullptr;
    FILESYS_ROOT* root = fileSystem->GetRoot("debug");
    if (root == nullptr) return nullptr;
    const int32_t disposition = append ? OPEN_ALWAYS_DISPOSITION : CREATE_ALWAYS_DISPOSITION;
    std::unique_ptr<FILE_STREAM> file(root->Open(path, OPEN_WRITE | OPEN_BUFFERED_WRITE, disposition, -1, false));
    // OPEN_ALWAYS keeps the old content, so writing has to start at its end; when the seek fails
    // the file is closed again rather than overwritten from the start.
    if (file && append && !file->Seek(0, SEEK_FROM_END)) return nullptr;
    return file.release();
}

LUA_DUMP_WRITER::LUA_DUMP_WRITER() = default;

LUA_DUMP_WRITER::~LUA_DUMP_WRITER() { LUA_DUMP_WRITER::Close(); }

bool LUA_DUMP_WRITER::Open(const char* name, size_t length) {
    // The old file is closed even when the new one cannot be opened; the writer is then left
    // without a file.
    Close();
    file_.reset(LuaDumpOpenFile(name, length));
    return file_ != nullptr;
}

void LUA_DUMP_WRITER::Close() {
    if (file_) file_->Flush();
    file_.reset();
}

void LUA_DUMP_WRITER::Write(const char* text, size_t length) {
    if (file_ && length > 0) file_->Write(text, static_cast<uint32_t>(length));
}

void LUA_DUMP_WRITER::Write(const char* text) { Write(text, std::strlen(text)); }

void LUA_DUMP_WRITER::Printf(const char* format, ...) {
    char piece[PIECE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first formatting pass uses up args, so the second pass for long text needs its own copy.
    va_copy(again, args);
    const int length = FormatToBufferV(piece, sizeof piece, format, args);
    va_end(args);
    // The length excludes the terminating zero: 799 characters fit the 800-byte buffer, 800 go to
    // the heap. A negative length writes nothing.
    if (length >= 0 && static_cast<size_t>(length) < sizeof piece) {
        Write(piece, static_cast<size_t>(length));
    } else if (length > 0) {
        std::string whole(static_cast<size_t>(length) + 1, '\0');
        FormatToBufferV(&whole[0], whole.size(), format, again);
        Write(whole.data(), static_cast<size_t>(length));
    }
    va_end(again);
}

bool LUA_DUMP_NULL_WRITER::Open(const char*, size_t) { return true; }
void LUA_DUMP_NULL_WRITER::Close() {}
void LUA_DUMP_NULL_WRITER::Write(const char*, size_t) {}

// Text already collected stays, so dumps opened one after another are joined.
bool LUA_DUMP_STRING_WRITER::Open(const char*, size_t) { return true; }
void LUA_DUMP_STRING_WRITER::Close() {}

void LUA_DUMP_STRING_WRITER::Write(const char* text, size_t length) {
    if (length == 0 || failed_) return;
    // Leaves room for the terminator and keeps the sum below from overflowing.
    if (length >= buffer_.max_size() - length_) {
        failed_ = true;
        return;
    }
    const size_t needed = length_ + length + 1;
    if (needed > buffer_.size()) {
        // Rounds up to whole steps: 5 bytes into an empty buffer need 6 and take one step, 10,000
        // bytes need 10,001 and take two.
        const size_t steps = (needed - buffer_.size() + GROWTH_STEP - 1) / GROWTH_STEP;
        try {
            buffer_.resize(buffer_.size() + steps * GROWTH_STEP);
        } catch (const std::exception&) {  // no memory, or more than a buffer can hold
            failed_ = true;
            return;
        }
    }
    std::memcpy(buffer_.data() + length_, text, length);
    length_ += length;
    // The next piece overwrites this zero, as length_ does not count it.
    buffer_[length_] = '\0';
}
