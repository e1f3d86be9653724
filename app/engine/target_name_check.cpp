/*
 * Runs the engine's operations as a dry pass and measures the names they would create. Each path
 * goes through Check, which logs a misfit and clears allFit_ for good, so a caller may read AllFit
 * at the end even if it ignored the single answers.
 */
#include "app/engine/target_name_check.h"

#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "platform/folders.h"

bool TARGET_NAME_CHECK::Check(const WSTRING& path) {
    const CSTRING text = WidePathToUtf8(path);
    if (platform::FitsNameLimits(text.GetText())) return true;
    LOG(mergebox, 1, "Update package is invalid: the name <%s> is too long for the device's file system",
        text.GetText());
    allFit_ = false;
    return false;
}

// A target that is too long itself ends the check there, so its longer temp name is not logged as
// a second error.
bool TARGET_NAME_CHECK::AddCopy(const WSTRING&, const WSTRING& target, const MD5_DIGEST&, const FILE_DATA*) {
    // A real run writes the copy to "<target>_temp" first.
    return Check(target) && Check(ConcatWStringText(target, u"_temp"));
}

bool TARGET_NAME_CHECK::AddWriteFile(const WSTRING& target, const CSTRING&) { return Check(target); }

bool TARGET_NAME_CHECK::AddWriteFileWide(const WSTRING& target, const WSTRING&) { return Check(target); }

bool TARGET_NAME_CHECK::AddRename(const WSTRING&, const WSTRING& newPath) { return Check(newPath); }
