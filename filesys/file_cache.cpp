/*
 * Keeps pieces of files as chunks in the global object cache and carries them from one run to the
 * next in a "FILECACHE" file. A chunk's id is its number in the file plus a word holding the cache
 * type and a file index, which the identity map hands out per fingerprint. Load reads the saved
 * file once and checks each record; Save, run from a phase callback, ends the tracking of used
 * chunks, collects those worth keeping and replaces the file by renames. mutex_ guards the
 * identity map, the change count and the held chunks, loadMutex_ makes readers wait for the load,
 * and fillMutex_ serializes the filling of shared chunks.
 */
#include "filesys/file_cache.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/string_format.h"
#include "databind/value_models.h"
#include "filesys/buffered_write_stream.h"
#include "filesys/cached_file.h"
#include "filesys/file_chunk.h"
#include "filesys/filesys_root.h"
#include "filesys/md5_context.h"
#include "filesys/replace_file.h"
#include "filesys/rootdir_factory.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/cache_iterator.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

// Set by Create and cleared by the destructor. Callbacks look the instance up here each time
// instead of keeping a pointer that could outlive it.
std::atomic<FILECACHE*> g_fileCache{nullptr};
// Keeps two GetOrCreate calls from both finding no instance. Create does not take it itself.
std::mutex g_createMutex;

const char FILE_NAME[] = "FILECACHE";
const char NEW_FILE_NAME[] = "FILECACHE.new";
// The previous file's name between the two renames in WriteFile.
const char OLD_FILE_NAME[] = "FILECACHE.old";

void PutU32(uint8_t* out, uint32_t value) {
    // Lowest byte first whatever the host: 0x00010203 is stored as 03 02 01 00. GetU32 reverses
    // it.
    for (int byte = 0; byte < 4; ++byte) out[byte] = static_cast<uint8_t>(value >> (8 * byte));
}

uint32_t GetU32(const uint8_t* in) {
    return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
           (static_cast<uint32_t>(in[3]) << 24);
}

void PutHash(uint8_t* out, const HASH128& hash) {
    PutU32(out, hash.h0);
    PutU32(out + 4, hash.h1);
    PutU32(out + 8, hash.h2);
    PutU32(out + 12, hash.h3);
}

HASH128 GetHash(const uint8_t* in) {
    HASH128 hash;
    hash.h0 = GetU32(in);
    hash.h1 = GetU32(in + 4);
    hash.h2 = GetU32(in + 8);
    hash.h3 = GetU32(in + 12);
    return hash;
}

std::array<uint8_t, 16> KeyOf(const HASH128& hash) {
    std::array<uint8_t, 16> key{};
    PutHash(key.data(), hash);
    return key;
}

// The 16-byte checksum of a record's data in the file's version.
void Checksum(uint32_t version, const uint8_t* data, uint32_t length, uint8_t out[16]) {
    // Every version but MD5 takes the HASH128 path below, so callers settle that the version is a
    // known one before they come here.
    if (version == FILECACHE::FILECACHE_VERSION_MD5) {
        MD5_CONTEXT context;
        context.Init();
        context.Update(data, length);
        context.Final();
        std::memcpy(out, context.digest, 16);
        return;
    }
    HASH128 hash;
    hash.Update(data, length);
    PutHash(out, hash);
}

bool ReadExactly(FILE_STREAM& stream, void* buffer, uint32_t length) {
    // A short count and a negative error code both differ from the length, so callers need only
    // one test.
    return stream.Read(buffer, length) == static_cast<int32_t>(length);
}

bool WriteExactly(FILE_STREAM& stream, const void* data, uint32_t length) {
    return stream.Write(data, length) == static_cast<int32_t>(length);
}

bool FileExists(FILESYS_ROOT* root, const char* name) {
    // Existence is tested by opening: a file that is there but cannot be opened counts as absent.
    FILE_STREAM* probe = root->Open(CSTRING::ConstructCopy(name), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false);
    delete probe;
    return probe != nullptr;
}

void SaveAtRunning(void*) {
    if (FILECACHE* cache = FILECACHE::GetInstance()) cache->Save();
}

void RegisterModelsAtStartup(void*) {
    if (FILECACHE* cache = FILECACHE::GetInstance()) cache->RegisterModels();
}

// The file's chunks in file order: high word (signed) first, then low word.
bool ChunkIdLess(const FILECHUNK* a, const FILECHUNK* b) {
    // The type is the top byte of the high word, so the signed compare puts types from 0x80 up
    // first: 0x80000001 sorts before 0x05000001.
    const int32_t highA = static_cast<int32_t>(a->GetIdHigh());
    const int32_t highB = static_cast<int32_t>(b->GetIdHigh());
    if (highA != highB) return highA < highB;
    return a->GetIdLow() < b->GetIdLow();
}

}  // namespace

// --- Instance ---

FILECACHE* FILECACHE::Create() {
    FILECACHE* cache = new FILECACHE(CHUNK_SHIFT);
    g_fileCache.store(cache);
    // Registered after publishing: a phase already entered runs at once.
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC save{PHASE_RUNNING, nullptr, PHASE_AUTO_RELEASE, 10000};
        director->RegisterPhaseCallback(nullptr, NewCallback(static_cast<void*>(nullptr), &SaveAtRunning), &save);
        const PHASE_CALLBACK_SPEC models{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(nullptr, NewCallback(static_cast<void*>(nullptr), &RegisterModelsAtStartup),
                                        &models);
    }
    return cache;
}

FILECACHE* FILECACHE::GetInstance() { return g_fileCache.load(); }

FILECACHE* FILECACHE::GetOrCreate() {
    std::lock_guard<std::mutex> guard(g_createMutex);
    FILECACHE* cache = g_fileCache.load();
    return cache ? cache : Create();
}

FILECACHE::FILECACHE(uint32_t chunkShift)
    : chunkShift_(chunkShift), savedFlag_(new BOOL_VALUE_MODEL), loadedFlag_(new BOOL_VALUE_MODEL) {
    // The object cache may not exist yet; GetTypeNumber then tries the registration again.
    RegisterWithCache();
}

FILECACHE::~FILECACHE() {
    FILECACHE* self = this;
    // Clears the global only while it still names this object, so the end of one instance cannot
    // hide another that was published since.
    g_fileCache.compare_exchange_strong(self, nullptr);
    // The models are withdrawn while the pointers to them are still held, before the resets below.
    if (modelsPublished_) {
        WithdrawGroupChild("debug", "file_cache_saved", savedFlag_.get());
        WithdrawGroupChild("debug", "file_cache_loaded", loadedFlag_.get());
    }
    savedFlag_.reset();
    loadedFlag_.reset();
    // Chunks still held (no save ran) are given back, so that dropping the
    // type frees them too.
    if (CACHE_IMP* cache = GetGlobalCache()) {
        if (GetProviderIndex() >= 0) {
            for (FILECHUNK* chunk : heldChunks_) cache->Release(chunk);
        }
    }
    heldChunks_.clear();
    UnregisterFromCache();
}

int32_t FILECACHE::GetTypeNumber() {
    if (GetProviderIndex() < 0) {
        // The object cache may have come after the file cache.
        std::lock_guard<std::mutex> guard(mutex_);
        // Asked again under the lock, so that two threads arriving together register once.
        if (GetProviderIndex() < 0) RegisterWithCache();
    }
    return GetProviderIndex();
}

uint32_t FILECACHE::MakeFileWord(uint32_t fileIndex) {
    const int32_t type = GetTypeNumber();
    const uint32_t typeByte = type < 0 ? CACHEOBJ::NO_PROVIDER : static_cast<uint32_t>(type);
    // Type 5 and file index 3 give 0x05000003. WriteFile masks the type off again to get back to
    // the index.
    return (typeByte << 24) | (fileIndex & 0xFFFFFFu);
}

// --- Identity map ---

uint32_t FILECACHE::GetFileIndex(const HASH128& fingerprint) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Indices start at 1. The third distinct fingerprint gets 3 and lands in fingerprints_[2]; a
    // known one keeps its index, as emplace then inserts nothing. The map and the vector must grow
    // together, or the index lookup would return the wrong fingerprint.
    const auto inserted = indices_.emplace(KeyOf(fingerprint), static_cast<uint32_t>(indices_.size() + 1));
    if (inserted.second) fingerprints_.push_back(fingerprint);
    return inserted.first->second;
}

bool FILECACHE::GetFingerprintOfIndex(uint32_t index, HASH128* fingerprint) {
    std::lock_guard<std::mutex> guard(mutex_);
    // 0 is no file's index, and the subtraction below would wrap on it.
    if (index == 0 || index > fingerprints_.size()) return false;
    *fingerprint = fingerprints_[index - 1];
    return true;
}

uint32_t FILECACHE::GetFileCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return static_cast<uint32_t>(fingerprints_.size());
}

// --- Chunks ---

void FILECACHE::CountChange() {
    // Takes mutex_, so it must not be called with that lock held.
    std::lock_guard<std::mutex> guard(mutex_);
    ++changedCount_;
}

int32_t FILECACHE::GetChangedCount() {
    std::lock_guard<std::mutex> guard(mutex_);
    return changedCount_;
}

int32_t FILECACHE::FillChunk(FILECHUNK* chunk, uint32_t chunkNumber, CACHEDFILE* file) {
    // Widened before the shift: with a shift of 16, chunk 65536 starts at 4 GiB, which 32 bits
    // cannot hold.
    const int64_t offset = static_cast<int64_t>(static_cast<uint64_t>(chunkNumber) << chunkShift_);
    const int32_t got = file->ReadBlock(offset, chunk->GetData(), chunk->GetCapacity());
    // The length is set only when bytes arrived. After the end of the file or a failed read it is
    // left alone, so ReadChunk will try an unfilled chunk again.
    if (got <= 0) return got;
    chunk->SetLength(static_cast<uint32_t>(got));
    // Only data read from storage is a change: probing the chunk after the
    // end of a file is not, or a start served from "FILECACHE" would
    // rewrite it.
    if (!file->IsNotPersisted()) CountChange();
    return got;
}

CACHEOBJ* FILECACHE::Create(uint32_t idLow, uint32_t idHigh, void* extra) {
    // The extra pointer comes through the cache untyped and must be a CACHEDFILE or null.
    return CreateObject(idLow, idHigh, static_cast<CACHEDFILE*>(extra));
}

FILECHUNK* FILECACHE::CreateObject(uint32_t idLow, uint32_t idHigh, CACHEDFILE* file) {
    if (!file) return nullptr;
    const uint32_t size = GetChunkSize();
    // Without the PERSISTABLE flag Save passes the chunk over, which keeps data of files marked as
    // not persisted out of "FILECACHE".
    FILECHUNK* chunk = new FILECHUNK(size, file->IsNotPersisted() ? 0 : FILECHUNK::PERSISTABLE);
    chunk->SetId(idLow, idHigh);
    // A chunk with a buffer of another size, or without a single byte of data, is deleted here and
    // not handed to the cache. A short last chunk of a file is fine.
    if (chunk->GetCapacity() == size && FillChunk(chunk, idLow, file) > 0) return chunk;
    delete chunk;
    return nullptr;
}

bool FILECACHE::ReadChunk(uint32_t chunkNumber, uint32_t fileWord, FILECHUNK* chunk, CACHEDFILE* file) {
    (void)fileWord;
    if (!chunk || !file) return false;
    // Chunks are shared: one thread fills, the others find it filled.
    std::lock_guard<std::mutex> guard(fillMutex_);
    // Length 0 means not yet filled. A thread that waited for the lock finds the length set and
    // does not read again.
    if (chunk->GetLength() != 0) return true;
    chunk->Reserve(GetChunkSize());
    if (chunk->GetCapacity() == 0) return false;
    return FillChunk(chunk, chunkNumber, file) > 0;
}

void FILECACHE::OnChunkUsed(FILECHUNK* chunk) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Use counts only until Save has begun, so the used mark means "needed during start-up".
    if (startupOver_) return;
    chunk->MarkUsed();
    if (!holdUsedChunks_) return;
    if (CACHE_IMP* cache = GetGlobalCache()) {
        // Each entry in heldChunks_ stands for one reference, given back by Save or the
        // destructor. A chunk used several times is listed several times.
        cache->AddRef(chunk);
        heldChunks_.push_back(chunk);
    }
}

void FILECACHE::DropUnusedChunks() {
    CACHE_IMP* cache = GetGlobalCache();
    const int32_t type = GetProviderIndex();
    if (cache && type >= 0) cache->DropProviderIdle(type, 0, 0);
}

CSTRING FILECACHE::GetChunkName(const FILECHUNK* chunk) {
    // Only the chunk number tells names apart, so equal numbers from two files look alike in the
    // log; a null chunk shows as -1.
    return FormatString("%s[%d]", "", chunk ? static_cast<int32_t>(chunk->GetIdLow()) : -1);
}

// --- The cache root ---

FILESYS_ROOT* FILECACHE::FindCacheRoot(bool mount) {
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return nullptr;
    WSTRING direct;
    ReadConfigText(u"filecache", u"use_root_directly", &direct);
    // A root named directly wins over the folder setting, and nothing is mounted for it.
    if (!direct.IsEmpty()) return fileSystem->GetRoot(direct.ToNarrow());
    WSTRING folder;
    ReadConfigText(u"folders", u"filecache", &folder);
    // With neither setting there is no root: Load then returns before it sets enabled_, and Save
    // writes nothing.
    if (folder.IsEmpty()) return nullptr;
    FILESYS_ROOT* root = fileSystem->GetRoot("preload");
    // Load asks for the mount and Save does not, so the folder is not mounted a second time.
    if (mount && root) {
        ROOTDIR_FACTORY* factory = GetRootDirFactory();
        ROOTDIR* directory = factory ? factory->CreateOsRoot(folder, false, true, 0) : nullptr;
        if (directory) root->Mount(directory, 100);
    }
    return root;
}

// --- Load ---

void FILECACHE::PublishLoadedFlag() {
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    // With no main thread to hand over to, or when already on it, the flag is set right here.
    if (!main || main->IsCurrentThread()) {
        loadedFlag_->Set(true);
        return;
    }
    // Viewers of the model live on the main thread. The instance is looked
    // up again there: it may be gone by then.
    WORKER_THREAD::CallOnThread(main, 0, []() {
        if (FILECACHE* cache = FILECACHE::GetInstance()) {
            bool loaded;
            {
                // The value is copied under the lock and the model set after it, so that code
                // reacting to the change does not run with mutex_ held.
                std::lock_guard<std::mutex> guard(cache->mutex_);
                loaded = cache->loaded_;
            }
            if (loaded) cache->loadedFlag_->Set(true);
        }
    });
}

void FILECACHE::Load() {
    // Readers that come while the load runs wait for it.
    std::lock_guard<std::mutex> loadGuard(loadMutex_);
    if (loadAttempted_.load(std::memory_order_acquire)) return;
    // Sets the flag on every way out, failures included, so the load is tried only once. Being
    // declared after loadGuard, it is destroyed first: the flag is set before waiting readers get
    // the lock.
    struct ATTEMPTED {
        std::atomic<bool>& flag;
        ~ATTEMPTED() { flag.store(true, std::memory_order_release); }
    } attempted{loadAttempted_};

    FILESYS_ROOT* root = FindCacheRoot(true);
    if (!root) return;
    const bool hold = ReadConfigBool(u"filecache", u"reference_during_startup", false);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Save may already have run; holding chunks after that would leave them without the
        // release it does.
        holdUsedChunks_ = hold && !startupOver_;
        // Set even when there is no file to load, so that a first run can write one.
        enabled_ = true;
    }
    // This has to precede the open: an interruption between WriteFile's two renames leaves no file
    // under this name.
    RestoreInterruptedReplace(*root, CSTRING::ConstructCopy(FILE_NAME));
    FILE_STREAM* stream =
        root->Open(CSTRING::ConstructCopy(FILE_NAME), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false);
    if (!stream) return;
    LoadStream(stream);
}

void FILECACHE::LoadStream(FILE_STREAM* stream) {
    const int64_t size = stream->GetSize();
    // The bound for a record's length. A negative size gives 0, so the first record with any data
    // ends the load.
    const uint32_t limit = size < 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(size, LOAD_LIMIT));
    CACHEDFILE file(stream, LOAD_BLOCK_SHIFT, true, true);
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Says that a file was found and opened, not that its records were good. Save's write_once
        // test goes by it.
        loaded_ = true;
    }
    PublishLoadedFlag();
    const bool keepReference = ReadConfigBool(u"filecache", u"keep_reference", false);

    uint8_t header[HEADER_SIZE];
    // Chunk numbers are positions in units of the chunk size. In a file written with another size,
    // the same number would mean a different offset.
    if (!ReadExactly(file, header, HEADER_SIZE) || GetU32(header + 4) != GetChunkSize()) return;
    const uint32_t version = GetU32(header);
    const bool known = version == FILECACHE_VERSION_MD5 || version == FILECACHE_VERSION_FASTCRC;
    // The type number goes into every chunk's id, so no records are loaded without one.
    const uint32_t count = known && GetTypeNumber() >= 0 ? LoadRecords(file, version, limit, keepReference) : 0;
    LOG(file, 3, "%d filechunks are readed (%d bytes)", static_cast<int32_t>(count), static_cast<int32_t>(size));
}

uint32_t FILECACHE::LoadRecords(CACHEDFILE& file, uint32_t version, uint32_t limit, bool keepReference) {
    CACHE_IMP* cache = GetGlobalCache();
    if (!cache) return 0;
    uint32_t count = 0;
    for (;;) {
        // The length is at offset 0, the chunk number at 4, the fingerprint at 8 and the checksum
        // at 24; the data follows. WriteFile must keep the same layout.
        uint8_t record[RECORD_HEADER_SIZE];
        if (!ReadExactly(file, record, RECORD_HEADER_SIZE)) break;
        const uint32_t length = GetU32(record);
        // A record longer than a chunk would serve wrong bytes at the chunk
        // boundary; one longer than the file is damage.
        if (length > limit || length > GetChunkSize()) break;
        const uint32_t chunkNumber = GetU32(record + 4);
        // File indices hold for one run only, so the stored fingerprint is mapped to this run's
        // index.
        const uint32_t fileIndex = GetFileIndex(GetHash(record + 8));
        FILECHUNK* chunk = new FILECHUNK(length, FILECHUNK::PERSISTABLE | (length & FILECHUNK::LENGTH_MASK));
        chunk->SetId(chunkNumber, MakeFileWord(fileIndex));
        // After a short read the next record's start is lost, so the loop ends here; the chunks
        // already added stay.
        if (chunk->GetCapacity() != length || !ReadExactly(file, chunk->GetData(), length)) {
            delete chunk;
            break;
        }
        uint8_t checksum[16];
        Checksum(version, chunk->GetData(), length, checksum);
        // The damaged record was read to its end, so the next one starts where expected and only
        // this one is dropped.
        if (std::memcmp(checksum, record + 24, 16) != 0) {
            delete chunk;
            continue;
        }
        // The reference runs the use hook: the chunk counts as used (and is
        // held once more while chunks used at start-up are held).
        if (keepReference) cache->AddRef(chunk);
        if (!cache->AddObjects(reinterpret_cast<CACHEOBJ* const*>(&chunk), 1)) {
            // A stream over the same file made that chunk meanwhile, or the
            // type went away.
            {
                std::lock_guard<std::mutex> guard(mutex_);
                // The use hook may have listed the chunk already. Left in the list, it would be
                // released by Save after its deletion.
                heldChunks_.erase(std::remove(heldChunks_.begin(), heldChunks_.end(), chunk), heldChunks_.end());
            }
            delete chunk;
            continue;
        }
        if (keepReference) {
            std::lock_guard<std::mutex> guard(mutex_);
            // Listed so that the reference taken above is given back with the others when Save is
            // done.
            heldChunks_.push_back(chunk);
        }
        ++count;
    }
    return count;
}

// --- Save ---

void FILECACHE::Save() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // From here OnChunkUsed returns at once, so no new marks or holds arrive while the chunks
        // are collected.
        holdUsedChunks_ = false;
        startupOver_ = true;
        if (!enabled_) return;
    }
    int32_t version = ReadConfigInt(u"filecache", u"version", FILECACHE_VERSION_FASTCRC);
    if (version != static_cast<int32_t>(FILECACHE_VERSION_MD5) &&
        version != static_cast<int32_t>(FILECACHE_VERSION_FASTCRC)) {
        LOG(file, 2, "Bad [filecache]/version setting: %d, defaulting to FILECACHE_VERSION_FASTCRC", version);
        version = FILECACHE_VERSION_FASTCRC;
    }
    const int32_t threshold = ReadConfigInt(u"filecache", u"chunks_modified_threshold", 1);
    const bool keepUnused = ReadConfigBool(u"filecache", u"keep_unused_chunks", false);
    const bool triggerUnused = ReadConfigBool(u"filecache", u"trigger_unused_chunks", false);

    CACHE_IMP* cache = GetGlobalCache();
    const int32_t type = GetProviderIndex();
    // The iterator holds a reference on every chunk until it is deleted.
    std::unique_ptr<CACHE_ITERATOR> objects(cache && type >= 0 ? cache->EnumerateProvider(type) : nullptr);
    std::vector<FILECHUNK*> collected;
    int32_t unusedKept = 0;
    for (; objects && !objects->AtEnd(); objects->Next()) {
        FILECHUNK* chunk = static_cast<FILECHUNK*>(objects->Current());
        if (!chunk->IsPersistable()) continue;
        if (!chunk->WasUsed()) {
            // Chunks that start-up did not touch fall out of the file here, unless the setting
            // keeps them.
            if (!keepUnused) continue;
            // Kept unused chunks can count as changes: with the default threshold of 1, a single
            // one is enough to cause a rewrite even though nothing was read from storage.
            if (triggerUnused) ++unusedKept;
        }
        collected.push_back(chunk);
    }
    std::sort(collected.begin(), collected.end(), ChunkIdLess);

    const bool writeOnce = ReadConfigBool(u"filecache", u"write_once", false);
    bool write;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        changedCount_ += unusedKept;
        // With write_once the count does not matter, only whether a file was loaded. Otherwise a
        // start served wholly from "FILECACHE" has a count of 0 and stays below the default
        // threshold, while a threshold of 0 writes every time.
        write = writeOnce ? !loaded_ : changedCount_ >= threshold;
    }
    if (write) {
        if (FILESYS_ROOT* root = FindCacheRoot(false)) WriteFile(root, static_cast<uint32_t>(version), collected);
    }

    std::vector<FILECHUNK*> held;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Swapped out under the lock and released outside it, once the write is done with the
        // chunks.
        held.swap(heldChunks_);
    }
    if (cache) {
        for (FILECHUNK* chunk : held) cache->Release(chunk);
    }
}

void FILECACHE::WriteFile(FILESYS_ROOT* root, uint32_t version, const std::vector<FILECHUNK*>& chunks) {
    const CSTRING name = CSTRING::ConstructCopy(FILE_NAME);
    const CSTRING fresh = CSTRING::ConstructCopy(NEW_FILE_NAME);
    const CSTRING aside = CSTRING::ConstructCopy(OLD_FILE_NAME);
    // Removes what an interrupted save may have left under this name.
    root->DeleteFile(fresh);
    FILE_STREAM* stream = root->Open(fresh, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, false);
    if (!stream) {
        LOG(file, 2, "FILECACHE::Save cannot create %s", NEW_FILE_NAME);
        return;
    }
    std::vector<HASH128> fingerprints;
    int32_t changed;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // A copy lets the slow writing go on without the lock. Indices are never reassigned, so
        // the copy covers the chunks collected before it.
        fingerprints = fingerprints_;
        changed = changedCount_;
    }

    // The file is written beside the old one and renamed over it, so an
    // interruption never leaves a half-written "FILECACHE".
    std::unique_ptr<BUFFERED_WRITE_STREAM> out(new BUFFERED_WRITE_STREAM(stream, SAVE_BUFFER_SIZE));
    uint8_t header[HEADER_SIZE];
    PutU32(header, version);
    PutU32(header + 4, GetChunkSize());
    bool complete = WriteExactly(*out, header, HEADER_SIZE);
    const bool headerWritten = complete;
    int32_t records = 0;
    for (size_t i = 0; complete && i < chunks.size(); ++i) {
        FILECHUNK* chunk = chunks[i];
        const uint32_t length = chunk->GetLength();
        // Drops the type byte. The record stores the fingerprint in place of the index, which
        // would mean nothing in another run.
        const uint32_t fileIndex = chunk->GetIdHigh() & 0xFFFFFFu;
        HASH128 fingerprint;
        if (fileIndex >= 1 && fileIndex <= fingerprints.size()) fingerprint = fingerprints[fileIndex - 1];
        uint8_t record[RECORD_HEADER_SIZE];
        PutU32(record, length);
        PutU32(record + 4, chunk->GetIdLow());
        PutHash(record + 8, fingerprint);
        Checksum(version, chunk->GetData(), length, record + 24);
        complete = WriteExactly(*out, record, RECORD_HEADER_SIZE) && WriteExactly(*out, chunk->GetData(), length);
        if (!complete) break;
        ++records;
        LOG(file, 3, "filechunk %s written.", GetChunkName(chunk).GetText());
    }
    // Flush stands first so that it runs even after a short write; the other way round, the
    // records still in the buffer would be lost.
    complete = out->Flush() && complete;
    // Onto the medium before the rename.
    stream->Flush();
    const int64_t written = out->GetSize();
    LOG(file, 3, "%d filechunks are changed, FILECACHE written (%d bytes in %d chunks)", changed,
        static_cast<int32_t>(written), records);
    // The size and the flush need the writer and its stream, so they come before this line; the
    // renames come after it.
    out.reset();
    if (!complete) LOG(file, 2, "FILECACHE::Save short write after %d chunks", records);
    // A file without its header cannot be loaded, so it is dropped and the old one stays.
    if (!headerWritten) {
        root->DeleteFile(fresh);
        return;
    }
    // What was written up to a short write is whole records and reads back.
    const bool hadOld = FileExists(root, FILE_NAME);
    if (hadOld) {
        // Clears the name for the rename below. The old file itself is still in place at this
        // point.
        root->DeleteFile(aside);
        if (!root->Rename(name, aside)) {
            LOG(file, 1, "FILECACHE::Save cannot move the old %s aside", FILE_NAME);
            root->DeleteFile(fresh);
            return;
        }
    }
    if (!root->Rename(fresh, name)) {
        LOG(file, 1, "FILECACHE::Save cannot rename %s to %s", NEW_FILE_NAME, FILE_NAME);
        // Puts the old file back under its name, so a failed replacement costs only the new data.
        if (hadOld) root->Rename(aside, name);
        root->DeleteFile(fresh);
        return;
    }
    // The old file goes only once the new one bears its name.
    if (hadOld) root->DeleteFile(aside);
    // Reached only when the new file is in place, which includes one cut short after whole
    // records.
    savedFlag_->Set(true);
}

// --- Models ---

void FILECACHE::RegisterModels() {
    const bool saved = PublishGroupChild("debug", "file_cache_saved", savedFlag_.get());
    const bool loaded = PublishGroupChild("debug", "file_cache_loaded", loadedFlag_.get());
    // One published model is enough for the destructor to withdraw both.
    modelsPublished_ = saved || loaded;
}
