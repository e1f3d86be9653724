/*
 * Makes the directories that get mounted and wraps most of them in a ROOTDIR_PROXY, which handles
 * the mount prefix and the stream wrappers. Static objects register the service and a start-up
 * hook; the constructor publishes the factory in g_factory, where GetRootDirFactory finds it. Zip
 * archives and packages from a root's file all end in CreateZipFromStream, which takes over the
 * stream even when it fails, so a caller that wants a second try has to open the file again.
 */
#include "filesys/rootdir_factory.h"

#include <atomic>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/file_cache.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/nested_zip_rootdir.h"
#include "filesys/null_rootdir.h"
#include "filesys/os_rootdir.h"
#include "filesys/package_header.h"
#include "filesys/packed_rootdir.h"
#include "filesys/root_folder_rootdir.h"
#include "filesys/rootdir_proxy.h"
#include "filesys/save_rootdir.h"
#include "filesys/subfolder_rootdir.h"
#include "filesys/zip_rootdir.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/director_phase.h"

DEFINE_INTERFACE_NAME(IROOTDIR_FACTORY)

namespace {

// Not owning: null before a factory is constructed and after the published one is destroyed.
std::atomic<ROOTDIR_FACTORY*> g_factory{nullptr};

class ROOTDIR_FACTORY_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new ROOTDIR_FACTORY(); }
};

// Preference class 0, shutdown order 5.
constexpr int32_t ROOTDIR_FACTORY_FLAGS = ImplFlagsWithShutdownOrder(0, 5);
// Pins the computed flags, so that a change in how they are packed stops the build instead of
// silently changing the registration.
static_assert(ROOTDIR_FACTORY_FLAGS == 168, "registration flags of the root directory factory");

ROOTDIR_FACTORY_FACTORY g_factoryFactory;
// Holds the address of g_factoryFactory, which is defined above it and therefore constructed
// first.
IMPL_REGISTRATION g_registration(&g_factoryFactory, &IROOTDIR_FACTORY::NAME(), "ROOTDIR_FACTORY",
                                 ROOTDIR_FACTORY_FLAGS);
HOOK_REGISTRATION g_startupHook(PHASE_FIRST, &CreateRootDirFactoryAtStart, nullptr, 5);

}  // namespace

void CreateRootDirFactoryAtStart(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (!target) return;
    // The lookup is made for its effect, the creation of the service; what it returns is given
    // back at once.
    target->ReleaseService(IROOTDIR_FACTORY::NAME(), target->GetService(IROOTDIR_FACTORY::NAME()));
}

ROOTDIR_FACTORY* GetRootDirFactory() { return g_factory.load(); }

ROOTDIR_FACTORY::ROOTDIR_FACTORY() {
    // One made earlier by code that needed it first is taken over.
    fileCache_ = FILECACHE::GetOrCreate();
    // Published last, so that whoever reads the pointer finds fileCache_ already set.
    g_factory.store(this);
}

ROOTDIR_FACTORY::~ROOTDIR_FACTORY() {
    ROOTDIR_FACTORY* self = this;
    // Clears the pointer only if it still names this factory; one published later stays. The
    // exchange writes the current value into self when they differ, hence the local variable. This
    // comes before the cache is deleted, so GetRootDirFactory no longer hands out a factory whose
    // cache is gone.
    g_factory.compare_exchange_strong(self, nullptr);
    delete fileCache_;
    fileCache_ = nullptr;
}

ROOTDIR* ROOTDIR_FACTORY::CreateZipFromRootFile(FILESYS_ROOT* root, const WSTRING& name, const WSTRING& subPath,
                                                int32_t limit, uint32_t extraFlags) {
    if (!root) return nullptr;
    // 8 travels with the read flag; nothing gives it a meaning.
    FILE_STREAM* stream = root->Open(WidePathToUtf8(name), extraFlags | 9, OPEN_EXISTING_DISPOSITION, limit, false);
    if (!stream) return nullptr;
    return CreateZipFromStream(stream, 0, subPath);
}

ROOTDIR* ROOTDIR_FACTORY::CreatePackageFromRootFile(FILESYS_ROOT* root, const WSTRING& name, const WSTRING& subPath,
                                                    int32_t limit, uint32_t extraFlags, uint32_t* contentId,
                                                    uint32_t* timestamp) {
    *contentId = 0;
    *timestamp = 0;
    if (!root) return nullptr;
    const CSTRING path = WidePathToUtf8(name);
    FILE_STREAM* stream = root->Open(path, extraFlags | 9, OPEN_EXISTING_DISPOSITION, limit, false);
    if (!stream) return nullptr;
    CONTENT_HEADER header;
    // A file with a readable header is first tried as an archive starting right behind it. If that
    // fails, or there is no such header, the file is tried as a plain archive from offset 0. The
    // content id and timestamp are passed out only in the first case and otherwise stay 0.
    if (ReadPackageHeader(*stream, header)) {
        if (ROOTDIR* headed = CreateZipFromStream(stream, PACKAGE_HEADER_SIZE, subPath)) {
            *contentId = header.contentId;
            *timestamp = header.timestamp;
            return headed;
        }
        // The failed handler took the stream with it.
        stream = root->Open(path, extraFlags | 9, OPEN_EXISTING_DISPOSITION, limit, false);
        if (!stream) return nullptr;
    }
    return CreateZipFromStream(stream, 0, subPath);
}

ROOTDIR* ROOTDIR_FACTORY::CreateZipFromStream(FILE_STREAM* stream, uint32_t base, const WSTRING& subPath) {
    if (!stream) return nullptr;
    ZIP_ROOTDIR* zip = ZIP_ROOTDIR::Create();
    if (!zip->OpenArchive(stream, base)) {
        delete zip;  // the stream goes with it
        return nullptr;
    }
    // With a subPath the layers are proxy, subfolder, zip: the proxy takes off the mount prefix
    // before the subfolder sees the path.
    if (subPath.IsEmpty()) return new ROOTDIR_PROXY(zip, fileCache_);
    return new ROOTDIR_PROXY(new SUBFOLDER_ROOTDIR(zip, WidePathToUtf8(subPath)), fileCache_);
}

ROOTDIR* ROOTDIR_FACTORY::CreateNestedZipRoot(ROOTDIR* inner) { return new NESTED_ZIP_ROOTDIR(inner); }

ROOTDIR* ROOTDIR_FACTORY::CreateOsRoot(const WSTRING& folderIn, bool readOnly, bool create, int32_t alternate) {
    WSTRING cardPath;
    ReadConfigText(u"folders", u"sdcardpath", &cardPath);
    WSTRING folder = folderIn;
    static const char16_t PLACEHOLDER[] = u"%SDCARD%";
    // 8 is the length of the placeholder without its closing zero. cardPath starts empty, so if
    // nothing is read into it the placeholder simply disappears from the folder.
    folder.ReplaceAll(PLACEHOLDER, 8, cardPath.GetText(), cardPath.GetLength());
    // Only the low byte counts: 1 turns alternate I/O on, 0x100 does not.
    const bool alternateIo = (alternate & 0xFF) != 0;
    // The cast gives both branches one pointer type. create matters only for the writable kind.
    ROOTDIR* product = readOnly ? static_cast<ROOTDIR*>(new OS_ROOTDIR(folder, alternateIo))
                                : new WRITABLE_OS_ROOTDIR(folder, create, alternateIo);
    return new ROOTDIR_PROXY(product, fileCache_);
}

ROOTDIR* ROOTDIR_FACTORY::CreateNothing() { return nullptr; }

ROOTDIR* ROOTDIR_FACTORY::CreateRootFolder(FILESYS_ROOT* root, const WSTRING& folder) {
    // Checked here because ROOT_FOLDER_ROOTDIR uses its root without a test.
    if (!root) return nullptr;
    return new ROOTDIR_PROXY(new ROOT_FOLDER_ROOTDIR(root, WidePathToUtf8(folder)));
}

// Handed out without a proxy, as are the null root and the nested zip root, so these receive the
// mount prefix and the full paths themselves.
ROOTDIR* ROOTDIR_FACTORY::CreateSaveRoot() { return new SAVE_ROOTDIR(); }

ROOTDIR* ROOTDIR_FACTORY::CreateNullRoot() { return new NULL_ROOTDIR(); }

ROOTDIR* ROOTDIR_FACTORY::CreatePackedRoot(const CSTRING& group, const WSTRING& name) {
    return new ROOTDIR_PROXY(new PACKED_ROOTDIR(group, name));
}
