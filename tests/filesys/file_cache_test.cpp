/*
 * Tests how the file cache keeps chunks between runs in the file "FILECACHE". Streams opened with
 * OpenCached fill the shared chunk cache and trigger the load at their first read; Save then
 * writes the used chunks, depending on the count of changes and the [filecache] settings. Restart
 * ends one run and starts the next, which is how a test gets from a save to a load. One fixture
 * covers saving, one the start-up phases under a real program director, and one loading from
 * hand-made files, some of them damaged.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "basic/hash128.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "filesys/file_cache.h"
#include "filesys/filesys.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir_factory.h"
#include "filesys/md5_context.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/startup_job.h"
#include "kvcore/implementation/sysmodel.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/ithread_server.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "kvcore/interface/ifilesys.h"
#include "tests/filesys/file_cache_test_support.h"
#include "platform/clock.h"
#include "platform/thread.h"
#include "tests/support/log_capture.h"

namespace file_cache_test {
namespace {

// The stored form of a HASH128 checksum: four little-endian lanes.
std::string Hash128Bytes(const std::string& data) {
    // Shifting the bytes out one at a time makes the result independent of the machine's byte
    // order: a lane of 0x04030201 gives 01 02 03 04.
    HASH128 hash;
    hash.Update(data.data(), data.size());
    std::string out;
    for (uint32_t lane : {hash.h0, hash.h1, hash.h2, hash.h3}) {
        for (int byte = 0; byte < 4; ++byte) out.push_back(static_cast<char>((lane >> (8 * byte)) & 0xFF));
    }
    return out;
}

// The checksum of version 2 files: the 16 raw digest bytes, not their hex text.
std::string Md5Bytes(const std::string& data) {
    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(data.data(), static_cast<uint32_t>(data.size()));
    md5.Final();
    return std::string(reinterpret_cast<const char*>(md5.digest), 16);
}

class FileCacheSaveTest : public FileCacheTest {
protected:
    // Reads the whole file through a fresh cached stream.
    std::string ReadFile(const std::shared_ptr<FILE_DATA>& file) {
        std::unique_ptr<FILE_STREAM> stream(OpenCached(file));
        return ReadThrough(*stream);
    }
    // Reads `length` bytes at `offset` through a fresh cached stream.
    void Touch(const std::shared_ptr<FILE_DATA>& file, int64_t offset, uint32_t length = 1) {
        // One byte is enough to bring in and mark the whole chunk around the offset: offset 8192
        // of a.bin gives chunk 2 with its 1808 bytes.
        std::unique_ptr<FILE_STREAM> stream(OpenCached(file));
        std::string buffer(length, '\0');
        ASSERT_TRUE(stream->Seek(offset, SEEK_FROM_START));
        // A failed ASSERT returns from this helper only, and needs it to return void; the calling
        // test goes on with the failure recorded.
        ASSERT_GT(stream->Read(&buffer[0], length), 0);
    }
    // Counts the log lines that a real write leaves; 0 means that Save left the file alone.
    int Writes(const test_support::LOG_CAPTURE& log) { return log.Count("file", 3, "FILECACHE written"); }

    // Chunks of 4096, 4096 and 1808 bytes; b.bin below has 4096 and 904, which makes five chunks
    // for both files.
    std::shared_ptr<FILE_DATA> a_ = MakeFile("a.bin", Pattern(10000, 1));
    std::shared_ptr<FILE_DATA> b_ = MakeFile("b.bin", Pattern(5000, 2));
};

TEST_F(FileCacheSaveTest, WritesTheHeaderAndTheUsedChunksSortedByFileAndChunk) {
    test_support::LOG_CAPTURE log("file");
    // File indices follow first use: a is 1, b is 2.
    Touch(a_, 8192);
    Touch(b_, 4096);
    Touch(a_, 0);
    Touch(b_, 0);
    EXPECT_EQ(Cache()->GetChangedCount(), 4);
    Cache()->Save();

    const std::string file = CacheFile();
    ASSERT_GE(file.size(), 8u);
    // Version 3 and the chunk size 0x1000 = 4096, each as 32 bits in little-endian order. The
    // explicit length 8 is needed because the literal contains zero bytes.
    EXPECT_EQ(file.substr(0, 8), std::string("\x03\x00\x00\x00\x00\x10\x00\x00", 8));
    const std::vector<PARSED_RECORD> records = ParseRecords(file);
    struct Expected {
        std::shared_ptr<FILE_DATA> file;
        uint32_t chunk;
        // Chunk 1 of a.bin is not expected, as no read touched it. The order is by file and chunk,
        // not the order of the reads.
        uint32_t length;
    } expected[] = {{a_, 0, 4096}, {a_, 2, 1808}, {b_, 0, 4096}, {b_, 1, 904}};
    ASSERT_EQ(records.size(), 4u) << log.Dump();
    size_t end = 8;
    for (size_t i = 0; i < 4; ++i) {
        const Expected& e = expected[i];
        const std::string data = e.file->bytes.substr(e.chunk * 4096, e.length);
        EXPECT_EQ(records[i].chunkNumber, e.chunk) << i;
        EXPECT_EQ(records[i].length, e.length) << i;
        EXPECT_TRUE(HASH128::Equals(records[i].fingerprint, FingerprintOf(e.file->name, e.file->bytes.size()))) << i;
        EXPECT_EQ(records[i].checksum, Hash128Bytes(data)) << i;
        EXPECT_EQ(records[i].data, data) << i;
        // Before its data a record has 40 bytes: chunk number 4, length 4, fingerprint 16 and
        // checksum 16. The whole file is 8 + 4 * 40 + 10904 = 11072 bytes.
        end += 40 + e.length;
    }
    EXPECT_EQ(file.size(), end);
    EXPECT_EQ(log.Count("file", 3, "4 filechunks are changed, FILECACHE written (" + std::to_string(end) +
                                       " bytes in 4 chunks)"),
              1)
        << log.Dump();
    EXPECT_EQ(log.Count("file", 3, "filechunk [2] written."), 1) << log.Dump();
    EXPECT_TRUE(Cache()->GetSavedFlag()->Get());
    // The content is first written under this name; after a successful save nothing of that name
    // may be left.
    EXPECT_FALSE(device_.Exists("/store/fc/FILECACHE.new"));
}

// Version 2 stores MD5 checksums and version 3 the HASH128 ones. A missing setting gives 3
// silently, while an unknown one such as 7 gives 3 with a warning in the log.
TEST_F(FileCacheSaveTest, TheVersionSettingChoosesTheChecksum) {
    struct Case {
        const char* setting;  // null: not set
        uint32_t version;
        bool md5;
        int badVersionLogs;
    } cases[] = {
        {nullptr, 3, false, 0},
        {"3", 3, false, 0},
        {"2", 2, true, 0},
        {"7", 3, false, 1},
    };
    for (const Case& c : cases) {
        test_support::LOG_CAPTURE log("file");
        if (c.setting) {
            config_.Set("filecache", "version", c.setting);
        } else {
            config_.Remove("filecache", "version");
        }
        Touch(a_, 0);
        Cache()->Save();
        const std::string file = CacheFile();
        ASSERT_GE(file.size(), 8u) << c.version;
        EXPECT_EQ(U32At(file, 0), c.version);
        const std::vector<PARSED_RECORD> records = ParseRecords(file);
        ASSERT_EQ(records.size(), 1u);
        const std::string data = a_->bytes.substr(0, 4096);
        EXPECT_EQ(records[0].checksum, c.md5 ? Md5Bytes(data) : Hash128Bytes(data));
        EXPECT_EQ(log.Count("file", 2,
                            std::string("Bad [filecache]/version setting: ") + (c.setting ? c.setting : "") +
                                ", defaulting to FILECACHE_VERSION_FASTCRC"),
                  c.badVersionLogs)
            << log.Dump();
        // The next case needs an empty cache and no file. Otherwise chunk 0 would be served from
        // the old file, nothing would count as changed, and the save would not write the new
        // version.
        Restart();
        std::remove(device_.Host("/store/fc/FILECACHE").c_str());
    }
}

TEST_F(FileCacheSaveTest, AStartServedFromTheFileDoesNotRewriteItUnlessTheThresholdIsZero) {
    // Reading a file of whole chunks to its end also probes the chunk after
    // it, which holds nothing.
    auto whole = MakeFile("whole.bin", Pattern(8192, 4));
    ReadFile(a_);
    ReadFile(whole);
    Cache()->Save();
    const std::string first = CacheFile();
    // Three chunks of a.bin and two of whole.bin; the probe behind the end of whole.bin gives no
    // record.
    ASSERT_EQ(ParseRecords(first).size(), 5u);

    for (const char* threshold : {"1", "0"}) {
        Restart();
        config_.Set("filecache", "chunks_modified_threshold", threshold);
        test_support::LOG_CAPTURE log("file");
        // Forgets the storage reads of the first run, so the count below covers the current run
        // alone.
        a_->ForgetReads();
        EXPECT_EQ(ReadFile(a_), a_->bytes);
        EXPECT_EQ(ReadFile(whole), whole->bytes);
        // Every chunk came from "FILECACHE".
        EXPECT_EQ(a_->ReadCount(), 0);
        EXPECT_EQ(Cache()->GetChangedCount(), 0);
        EXPECT_TRUE(Cache()->GetLoadedFlag()->Get());
        Cache()->Save();
        // Served wholly from the file, the run has 0 changes: too few for a threshold of 1, but
        // enough for 0.
        const bool rewritten = std::string(threshold) == "0";
        EXPECT_EQ(Writes(log), rewritten ? 1 : 0) << threshold;
        EXPECT_EQ(Cache()->GetSavedFlag()->Get(), rewritten);
        // Also holds after the rewrite: the same chunks in the same sorted order give the same
        // bytes.
        EXPECT_EQ(CacheFile(), first);
    }
}

TEST_F(FileCacheSaveTest, WriteOnceNeverRewritesAFileThatWasOpened) {
    config_.Set("filecache", "write_once", "1");
    // Far above the single change made below, so it is the missing file that lets this first save
    // write.
    config_.Set("filecache", "chunks_modified_threshold", "100");
    // No file at the load: written whatever the count.
    Touch(a_, 0);
    Cache()->Save();
    const std::string first = CacheFile();
    ASSERT_EQ(ParseRecords(first).size(), 1u);

    Restart();
    // The threshold no longer stands in the way of a write, so write_once alone must prevent it.
    config_.Set("filecache", "chunks_modified_threshold", "0");
    test_support::LOG_CAPTURE log("file");
    ReadFile(a_);
    ReadFile(b_);
    // Chunk 0 of a.bin came from the file. Its other two chunks and both of b.bin came from
    // storage, 2 + 2.
    EXPECT_EQ(Cache()->GetChangedCount(), 4);
    Cache()->Save();
    EXPECT_EQ(Writes(log), 0);
    EXPECT_EQ(CacheFile(), first);
}

TEST_F(FileCacheSaveTest, LoadedChunksNotUsedBeforeRunningAreDroppedUnlessKeptOrReferenced) {
    ReadFile(a_);
    ReadFile(b_);
    Cache()->Save();
    ASSERT_EQ(ParseRecords(CacheFile()).size(), 5u);
    const std::string both = CacheFile();

    struct Case {
        const char* key;  // null: defaults
        size_t records;
    } cases[] = {{nullptr, 3}, {"keep_unused_chunks", 5}, {"keep_reference", 5}};
    for (const Case& c : cases) {
        // Put back each time, since the save of the previous case may have left a file without
        // b.bin.
        WriteCacheFile(both);
        Restart();
        // Reading a.bin from the loaded chunks changes nothing, so just a threshold of 0 makes the
        // save write.
        config_.Set("filecache", "chunks_modified_threshold", "0");
        if (c.key) config_.Set("filecache", c.key, "1");
        ReadFile(a_);
        Cache()->Save();
        // The three chunks of a.bin were used. The two of b.bin were loaded but not used, and go
        // unless one of the two settings keeps them.
        EXPECT_EQ(ParseRecords(CacheFile()).size(), c.records) << (c.key ? c.key : "defaults");
        // Each case must run with its own setting alone.
        if (c.key) config_.Remove("filecache", c.key);
    }
}

TEST_F(FileCacheSaveTest, TriggerUnusedChunksCountsEveryKeptUnusedChunkAsAChange) {
    ReadFile(a_);
    ReadFile(b_);
    Cache()->Save();
    const std::string both = CacheFile();

    for (bool trigger : {false, true}) {
        WriteCacheFile(both);
        Restart();
        config_.Set("filecache", "keep_unused_chunks", "1");
        // Without the trigger the count stays at 0, because a.bin is served from the file and the
        // kept chunks of b.bin are not counted.
        config_.Set("filecache", "trigger_unused_chunks", trigger ? "1" : "0");
        test_support::LOG_CAPTURE log("file");
        ReadFile(a_);
        Cache()->Save();
        // b's two chunks are kept unused: with the trigger they reach the
        // default threshold of 1.
        EXPECT_EQ(Writes(log), trigger ? 1 : 0) << log.Dump();
        if (trigger) {
            EXPECT_EQ(log.Count("file", 3, "2 filechunks are changed"), 1) << log.Dump();
        }
    }
}

TEST_F(FileCacheSaveTest, WithoutACacheRootNothingIsLoadedOrWritten) {
    config_.Remove("folders", "filecache");
    // Rules out the count of changes as the reason why nothing is written.
    config_.Set("filecache", "chunks_modified_threshold", "0");
    test_support::LOG_CAPTURE log("file");
    EXPECT_EQ(ReadFile(a_), a_->bytes);
    // The attempt is noted even though there was no place to load from; the loaded flag stays
    // clear.
    EXPECT_TRUE(Cache()->IsLoadAttempted());
    Cache()->Save();
    EXPECT_EQ(Writes(log), 0);
    EXPECT_FALSE(device_.Exists("/store/fc"));
    EXPECT_FALSE(Cache()->GetLoadedFlag()->Get());
    EXPECT_FALSE(Cache()->GetSavedFlag()->Get());
}

TEST_F(FileCacheSaveTest, UseRootDirectlyNamesTheRootThatHoldsTheFile) {
    config_.Remove("folders", "filecache");
    config_.Set("filecache", "use_root_directly", "cachefiles");
    // Gives the folder that is mounted below some content, so that it exists on the device.
    device_.Write("/direct/keep.txt", "x");
    // Each GetService is paired with a ReleaseService of the same name. The mount has to be in
    // place before the Touch further down, as that read triggers the load.
    SERVICE_OBJECT* service = repository_->GetService(IFILESYS::NAME());
    auto* fileSystem = static_cast<IFILESYS*>(service);
    fileSystem->GetRoot("cachefiles")
        ->Mount(GetRootDirFactory()->CreateOsRoot(WSTRING::ConstructLiteral(u"\\direct"), false, false, 0), 100);
    repository_->ReleaseService(IFILESYS::NAME(), service);
    Touch(a_, 0);
    Cache()->Save();
    // The file lies directly in the mounted folder, without a folder of its own below it.
    EXPECT_EQ(ParseRecords(device_.Read("/direct/FILECACHE")).size(), 1u);
}

TEST_F(FileCacheSaveTest, ChunksUsedDuringStartUpAreHeldUntilTheSave) {
    for (const char* key : {"reference_during_startup", "keep_reference"}) {
        // The first pass writes a file with the chunks of a.bin; after the restart the same read
        // takes them from there while the new run is still starting up.
        ReadFile(a_);
        Cache()->Save();
        Restart();
        config_.Set("filecache", key, "1");
        ReadFile(a_);
        ASSERT_EQ(ChunkCount(), 3);
        // Nothing holds them but the file cache.
        cache_->Purge(ICACHE::PURGE_ALL, 0);
        // A purge removes the chunks nobody refers to. The stream is closed by now, so it is the
        // reference of the file cache that keeps all three.
        EXPECT_EQ(ChunkCount(), 3) << key;
        Cache()->Save();
        // The save has given up the references, so the same purge now takes the chunks away.
        cache_->Purge(ICACHE::PURGE_ALL, 0);
        EXPECT_EQ(ChunkCount(), 0) << key;
        config_.Remove("filecache", key);
        Restart();
    }
    // By default nothing is held.
    ReadFile(a_);
    cache_->Purge(ICACHE::PURGE_ALL, 0);
    EXPECT_EQ(ChunkCount(), 0);
}

TEST_F(FileCacheSaveTest, HeldChunksGoWithTheCacheWhenNoSaveRan) {
    ReadFile(a_);
    Cache()->Save();
    Restart();
    config_.Set("filecache", "reference_during_startup", "1");
    // With these settings the file cache holds references that a save would give up. No save
    // follows here, so the end of the run has to release them.
    config_.Set("filecache", "keep_reference", "1");
    ReadFile(a_);
    ASSERT_EQ(ChunkCount(), 3);
    // The leak check of the sanitizer build sees what would stay behind.
    EndRun();
    StartRun();
    EXPECT_EQ(ChunkCount(), 0);
}

TEST_F(FileCacheSaveTest, ASaveThatCannotCreateItsFileKeepsTheOldOne) {
    Touch(a_, 0);
    Cache()->Save();
    const std::string first = CacheFile();
    Restart();
    config_.Set("filecache", "chunks_modified_threshold", "0");
    // A folder in the way of the temporary file.
    device_.Write("/store/fc/FILECACHE.new/blocker", "x");
    test_support::LOG_CAPTURE log("file");
    ReadFile(b_);
    Cache()->Save();
    // The new content goes to the temporary name first, so a failure there leaves the old file as
    // it was, byte for byte.
    EXPECT_EQ(CacheFile(), first);
    EXPECT_EQ(log.Count("file", 2, "FILECACHE::Save cannot create FILECACHE.new"), 1) << log.Dump();
    EXPECT_FALSE(Cache()->GetSavedFlag()->Get());
}

TEST_F(FileCacheSaveTest, TheFlagsArePublishedInTheDebugGroupUntilTheCacheGoes) {
    // The registry has to exist before RegisterModels, so that the flags have a place to go. It
    // also outlives EndRun, which lets the test look for them afterwards.
    std::unique_ptr<SYSMODEL> registry(new SYSMODEL());
    Cache()->RegisterModels();
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    ASSERT_NE(lookup, nullptr);
    // The registry hands out the flag objects themselves, not copies, so a later change by Save
    // shows there at once.
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_BOOL, "debug.file_cache_saved"), Cache()->GetSavedFlag());
    EXPECT_EQ(lookup->GetModelByName(MODEL_KIND_BOOL, "debug.file_cache_loaded"), Cache()->GetLoadedFlag());
    Touch(a_, 0);
    Cache()->Save();
    EXPECT_TRUE(Cache()->GetSavedFlag()->Get());
    // Ends the file cache while the registry stays. The flags must be gone from the group by then,
    // or the registry would be left with pointers to destroyed objects.
    EndRun();
    auto* group = static_cast<MODEL_NODE*>(lookup->GetModelByName(MODEL_KIND_NODE, "debug"));
    ASSERT_NE(group, nullptr);
    // The numbers are the lengths of the names, 16 and 17 characters.
    EXPECT_EQ(group->FindChild("file_cache_saved", 16), nullptr);
    EXPECT_EQ(group->FindChild("file_cache_loaded", 17), nullptr);
    StartRun();
}

// --- Phases ---

// The program director walks the phases: the file cache made after it
// publishes its flags at Startup and writes "FILECACHE" at Running.
class FileCachePhaseTest : public FileCacheTest {
protected:
    // Replaces the base set-up instead of extending it, because the order matters: registry, cache
    // and repository first, then the program director, and after it the file system that brings
    // the file cache.
    void SetUp() override {
        device_.Write("/store/volume.txt", "");
        config_.Set("folders", "filecache", "\\store\\fc");
        // The scheduler is static and outlives this fixture, so TearDown has to set it again for
        // later tests. It must be off before the REPOSITORY is made.
        REPOSITORY::SetStartupScheduler(nullptr);
        executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
        models_.reset(new SYSMODEL());
        cache_ = new CACHE_IMP;
        repository_ = new REPOSITORY(&executable_);
        // The three services are held for the whole test and released in TearDown.
        threads_ = repository_->GetService(ITHREAD_SERVER::NAME());
        events_ = repository_->GetService(IEVENT_SERVER::NAME());
        director_ = static_cast<PROGRAM_DIRECTOR*>(repository_->GetService(IPROGRAM_DIRECTOR::NAME()));
        ASSERT_NE(director_, nullptr);
        CreateRootDirFactoryAtStart(repository_);
        CreateFileSysAtStart(repository_);
        ASSERT_NE(Cache(), nullptr);
    }
    // Goes backwards through the set-up: the services are released while the repository still
    // exists, then repository and cache go. The registry is last, as the flags of the file cache
    // are taken out of it when that one goes.
    void TearDown() override {
        repository_->ReleaseService(IPROGRAM_DIRECTOR::NAME(), director_);
        repository_->ReleaseService(IEVENT_SERVER::NAME(), events_);
        repository_->ReleaseService(ITHREAD_SERVER::NAME(), threads_);
        delete repository_;
        repository_ = nullptr;
        delete cache_;
        cache_ = nullptr;
        models_.reset();
        REPOSITORY::SetStartupScheduler(&ScheduleRepositoryStartup);
    }
    // Runs the main thread's queue until the phase is reached (false after
    // five seconds).
    bool PumpToPhase(DIRECTOR_PHASE phase) {
        // The test's own thread plays the main thread, so phases advance only while messages are
        // processed here.
        WORKER_THREAD* main = GetThreadServer()->GetMainThread();
        const uint64_t deadline = platform::GetTickCount64() + 5000;
        // Phases compare by order, so a phase later than the one asked for ends the loop as well.
        while (director_->GetCurrentPhase() < phase) {
            if (platform::GetTickCount64() > deadline) return false;
            main->ProcessMessages();
            // Waits a millisecond between rounds instead of spinning, which also gives other
            // threads time to work.
            platform::Sleep(1);
        }
        return true;
    }
    // Also answers false as long as the debug group itself does not exist.
    bool Published(const char* name) {
        auto* group = static_cast<MODEL_NODE*>(GetSysModelLookup()->GetModelByName(MODEL_KIND_NODE, "debug"));
        return group && group->FindChild(name, static_cast<int32_t>(std::string(name).size())) != nullptr;
    }
    // A Startup callback: reads the first chunk of a.bin through the cache.
    static void ReadAtStartup(FileCachePhaseTest* test) {
        std::unique_ptr<FILE_STREAM> stream(test->OpenCached(test->a_));
        char byte;
        // Stores the outcome for the test to check once the phases are through. The read must have
        // delivered its byte, and the flags must have been published by then.
        test->readAtStartup_ = stream->Read(&byte, 1) == 1 && test->Published("file_cache_loaded");
    }

    std::unique_ptr<SYSMODEL> models_;
    SERVICE_OBJECT* threads_ = nullptr;
    SERVICE_OBJECT* events_ = nullptr;
    PROGRAM_DIRECTOR* director_ = nullptr;
    std::shared_ptr<FILE_DATA> a_ = MakeFile("a.bin", Pattern(10000, 1));
    bool readAtStartup_ = false;
};

TEST_F(FileCachePhaseTest, TheFlagsArePublishedAtStartupAndTheFileIsWrittenAtRunning) {
    // After the file cache's own Startup callback (priority 100).
    const PHASE_CALLBACK_SPEC spec{PHASE_STARTUP, nullptr, PHASE_AUTO_RELEASE, 200};
    // Registered before Start, so it is in place when Startup comes. Within a TEST_F, this points
    // to a class derived from the fixture; the cast gives NewCallback the class that owns the
    // callback.
    director_->RegisterPhaseCallback(nullptr, NewCallback(static_cast<FileCachePhaseTest*>(this), &FileCachePhaseTest::ReadAtStartup), &spec);
    test_support::LOG_CAPTURE log("file");
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    // The Running callbacks run on entry; let them finish.
    const uint64_t deadline = platform::GetTickCount64() + 5000;
    // Reaching the phase does not mean that its callbacks are done, so messages are processed
    // until the saved flag is set or five seconds have passed.
    while (!Cache()->GetSavedFlag()->Get() && platform::GetTickCount64() < deadline) {
        GetThreadServer()->GetMainThread()->ProcessMessages();
        platform::Sleep(1);
    }
    EXPECT_TRUE(readAtStartup_);
    EXPECT_TRUE(Published("file_cache_saved"));
    EXPECT_TRUE(Cache()->GetSavedFlag()->Get()) << log.Dump();
    const std::vector<PARSED_RECORD> records = ParseRecords(CacheFile());
    // The single byte read at Startup brought in chunk 0 as a whole, so the one record holds 4096
    // bytes.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].data, a_->bytes.substr(0, 4096));

    // After Running chunk uses are no longer marked: a chunk read now is
    // not written by a later save.
    std::unique_ptr<FILE_STREAM> stream(OpenCached(a_));
    ASSERT_TRUE(stream->Seek(8192, SEEK_FROM_START));
    char byte;
    ASSERT_EQ(stream->Read(&byte, 1), 1);
    // With a threshold of 0 this save does write, so the single record shows that chunk 2 was left
    // out and not that the save was skipped.
    config_.Set("filecache", "chunks_modified_threshold", "0");
    Cache()->Save();
    EXPECT_EQ(ParseRecords(CacheFile()).size(), 1u);
}

// --- Load ---

class FileCacheLoadTest : public FileCacheTest {
protected:
    // Three full chunks without a short one at the end.
    std::shared_ptr<FILE_DATA> a_ = MakeFile("a.bin", Pattern(12288, 3));
    // Has to agree with the name and size of a_, or the records would belong to another file and
    // none of its chunks would show up.
    HASH128 fingerprint_ = FingerprintOf("a.bin", 12288);

    // Makes the intact record of chunk n, which must be 0, 1 or 2. Tests damage a copy of it
    // through the fields of RECORD.
    RECORD Chunk(uint32_t n) { return RECORD{n, fingerprint_, a_->bytes.substr(n * 4096, 4096)}; }
    // Loads the file and tells which of a's three chunks arrived.
    std::string Loaded() {
        Cache()->Load();
        std::string present;
        // Reading left to right, "101" means that chunks 0 and 2 are there and chunk 1 is missing.
        for (uint32_t n = 0; n < 3; ++n) present += HasChunk(a_, n) ? '1' : '0';
        return present;
    }
};

// A wrong checksum costs just its own record, because its length still leads to the next one. A
// length above the chunk size or a cut record ends the reading, and the records before it stay
// loaded.
TEST_F(FileCacheLoadTest, RecordsLoadUpToTheFirstDamageAndBadChecksumsAreSkipped) {
    struct Case {
        const char* name;
        std::string file;
        const char* present;
    };
    RECORD damaged = Chunk(1);
    damaged.damageChecksum = true;
    RECORD tooLong = Chunk(1);
    tooLong.lengthField = 5000;
    const std::string good0 = FileRecord(3, Chunk(0));
    const std::string good2 = FileRecord(3, Chunk(2));
    // Taking version 2 with HASH128 checksums as an example: the header is accepted, but each
    // record is checked against MD5 and fails, so nothing arrives.
    const Case cases[] = {
        {"all", FileHeader(3) + good0 + FileRecord(3, Chunk(1)) + good2, "111"},
        {"md5", FileHeader(2) + FileRecord(2, Chunk(0)) + FileRecord(2, Chunk(1)), "110"},
        {"bad checksum", FileHeader(3) + good0 + FileRecord(3, damaged) + good2, "101"},
        {"header only", FileHeader(3), "000"},
        {"version 4", FileHeader(4) + good0, "000"},
        {"version 2 with hash128 checksums", FileHeader(2) + good0, "000"},
        {"chunk size 8192", FileHeader(3, 8192) + good0, "000"},
        {"length 5000", FileHeader(3) + good0 + FileRecord(3, tooLong) + good2, "100"},
        {"cut record", FileHeader(3) + good0 + good2.substr(0, 100), "100"},
        {"cut record header", FileHeader(3) + good0 + good2.substr(0, 20), "100"},
        {"cut header", FileHeader(3).substr(0, 6), "000"},
    };
    for (const Case& c : cases) {
        WriteCacheFile(c.file);
        test_support::LOG_CAPTURE log("file");
        EXPECT_EQ(Loaded(), c.present) << c.name;
        int count = 0;
        for (const char* p = c.present; *p; ++p) count += *p == '1';
        // The version plays no part here: a file of version 4 is still reported, with 0 chunks,
        // whereas a wrong chunk size or a cut header brings no report. Testing the size first
        // keeps U32At from reading past the 6 bytes of the cut header.
        const bool headerRead = c.file.size() >= 8 && U32At(c.file, 4) == 4096;
        EXPECT_EQ(log.Count("file", 3,
                            std::to_string(count) + " filechunks are readed (" + std::to_string(c.file.size()) +
                                " bytes)"),
                  headerRead ? 1 : 0)
            << c.name << "\n"
            << log.Dump();
        // Set in all cases, also when no chunk arrived: the flag tells that the file was there,
        // not that its content was good.
        EXPECT_TRUE(Cache()->GetLoadedFlag()->Get()) << c.name;
        // The load runs once per run, so each case needs a new one, with an empty chunk cache.
        Restart();
    }
}

TEST_F(FileCacheLoadTest, LoadedChunksServeReadsWithoutStorage) {
    WriteCacheFile(FileHeader(3) + FileRecord(3, Chunk(0)) + FileRecord(3, Chunk(2)));
    std::unique_ptr<FILE_STREAM> stream(OpenCached(a_));
    EXPECT_EQ(ReadThrough(*stream), a_->bytes);
    // Only the chunk the file lacked came from storage (besides the probes
    // of the chunk after the end).
    std::vector<std::pair<int64_t, uint32_t>> reads;
    for (const auto& read : a_->Reads()) {
        if (read.first < 12288) reads.push_back(read);
    }
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0], std::make_pair(int64_t(4096), 4096u));
    // Chunks from the file are not changes; the one fetched from storage is.
    EXPECT_EQ(Cache()->GetChangedCount(), 1);
}

TEST_F(FileCacheLoadTest, ANewFingerprintGetsTheNextIndexAndLaterRecordsReuseIt) {
    HASH128 other;
    // Gives this fingerprint a value of its own that differs from the one of a.bin.
    other.MixWord(77);
    const RECORD first{0, other, "first"};
    const RECORD second{5, other, "second"};
    WriteCacheFile(FileHeader(3) + FileRecord(3, first) + FileRecord(3, Chunk(1)) + FileRecord(3, second));
    Cache()->Load();
    // Indices start at 1 and follow the first appearance: other gets 1, a.bin gets 2, and the
    // third record finds index 1 again. Three records therefore make two files.
    ASSERT_EQ(Cache()->GetFileCount(), 2u);
    HASH128 stored;
    ASSERT_TRUE(Cache()->GetFingerprintOfIndex(1, &stored));
    EXPECT_TRUE(HASH128::Equals(stored, other));
    ASSERT_TRUE(Cache()->GetFingerprintOfIndex(2, &stored));
    EXPECT_TRUE(HASH128::Equals(stored, fingerprint_));
    // A chunk is found by its number together with the word made from its file's index, so equal
    // chunk numbers of two files do not collide.
    EXPECT_EQ(cache_->Contains(0, Cache()->MakeFileWord(1)), 1);
    EXPECT_EQ(cache_->Contains(5, Cache()->MakeFileWord(1)), 1);
    EXPECT_EQ(cache_->Contains(1, Cache()->MakeFileWord(2)), 1);
    EXPECT_EQ(ChunkCount(), 3);
}

TEST_F(FileCacheLoadTest, AMissingFileLoadsNothingAndLeavesTheFlagClear) {
    test_support::LOG_CAPTURE log("file");
    EXPECT_EQ(Loaded(), "000");
    // The attempt and the success are kept apart: a missing file counts as tried, so the load is
    // not repeated, but the flag stays clear.
    EXPECT_TRUE(Cache()->IsLoadAttempted());
    EXPECT_FALSE(Cache()->GetLoadedFlag()->Get());
    EXPECT_EQ(log.Count("filechunks are readed"), 0);
    // The folder was made and mounted: the save can write there.
    EXPECT_TRUE(device_.Exists("/store/fc"));
}

TEST_F(FileCacheLoadTest, TheLoadRunsOnceAndOnlyForPersistedStreams) {
    WriteCacheFile(FileHeader(3) + FileRecord(3, Chunk(0)));
    {
        // A not-persisted stream never triggers the load.
        std::unique_ptr<FILE_STREAM> stream(OpenCached(a_, true));
        char byte;
        ASSERT_EQ(stream->Read(&byte, 1), 1);
        EXPECT_FALSE(Cache()->IsLoadAttempted());
        // The chunk came from storage, yet a stream that is not persisted does not add to the
        // changes that lead to a save.
        EXPECT_EQ(Cache()->GetChangedCount(), 0);
    }
    {
        std::unique_ptr<FILE_STREAM> stream(OpenCached(a_));
        char byte;
        ASSERT_EQ(stream->Read(&byte, 1), 1);
        EXPECT_TRUE(Cache()->IsLoadAttempted());
    }
    // A second load reads nothing more.
    test_support::LOG_CAPTURE log("file");
    Cache()->Load();
    EXPECT_EQ(log.Count("filechunks are readed"), 0);
}

TEST_F(FileCacheLoadTest, AChunkAlreadyMadeByAStreamKeepsTheStreamsCopy) {
    WriteCacheFile(FileHeader(3) + FileRecord(3, Chunk(0)) + FileRecord(3, Chunk(1)));
    // A not-persisted stream made chunk 0 before the load.
    std::unique_ptr<FILE_STREAM> early(OpenCached(a_, true));
    char byte;
    // Brings chunk 0 into the cache without a load, since the stream is not persisted.
    ASSERT_EQ(early->Read(&byte, 1), 1);
    test_support::LOG_CAPTURE log("file");
    Cache()->Load();
    // Chunk 0 is already in the cache, so its record is passed over and just chunk 1 counts as
    // read.
    EXPECT_EQ(log.Count("file", 3, "1 filechunks are readed"), 1) << log.Dump();
    EXPECT_EQ(ChunkCount(), 2);
    std::unique_ptr<FILE_STREAM> stream(OpenCached(a_));
    // 8192 bytes are chunks 0 and 1, the one made by the stream and the one taken from the file.
    EXPECT_EQ(ReadThrough(*stream).substr(0, 8192), a_->bytes.substr(0, 8192));
}

}  // namespace
}  // namespace file_cache_test
