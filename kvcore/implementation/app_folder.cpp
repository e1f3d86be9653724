/*
 * Holds the app folder as one process-wide text behind a mutex and reads whole files from below
 * it.
 */
#include "kvcore/implementation/app_folder.h"

#include "basic/outside_path.h"
#include "platform/exe_path.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_appFolderLock;
CSTRING g_appFolder;  // empty: the executable's folder

}  // namespace

void SetAppFolder(const CSTRING& folder) {
    std::lock_guard<std::mutex> guard(g_appFolderLock);
    g_appFolder = folder;
}

CSTRING GetAppFolder() {
    {
        std::lock_guard<std::mutex> guard(g_appFolderLock);
        if (!g_appFolder.IsEmpty()) return g_appFolder;
    }
    // The default is not stored, so g_appFolder stays empty and a folder set later still takes
    // effect.
    return CSTRING::ConstructCopy(platform::GetExecutableFolder().c_str());
}

bool ReadAppFile(const CSTRING& relative, std::string* bytes, bool* rejected) {
    *rejected = false;
    bytes->clear();
    CSTRING path;
    if (!JoinOutsidePath(GetAppFolder(), relative, path)) {
        *rejected = true;
        return false;
    }
    std::FILE* file = std::fopen(path.GetText(), "rb");
    if (file == nullptr) return false;
    char buffer[4096];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, file);
        // Appending comes before the end test so that a short last block is kept. A file of
        // exactly 4096 bytes takes a second read, which adds nothing.
        bytes->append(buffer, got);
        if (got < sizeof buffer) break;  // end of file or a read error
    }
    std::fclose(file);
    return true;
}
