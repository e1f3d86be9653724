// ZIP_ROOTDIR: a read-only directory over one zip archive held in a stream.
//
// The archive is read through minizip over this directory's I/O callbacks.
// Every thread reads through its own reader: the thread that opened the
// archive uses the archive stream itself, any other thread a clone of it
// made on its first use (a thread whose clone cannot be made fails its
// reads; it never shares another thread's stream). Positions seen by
// minizip are relative to the archive start, `base offset` bytes into the
// stream.
//
// Paths are found through the archive's directory tree (ZIP_DIR_INFO),
// fetched once and shared through the object cache. Names compare without
// regard to ASCII case. Stored entries of a seekable archive open as a
// window onto the archive (ZIP_WINDOW_STREAM), every other entry as a
// decompressing ZIP_ENTRY_STREAM. Streams handed out must be destroyed
// before the directory.
//
// Everything read from the archive is bounds-checked: records must lie
// inside the central directory, offsets inside the archive, and reads of a
// thread that holds a BufferRange block must stay inside that block.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include "filesys/rootdir.h"
#include "platform/critical_section.h"

class FILE_STREAM;
class ZIP_DIR_INFO;
class ZIP_ROOTDIR;
struct ZIP_DIR_NODE;

// What the directory tree build needs to know of an archive. Offsets are
// from the start of the archive as its records state them; the central
// directory itself lies `bytesBefore` bytes further into the data.
struct ZIP_ARCHIVE_RECORD {
    ZIP_ROOTDIR* directory = nullptr;
    uint64_t entryCount = 0;
    uint64_t centralSize = 0;
    uint64_t centralOffset = 0;
    uint64_t bytesBefore = 0;
};

class ZIP_ROOTDIR : public ROOTDIR {
public:
    // An empty directory without an archive.
    static ZIP_ROOTDIR* Create();
    ~ZIP_ROOTDIR() override;

    // Takes the stream over (also on failure) and opens the archive that
    // starts baseOffset bytes into it. False with last error 14 when there
    // is no readable archive.
    [[nodiscard]] bool OpenArchive(FILE_STREAM* stream, uint32_t baseOffset);
    // Reads [offset, offset + length) of the archive into a block of the
    // calling thread's reader, which then serves that thread's reads and
    // seeks from it (and refuses any outside it). False, and no block, when
    // the range could not be read whole.
    bool BufferRange(uint64_t offset, uint32_t length);
    // Drops the calling thread's block.
    void DropBuffer();
    // The directory tree, fetched on first use under the directory's lock;
    // null without an archive. The first fetch also hands the archive to
    // the release checker.
    ZIP_DIR_INFO* EnsureDirInfo();

    const ZIP_ARCHIVE_RECORD& GetArchiveRecord() const { return record_; }
    // The archive's file index (FILECACHE::GetFileIndex of its stream's
    // fingerprint); 0 before an archive was opened.
    uint32_t GetFileIndex() const { return fileIndex_; }
    uint32_t GetBaseOffset() const { return static_cast<uint32_t>(baseOffset_); }

    // The calling thread's reader, positions relative to the archive start.
    // ReadArchive answers the count (short only at the end) or -1.
    int32_t ReadArchive(void* buffer, uint32_t length);
    bool SeekArchive(uint64_t position);
    // The calling thread's position, -1 when unknown.
    int64_t TellArchive();
    // The archive's size (the stream's size less the base offset), -1 when
    // unknown.
    int64_t GetArchiveSize();
    // Whether the calling thread's archive stream can seek.
    bool IsArchiveSeekable();
    // A clone of the calling thread's archive stream, or null.
    FILE_STREAM* CloneArchiveStream();
    // The name of the calling thread's archive stream.
    WSTRING GetArchiveName();

    // A minizip handle of the archive for one entry at a time (made on
    // demand, kept for reuse), or null; give it back with ReleaseHandle.
    void* AcquireHandle();
    void ReleaseHandle(void* handle);

    // ROOTDIR
    bool CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    [[nodiscard]] bool DeleteFile(const CSTRING& path) override;
    [[nodiscard]] bool CreateDirectory(const CSTRING& path) override;
    [[nodiscard]] bool DeleteDirectory(const CSTRING& path, bool contentsOnly) override;
    [[nodiscard]] bool CopyTree(const CSTRING& source, const CSTRING& target) override;
    DIR_LISTING* ListFiles(const CSTRING& folder, const CSTRING& pattern) override;
    DIR_LISTING* ListDirs(const CSTRING& folder, const CSTRING& pattern) override;
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    [[nodiscard]] bool SetFileTime(const CSTRING& path, const DATETIMETYPE& time) override;
    // The calling thread's archive stream's fingerprint (the path is not
    // used).
    void Fingerprint(const CSTRING& path, HASH128& hash) override;
    ROOTDIR* OpenSubDirectory(const WSTRING& path) override;
    bool UsesAlternateIo() override;
    int64_t TotalBytes() override;
    int64_t FreeBytes() override;
    [[nodiscard]] bool Rename(const CSTRING& from, const CSTRING& to) override;
    bool IsAccessible() override;
    bool Refresh() override;
    int32_t GetLastError() override;
    void SetOwnerRoot(FILESYS_ROOT* root) override;
    FILESYS_ROOT* GetOwnerRoot() override;

    // Lookups in the tree (a path's leading '/' characters are skipped).
    // The central-record offset of a file; false when there is none.
    static bool FindFile(const ZIP_DIR_NODE& root, const CSTRING& path, uint32_t* value);
    // The folder node of a path (empty components skipped; "" is the root).
    static const ZIP_DIR_NODE* FindFolder(const ZIP_DIR_NODE& root, const CSTRING& path);
    // Case-insensitive pattern match of the listings: "*" and "*.*" match
    // everything, otherwise only the first '*' is a wildcard; an empty
    // pattern matches nothing.
    static bool PatternMatches(const CSTRING& pattern, const char* name, uint32_t length);

private:
    struct READER {
        FILE_STREAM* stream = nullptr;  // owned by the record unless the archive stream
        uint8_t* buffer = nullptr;
        uint64_t bufferStart = 0;  // absolute stream offsets
        uint64_t bufferEnd = 0;
        uint64_t bufferPosition = 0;
    };

    ZIP_ROOTDIR();
    READER* CurrentReader();
    DIR_LISTING* List(const CSTRING& folder, const CSTRING& pattern, bool folders);

    // A new minizip handle over this directory's I/O callbacks, or null.
    void* OpenHandle();
    // Fills the central directory's place from the end record; false when
    // there is none that fits the archive.
    bool ReadEndRecord(uint64_t* entries);

    std::atomic<int32_t> lastError_{0};
    platform::CRITICAL_SECTION lock_;  // the reader map, the handle pool, the first tree fetch
    std::map<uint32_t, READER> readers_;
    READER own_;
    uint32_t openingThread_ = 0;
    FILESYS_ROOT* owner_ = nullptr;
    uint64_t baseOffset_ = 0;
    bool open_ = false;  // OpenArchive succeeded
    std::vector<void*> idleHandles_;
    ZIP_ARCHIVE_RECORD record_;
    ZIP_DIR_INFO* dirInfo_ = nullptr;
    bool dirInfoCached_ = false;  // held from the object cache, else owned
    uint32_t fileIndex_ = 0;
};
