// fuzz-libs: filesys
// A headed package as the package handler reads it: the header block, then
// the archive behind it opened and its root listed.
#include "filesys/dir_entry.h"
#include "filesys/package_header.h"
#include "filesys/zip_dir_info_cache.h"
#include "filesys/zip_rootdir.h"
#include "kvcore/implementation/cache_imp.h"
#include "kvcore/implementation/thread_server.h"
#include "tests/fuzz/fuzz_input.h"

#include <memory>

namespace {

// The services an archive directory uses, made once for the process.
struct SERVICES {
    SERVICES() { server.Init(); }
    THREAD_SERVER server;
    CACHE_IMP cache;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SERVICES* services = new SERVICES();
    (void)services;
    {
        FILE_STREAM* stream = fuzz_input::NewStream(data, size);
        CONTENT_HEADER header;
        if (!ReadPackageHeader(*stream, header)) {
            delete stream;
            return 0;
        }
        std::unique_ptr<ZIP_ROOTDIR> archive(ZIP_ROOTDIR::Create());
        if (archive->OpenArchive(stream, PACKAGE_HEADER_SIZE)) {
            archive->EnsureDirInfo();
            std::unique_ptr<DIR_LISTING> files(archive->ListFiles(CSTRING(), CSTRING::ConstructLiteral("*")));
        }
    }
    // Each input is an archive of its own.
    ZIP_DIR_INFO_CACHE::DestroyInstance();
    return 0;
}
