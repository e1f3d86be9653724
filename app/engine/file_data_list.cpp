// FILE_DATA::CreateFileDataList: the gathered paths of one group become
// file data, kept per key name.
#include "app/engine/file_data.h"

#include "app/engine/file_group.h"
#include "app/engine/file_patterns.h"
#include "app/engine/mergebox_interrupt_handler.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"

namespace {

void LogPathError(const char* what, const WSTRING& path) {
    LOG(mergebox, 1, "%s, file: %s", what, WideToUtf8(path.GetText()).GetText());
}

// The path below the base folder, beginning with '\'.
WSTRING RelativeName(const WSTRING& path, const WSTRING& baseDir) {
    // A base that ends in '\' gives up that last unit, so the separator stays with the result.
    // Base "C:\a\" with path "C:\a\b.dat" cuts at 4 and gives "\b.dat", the same as base "C:\a".
    int32_t cut = baseDir.GetLength();
    if (cut > 0 && baseDir.GetText()[cut - 1] == u'\\') --cut;
    // A path shorter than the base gives an empty name instead of a cut past its end.
    if (cut > path.GetLength()) cut = path.GetLength();
    return path.Tail(cut);
}

}  // namespace

// Null means failure and discards whatever was collected. An empty list is a valid result, and
// ALL_FILE_GROUPS::Create tells the two apart.
std::unique_ptr<FILE_DATA_LIST> FILE_DATA::CreateFileDataList(const PATH_SET& paths, const FILE_GROUP& group,
                                                              bool deviceSide, const WSTRING& baseDir) {
    LOG(mergebox, 3, "FILE_DATA::CreateFileDataList() started...");
    std::unique_ptr<FILE_DATA_LIST> list(new FILE_DATA_LIST());
    // Leaves before the file system is touched, so no device file of such a group is opened.
    if (deviceSide && group.operation == GROUP_OPERATION_UPDATE_ONLY) {
        LOG(mergebox, 3, "update_only on device side, adding empty list");
        return list;
    }
    SERVICE_REF<IFILESYS> fileSystem;
    FILESYS_ROOT* root = fileSystem.Acquire() ? fileSystem->GetRoot("root") : nullptr;
    if (root == nullptr) {
        LOG(mergebox, 1, "FILE_DATA::CreateFileDataList() no file system root");
        return nullptr;
    }
    const bool lowerCase = IsCaseInsensitivePatterns();
    // Lowered like the paths below. LowerCasePath works unit by unit and keeps the length, so the
    // cut in RelativeName still fits.
    const WSTRING base = lowerCase ? LowerCasePath(baseDir) : baseDir;
    for (const WSTRING& gathered : paths) {
        if (MERGEBOX_INTERRUPT_HANDLER::Get().IsInterrupted()) {
            LOG(mergebox, 1, "mergebox is interrupted, returning from %s", "FILE_DATA::CreateFileDataList");
            return nullptr;
        }
        // The lowered form is also the one opened and stored in the file data, not just a key for
        // comparing.
        const WSTRING path = lowerCase ? LowerCasePath(gathered) : gathered;
        std::unique_ptr<FILE_STREAM> file(
            root->Open(WidePathToUtf8(path), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
        if (!file) {
            LogPathError("Unable to open", path);
            return nullptr;
        }
        const WSTRING relative = RelativeName(path, base);
        std::unique_ptr<FILE_DATA> data;
        // The suffix decides before the operation does: a ".md5" file of a pseudocopy group still
        // becomes MD5_FILE_DATA. Any other file from the update media becomes REAL_FILE_DATA
        // whatever the operation.
        if (path.EndsWithCStr(u".stm")) {
            data.reset(new STM_FILE_DATA(root, path, relative, &group));
        } else if (path.EndsWithCStr(u".md5")) {
            data.reset(new MD5_FILE_DATA(root, path, relative, &group));
        } else if (!deviceSide || group.operation == GROUP_OPERATION_COPY) {
            data.reset(new REAL_FILE_DATA(root, path, relative, &group));
        } else if (group.operation == GROUP_OPERATION_PSEUDOCOPY) {
            data.reset(new SHADOW_FILE_DATA(root, path, relative, &group));
        } else {
            LOG(mergebox, 1, "Unknown file operation %d", static_cast<int>(group.operation));
            return nullptr;
        }
        const bool loaded = data->Load(*file);
        // The stream is closed before the result is judged, so it is not held open on either way
        // out.
        file.reset();
        if (!loaded) {
            LogPathError("Unable to create new file for", path);
            return nullptr;
        }
        // A new key yields a null pointer, filled on the next line. Files with equal key names
        // share one entry.
        std::unique_ptr<FILE_ENTRY>& entry = (*list)[data->GetKeyName()];
        if (!entry) entry.reset(new FILE_ENTRY());
        data.release()->AttachTo(*entry);
    }
    LOG(mergebox, 3, "FILE_DATA::CreateFileDataList() finished correctly.");
    return list;
}
