// The main file operation: what a ".stm" instruction on the medium does to
// the device file of its key name.
//
// A replacement never deletes the old file first: the new file is copied
// to "<name>_temp" in the same folder (verified against the ".md5"
// digest) and then renamed over "<name>" in one step, so no failed,
// aborted or reordered job can leave the device without the file. The
// ".md5" companion is replaced the same way, after the content, so that it
// never names content that is not in place. A virtual sink gets plain
// copies.
#include "app/engine/file_data.h"
#include "app/engine/file_group.h"
#include "app/engine/job_sink.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"

namespace {


WSTRING TempName(const WSTRING& name) { return ConcatWStringText(name, u"_temp"); }

// Queues the copy of file from sourceDir into targetDir: to
// "<name>_temp" on a real sink, whose rename QueueReplace queues; under
// its own name on a virtual one.
bool QueueTempCopy(JOB_SINK& sink, FILE_DATA& file, const WSTRING& sourceDir, const WSTRING& targetDir,
                   FILE_DATA* md5File) {
    if (sink.IsVirtual()) return file.QueueCopy(sink, sourceDir, targetDir, md5File);
    return file.QueueCopyAs(sink, sourceDir, targetDir, TempName(file.GetRelativeName()), md5File);
}

// Queues the replacing rename of file's "<name>_temp" over "<name>".
bool QueueReplace(JOB_SINK& sink, FILE_DATA& file, const WSTRING& targetDir) {
    const WSTRING& name = file.GetRelativeName();
    return file.QueueRename(sink, PathCombine(targetDir, TempName(name)), PathCombine(targetDir, name));
}

}  // namespace

bool STM_FILE_DATA::ApplyUpdate(JOB_SINK& sink, const WSTRING& sourceDir, const WSTRING& targetDir) {
    switch (GetPurpose()) {
        case STM_PURPOSE_SHADOW:
            return true;
        case STM_PURPOSE_DELETE: {
            WSTRING target;
            if (!JoinBelow(targetDir, GetKeyName(), target)) return false;
            sink.AddDelete(target, 1);
            // The same walk feeds the name check, the space count and both
            // passes: logged once, with the jobs of the main pass.
            if (!sink.IsVirtual()) LOG(mergebox, 3, "Delete job: %s", WideToUtf8(target).GetText());
            return true;
        }
        case STM_PURPOSE_COPY:
            break;
        default:
            return false;
    }

    FILE_ENTRY* entry = GetEntry();
    FILE_DATA* content = entry != nullptr ? entry->GetContent() : nullptr;
    if (content == nullptr) {
        LOG(mergebox, 3, "No content pair found for: %s", WideToUtf8(GetPath()).GetText());
        return false;
    }
    FILE_DATA* md5 = entry->GetMd5();
    if (md5 == nullptr) {
        LOG(mergebox, 1, "No md5 file for <%s>", WideToUtf8(content->GetPath()).GetText());
        return false;
    }
    // Both names come from the medium: they must stay below the device folder.
    WSTRING target;
    if (!JoinBelow(targetDir, content->GetRelativeName(), target) ||
        !JoinBelow(targetDir, md5->GetRelativeName(), target)) {
        return false;
    }

    const bool copyMd5 = GetGroup() != nullptr && GetGroup()->copyMd5;
    if (!sink.IsVirtual()) {
        const WSTRING& name = content->GetRelativeName();
        LOG(mergebox, 3, "--- Main update ---");
        LOG(mergebox, 3, "tempName: %s", WideToUtf8(TempName(name)).GetText());
        LOG(mergebox, 3, "SourcePath: %s", WideToUtf8(sourceDir).GetText());
        LOG(mergebox, 3, "Target: %s", WideToUtf8(targetDir).GetText());
        LOG(mergebox, 3, "RenameSource: %s", WideToUtf8(PathCombine(targetDir, TempName(name))).GetText());
        LOG(mergebox, 3, "RenameTarget: %s", WideToUtf8(PathCombine(targetDir, name)).GetText());
    }
    // Both copies are whole before either is renamed, and the ".md5" is
    // renamed after the content: a content file that cannot be replaced
    // leaves both old (the list stops at the failed job).
    if (!QueueTempCopy(sink, *content, sourceDir, targetDir, md5)) return false;
    if (copyMd5 && !QueueTempCopy(sink, *md5, sourceDir, targetDir, nullptr)) return false;
    if (sink.IsVirtual()) return true;
    return QueueReplace(sink, *content, targetDir) && (!copyMd5 || QueueReplace(sink, *md5, targetDir));
}
