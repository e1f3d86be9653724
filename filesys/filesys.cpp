/*
 * Provides the file system service: it registers a factory and start-up hooks, owns the named
 * roots in a locked map and makes stream objects on request. The constructor creates the standard
 * roots and puts their addresses into global slots, which Shutdown clears before it destroys the
 * roots. Both copy operations share one helper that opens, copies and cleans up. Root pointers
 * given out are borrowed and end with Shutdown.
 */
#include "filesys/filesys.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/memory.h"
#include "basic/wide_path.h"
#include "filesys/file_preload_stream.h"
#include "filesys/file_ref.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/mapped_file.h"
#include "filesys/memory_block_stream.h"
#include "filesys/memory_image_stream.h"
#include "filesys/osfile.h"
#include "filesys/root_path_parser.h"
#include "filesys/stream_codes.h"
#include "filesys/stream_ring_source.h"
#include "filesys/zip_dir_info_cache.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/director_phase.h"

#include <memory>

DEFINE_INTERFACE_NAME(IFILESYS)

namespace {

class FILESYS_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FILESYS(); }
};

// Preference class 0, shutdown order 6.
constexpr int32_t FILESYS_FLAGS = ImplFlagsWithShutdownOrder(0, 6);
static_assert(FILESYS_FLAGS == 200, "registration flags of the file system service");

FILESYS_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IFILESYS::NAME(), "FILESYS", FILESYS_FLAGS);
HOOK_REGISTRATION g_startupHook(PHASE_FIRST, &CreateFileSysAtStart, nullptr, 6);
HOOK_REGISTRATION g_flushSettingHook(PHASE_CONFIG_READY, &ReadFlushSetting, nullptr, 100);

STANDARD_ROOT_SLOTS g_standardRoots;

enum COPY_RESULT { COPY_DONE = 0, COPY_SOURCE_FAILED = 2, COPY_TARGET_FAILED = 3 };

// Copies the source to its end into the target through a 4096-byte buffer.
COPY_RESULT CopyStream(FILE_STREAM& source, FILE_STREAM& target) {
    uint8_t buffer[FILESYS::COPY_BUFFER_SIZE];
    for (;;) {
        const int32_t count = source.Read(buffer, sizeof(buffer));
        if (count == 0) return COPY_DONE;
        if (count < 0) return COPY_SOURCE_FAILED;
        int32_t done = 0;
        int zeroWrites = 0;
        // A write may take less than it was offered: of 4096 bytes read, a first write of 3000
        // leaves 1096 to be offered from offset 3000. Five zero answers in a row end the copy, and
        // progress starts that count again.
        while (done < count) {
            const int32_t written = target.Write(buffer + done, static_cast<uint32_t>(count - done));
            if (written < 0) return COPY_TARGET_FAILED;
            if (written == 0) {
                // A target that keeps taking nothing would hold the copy for
                // ever.
                if (++zeroWrites >= FILESYS::ZERO_WRITE_LIMIT) return COPY_TARGET_FAILED;
                continue;
            }
            zeroWrites = 0;
            done += written;
        }
    }
}

// The copy of both copy operations: opens, copies, and deletes the target
// after a read or write error.
int CopyBetween(FILESYS_ROOT* sourceRoot, const CSTRING& sourcePath, FILESYS_ROOT* targetRoot,
                const CSTRING& targetPath) {
    if (!sourceRoot) return COPY_SOURCE_FAILED;
    // The source is opened before the target, so a source that cannot be opened ends the copy
    // without touching an existing target.
    std::unique_ptr<FILE_STREAM> source(sourceRoot->Open(sourcePath, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
    if (!source) return COPY_SOURCE_FAILED;
    std::unique_ptr<FILE_STREAM> target(
        targetRoot ? targetRoot->Open(targetPath, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, false) : nullptr);
    if (!target) return COPY_TARGET_FAILED;
    const COPY_RESULT result = CopyStream(*source, *target);
    // Both closed before a failed target is deleted.
    source.reset();
    target.reset();
    if (result != COPY_DONE) {
        LOG(file, 2, "FILESYS::CopyFile failed (%d), removing %s", static_cast<int>(result), targetPath.GetText());
        targetRoot->DeleteFile(targetPath);
    }
    return result;
}

// For "app/x.ini" the folder part "app" names the root, while the caller still opens the whole
// "app/x.ini" in it. An unknown folder gives a new root with nothing mounted, so the open fails.
FILESYS_ROOT* RootOfFolder(FILESYS& fileSystem, const WSTRING& path) {
    return fileSystem.GetRoot(PathGetDirectory(path).ToNarrow());
}

}  // namespace

STANDARD_ROOT_SLOTS& GetStandardRootSlots() { return g_standardRoots; }

void CreateFileSysAtStart(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    target->ReleaseService(IFILESYS::NAME(), target->GetService(IFILESYS::NAME()));
}

void ReadFlushSetting(void*) {
    OSFILE::SetFlushFilesAfterWrite(static_cast<uint32_t>(ReadConfigInt(u"device", u"flush_files_after_write", 0)));
}

FILESYS::FILESYS() {
    g_standardRoots.app = GetRoot("app");
    g_standardRoots.content = GetRoot("content");
    g_standardRoots.userdata = GetRoot("userdata");
    g_standardRoots.cache = GetRoot("cache");
    g_standardRoots.debug = GetRoot("debug");
}

FILESYS::~FILESYS() {
    // Without a Shutdown the roots go here; the slots must not outlive them.
    const auto app = roots_.find(CSTRING::ConstructLiteral("app"));
    // The pointer comparison leaves the slots alone if another instance has filled them. The root
    // is sought with find because GetRoot would create it.
    if (app != roots_.end() && g_standardRoots.app == app->second.get()) g_standardRoots = STANDARD_ROOT_SLOTS();
    roots_.clear();
    // The zip directory trees go with the file system.
    ZIP_DIR_INFO_CACHE::DestroyInstance();
}

SERVICE_OBJECT* FILESYS::Self() {
    Shutdown();
    return this;
}

void FILESYS::Shutdown() {
    // Cleared first, so the slots do not point at roots that are being destroyed.
    g_standardRoots = STANDARD_ROOT_SLOTS();
    std::map<CSTRING, std::unique_ptr<FILESYS_ROOT>, CStringLess> roots;
    {
        // One thread cannot take a std::mutex twice, so a GetRoot from a dying directory must not
        // meet this lock. After the swap such a lookup finds an empty map and makes a new root,
        // which stays until the next Shutdown or the destructor.
        std::lock_guard<std::mutex> guard(mutex_);
        roots.swap(roots_);
    }
    // Destroyed outside the lock: a directory going away may look up roots.
    roots.clear();
}

FILESYS_ROOT* FILESYS::GetRoot(const CSTRING& name) {
    std::lock_guard<std::mutex> guard(mutex_);
    // The lookup adds an empty slot for a new name and the next line fills it, so the answer is
    // never null and a name keeps its address while the map holds it.
    std::unique_ptr<FILESYS_ROOT>& slot = roots_[name];
    if (!slot) slot = std::make_unique<FILESYS_ROOT>();
    return slot.get();
}

FILESYS_ROOT* FILESYS::CreateRoot() { return new FILESYS_ROOT(); }

FILE_STREAM* FILESYS::CreateMemoryStream(void* block, int32_t size) {
    // The block belongs to this call even on failure, so the caller must not free it again.
    if (size < 0) {
        FreeMemory(block);
        return nullptr;
    }
    return new MEMORY_IMAGE_STREAM(static_cast<uint8_t*>(block), static_cast<int64_t>(size));
}

FILE_STREAM* FILESYS::CreateBlockStream(int32_t blockSize) { return new MEMORY_BLOCK_STREAM(blockSize); }

FILE_STREAM* FILESYS::CreatePreloadStream(FILE_STREAM*& stream) {
    if (!stream) return nullptr;
    // The stream is consumed on this failure too: it is deleted and the caller's own pointer
    // becomes null.
    if (stream->GetSize() < 0) {
        delete stream;
        stream = nullptr;
        return nullptr;
    }
    return new FILE_PRELOAD_STREAM(stream);
}

MAPPED_FILE* FILESYS::OpenMappedFile(const WSTRING& path) {
    std::unique_ptr<OS_MAPPED_FILE> file(new OS_MAPPED_FILE());
    if (file->Open(path, 0)) return file.release();
    return nullptr;
}

int FILESYS::ResolvePath(const WSTRING& path, FILESYS_ROOT** root, WSTRING& relative, CSTRING* rootName) {
    if (root) *root = nullptr;
    relative = path;
    CSTRING name;
    WSTRING inside;
    // Text without a root counts as success: the answer is 1, relative holds the whole path, root
    // is null and rootName keeps its old value. Callers learn from root, not from the answer,
    // whether a root was named.
    if (!ParseRootPath(path, ROOT_PATH_FORM::AS_GIVEN, name, inside)) return 1;
    FILESYS_ROOT* found = GetRoot(name);
    if (!found) return 0;
    if (root) *root = found;
    relative = inside;
    if (rootName) *rootName = name;
    return 1;
}

STREAM_RING_SOURCE* FILESYS::CreateTextReader(FILE_STREAM* stream) { return STREAM_RING_SOURCE::Create(stream); }

int FILESYS::CopyFile(const FILE_REF& source, const FILE_REF& target) {
    return CopyBetween(source.root, WidePathToUtf8(source.path), target.root, WidePathToUtf8(target.path));
}

int FILESYS::CopyFileByPath(const WSTRING& source, const WSTRING& target) {
    return CopyBetween(RootOfFolder(*this, source), WidePathToUtf8(source), RootOfFolder(*this, target),
                       WidePathToUtf8(target));
}
