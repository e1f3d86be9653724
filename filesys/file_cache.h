// FILECACHE: the process-wide file cache. Files opened as cached
// (CACHEDFILE) are read in chunks of 4096 bytes that live in the object
// cache under this type, so every stream over one file shares them. The
// chunks used while the program starts are written into "FILECACHE" once
// the Running phase is reached, and that file is read back at the first
// cached read of the next start, so start-up reads come from memory.
//
// Its identity map gives every distinct file fingerprint a small file index
// (1, 2, 3 ... in order of first use; 0 means no index was asked for),
// which identifies a file in the chunk ids; the zip directories key their
// directory trees by it too.
//
// The root directory factory makes the instance (Create) when it is built
// and destroys it with itself; code that needs it before that makes it the
// same way. One mutex guards the identity map, the counters, the held
// chunks and the flags: chunks are made and marked on the threads that read
// cached files, the save runs on the main thread. The load runs once, under
// a lock of its own, so that readers arriving meanwhile wait for it.
//
// "FILECACHE": version (2 MD5, 3 HASH128) and chunk size, then records of
// length, chunk number, file fingerprint, data checksum and data; all
// integers little-endian, records sorted by file index and chunk number.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "basic/hash128.h"
#include "basic/kvstring.h"
#include "kvcore/implementation/cacheobj.h"

class BOOL_VALUE_MODEL;
class CACHEDFILE;
class FILECHUNK;
class FILESYS_ROOT;
class FILE_STREAM;

class FILECACHE : public CACHEOBJ_PROVIDER {
public:
    enum : uint32_t {
        FILECACHE_VERSION_MD5 = 2,
        FILECACHE_VERSION_FASTCRC = 3,
    };
    static constexpr uint32_t CHUNK_SHIFT = 12;
    // No record longer than this is read from "FILECACHE", nor more bytes
    // of it than this.
    static constexpr uint32_t LOAD_LIMIT = 1000000;
    static constexpr uint32_t HEADER_SIZE = 8;
    static constexpr uint32_t RECORD_HEADER_SIZE = 40;
    static constexpr uint32_t LOAD_BLOCK_SHIFT = 20;
    static constexpr uint32_t SAVE_BUFFER_SIZE = 65536;

    // A new instance with chunk shift 12, published as the process-wide
    // one: registers its type with the object cache (again at first need
    // when there is no cache yet), makes the two flag models and registers
    // Save for Running and RegisterModels for Startup with the director.
    static FILECACHE* Create();
    // The process-wide instance, or null.
    static FILECACHE* GetInstance();
    // The process-wide instance, made when there is none.
    static FILECACHE* GetOrCreate();

    // Withdraws the models and itself from the process-wide pointer, gives
    // back the chunks still held and unregisters the type, which drops
    // every unused chunk.
    ~FILECACHE() override;
    FILECACHE(const FILECACHE&) = delete;
    FILECACHE& operator=(const FILECACHE&) = delete;

    // The object cache's miss: CreateObject with the asking CACHEDFILE.
    CACHEOBJ* Create(uint32_t idLow, uint32_t idHigh, void* extra) override;
    const char* GetName() const override { return "FILECACHE"; }

    // A chunk of that id read from the cached file at chunk idLow; null
    // when the read gave nothing. Counts a change unless the file is not
    // persisted.
    FILECHUNK* CreateObject(uint32_t idLow, uint32_t idHigh, CACHEDFILE* file);
    // Fills a present chunk of length 0 the same way; true when it holds
    // data afterwards.
    [[nodiscard]] bool ReadChunk(uint32_t chunkNumber, uint32_t fileWord, FILECHUNK* chunk, CACHEDFILE* file);

    // The index of the fingerprint; a new fingerprint gets the map's new
    // element count.
    uint32_t GetFileIndex(const HASH128& fingerprint);
    // The fingerprint that has the index; false for an index never given.
    bool GetFingerprintOfIndex(uint32_t index, HASH128* fingerprint);
    uint32_t GetFileCount();

    // A chunk went into use: marked while start-up lasts, and held (one
    // more reference) with reference_during_startup.
    void OnChunkUsed(FILECHUNK* chunk);
    // Reads "FILECACHE" into the object cache; runs once.
    void Load();
    // Reads the content of "FILECACHE" from the stream (taken over) into
    // the object cache: Load once the file is open.
    void LoadStream(FILE_STREAM* stream);
    // Writes the persistable chunks used during start-up into "FILECACHE"
    // when enough changed, then lets go of the held chunks. The Running
    // phase callback.
    void Save();
    // Attaches the flags as "debug"."file_cache_saved" and
    // "debug"."file_cache_loaded". The Startup phase callback.
    void RegisterModels();
    // "%s[%d]" of an empty file name and the chunk number.
    static CSTRING GetChunkName(const FILECHUNK* chunk);

    uint32_t GetChunkShift() const { return chunkShift_; }
    uint32_t GetChunkSize() const { return 1u << chunkShift_; }
    // The type number in the object cache (registering now when needed);
    // -1 without an object cache.
    int32_t GetTypeNumber();
    // The high word of the chunk ids of a file index.
    uint32_t MakeFileWord(uint32_t fileIndex);
    bool IsLoadAttempted() const { return loadAttempted_.load(std::memory_order_acquire); }
    // One more chunk read from storage for a persisted file.
    void CountChange();
    int32_t GetChangedCount();
    // Drops every unreferenced chunk.
    void DropUnusedChunks();
    BOOL_VALUE_MODEL* GetSavedFlag() const { return savedFlag_.get(); }
    BOOL_VALUE_MODEL* GetLoadedFlag() const { return loadedFlag_.get(); }

private:
    explicit FILECACHE(uint32_t chunkShift);

    typedef std::array<uint8_t, 16> KEY;

    // The root that holds "FILECACHE", or null; with `mount` the folder
    // setting's directory is mounted into "preload" first.
    FILESYS_ROOT* FindCacheRoot(bool mount);
    // Reads the records that follow the header of a known version; the
    // number of chunks entered into the object cache.
    uint32_t LoadRecords(CACHEDFILE& file, uint32_t version, uint32_t limit, bool keepReference);
    // Writes the file through a temporary file renamed over it.
    void WriteFile(FILESYS_ROOT* root, uint32_t version, const std::vector<FILECHUNK*>& chunks);
    // Fills a chunk from the cached file at its chunk number.
    int32_t FillChunk(FILECHUNK* chunk, uint32_t chunkNumber, CACHEDFILE* file);
    // Sets the loaded flag model, on the main thread.
    void PublishLoadedFlag();

    const uint32_t chunkShift_;

    std::mutex mutex_;
    std::map<KEY, uint32_t> indices_;
    // Fingerprints by index - 1.
    std::vector<HASH128> fingerprints_;
    int32_t changedCount_ = 0;
    bool holdUsedChunks_ = false;
    bool startupOver_ = false;
    bool enabled_ = false;
    bool loaded_ = false;
    std::vector<FILECHUNK*> heldChunks_;

    std::atomic<bool> loadAttempted_{false};
    std::mutex loadMutex_;
    // Serialises fills of chunks of length 0.
    std::mutex fillMutex_;

    std::unique_ptr<BOOL_VALUE_MODEL> savedFlag_;
    std::unique_ptr<BOOL_VALUE_MODEL> loadedFlag_;
    bool modelsPublished_ = false;
};
