/*
 * Supplies the parts that file cache tests are built from: streams over bytes held in memory, a
 * sink that logs its writes, and code that builds and parses the cache's stored format. The
 * fixture starts a run by creating a thread server, an object cache and a repository, and then
 * lays cached streams over memory streams that log their reads in a shared FILE_DATA. Ending a run
 * destroys those objects but leaves the device root and the configuration, so a test can check
 * what a later run finds. Fingerprints tie chunks and records to their file.
 */
#include "tests/filesys/file_cache_test_support.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "basic/text_convert.h"
#include "filesys/cached_file.h"
#include "filesys/file_cache.h"
#include "filesys/file_chunk.h"
#include "filesys/filesys.h"
#include "filesys/md5_context.h"
#include "filesys/rootdir_factory.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"

namespace file_cache_test {

// Returns a copy made under the lock, so a test can inspect it while other threads are still
// reading.
std::vector<std::pair<int64_t, uint32_t>> FILE_DATA::Reads() {
    std::lock_guard<std::mutex> guard(mutex);
    return reads;
}

int FILE_DATA::ReadCount() {
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<int>(reads.size());
}

void FILE_DATA::ForgetReads() {
    std::lock_guard<std::mutex> guard(mutex);
    reads.clear();
}

int32_t MEMORY_FILE::Read(void* buffer, uint32_t length) {
    // The wait comes before the lock is taken, so slow reads on several streams overlap instead of
    // queueing on the mutex.
    if (const int delay = data_->readDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    {
        std::lock_guard<std::mutex> guard(data_->mutex);
        // Logged before the failure check and with the requested length, so failed and short reads
        // count too.
        data_->reads.emplace_back(position_, length);
    }
    const int64_t size = GetSize();
    const int64_t fail = data_->failReadAt.load();
    // The requested range decides, not the bytes available. With failReadAt at 4096, a 4096-byte
    // read at offset 0 succeeds, while the same read at offset 1 fails, copies nothing and leaves
    // the position alone.
    if (fail >= 0 && position_ + length > fail) {
        error_ = FILE_READ_FAILED;
        return -1;
    }
    error_ = 0;
    // Seek allows positions past the end; clamping to 0 turns a read there into an ordinary end of
    // file.
    const int64_t left = position_ < size ? size - position_ : 0;
    const uint32_t take = static_cast<uint32_t>(left < length ? left : length);
    if (take) std::memcpy(buffer, data_->bytes.data() + position_, take);
    position_ += take;
    return static_cast<int32_t>(take);
}

// The clone shares the FILE_DATA, and so the read log, but starts at position 0.
FILE_STREAM* MEMORY_FILE::Clone() { return cloneable ? new MEMORY_FILE(data_, flags_) : nullptr; }

bool MEMORY_FILE::Seek(int64_t offset, int origin) {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : GetSize();
    // An unknown origin took the size as its base above and is rejected here. A failed seek keeps
    // the old position.
    if (origin < 0 || origin > 2 || base + offset < 0) {
        error_ = SEEK_FAILED;
        return false;
    }
    position_ = base + offset;
    return true;
}

WSTRING MEMORY_FILE::GetName() { return fs_test::Wide(data_->name); }

// Must feed the same values in the same order as FingerprintOf, or HasChunk would not find the
// file. The content is left out, so new bytes of the same size keep the fingerprint.
void MEMORY_FILE::Fingerprint(HASH128& hash) {
    hash.Update(data_->name.data(), data_->name.size());
    hash.MixWord(static_cast<uint32_t>(data_->bytes.size()));
}

std::shared_ptr<FILE_DATA> MakeFile(const std::string& name, const std::string& bytes) {
    auto file = std::make_shared<FILE_DATA>();
    file->name = name;
    file->bytes = bytes;
    return file;
}

std::string Pattern(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    // i * 7 alone repeats every 256 bytes, so the second term shifts each block: with seed 0, byte
    // 0 is 0 and byte 256 is 13.
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + (i >> 8) * 13 + seed * 101) & 0xFF);
    return bytes;
}

int32_t RECORDING_SINK::Read(void*, uint32_t) { return 0; }

bool RECORDING_SINK::Seek(int64_t offset, int origin) {
    const int64_t base = origin == 0 ? 0 : origin == 1 ? position_ : GetSize();
    position_ = base + offset;
    return true;
}

int32_t RECORDING_SINK::Write(const void* data, uint32_t length) {
    // Logs the requested length before the limits apply. With takeAtMost 10, a 25-byte write logs
    // 25, stores 10, returns 10 and sets the error.
    log_->writes.push_back(length);
    uint32_t take = refuse ? 0 : length;
    if (takeAtMost && take > takeAtMost) take = takeAtMost;
    log_->bytes.append(static_cast<const char*>(data), take);
    position_ += take;
    error_ = take < length ? FILE_WRITE_FAILED : 0;
    return static_cast<int32_t>(take);
}

bool RECORDING_SINK::Flush() {
    ++log_->flushes;
    return true;
}

namespace {

// Writes the lowest byte first on any host: 4096 becomes 00 10 00 00. U32At reverses this.
void PutU32(std::string& out, uint32_t value) {
    for (int byte = 0; byte < 4; ++byte) out.push_back(static_cast<char>((value >> (8 * byte)) & 0xFF));
}

void PutHash(std::string& out, const HASH128& hash) {
    PutU32(out, hash.h0);
    PutU32(out, hash.h1);
    PutU32(out, hash.h2);
    PutU32(out, hash.h3);
}

}  // namespace

uint32_t U32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // The cast to uint8_t stops bytes from 0x80 up from sign-extending into the higher bits. The
    // caller must ensure that four bytes exist at offset.
    for (int byte = 3; byte >= 0; --byte) value = (value << 8) | static_cast<uint8_t>(bytes[offset + byte]);
    return value;
}

std::string FileHeader(uint32_t version, uint32_t chunkSize) {
    std::string out;
    PutU32(out, version);
    PutU32(out, chunkSize);
    return out;
}

// Lays out a 40-byte head (length, chunk number, 16-byte fingerprint, 16-byte checksum) followed
// by the data. The checksum covers the real data even when lengthField stores a different length.
std::string FileRecord(uint32_t version, const RECORD& record) {
    std::string out;
    PutU32(out, record.lengthField >= 0 ? static_cast<uint32_t>(record.lengthField)
                                        : static_cast<uint32_t>(record.data.size()));
    PutU32(out, record.chunkNumber);
    PutHash(out, record.fingerprint);
    if (version == 2) {
        MD5_CONTEXT md5;
        md5.Init();
        md5.Update(record.data.data(), static_cast<uint32_t>(record.data.size()));
        md5.Final();
        out.append(reinterpret_cast<const char*>(md5.digest), 16);
    } else {
        HASH128 checksum;
        checksum.Update(record.data.data(), record.data.size());
        PutHash(out, checksum);
    }
    // Has to run before the data is appended, while the last byte of out still belongs to the
    // checksum.
    if (record.damageChecksum) out[out.size() - 1] = static_cast<char>(out[out.size() - 1] ^ 0x5A);
    out += record.data;
    return out;
}

HASH128 FingerprintOf(const std::string& name, size_t size) {
    HASH128 hash;
    hash.Update(name.data(), name.size());
    hash.MixWord(static_cast<uint32_t>(size));
    return hash;
}

std::vector<PARSED_RECORD> ParseRecords(const std::string& file) {
    std::vector<PARSED_RECORD> records;
    // Skips the 8 bytes of FileHeader. A record with 100 data bytes puts the next one at 8 + 40 +
    // 100 = 148. Checksums are returned unverified.
    size_t at = 8;
    while (at + 40 <= file.size()) {
        PARSED_RECORD record;
        record.length = U32At(file, at);
        record.chunkNumber = U32At(file, at + 4);
        record.fingerprint.h0 = U32At(file, at + 8);
        record.fingerprint.h1 = U32At(file, at + 12);
        record.fingerprint.h2 = U32At(file, at + 16);
        record.fingerprint.h3 = U32At(file, at + 20);
        record.checksum = file.substr(at + 24, 16);
        if (at + 40 + record.length > file.size()) break;
        record.data = file.substr(at + 40, record.length);
        records.push_back(record);
        at += 40 + record.length;
    }
    return records;
}

void FileCacheTest::SetUp() {
    // The first folder of a path stands for a volume and must exist.
    device_.Write("/store/volume.txt", "");
    // Set before StartRun, so that the setting is in place when the services are created.
    config_.Set("folders", "filecache", "\\store\\fc");
    executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    StartRun();
}

void FileCacheTest::TearDown() { EndRun(); }

// The assertions come after the allocations, so EndRun can still clean up when one fails.
void FileCacheTest::StartRun() {
    server_ = new THREAD_SERVER;
    server_->Init();
    cache_ = new CACHE_IMP;
    repository_ = new REPOSITORY(&executable_);
    CreateRootDirFactoryAtStart(repository_);
    CreateFileSysAtStart(repository_);
    ASSERT_NE(GetRootDirFactory(), nullptr);
    ASSERT_NE(Cache(), nullptr);
}

// Destroys in the reverse order of StartRun. Clearing the pointers makes a second call harmless.
void FileCacheTest::EndRun() {
    delete repository_;
    repository_ = nullptr;
    delete cache_;
    cache_ = nullptr;
    delete server_;
    server_ = nullptr;
}

void FileCacheTest::Restart() {
    EndRun();
    StartRun();
}

FILECACHE* FileCacheTest::Cache() {
    ROOTDIR_FACTORY* factory = GetRootDirFactory();
    return factory ? factory->GetFileCache() : nullptr;
}

// Nothing here keeps the returned stream, so the caller has to delete it.
FILE_STREAM* FileCacheTest::OpenCached(const std::shared_ptr<FILE_DATA>& file, bool notPersisted) {
    return new CACHEDFILE(new MEMORY_FILE(file), FILECACHE::CHUNK_SHIFT, notPersisted, false);
}

// Starts at the current position and stops at end of file or at an error, so a failing stream
// yields the text read before the failure.
std::string FileCacheTest::ReadThrough(FILE_STREAM& stream, uint32_t step) {
    std::string text;
    std::string buffer(step, '\0');
    for (;;) {
        const int32_t got = stream.Read(&buffer[0], step);
        if (got <= 0) break;
        text.append(buffer, 0, static_cast<size_t>(got));
    }
    return text;
}

std::string FileCacheTest::CacheFile() const {
    return device_.Exists("/store/fc/FILECACHE") ? device_.Read("/store/fc/FILECACHE") : "";
}

void FileCacheTest::WriteCacheFile(const std::string& bytes) const { device_.Write("/store/fc/FILECACHE", bytes); }

bool FileCacheTest::CacheFileExists() const { return device_.Exists("/store/fc/FILECACHE"); }

int32_t FileCacheTest::ChunkCount() { return cache_->GetObjectCount(); }

bool FileCacheTest::HasChunk(const std::shared_ptr<FILE_DATA>& file, uint32_t chunkNumber) {
    // Looked up without giving the file an index.
    const HASH128 wanted = FingerprintOf(file->name, file->bytes.size());
    // Indexes start at 1, so the count itself is the last valid one. A file without an index has
    // no chunks to look for.
    for (uint32_t index = 1; index <= Cache()->GetFileCount(); ++index) {
        HASH128 fingerprint;
        if (Cache()->GetFingerprintOfIndex(index, &fingerprint) && HASH128::Equals(fingerprint, wanted)) {
            return cache_->Contains(chunkNumber, Cache()->MakeFileWord(index)) != 0;
        }
    }
    return false;
}

}  // namespace file_cache_test
