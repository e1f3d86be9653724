/*
 * Serves a zip archive as a read-only directory tree. OpenArchive must come first: it takes the
 * stream, lets minizip open it through callbacks that lead back to ReadArchive and SeekArchive,
 * and records where the central directory lies. Lookups go through EnsureDirInfo, which gets the
 * name tree on first use; the value found there is the record offset that ZIP_ENTRY_REF needs.
 * Open then answers with a window onto the archive or a minizip stream. Each thread reads through
 * its own READER, while lock_ guards the reader table, the idle handles and the creation of the
 * tree once the archive is in use.
 */
#include "filesys/zip_rootdir.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/memory.h"
#include "basic/memory_hooks.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/file_cache.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/little_endian.h"
#include "filesys/release_checker.h"
#include "filesys/rootdir_factory.h"
#include "filesys/zip_dir_info.h"
#include "filesys/zip_dir_info_cache.h"
#include "filesys/zip_entry_ref.h"
#include "filesys/zip_entry_stream.h"
#include "filesys/zip_window_stream.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "platform/thread.h"

namespace {

// The end-of-central-directory records and the zip64 locator.
constexpr uint32_t END_SIGNATURE = 0x06054b50u;
constexpr uint32_t END64_SIGNATURE = 0x06064b50u;
constexpr uint32_t LOCATOR64_SIGNATURE = 0x07064b50u;
constexpr uint32_t END_SIZE = 22;
constexpr uint32_t LOCATOR64_SIZE = 20;
constexpr uint32_t END64_SIZE = 56;
constexpr uint32_t MAX_COMMENT = 0xFFFF;

uint64_t Get64(const uint8_t* p) { return ReadLe32(p) | (static_cast<uint64_t>(ReadLe32(p + 4)) << 32); }

ZIP_ROOTDIR* Dir(voidpf opaque) { return static_cast<ZIP_ROOTDIR*>(opaque); }

voidpf ZCALLBACK IoOpen(voidpf opaque, const void*, int mode) {
    return (mode & ZLIB_FILEFUNC_MODE_WRITE) ? nullptr : opaque;
}

// minizip learns of a failed read from a short count, so the -1 of ReadArchive becomes 0 bytes.
// Sizes above 0x7FFFFFFF are refused because ReadArchive counts in int32_t.
uLong ZCALLBACK IoRead(voidpf opaque, voidpf, void* buffer, uLong size) {
    if (size > 0x7FFFFFFFul) return 0;
    const int32_t got = Dir(opaque)->ReadArchive(buffer, static_cast<uint32_t>(size));
    return got < 0 ? 0 : static_cast<uLong>(got);
}

uLong ZCALLBACK IoWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK IoTell(voidpf opaque, voidpf) {
    const int64_t position = Dir(opaque)->TellArchive();
    return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

// Turns the three origins into one position from the start of the archive; SeekArchive adds
// baseOffset_ afterwards, so minizip sees the archive as beginning at 0.
long ZCALLBACK IoSeek(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    ZIP_ROOTDIR* directory = Dir(opaque);
    int64_t from = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
        from = directory->TellArchive();
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
        from = directory->GetArchiveSize();
    } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
        return -1;
    }
    if (from < 0) return -1;
    return directory->SeekArchive(static_cast<uint64_t>(from) + offset) ? 0 : -1;
}

// The streams belong to the directory's readers and are shared by its handles, so closing one
// handle must leave them open.
int ZCALLBACK IoClose(voidpf, voidpf) { return 0; }

int ZCALLBACK IoError(voidpf, voidpf) { return 0; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(const char* a, const char* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

// Binary search over a half-open range; items must be sorted in the order of ZipNameCompare, or
// names that are present can be missed. The name comes as pointer and length because callers pass
// pieces of a path that may end at a slash, not at a null.
template <typename ITEM>
const ITEM* FindItem(const std::vector<ITEM>& items, const char* name, uint32_t length) {
    size_t low = 0;
    size_t high = items.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const char* candidate = items[middle].name;
        const int order =
            ZipNameCompare(candidate, static_cast<uint32_t>(std::strlen(candidate)), name, length);
        if (order == 0) return &items[middle];
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

}  // namespace

ZIP_ROOTDIR* ZIP_ROOTDIR::Create() { return new ZIP_ROOTDIR(); }

ZIP_ROOTDIR::ZIP_ROOTDIR() { record_.directory = this; }

// Cached directory info is given back to the cache, but only while the cache still exists; info
// built here is deleted. Handles are closed before the streams they read through go away. Entry
// references still holding a handle must be gone by now, since they return it to idleHandles_.
ZIP_ROOTDIR::~ZIP_ROOTDIR() {
    if (dirInfo_) {
        if (!dirInfoCached_) {
            delete dirInfo_;
        } else if (ZIP_DIR_INFO_CACHE::Find() && GetGlobalCache()) {
            GetGlobalCache()->Release(dirInfo_);
        }
        dirInfo_ = nullptr;
    }
    for (void* handle : idleHandles_) unzClose(handle);
    idleHandles_.clear();
    for (auto& entry : readers_) {
        FreeMemory(entry.second.buffer);
        delete entry.second.stream;
    }
    readers_.clear();
    FreeMemory(own_.buffer);
    delete own_.stream;
}

// --- Readers ---

ZIP_ROOTDIR::READER* ZIP_ROOTDIR::CurrentReader() {
    // Each thread gets its own stream position: the opening thread uses own_ without the lock,
    // another one gets a clone made on its first call and kept until the destructor. A failed
    // clone leaves no table entry behind, so the next call tries again.
    const uint32_t thread = platform::GetCurrentThreadId();
    if (thread == openingThread_) return &own_;
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const auto found = readers_.find(thread);
    if (found != readers_.end()) return &found->second;
    FILE_STREAM* clone = own_.stream ? own_.stream->Clone() : nullptr;
    if (!clone) return nullptr;
    READER& reader = readers_[thread];
    reader.stream = clone;
    return &reader;
}

// With a buffer the read is all or nothing: a range that leaves the buffer gives -1 and does not
// fall back to the stream. Without one, short reads are repeated until length bytes are there or
// the stream ends, so a smaller count means the end of the data.
int32_t ZIP_ROOTDIR::ReadArchive(void* buffer, uint32_t length) {
    READER* reader = CurrentReader();
    if (!reader || !reader->stream || length > 0x7FFFFFFFu) return -1;
    if (reader->buffer) {
        // The position is checked first, because the unsigned subtraction would wrap for a
        // position past the end. With a buffer ending at 1100 and the position at 1090, a read of
        // 20 fails as 10 are left.
        if (reader->bufferPosition < reader->bufferStart || reader->bufferPosition > reader->bufferEnd ||
            length > reader->bufferEnd - reader->bufferPosition) {
            return -1;
        }
        std::memcpy(buffer, reader->buffer + (reader->bufferPosition - reader->bufferStart), length);
        reader->bufferPosition += length;
        return static_cast<int32_t>(length);
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < length) {
        const int32_t got = reader->stream->Read(out + done, length - done);
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

// Positions count from the start of the archive, which lies baseOffset_ bytes into the stream:
// with a base of 1024, position 100 seeks to 1124. The first comparison on target catches a sum
// that wraps. In a buffered range only bufferPosition moves, and the range's end is a valid
// target.
bool ZIP_ROOTDIR::SeekArchive(uint64_t position) {
    READER* reader = CurrentReader();
    if (!reader || !reader->stream) return false;
    const uint64_t target = position + baseOffset_;
    if (target < position || target > static_cast<uint64_t>(INT64_MAX)) return false;
    if (reader->buffer) {
        if (target < reader->bufferStart || target > reader->bufferEnd) return false;
        reader->bufferPosition = target;
        return true;
    }
    return reader->stream->Seek(static_cast<int64_t>(target), 0);
}

int64_t ZIP_ROOTDIR::TellArchive() {
    READER* reader = CurrentReader();
    if (!reader || !reader->stream) return -1;
    const int64_t position = reader->buffer ? static_cast<int64_t>(reader->bufferPosition)
                                            : reader->stream->GetPosition();
    if (position < static_cast<int64_t>(baseOffset_)) return -1;
    return position - static_cast<int64_t>(baseOffset_);
}

int64_t ZIP_ROOTDIR::GetArchiveSize() {
    READER* reader = CurrentReader();
    if (!reader || !reader->stream) return -1;
    const int64_t size = reader->stream->GetSize();
    if (size < static_cast<int64_t>(baseOffset_)) return -1;
    return size - static_cast<int64_t>(baseOffset_);
}

bool ZIP_ROOTDIR::IsArchiveSeekable() {
    READER* reader = CurrentReader();
    return reader && reader->stream && reader->stream->IsSeekable();
}

FILE_STREAM* ZIP_ROOTDIR::CloneArchiveStream() {
    READER* reader = CurrentReader();
    return (reader && reader->stream) ? reader->stream->Clone() : nullptr;
}

WSTRING ZIP_ROOTDIR::GetArchiveName() {
    READER* reader = CurrentReader();
    return (reader && reader->stream) ? reader->stream->GetName() : WSTRING();
}

// Loads a range into memory for the calling thread, whose reads, seeks and tells then stay inside
// it until DropBuffer. An earlier buffer is dropped first, and on failure none is left. The
// stream's own position is remembered before the load and put back after it, so unbuffered reading
// goes on where it was.
bool ZIP_ROOTDIR::BufferRange(uint64_t offset, uint32_t length) {
    READER* reader = CurrentReader();
    if (!reader || !reader->stream) return false;
    const int64_t remembered = reader->stream->GetPosition();
    DropBuffer();
    const uint64_t start = offset + baseOffset_;
    if (start < offset || start > static_cast<uint64_t>(INT64_MAX)) return false;
    uint8_t* block;
    {
        // The length comes from the archive.
        NON_FATAL_ALLOCATION_SCOPE scope;
        block = static_cast<uint8_t*>(AllocMemory(length));
    }
    if (!block) return false;
    bool complete = reader->stream->Seek(static_cast<int64_t>(start), 0);
    uint32_t done = 0;
    while (complete && done < length) {
        const int32_t got = reader->stream->Read(block + done, length - done);
        if (got <= 0) complete = false;
        else done += static_cast<uint32_t>(got);
    }
    if (complete) {
        reader->buffer = block;
        reader->bufferStart = start;
        reader->bufferEnd = start + length;
        reader->bufferPosition = start;
    } else {
        FreeMemory(block);
    }
    if (remembered >= 0) reader->stream->Seek(remembered, 0);
    return complete;
}

// Reading goes on at the stream's own position, not where bufferPosition stood, so a caller that
// wants to continue from there has to seek.
void ZIP_ROOTDIR::DropBuffer() {
    READER* reader = CurrentReader();
    if (!reader || !reader->buffer) return;
    FreeMemory(reader->buffer);
    reader->buffer = nullptr;
    reader->bufferStart = reader->bufferEnd = reader->bufferPosition = 0;
}

// --- The archive ---

void* ZIP_ROOTDIR::OpenHandle() {
    zlib_filefunc64_def io;
    io.zopen64_file = &IoOpen;
    io.zread_file = &IoRead;
    io.zwrite_file = &IoWrite;
    io.ztell64_file = &IoTell;
    io.zseek64_file = &IoSeek;
    io.zclose_file = &IoClose;
    io.zerror_file = &IoError;
    io.opaque = this;
    return unzOpen2_64(this, &io);
}

// An idle handle may still stand on the entry of its last user, so the caller has to position it.
// The lock ends before OpenHandle, whose callbacks read through CurrentReader and may take the
// same lock.
void* ZIP_ROOTDIR::AcquireHandle() {
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (!idleHandles_.empty()) {
            void* handle = idleHandles_.back();
            idleHandles_.pop_back();
            return handle;
        }
    }
    return open_ ? OpenHandle() : nullptr;
}

void ZIP_ROOTDIR::ReleaseHandle(void* handle) {
    if (!handle) return;
    // Closes an entry left open, so that the next user does not inherit its decompression state.
    unzCloseCurrentFile(handle);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    idleHandles_.push_back(handle);
}

// The stream belongs to the directory from the first statement on, also when opening fails; the
// destructor deletes it.
bool ZIP_ROOTDIR::OpenArchive(FILE_STREAM* stream, uint32_t baseOffset) {
    own_.stream = stream;
    // Set before anything is read: CurrentReader picks own_ by this thread id, and the minizip
    // callbacks used below depend on it.
    openingThread_ = platform::GetCurrentThreadId();
    if (!stream) {
        lastError_ = EXTRACT_FAILED;
        return false;
    }
    ROOTDIR_FACTORY* factory = GetRootDirFactory();
    FILECACHE* fileCache = (factory && factory->GetFileCache()) ? factory->GetFileCache() : FILECACHE::GetOrCreate();
    HASH128 fingerprint;
    stream->Fingerprint(fingerprint);
    fileIndex_ = fileCache->GetFileIndex(fingerprint);
    baseOffset_ = baseOffset;

    void* handle = OpenHandle();
    unz_global_info64 global;
    const bool accepted = handle && unzGetGlobalInfo64(handle, &global) == UNZ_OK;
    uint64_t entries = 0;
    const bool found = ReadEndRecord(&entries);
    // minizip finds no end record at the very start of the data, which is
    // where an archive without entries has it: that one opens empty.
    const bool empty = !accepted && found && entries == 0 && record_.centralSize == 0;
    if (!found || (!accepted && !empty)) {
        if (handle) unzClose(handle);
        LOG(file, 2, "ZIP_ROOTDIR::OpenArchive no zip archive in '%s'", WideToUtf8(stream->GetName().GetText()).GetText());
        record_ = ZIP_ARCHIVE_RECORD();
        record_.directory = this;
        lastError_ = EXTRACT_FAILED;
        return false;
    }
    if (accepted) {
        record_.entryCount = global.number_entry;
        idleHandles_.push_back(handle);
    } else {
        if (handle) unzClose(handle);
        record_.entryCount = 0;
    }
    open_ = true;
    lastError_ = 0;
    return true;
}

bool ZIP_ROOTDIR::ReadEndRecord(uint64_t* entries) {
    // minizip keeps the central directory's place to itself: read it from
    // the end record, the last one in the final 64 KiB (or the zip64
    // record its locator names), as minizip chooses it.
    const int64_t size = GetArchiveSize();
    if (size < static_cast<int64_t>(END_SIZE)) return false;
    const uint64_t window = std::min<uint64_t>(static_cast<uint64_t>(size), MAX_COMMENT + END_SIZE);
    std::vector<uint8_t> tail(window);
    const uint64_t tailStart = static_cast<uint64_t>(size) - window;
    if (!SeekArchive(tailStart) ||
        ReadArchive(tail.data(), static_cast<uint32_t>(window)) != static_cast<int32_t>(window)) {
        return false;
    }
    // Searches backwards, so the last signature wins. The extra 1 is undone by the decrement in
    // the condition: a window of 100 bytes is tried from 78 down to 0.
    for (uint64_t at = window - END_SIZE + 1; at-- > 0;) {
        const uint8_t* end = tail.data() + at;
        if (ReadLe32(end) != END_SIGNATURE) continue;
        uint64_t endPosition = tailStart + at;
        uint64_t count = ReadLe16(end + 10);
        uint64_t centralSize = ReadLe32(end + 12);
        uint64_t centralOffset = ReadLe32(end + 16);
        // The zip64 locator, when present, is the 20 bytes directly in front of the end record. If
        // the record it names cannot be read or has another signature, the 32-bit values stay in
        // force.
        if (at >= LOCATOR64_SIZE && ReadLe32(end - LOCATOR64_SIZE) == LOCATOR64_SIGNATURE) {
            uint8_t end64[END64_SIZE];
            const uint64_t end64Position = Get64(end - LOCATOR64_SIZE + 8);
            if (SeekArchive(end64Position) && ReadArchive(end64, END64_SIZE) == static_cast<int32_t>(END64_SIZE) &&
                ReadLe32(end64) == END64_SIGNATURE) {
                endPosition = end64Position;
                count = Get64(end64 + 32);
                centralSize = Get64(end64 + 40);
                centralOffset = Get64(end64 + 48);
            }
        }
        if (centralOffset > endPosition || centralSize > endPosition - centralOffset) return false;
        record_.centralSize = centralSize;
        record_.centralOffset = centralOffset;
        // The directory is taken to end right where the end record starts, so a gap shows data in
        // front of the archive: with the end record at 5000, size 300 and offset 4200, 500 bytes
        // come before it.
        record_.bytesBefore = endPosition - centralOffset - centralSize;
        *entries = count;
        return true;
    }
    return false;
}

// Gets the name tree on first use, under the lock so that two threads do not build it twice. A
// failed attempt leaves dirInfo_ null and is repeated on the next call.
ZIP_DIR_INFO* ZIP_ROOTDIR::EnsureDirInfo() {
    ZIP_DIR_INFO* info;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (dirInfo_ || !open_) return dirInfo_;
        ZIP_DIR_INFO_CACHE* type = ZIP_DIR_INFO_CACHE::Get();
        CACHE_IMP* cache = GetGlobalCache();
        if (type && cache && type->GetProviderIndex() >= 0) {
            const uint32_t high = static_cast<uint32_t>(type->GetProviderIndex()) << 24;
            dirInfo_ = static_cast<ZIP_DIR_INFO*>(cache->GetObj(fileIndex_, high, &record_));
            dirInfoCached_ = dirInfo_ != nullptr;
        }
        if (!dirInfo_) {
            // No object cache to share it through: the directory keeps its own.
            dirInfo_ = ZIP_DIR_INFO::Build(record_);
            dirInfoCached_ = false;
        }
        info = dirInfo_;
    }
    // The archive file is checked against its side file (once per run);
    // that reads the whole file, so not under the directory's lock. Only
    // the name of this thread's stream is used.
    READER* reader = info ? CurrentReader() : nullptr;
    if (reader && reader->stream) RELEASE_CHECKER::Get()->CheckArchive(*reader->stream);
    return info;
}

// --- Lookup ---

bool ZIP_ROOTDIR::FindFile(const ZIP_DIR_NODE& root, const CSTRING& path, uint32_t* value) {
    const char* text = path.GetText();
    const uint32_t length = static_cast<uint32_t>(path.GetLength());
    uint32_t at = 0;
    while (at < length && text[at] == '/') ++at;
    const ZIP_DIR_NODE* node = &root;
    for (;;) {
        const void* slash = std::memchr(text + at, '/', length - at);
        if (!slash) break;
        const uint32_t end = static_cast<uint32_t>(static_cast<const char*>(slash) - text);
        const ZIP_FOLDER_ITEM* folder = FindItem(node->folders, text + at, end - at);
        if (!folder) return false;
        node = folder->node;
        at = end + 1;
    }
    if (at == length) return false;
    const ZIP_FILE_ITEM* file = FindItem(node->files, text + at, length - at);
    if (!file) return false;
    *value = file->value;
    return true;
}

// Empty parts are passed over, so an empty path gives the root and a//b/ the same folder as a/b.
const ZIP_DIR_NODE* ZIP_ROOTDIR::FindFolder(const ZIP_DIR_NODE& root, const CSTRING& path) {
    const char* text = path.GetText();
    const uint32_t length = static_cast<uint32_t>(path.GetLength());
    const ZIP_DIR_NODE* node = &root;
    uint32_t at = 0;
    while (at < length) {
        const void* slash = std::memchr(text + at, '/', length - at);
        const uint32_t end = slash ? static_cast<uint32_t>(static_cast<const char*>(slash) - text) : length;
        if (end > at) {
            const ZIP_FOLDER_ITEM* folder = FindItem(node->folders, text + at, end - at);
            if (!folder) return nullptr;
            node = folder->node;
        }
        at = end + 1;
    }
    return node;
}

// Supports one star; a later one is compared as a plain character. The pattern *.* counts as a
// single star and so matches names without a dot too.
bool ZIP_ROOTDIR::PatternMatches(const CSTRING& patternIn, const char* name, uint32_t length) {
    CSTRING pattern = patternIn.Compare("*.*") == 0 ? CSTRING::ConstructLiteral("*") : patternIn.SlashedCopy();
    const uint32_t patternLength = static_cast<uint32_t>(pattern.GetLength());
    if (patternLength == 0) return false;
    const char* text = pattern.GetText();
    const int32_t star = pattern.FindChar('*');
    if (star < 0) return length == patternLength && EqualNoCase(name, text, length);
    if (patternLength == 1) return true;
    const uint32_t before = static_cast<uint32_t>(star);
    const uint32_t after = patternLength - before - 1;
    // Keeps the parts before and after the star from overlapping in the name: ab*ba needs four
    // characters, so aba is refused though it starts with ab and ends with ba.
    if (length < patternLength - 1) return false;
    return EqualNoCase(name, text, before) && EqualNoCase(name + length - after, text + before + 1, after);
}

// --- ROOTDIR ---

bool ZIP_ROOTDIR::CanWrite(const CSTRING&, uint32_t, int32_t) { return false; }

FILE_STREAM* ZIP_ROOTDIR::Open(const CSTRING& path, uint32_t flags, int32_t) {
    lastError_ = 0;
    ZIP_DIR_INFO* info = EnsureDirInfo();
    uint32_t value = 0;
    if (!info || !FindFile(info->GetRoot(), path, &value)) {
        lastError_ = DEVICE_NOT_FOUND;
        return nullptr;
    }
    std::unique_ptr<ZIP_ENTRY_REF> entry(new ZIP_ENTRY_REF(this, value));
    if (!entry->Read() || !entry->OpenEntry()) {
        lastError_ = FILE_OPEN_FAILED;
        return nullptr;
    }
    // Stored data needs no decompression, so it is served as a window over a clone of the archive
    // stream. The entry was still opened above, because that checks the local header and yields
    // the data start; it is closed and its handle returned when this function leaves.
    if (entry->GetMethod() == ZIP_ENTRY_REF::METHOD_STORED && IsArchiveSeekable()) {
        const uint64_t length = entry->GetUncompressedSize();
        const uint64_t dataStart = entry->GetDataStart();
        const int64_t archiveSize = GetArchiveSize();
        if (archiveSize < 0 || dataStart > static_cast<uint64_t>(archiveSize) ||
            length > static_cast<uint64_t>(archiveSize) - dataStart) {
            lastError_ = FILE_OPEN_FAILED;
            return nullptr;
        }
        // A stream that cannot be cloned serves the entry through minizip.
        if (FILE_STREAM* clone = CloneArchiveStream()) {
            // The clone covers the whole underlying stream, while the data start counts from the
            // archive, so baseOffset_ is added.
            return new ZIP_WINDOW_STREAM(clone, dataStart + baseOffset_, length,
                                         Utf8ToWString(path.GetText(), path.GetLength()), flags, entry->GetCrc32());
        }
    }
    // Read before the call below, as arguments are evaluated in no fixed order and release empties
    // the pointer.
    const uint64_t size = entry->GetUncompressedSize();
    return new ZIP_ENTRY_STREAM(size, path, entry.release(), this, flags);
}

bool ZIP_ROOTDIR::DeleteFile(const CSTRING&) { return false; }
bool ZIP_ROOTDIR::CreateDirectory(const CSTRING&) { return false; }
bool ZIP_ROOTDIR::DeleteDirectory(const CSTRING&, bool) { return false; }
bool ZIP_ROOTDIR::CopyTree(const CSTRING&, const CSTRING&) { return false; }
bool ZIP_ROOTDIR::SetFileTime(const CSTRING&, const DATETIMETYPE&) { return false; }
ROOTDIR* ZIP_ROOTDIR::OpenSubDirectory(const WSTRING&) { return nullptr; }
bool ZIP_ROOTDIR::Rename(const CSTRING&, const CSTRING&) { return false; }
bool ZIP_ROOTDIR::UsesAlternateIo() { return false; }
int64_t ZIP_ROOTDIR::TotalBytes() { return 0; }
int64_t ZIP_ROOTDIR::FreeBytes() { return 0; }
bool ZIP_ROOTDIR::IsAccessible() { return true; }
bool ZIP_ROOTDIR::Refresh() { return true; }
int32_t ZIP_ROOTDIR::GetLastError() { return lastError_; }
void ZIP_ROOTDIR::SetOwnerRoot(FILESYS_ROOT* root) { owner_ = root; }
FILESYS_ROOT* ZIP_ROOTDIR::GetOwnerRoot() { return owner_; }

DIR_LISTING* ZIP_ROOTDIR::ListFiles(const CSTRING& folder, const CSTRING& pattern) {
    return List(folder, pattern, false);
}

DIR_LISTING* ZIP_ROOTDIR::ListDirs(const CSTRING& folder, const CSTRING& pattern) {
    return List(folder, pattern, true);
}

// Lists the direct children of one folder, either files or subfolders. Null stands for an archive
// that is not open, an unknown folder and also for no match, since the listing is made at the
// first matching name.
DIR_LISTING* ZIP_ROOTDIR::List(const CSTRING& folder, const CSTRING& pattern, bool folders) {
    if (!open_) return nullptr;
    ZIP_DIR_INFO* info = EnsureDirInfo();
    const ZIP_DIR_NODE* node = info ? FindFolder(info->GetRoot(), folder) : nullptr;
    if (!node) return nullptr;
    std::vector<const char*> names;
    if (folders) {
        for (const ZIP_FOLDER_ITEM& item : node->folders) names.push_back(item.name);
    } else {
        for (const ZIP_FILE_ITEM& item : node->files) names.push_back(item.name);
    }
    DIR_LISTING* listing = nullptr;
    const WSTRING wideFolder = Utf8ToWString(folder.GetText(), folder.GetLength());
    for (const char* name : names) {
        const uint32_t length = static_cast<uint32_t>(std::strlen(name));
        if (!PatternMatches(pattern, name, length)) continue;
        if (!listing) listing = new DIR_LISTING();
        DIR_ENTRY entry;
        entry.name = Utf8ToWString(name, static_cast<int32_t>(length));
        entry.key = PathCombine(wideFolder, entry.name);
        listing->emplace(entry.key, entry);
    }
    return listing;
}

// Files are looked up before folders, so a file wins if both share a name. An entry is read but
// not opened: size, checksum and time come from the central record. A record that cannot be read
// gives null, while an unusable date merely leaves the two times as FILE_INFO initialises them.
FILE_INFO* ZIP_ROOTDIR::GetFileInfo(const CSTRING& path) {
    if (path.IsEmpty()) return nullptr;
    ZIP_DIR_INFO* info = EnsureDirInfo();
    if (!info) return nullptr;
    uint32_t value = 0;
    if (FindFile(info->GetRoot(), path, &value)) {
        ZIP_ENTRY_REF entry(this, value);
        if (!entry.Read()) return nullptr;
        FILE_INFO* result = new FILE_INFO();
        result->size = static_cast<int64_t>(entry.GetUncompressedSize());
        result->checksum = entry.GetCrc32();
        DATETIMETYPE modified;
        if (entry.GetModifiedUtc(&modified)) {
            result->created = modified;
            result->modified = modified;
        }
        return result;
    }
    if (FindFolder(info->GetRoot(), path)) {
        FILE_INFO* result = new FILE_INFO();
        result->directory = 1;
        return result;
    }
    return nullptr;
}

// Covers the archive as a whole and ignores the path, so entries of one archive get the same
// fingerprint here.
void ZIP_ROOTDIR::Fingerprint(const CSTRING&, HASH128& hash) {
    READER* reader = CurrentReader();
    if (reader && reader->stream) reader->stream->Fingerprint(hash);
}
