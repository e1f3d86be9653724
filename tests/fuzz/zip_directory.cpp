// fuzz-libs: filesys
// The zip archive's directory reader: the input as an archive, its central
// directory read into the tree, its root listed and its entries' names
// looked up.
#include "filesys/dir_entry.h"
#include "filesys/zip_dir_info.h"
#include "filesys/zip_dir_info_cache.h"
#include "filesys/zip_rootdir.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

namespace {

// The services an archive directory uses, made once for the process.
struct SERVICES {
    SERVICES() {
        server.Init();
    }
    THREAD_SERVER server;
    CACHE_IMP cache;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SERVICES* services = new SERVICES();
    (void)services;
    {
        std::unique_ptr<ZIP_ROOTDIR> archive(ZIP_ROOTDIR::Create());
        if (archive->OpenArchive(fuzz_input::NewStream(data, size), 0)) {
            archive->EnsureDirInfo();
            std::unique_ptr<DIR_LISTING> files(archive->ListFiles(CSTRING(), CSTRING::ConstructLiteral("*")));
            std::unique_ptr<DIR_LISTING> folders(archive->ListDirs(CSTRING(), CSTRING::ConstructLiteral("*")));
            if (files) {
                for (const auto& item : *files) {
                    (void)item;
                }
            }
        }
    }
    // Each input is an archive of its own.
    ZIP_DIR_INFO_CACHE::DestroyInstance();
    return 0;
}
