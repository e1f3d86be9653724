// The main file operation: what a ".stm" instruction on the medium does to
// the device file of its key name.
//
// A replacement never deletes the old file first: the new file is copied
// to "<name>_temp" in the same folder (verified against the ".md5"
// digest) and then renamed over "<name>" in one step, so no failed,
// aborted or reordered job can leave the device without the file. The
// ".md5" companion is replaced the same way. A virtual sink gets plain
// copies.
#include "app/engine/file_data.h"
#include "app/engine/file_group.h"
#include "app/engine/job_sink.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"

namespace {

CSTRING Utf8(const WSTRING& text) { return WideToUtf8N(text.GetText(), text.GetLength()); }

WSTRING TempName(const WSTRING& name) { return ConcatWStringText(name, u"_temp"); }

// Copies file from sourceDir to targetDir under its own name: through
// "<name>_temp" and a replacing rename on a real sink, directly on a
// virtual one.
bool ReplaceFile(JOB_SINK& sink, FILE_DATA& file, const WSTRING& sourceDir, const WSTRING& targetDir,
                 FILE_DATA* md5File) {
    if (sink.IsVirtual()) return file.QueueCopy(sink, sourceDir, targetDir, md5File);
    const WSTRING& name = file.GetRelativeName();
    const WSTRING tempName = TempName(name);
    const WSTRING temp = PathCombine(targetDir, tempName);
    const WSTRING target = PathCombine(targetDir, name);
    return file.QueueCopyAs(sink, sourceDir, targetDir, tempName, md5File) && file.QueueRename(sink, temp, target);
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
            if (!sink.IsVirtual()) LOG(mergebox, 3, "Delete job: %s", Utf8(target).GetText());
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
        LOG(mergebox, 3, "No content pair found for: %s", Utf8(GetPath()).GetText());
        return false;
    }
    FILE_DATA* md5 = entry->GetMd5();
    if (md5 == nullptr) {
        LOG(mergebox, 1, "No md5 file for <%s>", Utf8(content->GetPath()).GetText());
        return false;
    }
    // Both names come from the medium: they must stay below the device folder.
    WSTRING target;
    if (!JoinBelow(targetDir, content->GetRelativeName(), target) ||
        !JoinBelow(targetDir, md5->GetRelativeName(), target)) {
        return false;
    }

    if (GetGroup() != nullptr && GetGroup()->copyMd5) {
        if (!ReplaceFile(sink, *md5, sourceDir, targetDir, nullptr)) return false;
    }
    if (!sink.IsVirtual()) {
        const WSTRING& name = content->GetRelativeName();
        LOG(mergebox, 3, "--- Main update ---");
        LOG(mergebox, 3, "tempName: %s", Utf8(TempName(name)).GetText());
        LOG(mergebox, 3, "SourcePath: %s", Utf8(sourceDir).GetText());
        LOG(mergebox, 3, "Target: %s", Utf8(targetDir).GetText());
        LOG(mergebox, 3, "RenameSource: %s", Utf8(PathCombine(targetDir, TempName(name))).GetText());
        LOG(mergebox, 3, "RenameTarget: %s", Utf8(PathCombine(targetDir, name)).GetText());
    }
    return ReplaceFile(sink, *content, sourceDir, targetDir, md5);
}
