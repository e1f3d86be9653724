/*
 * Turns each file operation into a signed number of bytes on one space checking path: new files
 * add their rounded size, files replaced or removed take theirs off. FindEntry picks the path,
 * ExistingSize measures what is there now, and changes_ holds the running sum that IsEnough and
 * Log read. Nothing on disk changes, so removedPaths_ remembers what the counted run would have
 * removed. A delete must therefore come before the copy that refills its path, or the old file is
 * credited twice.
 */
#include "app/engine/space_changes.h"

#include <memory>

#include "app/engine/capacity_datas.h"
#include "app/engine/debug_options.h"
#include "app/engine/file_data.h"
#include "app/engine/root_file_access.h"
#include "app/engine/wide_content.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/dir_entry.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"

namespace {


}  // namespace

// changes_ gets one zero per entry and shares its index with the capacities, so these must be
// filled before this runs and keep their order afterwards.
SPACE_CHANGES::SPACE_CHANGES(CAPACITY_DATAS* capacities, bool deviceSide)
    : root_(ROOT_FILE_ACCESS::Get().GetRoot()),
      changes_(size_t(capacities->GetCount()), 0),
      capacities_(capacities),
      deviceSide_(deviceSide) {}

bool SPACE_CHANGES::AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST&,
                            const FILE_DATA* fileData) {
    uint64_t size = 0;
    if (fileData != nullptr) {
        size = fileData->GetSize();
    } else if (root_ != nullptr) {
        std::unique_ptr<FILE_INFO> info(root_->GetFileInfo(WidePathToUtf8(source), -1));
        // A source that is missing, a folder or empty leaves the size at 0; the target is still
        // handed to AddFile, so the file it replaces is credited.
        if (info && !info->directory && info->size > 0) size = uint64_t(info->size);
    }
    AddFile(target, size);
    return true;
}

bool SPACE_CHANGES::AddDelete(const WSTRING& path, int32_t) {
    const int32_t entry = FindEntry(path);
    if (entry < 0) return true;
    changes_[size_t(entry)] += ExistingSize(path, entry);
    if (root_ != nullptr) {
        std::unique_ptr<FILE_INFO> info(root_->GetFileInfo(WidePathToUtf8(path), -1));
        if (info && info->directory) CreditFolder(path, entry);
    }
    // Remembered only after the credit: ExistingSize answers 0 below a removed path, so an earlier
    // entry would cancel the credits just taken.
    removedPaths_.push_back(path);
    return true;
}

bool SPACE_CHANGES::AddWriteFile(const WSTRING& target, const CSTRING& content) {
    AddFile(target, uint64_t(content.GetLength()));
    return true;
}

bool SPACE_CHANGES::AddWriteFileWide(const WSTRING& target, const WSTRING& content) {
    // The encoded length is counted, because the same encoding is what the real sink writes.
    AddFile(target, uint64_t(EncodeWideContent(content).GetLength()));
    return true;
}

bool SPACE_CHANGES::AddRename(const WSTRING&, const WSTRING&) { return true; }

void SPACE_CHANGES::AddFile(const WSTRING& path, uint64_t size) {
    const int32_t entry = FindEntry(path);
    if (entry < 0) return;
    const uint64_t rounded = (*capacities_)[entry].Round(size);
    uint64_t& largest = largestNewFile_[entry];
    if (rounded > largest) largest = rounded;
    // If Round gives 8192 for the new file and 4096 for the old one, the change grows by 8192 -
    // 4096 = 4096, while the largest new file is noted as the full 8192.
    changes_[size_t(entry)] += int64_t(rounded);
    changes_[size_t(entry)] += ExistingSize(path, entry);
}

int32_t SPACE_CHANGES::FindEntry(const WSTRING& path) const {
    // The first match wins, so of two nested paths the one listed first takes the file.
    for (int32_t i = 0; i < capacities_->GetCount(); ++i) {
        if (PathHasPrefix(path, (*capacities_)[i].path)) return i;
    }
    if (!deviceSide_ || capacities_->GetCount() == 0) return -1;
    LOG(mergebox, 1, "%s, file: %s", "Cannot determine free space checking path", WideToUtf8(path).GetText());
    return 0;
}

uint64_t SPACE_CHANGES::GetLargestNewFile(int32_t entry) const {
    auto found = largestNewFile_.find(entry);
    return found == largestNewFile_.end() ? 0 : found->second;
}

int64_t SPACE_CHANGES::ExistingSize(const WSTRING& path, int32_t entry) const {
    if (root_ == nullptr) return 0;
    std::unique_ptr<FILE_INFO> info(root_->GetFileInfo(WidePathToUtf8(path), -1));
    if (!info || info->directory) return 0;
    for (const WSTRING& removed : removedPaths_) {
        if (PathHasPrefix(path, removed)) return 0;
    }
    const uint64_t size = info->size > 0 ? uint64_t(info->size) : 0;
    return -int64_t((*capacities_)[entry].Round(size));
}

void SPACE_CHANGES::CreditFolder(const WSTRING& folder, int32_t entry) {
    const CSTRING utf8 = WidePathToUtf8(folder);
    std::unique_ptr<DIR_LISTING> files(root_->ListFiles(utf8, CSTRING::ConstructLiteral("*")));
    if (files) {
        for (const auto& item : *files) {
            changes_[size_t(entry)] += ExistingSize(PathCombine(folder, item.second.name), entry);
        }
    }
    std::unique_ptr<DIR_LISTING> folders(root_->ListDirs(utf8, CSTRING::ConstructLiteral("*.*")));
    if (!folders) return;
    for (const auto& item : *folders) {
        const WSTRING& name = item.second.name;
        // Leaves out "." and "..", which would otherwise send the recursion round the same folders
        // without end.
        if (name.IsEmpty() || name.GetText()[name.GetLength() - 1] == u'.') continue;
        CreditFolder(PathCombine(folder, name), entry);
    }
}

bool SPACE_CHANGES::IsEnough() const {
    for (int32_t i = 0; i < capacities_->GetCount(); ++i) {
        const CAPACITY_ENTRY& entry = (*capacities_)[i];
        // With 1000 bytes free and a change of -200, 1200 are left: enough for a largest file of
        // 900 and a minimum of 100, too little for 1150 and 100. The sums are signed so that an
        // overdrawn path goes below zero instead of wrapping to a huge number.
        const int64_t left = int64_t(entry.freeBytes) - changes_[size_t(i)];
        if (left < int64_t(GetLargestNewFile(i) + entry.minFreeBytes)) return false;
    }
    return true;
}

void SPACE_CHANGES::Log() const {
    if (CurrentDebugOptions().logSpaceChanges == 0) return;
    LOG(mergebox, 3, "=== Free space changes ===");
    for (int32_t i = 0; i < capacities_->GetCount(); ++i) {
        const CAPACITY_ENTRY& entry = (*capacities_)[i];
        LOG(mergebox, 3,
            "%s: %lld bytes (available: %llu bytes, min free: %llu bytes, max new content: %llu bytes)",
            WideToUtf8(entry.path).GetText(), changes_[size_t(i)], entry.freeBytes, entry.minFreeBytes,
            GetLargestNewFile(i));
    }
}
