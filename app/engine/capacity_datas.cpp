/*
 * Builds the list of capacity entries from the numbered keys of a settings section and the file
 * system's answers. Init fills each entry with its path, minimum, block size and measured space,
 * and only then lets ApplyQuota lower the numbers, since ApplyQuota compares against totals that
 * must already be there. When Init gives up on a later path, the entries made so far stay in the
 * list.
 */
#include "app/engine/capacity_datas.h"

#include "app/engine/debug_options.h"
#include "app/engine/mergebox_interrupt_handler.h"
#include "basic/debug_logger.h"
#include "basic/settings_store.h"
#include "basic/string_format.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/os_files.h"
#include "platform/disk_free_space.h"

namespace {

// The key of entry n (1-based): the plain name for 1, "<name>_<n>" after.
WSTRING EntryKey(const char16_t* name, int32_t n) {
    if (n == 1) return WSTRING::ConstructLiteral(name);
    return FormatWString(u"%s_%d", name, n);
}


}  // namespace

uint64_t CAPACITY_ENTRY::Round(uint64_t size) const {
    if (blockSize <= 1) return size;
    const uint64_t block = uint64_t(blockSize);
    // The remainder test avoids adding block - 1 to size, which could overflow near the top of the
    // range. With blocks of 4096, 4097 gives 1 + 1 blocks, so 8192 bytes; 0 stays 0.
    const uint64_t blocks = size / block + (size % block != 0 ? 1 : 0);
    return blocks * block;
}

bool CAPACITY_DATAS::Init(SETTINGS_STORE* section, bool withQuotas) {
    for (int32_t n = 1;; ++n) {
        if (MERGEBOX_INTERRUPT_HANDLER::Get().IsInterrupted()) {
            LOG(mergebox, 1, "mergebox is interrupted, returning from %s", "CAPACITY_DATAS::Init");
            return false;
        }
        WSTRING path;
        if (section == nullptr || !section->GetString(EntryKey(u"space_checking_path", n), path)) {
            // The first gap ends the list, so a key numbered 3 is not reached when 2 is missing.
            // Only a missing first path, or a null section, is a failure.
            if (n >= 2) return true;
            LOG(mergebox, 1, "space_checking_path is missing");
            return false;
        }
        path.NormalizePath();
        int64_t minimumKb = 0;
        section->GetInt64(EntryKey(u"space_checking_path_min_kb", n), minimumKb);

        // On a second Init this cuts the old list down to one entry in the first round, and the
        // assignment below resets that entry.
        entries_.resize(size_t(n));
        CAPACITY_ENTRY& entry = entries_.back();
        entry = CAPACITY_ENTRY();
        entry.path = path;
        entry.minFreeBytes = uint64_t(minimumKb) * 1024u;
        int32_t blockSize = 4096;
        // This key carries no entry number, so the paths of a section share one block size.
        section->GetInt(WSTRING::ConstructLiteral(u"filesystem_block_size_wince"), blockSize);
        entry.blockSize = blockSize;

        const CSTRING utf8 = WideToUtf8(path);
        platform::DISK_FREE_SPACE space;
        int error = 0;
        if (!platform::GetDiskFreeSpaceEx(WidePathToUtf8(path).GetText(), &space, &error)) {
            LOG(mergebox, 1, "GetDiskFreeSpaceEx for path %s failed with %d", utf8.GetText(), error);
            return false;
        }
        entry.freeBytes = space.freeToCaller;
        entry.totalBytes = space.total;
        if (CurrentDebugOptions().logFreeSpaceDetails != 0) {
            LOG(mergebox, 3, "GetDiskFreeSpace/Ex for path <%s> success.", utf8.GetText());
            LOG(mergebox, 3, "FreeSpaceAvailable(ex): %lu", entry.blockSize);
            LOG(mergebox, 3, "FreeSpaceAvailable(ex): %llu", space.freeToCaller);
            LOG(mergebox, 3, "LocalTotalSpace(ex): %llu", space.total);
            LOG(mergebox, 3, "TotalFreeSpace(ex): %llu", space.totalFree);
            LOG(mergebox, 3, "FreeSpace: %llu", entry.freeBytes);
        }

        int64_t quotaKb = 0;
        if (withQuotas && section->GetInt64(EntryKey(u"space_checking_path_quota_kb", n), quotaKb)) {
            ApplyQuota(entry, uint64_t(quotaKb) * 1024u, path);
        }
    }
}

void CAPACITY_DATAS::ApplyQuota(CAPACITY_ENTRY& entry, uint64_t quota, const WSTRING& path) {
    if (quota >= entry.totalBytes) return;
    entry.totalBytes = quota;
    const int64_t usedSize = OS::GetTreeSize(path);
    // A negative size counts as nothing used; cast directly it would become a huge unsigned
    // number.
    const uint64_t used = usedSize > 0 ? uint64_t(usedSize) : 0;
    if (used <= quota) {
        const uint64_t left = quota - used;
        // The smaller value wins because the disk may hold less than the quota leaves. With 600
        // bytes free, a quota of 500 and 400 used, 100 remain free; with only 50 free on the disk,
        // 50 stays.
        if (left < entry.freeBytes) entry.freeBytes = left;
    } else {
        entry.freeBytes = 0;
    }
    LOG(mergebox, 3, "FreeSpace and TotalSpace is overwritten based on quotas: %llu, %llu", entry.freeBytes,
        entry.totalBytes);
}
