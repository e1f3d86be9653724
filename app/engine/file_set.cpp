/*
 * Gathers the files of one side, device or update media, into one list per folder pair, and walks
 * those lists to queue jobs. For each group a finder collects paths, CreateFileDataList loads
 * them, and MergeFileList joins the result to the pair's list, where a contradiction between
 * groups fails the gathering. An entry holds up to three parts: content, MD5 and fingerprint. The
 * fingerprint is the part that starts an update, so DiscardOldFiles cancels one by removing it,
 * and has to run before QueueUpdateJobs to have an effect.
 */
#include "app/engine/file_set.h"

#include "app/engine/debug_options.h"
#include "app/engine/file_finder.h"
#include "app/engine/job_sink.h"
#include "app/engine/mergebox_interrupt_handler.h"
#include "app/engine/mergebox_status_reporter.h"
#include "app/engine/root_file_access.h"
#include "app/engine/sync_data.h"
#include "basic/debug_logger.h"
#include "basic/settings_store.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"

namespace {


}  // namespace

// --- ALL_FILE_GROUPS ---

bool ALL_FILE_GROUPS::Create(const DIR_PAIR_LIST& dirPairs, bool deviceSide) {
    LOG(mergebox, 3, "Gathering files from %s", deviceSide ? "device" : "update media");
    SERVICE_REF<IFILESYS> fileSystem;
    // A null root is not reported here: the finder becomes invalid, Gather returns false, and the
    // first group ends the function with false.
    FILESYS_ROOT* root = fileSystem.Acquire() ? fileSystem->GetRoot("root") : nullptr;
    for (const std::unique_ptr<DIR_PAIR>& pair : dirPairs) {
        const WSTRING& base = deviceSide ? pair->deviceFolder : pair->mediaFolder;
        std::unique_ptr<FILE_DATA_LIST> pairList;
        for (const std::unique_ptr<FILE_GROUP>& group : pair->groups) {
            if (MERGEBOX_INTERRUPT_HANDLER::Get().IsInterrupted()) {
                LOG(mergebox, 1, "mergebox is interrupted, returning from %s", "ALL_FILE_GROUPS::Create");
                return false;
            }
            const PATTERN_LIST& includes = deviceSide ? group->deviceIncludes : group->mediaIncludes;
            const PATTERN_LIST& excludes = deviceSide ? group->deviceExcludes : group->mediaExcludes;
            FILE_FINDER finder(root, pair->recursive, base, includes, excludes);
            PATH_SET paths;
            std::unique_ptr<FILE_DATA_LIST> list;
            // The list stays null when gathering fails, so the single test after the log line
            // covers both steps and a failing group can still be logged.
            if (finder.Gather(paths, base)) list = FILE_DATA::CreateFileDataList(paths, *group, deviceSide, base);
            if (CurrentDebugOptions().logFileGathering) {
                LOG(mergebox, 3, " Found %d files (%d groups) in <%s>, rec:%d, incl:<%s> excl:<%s>",
                    static_cast<int>(paths.size()), list ? static_cast<int>(list->size()) : 0, WideToUtf8(base).GetText(),
                    pair->recursive ? 1 : 0, WideToUtf8(JoinPatternList(includes)).GetText(),
                    WideToUtf8(JoinPatternList(excludes)).GetText());
            }
            if (!list || !MergeFileList(pairList, std::move(list))) return false;
        }
        // A pair without groups gets an empty list, because the walks below dereference the list
        // without a test.
        if (!pairList) pairList.reset(new FILE_DATA_LIST());
        // Only the address of the pair is kept, so dirPairs must outlive this object.
        lists_.emplace_back(pair.get(), std::move(pairList));
    }
    return true;
}

// Compares addresses, not folders: a copy of a pair is not found, and null is the answer.
FILE_DATA_LIST* ALL_FILE_GROUPS::Find(const DIR_PAIR* pair) const {
    for (const auto& item : lists_) {
        if (item.first == pair) return item.second.get();
    }
    return nullptr;
}

// --- FILE_SET ---

FILE_SET::FILE_SET() { fileSystem_.Acquire(); }

// The destructor body runs before the members are destroyed, so the file data goes while
// fileSystem_ is still held.
FILE_SET::~FILE_SET() { groups_.Clear(); }

bool FILE_SET::Init(SETTINGS_STORE& section, const WSTRING& root) {
    ReportStatus(IsDeviceSide() ? 2 : 3);
    // Set before the keys are checked: after a failure root_ is already new while the two folders
    // keep their former values.
    root_ = root;
    WSTRING checksum;
    if (!section.GetString(WSTRING::ConstructLiteral(u"checksum_path"), checksum)) {
        LOG(mergebox, 1, "checksum_path is missing from config");
        return false;
    }
    WSTRING dbver;
    if (!section.GetString(WSTRING::ConstructLiteral(u"dbver_path"), dbver)) {
        LOG(mergebox, 1, "dbver_path is missing from config");
        return false;
    }
    checksum.NormalizePath();
    dbver.NormalizePath();
    checksumFolder_ = PathCombine(root_, checksum);
    dbverFolder_ = PathCombine(root_, dbver);
    return true;
}

bool FILE_SET::Gather(const DIR_PAIR_LIST& dirPairs) {
    ReportStatus(IsDeviceSide() ? 4 : 5);
    const bool ok = groups_.Create(dirPairs, IsDeviceSide());
    // Runs after a failed gathering too, so an earlier verification result does not outlive the
    // lists it was made for.
    ResetVerification();
    return ok;
}

// --- Merging ---

bool MergeFileEntry(FILE_ENTRY& target, FILE_ENTRY& source) {
    // Two contents for one key are a conflict even if their bytes are equal. On any false return,
    // parts moved earlier stay in the target, so both entries are then only fit to be dropped.
    if (source.GetContent()) {
        if (target.GetContent()) return false;
        target.SetContent(source.TakeContent());
    }
    if (source.GetMd5()) {
        // Unlike content, an MD5 may come from several groups as long as the digests agree; the
        // later one then replaces the earlier. Fingerprints follow the same rule.
        if (target.GetMd5() && target.GetMd5()->GetDigest().NotEquals(source.GetMd5()->GetDigest())) return false;
        target.SetMd5(source.TakeMd5());
    }
    if (source.GetFingerprint()) {
        if (target.GetFingerprint() &&
            target.GetFingerprint()->GetDigest().NotEquals(source.GetFingerprint()->GetDigest())) {
            return false;
        }
        target.SetFingerprint(source.TakeFingerprint());
    }
    return true;
}

// Takes over the list. The first one for a pair is adopted whole; later ones are merged key by
// key, and a conflict leaves pairList partly merged.
bool MergeFileList(std::unique_ptr<FILE_DATA_LIST>& pairList, std::unique_ptr<FILE_DATA_LIST> list) {
    if (!list) return false;
    if (!pairList) {
        pairList = std::move(list);
        return true;
    }
    for (auto& item : *list) {
        std::unique_ptr<FILE_ENTRY>& target = (*pairList)[item.first];
        if (!target) target.reset(new FILE_ENTRY());
        if (!MergeFileEntry(*target, *item.second)) {
            LOG(mergebox, 1, "Cannot merge file <%s>", WideToUtf8(item.first).GetText());
            return false;
        }
    }
    return true;
}

// --- Walks ---

void ForEachEntry(const FILE_SET& fileSet, const FILE_ENTRY_CALLBACK& callback) {
    for (const auto& item : fileSet.GetGroups().GetLists()) {
        // The callback receives the media folder first. Both folders have the same type, so the
        // compiler would not notice a swap.
        for (auto& entry : *item.second) callback(*entry.second, item.first->mediaFolder, item.first->deviceFolder);
    }
}

bool QueueUpdateJobs(const FILE_SET& fileSet, JOB_SINK& sink) {
    // Written as its own loop because a ForEachEntry callback cannot stop the walk. Jobs queued
    // before a failure stay in the sink.
    for (const auto& item : fileSet.GetGroups().GetLists()) {
        for (auto& entry : *item.second) {
            FILE_DATA* fingerprint = entry.second->GetFingerprint();
            if (fingerprint && !fingerprint->ApplyUpdate(sink, item.first->mediaFolder, item.first->deviceFolder)) {
                return false;
            }
        }
    }
    return true;
}

bool QueueDeviceFiles(const FILE_SET& fileSet, JOB_SINK& sink) {
    ForEachEntry(fileSet, [&sink](FILE_ENTRY& entry, const WSTRING& mediaFolder, const WSTRING& deviceFolder) {
        FILE_DATA* parts[] = {entry.GetContent(), entry.GetMd5(), entry.GetFingerprint()};
        for (FILE_DATA* part : parts) {
            // False ends the turn of this entry only: if the content answers false, its MD5 and
            // fingerprint are skipped and the walk goes on with the next entry. The function
            // therefore returns true in any case. The device folder is passed first here, the
            // reverse of the callback's order.
            if (part && !part->StoreStatus(sink, deviceFolder, mediaFolder)) break;
        }
    });
    return true;
}

void DiscardOldFiles(SYNC_DATA& syncData) {
    LOG(mergebox, 3, "Discarding old files...");
    ForEachEntry(syncData.updateMediaFileSet, [](FILE_ENTRY& entry, const WSTRING&, const WSTRING& deviceFolder) {
        FILE_DATA* content = entry.GetContent();
        // Null both when there is no fingerprint and when it is of another type; the next line
        // sends either case away.
        const STM_FILE_DATA* instruction = dynamic_cast<const STM_FILE_DATA*>(entry.GetFingerprint());
        if (!content || !instruction || instruction->GetPurpose() != STM_PURPOSE_COPY) return;
        if (!instruction->GetGroup() || !instruction->GetGroup()->keepsRecent) return;
        const CONTENT_HEADER_LIST* medium = content->GetContentHeaders();
        // Names the device's copy of the file, so that the fingerprint reads its headers from
        // there and not from the update media.
        const HEADER_SOURCE device{ROOT_FILE_ACCESS::Get().GetRoot(),
                                   PathCombine(deviceFolder, instruction->GetKeyName())};
        const CONTENT_HEADER_LIST* onDevice = entry.GetFingerprint()->GetContentHeaders(&device);
        // Without headers on both sides there is nothing to compare, and the copy stays planned.
        if (!medium || !onDevice) return;
        // Strictly older only: with 100 on the medium and 120 on the device the copy is cancelled,
        // with 120 on both it remains.
        if (LatestTimestamp(*medium) < LatestTimestamp(*onDevice)) {
            LOG(mergebox, 3, "  Removing file from file copy: <%s>", WideToUtf8(content->GetPath()).GetText());
            // Must stay the last step: `instruction` and `onDevice` were obtained from the
            // fingerprint dropped here. The content stays in the entry.
            entry.SetFingerprint(nullptr);
        }
    });
}
