#include "filesys/release_checker.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "databind/value_models.h"
#include "filesys/file_checksums.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/release_item_list.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysmodel.h"

namespace {

std::atomic<RELEASE_CHECKER*> g_instance{nullptr};
std::mutex g_instanceMutex;

CLEANUP_NODE g_cleanupNode{0, &RELEASE_CHECKER::Destroy};
CLEANUP_REGISTRATION g_cleanupLink(&g_releaseChains.postRelease, &g_cleanupNode);

// Set while this thread runs a check: the opens of the check itself (the
// file again, its side file) are not checked.
thread_local bool t_checking = false;

struct CHECK_SCOPE {
    CHECK_SCOPE() { t_checking = true; }
    ~CHECK_SCOPE() { t_checking = false; }
};

const char INTACT_MODEL[] = "release_package_intact";
const char ITEM_LIST_MODEL[] = "release_package_item_list";

std::string RootKey(const FILESYS_ROOT_BASE& root, const CSTRING& path) {
    char address[32];
    std::snprintf(address, sizeof(address), "%p", static_cast<const void*>(&root));
    return std::string("R") + address + ":" + path.GetText();
}

// The key of a device file name; empty when the name is no device path.
std::string DeviceKey(const WSTRING& name) {
    if (name.IsEmpty() || (name.GetText()[0] != u'/' && name.GetText()[0] != u'\\')) return std::string();
    const CSTRING utf8 = WidePathToUtf8(name);
    return std::string("N:") + utf8.GetText();
}

// Runs the function on the main thread (posted from other threads), or at
// once where there is no main thread.
template <typename F>
void OnMainThread(F&& function) {
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* main = server ? server->GetMainThread() : nullptr;
    if (!main) {
        function();
        return;
    }
    WORKER_THREAD::CallOnThread(main, 0, std::forward<F>(function));
}

// The size of the side file in the first directory that can write (the
// only ones side files are read from), or -1 when there is none. Asked of
// the directories, so that files without a side file cost no open.
int64_t SideFileSize(FILESYS_ROOT_BASE& root, const CSTRING& sidePath) {
    std::map<int32_t, ROOTDIR*> directories;
    root.CollectDirectories(directories);
    for (auto& entry : directories) {
        ROOTDIR* directory = entry.second;
        if (!directory->CanWrite(sidePath, OPEN_READ | OPEN_IN_MEMORY, OPEN_EXISTING_DISPOSITION)) continue;
        std::unique_ptr<FILE_INFO> info(directory->GetFileInfo(sidePath));
        if (info && !info->directory) return info->size;
    }
    return -1;
}

}  // namespace

RELEASE_CHECKER* RELEASE_CHECKER::Get() {
    RELEASE_CHECKER* instance = g_instance.load(std::memory_order_acquire);
    if (instance) return instance;
    {
        std::lock_guard<std::mutex> guard(g_instanceMutex);
        instance = g_instance.load(std::memory_order_acquire);
        if (!instance) {
            instance = new RELEASE_CHECKER();
            g_instance.store(instance, std::memory_order_release);
        }
    }
    instance->EnsurePublished();
    return instance;
}

RELEASE_CHECKER* RELEASE_CHECKER::Find() { return g_instance.load(std::memory_order_acquire); }

int RELEASE_CHECKER::Destroy() {
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    RELEASE_CHECKER* instance = g_instance.exchange(nullptr, std::memory_order_acq_rel);
    delete instance;
    return instance ? 1 : 0;
}

RELEASE_CHECKER::RELEASE_CHECKER() : intactModel_(new BOOL_VALUE_MODEL()), itemList_(new RELEASE_ITEM_LIST()) {}

RELEASE_CHECKER::~RELEASE_CHECKER() {
    if (published_) {
        WithdrawGroupChild("other", INTACT_MODEL, intactModel_.get());
        WithdrawGroupChild("other", ITEM_LIST_MODEL, itemList_.get());
    }
}

void RELEASE_CHECKER::EnsurePublished() {
    // The model registry belongs to the main thread; one request at a time.
    if (published_.load() || !GetSysModel() || publishPending_.exchange(true)) return;
    OnMainThread([] {
        if (RELEASE_CHECKER* checker = Find()) {
            checker->PublishModels();
            checker->publishPending_ = false;
        }
    });
}

void RELEASE_CHECKER::PublishModels() {
    if (published_.load()) return;
    const bool intact = PublishGroupChild("other", INTACT_MODEL, intactModel_.get());
    const bool list = PublishGroupChild("other", ITEM_LIST_MODEL, itemList_.get());
    published_ = intact || list;
}

bool RELEASE_CHECKER::IsIntact() {
    std::lock_guard<std::mutex> guard(lock_);
    return anyPassed_ && !anyFailed_;
}

int32_t RELEASE_CHECKER::GetFailureCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return failures_;
}

bool RELEASE_CHECKER::Claim(const std::string& key, const std::string& nameKey) {
    std::lock_guard<std::mutex> guard(lock_);
    if (checked_.count(key) || (!nameKey.empty() && checked_.count(nameKey))) return false;
    checked_.insert(key);
    if (!nameKey.empty()) checked_.insert(nameKey);
    return true;
}

void RELEASE_CHECKER::CheckOpenedFile(FILESYS_ROOT_BASE& root, const CSTRING& path, uint32_t flags,
                                      int32_t disposition, int32_t limit, FILE_STREAM& opened) {
    if (t_checking) return;
    EnsurePublished();
    // A file opened for writing is being replaced: its bytes say nothing
    // about the package.
    if ((flags & OPEN_WRITE) || disposition == CREATE_ALWAYS_DISPOSITION) return;
    std::string key = RootKey(root, path);
    {
        // A path checked before costs no more: most files are opened again.
        std::lock_guard<std::mutex> guard(lock_);
        if (checked_.count(key)) return;
    }
    Check(root, path, limit, key, DeviceKey(opened.GetName()), Utf8ToWString(path.GetText(), path.GetLength()));
}

void RELEASE_CHECKER::CheckArchive(FILE_STREAM& archive) {
    if (t_checking) return;
    EnsurePublished();
    const WSTRING name = archive.GetName();
    const std::string key = DeviceKey(name);
    if (key.empty()) return;
    // The archive's folder as a root of its own, so that its side file is
    // found beside it.
    FILESYS_ROOT folder;
    folder.Mount(new WRITABLE_OS_ROOTDIR(PathGetDirectory(name), false, false), 0);
    const CSTRING shown = WidePathToUtf8(name);
    Check(folder, WidePathToUtf8(PathGetFileName(name)), -1, key, std::string(),
          Utf8ToWString(shown.GetText(), shown.GetLength()));
}

void RELEASE_CHECKER::Check(FILESYS_ROOT_BASE& root, const CSTRING& path, int32_t limit, const std::string& key,
                            const std::string& nameKey, const WSTRING& shownPath) {
    CHECK_SCOPE scope;
    if (!Claim(key, nameKey)) return;

    FILE_CHECKSUMS* configured = FILE_CHECKSUMS::Get();
    int32_t mode = configured ? configured->GetMode() : FILE_CHECKSUMS::MODE_OFF;
    const bool generations = mode != FILE_CHECKSUMS::MODE_OFF && configured->IsGenerationEnabled();
    if (mode == FILE_CHECKSUMS::MODE_OFF) mode = FILE_CHECKSUMS::MODE_MD5;

    // A store of the check's own: no lock is held while files are opened.
    FILE_CHECKSUMS verifier;
    verifier.SetMode(mode);
    verifier.SetGenerationEnabled(generations);
    const WSTRING widePath = Utf8ToWString(path.GetText(), path.GetLength());

    // Without a side file there is nothing to compare. A file of another
    // size under the side file's name is no side file of ours (an update
    // medium's ".md5" list, say): not counted either.
    const CSTRING sidePath = WidePathToUtf8(verifier.GetSideFilePath(widePath));
    const int64_t sideSize = SideFileSize(root, sidePath);
    if (sideSize < 0) return;
    if (sideSize != static_cast<int64_t>(verifier.GetSideFileSize())) {
        if (!foreignLogged_.exchange(true)) {
            LOG(file, 4, "RELEASE_CHECKER::Check %s is no checksum side file (%d bytes); such files are not checked",
                sidePath.GetText(), static_cast<int32_t>(sideSize));
        }
        return;
    }

    std::unique_ptr<FILE_STREAM> file(root.Open(path, OPEN_READ, OPEN_EXISTING_DISPOSITION, limit, false));
    if (!file) {
        LOG(file, 2, "RELEASE_CHECKER::Check cannot open %s again; not checked", path.GetText());
        return;
    }
    // The eight-byte checksum holds the length in 32 bits.
    if (mode == FILE_CHECKSUMS::MODE_CHECKSUM && file->GetSize() > static_cast<int64_t>(UINT32_MAX)) {
        LOG(file, 2, "RELEASE_CHECKER::Check %s is too large to check; not checked", path.GetText());
        return;
    }
    // Read in pieces: package files may be far larger than the memory at
    // hand. A file that cannot be read is not the file its side file
    // describes.
    const bool intact = verifier.VerifyStream(*file, &root, widePath);
    file.reset();
    if (!intact) LOG(file, 1, "RELEASE_CHECKER::Check %s does not match its side file", path.GetText());
    Record(shownPath, intact);
}

void RELEASE_CHECKER::Record(const WSTRING& path, bool intact) {
    bool packageIntact;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (intact) {
            anyPassed_ = true;
        } else {
            anyFailed_ = true;
            ++failures_;
        }
        packageIntact = anyPassed_ && !anyFailed_;
    }
    OnMainThread([path, intact, packageIntact] {
        if (RELEASE_CHECKER* checker = Find()) checker->Publish(path, intact, packageIntact);
    });
}

void RELEASE_CHECKER::Publish(const WSTRING& path, bool intact, bool packageIntact) {
    PublishModels();
    intactModel_->Set(packageIntact);
    if (!intact) itemList_->Append(path);
    IEVENT_SERVER* server = GetGlobalEventServer();
    const RELEASECHECKER_CHECK_RECORD record{path, intact};
    RELEASECHECKER_CHECK_EVENT::Fire(RELEASECHECKER_CHECK_EVENT::GetSignal(server), &record);
    if (!intact) {
        if (RELEASECHECKER_FAILED_EVENT* failed = RELEASECHECKER_FAILED_EVENT::GetSignal(server)) failed->FireDefault();
    }
}
