/*
 * Cleans the device folders of temporary files left by an interrupted replacement, before they are
 * counted. For each device pair a finder collects the names ending in "_temp", and each one is
 * judged by its base name: it goes when the base is a file on the device or a path that the
 * medium's copy instructions write. A deleted file is also taken out of the pair's gathered list,
 * so the device file set has to be filled before this runs. Without a root or a directory nothing
 * is done.
 */
#include "app/engine/leftover_temp_files.h"

#include <memory>
#include <vector>

#include "app/engine/file_data.h"
#include "app/engine/file_finder.h"
#include "app/engine/file_set.h"
#include "app/engine/root_file_access.h"
#include "app/engine/sync_data.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"

namespace {

const char16_t TEMP_SUFFIX[] = u"_temp";
constexpr int32_t TEMP_SUFFIX_LENGTH = 5;


// The suffix must follow a real file name: "a.txt_temp" passes because the unit before the suffix
// is 't', while "\dir\_temp" fails on the separator and a bare "_temp" on the length. The
// comparison is exact in case.
bool HasTempSuffix(const WSTRING& path) {
    const int32_t length = path.GetLength();
    if (length <= TEMP_SUFFIX_LENGTH) return false;
    const char16_t* tail = path.GetText() + length - TEMP_SUFFIX_LENGTH;
    for (int32_t i = 0; i < TEMP_SUFFIX_LENGTH; ++i) {
        if (tail[i] != TEMP_SUFFIX[i]) return false;
    }
    return tail[-1] != u'\\' && tail[-1] != u'/';
}

// Needs a path that passed HasTempSuffix, otherwise the length could become negative.
WSTRING WithoutTempSuffix(const WSTRING& path) {
    return WSTRING::ConstructFromChars(path.GetText(), path.GetLength() - TEMP_SUFFIX_LENGTH);
}

bool IsFile(FILESYS_ROOT* root, const WSTRING& path) {
    std::unique_ptr<FILE_INFO> info(root ? root->GetFileInfo(WideToUtf8(path), -1) : nullptr);
    return info && !info->directory;
}

bool ContainsPath(const std::vector<WSTRING>& paths, const WSTRING& path) {
    for (const WSTRING& candidate : paths) {
        if (ComparePathsNoCase(candidate, path) == 0) return true;
    }
    return false;
}

// The device paths that the medium's copy instructions write in folder.
std::vector<WSTRING> CopyTargets(const UPDATE_MEDIA_FILE_SET& media, const WSTRING& folder) {
    std::vector<WSTRING> targets;
    ForEachEntry(media, [&](FILE_ENTRY& entry, const WSTRING&, const WSTRING& deviceFolder) {
        // Entries without a fingerprint, or whose fingerprint is another kind of data or has
        // another purpose, write no copy here and add no target.
        const STM_FILE_DATA* instruction = dynamic_cast<const STM_FILE_DATA*>(entry.GetFingerprint());
        if (!instruction || instruction->GetPurpose() != STM_PURPOSE_COPY) return;
        if (ComparePathsNoCase(deviceFolder, folder) != 0) return;
        // Either part may be null. An entry with both gives two targets, so a leftover of the md5
        // file is recognised as well as one of the content.
        for (const FILE_DATA* part : {entry.GetContent(), entry.GetMd5()}) {
            if (part) targets.push_back(PathCombine(folder, part->GetRelativeName()));
        }
    });
    return targets;
}

// Drops the entry's parts whose path is the deleted file, and an entry
// left empty.
void DropFromList(FILE_DATA_LIST* list, const WSTRING& path) {
    if (!list) return;
    // erase returns the following entry, so the iterator advances by hand only when the entry
    // stays.
    for (auto it = list->begin(); it != list->end();) {
        FILE_ENTRY& entry = *it->second;
        if (entry.GetContent() && ComparePathsNoCase(entry.GetContent()->GetPath(), path) == 0) entry.TakeContent();
        if (entry.GetMd5() && ComparePathsNoCase(entry.GetMd5()->GetPath(), path) == 0) entry.TakeMd5();
        if (entry.GetFingerprint() && ComparePathsNoCase(entry.GetFingerprint()->GetPath(), path) == 0) {
            entry.TakeFingerprint();
        }
        if (!entry.GetContent() && !entry.GetMd5() && !entry.GetFingerprint()) {
            it = list->erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void DropLeftoverTempFiles(SYNC_DATA& syncData) {
    ROOT_FILE_ACCESS& access = ROOT_FILE_ACCESS::Get();
    FILESYS_ROOT* root = access.GetRoot();
    ROOTDIR* directory = access.GetDirectory();
    if (!root || !directory) return;
    const PATTERN_LIST includes{WSTRING::ConstructLiteral(u"*_temp")};
    for (const std::unique_ptr<DIR_PAIR>& pair : syncData.deviceDirPairs) {
        const WSTRING& folder = pair->deviceFolder;
        FILE_FINDER finder(root, pair->recursive, folder, includes, PATTERN_LIST());
        PATH_SET found;
        // A leftover may be a link (never written through): the link goes,
        // never what it points to.
        finder.CollectLinks(&found);
        // A folder that cannot be searched is skipped; the other pairs are still cleaned.
        if (!finder.IsValid() || !finder.Gather(found, folder)) continue;
        if (found.empty()) continue;
        // Worked out after the search has found something, which spares folders without leftovers
        // the walk over the medium's entries.
        const std::vector<WSTRING> targets = CopyTargets(syncData.updateMediaFileSet, folder);
        for (const WSTRING& temp : found) {
            if (!HasTempSuffix(temp)) continue;
            const WSTRING base = WithoutTempSuffix(temp);
            // With "app.bin_temp", either "app.bin" exists or an instruction is about to write it.
            // The second test covers a run that stopped after the old file was gone. A file such
            // as "notes_temp" with neither is kept.
            if (!IsFile(root, base) && !ContainsPath(targets, base)) continue;
            if (!directory->DeleteFile(WideToUtf8(temp))) {
                LOG(mergebox, 1, "Cannot delete leftover temporary file <%s>", WideToUtf8(temp).GetText());
                continue;
            }
            LOG(mergebox, 3, "Deleted leftover temporary file <%s>", WideToUtf8(temp).GetText());
            // Reached after a successful delete; a file that could not be removed stays listed
            // because it still takes up space.
            DropFromList(syncData.deviceFileSet.GetGroups().Find(pair.get()), temp);
        }
    }
}
