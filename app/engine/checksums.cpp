/*
 * Decides from MD5 digests whether an update medium is intact and fits the device, and reads and
 * writes the checksum files this needs. ValidateChecksums leads: it has VerifyMd5Files compare the
 * medium's content with the stored digests, then sets the checksum files against sums from
 * ComputeSetChecksum. The verified and valid flags live in the medium's file set, so a later
 * validation reuses the content result, while the set sums are folded again.
 */
#include "app/engine/checksums.h"

#include <memory>
#include <vector>

#include "app/engine/debug_options.h"
#include "app/engine/device_status.h"
#include "app/engine/file_data.h"
#include "app/engine/file_set.h"
#include "app/engine/job_sink.h"
#include "app/engine/mergebox_status_reporter.h"
#include "app/engine/parallel_digests.h"
#include "app/engine/root_file_access.h"
#include "app/engine/store_status_jobs.h"
#include "app/engine/sync_data.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "config/config_getters.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"

namespace {

const char16_t DEVICE_CHECKSUM_FILE[] = u"device_checksum.md5";


void XorIn(MD5_DIGEST& sum, FILE_DATA& file) {
    const MD5_DIGEST& digest = file.GetDigest();
    sum.Xor(digest);
    if (CurrentDebugOptions().logChecksumGeneration != 0) {
        // One line per digest lets two differing sums be traced to the file that causes the
        // difference.
        LOG(mergebox, 3, "checksum of %s: %s", file.GetRelativeName().ToNarrow().GetText(),
            digest.ToHexString().GetText());
    }
}

// The returned pointer points into the caller's text, which must outlive the log call. Each call
// overwrites text, so one buffer serves one value per log line.
const char* Shown(bool present, const MD5_DIGEST& digest, CSTRING& text) {
    text = present ? digest.ToHexString() : CSTRING::ConstructLiteral("does not exist");
    return text.GetText();
}

CHECKSUM_STATE Decide(CHECKSUM_STATE state) {
    if (CurrentDebugOptions().logChecksumCheckDetails != 0) {
        // The state is used as the index, so the names must stay in the order of the enum values 0
        // to 3, and a new state needs its name at the same position.
        static const char* const NAMES[] = {"CHECKSUM_STATE_NEED_STORE_STATUS", "CHECKSUM_STATE_NEED_UPDATE",
                                            "CHECKSUM_STATE_INVALID_UPDATE", "CHECKSUM_STATE_VALID_UPDATE"};
        LOG(mergebox, 3, "Checksum check decision: %s", NAMES[state]);
    }
    return state;
}

// The medium's files with an MD5 file whose content digest is still to be
// computed.
std::vector<CONTENT_CHECK> CollectContentChecks(const FILE_SET& fileSet) {
    std::vector<CONTENT_CHECK> checks;
    ForEachEntry(fileSet, [&](FILE_ENTRY& entry, const WSTRING&, const WSTRING&) {
        REAL_FILE_DATA* content = dynamic_cast<REAL_FILE_DATA*>(entry.GetContent());
        const MD5_FILE_DATA* md5 = dynamic_cast<const MD5_FILE_DATA*>(entry.GetMd5());
        // The casts give null for an absent file or one of another kind, so such entries are left
        // out here; VerifyMd5Files asks them for their digests itself.
        if (content && md5 && !content->IsDigestKnown()) checks.push_back({content, md5->GetStoredDigest()});
    });
    return checks;
}

}  // namespace

MD5_DIGEST ComputeSetChecksum(const FILE_SET& fileSet, bool includeMd5) {
    ReportStatus(6);
    MD5_DIGEST sum;
    ForEachEntry(fileSet, [&](FILE_ENTRY& entry, const WSTRING&, const WSTRING&) {
        // An entry without a fingerprint adds nothing to the sum, but its MD5 file can still
        // count.
        if (FILE_DATA* fingerprint = entry.GetFingerprint()) XorIn(sum, *fingerprint);
        if (includeMd5) {
            if (FILE_DATA* md5 = entry.GetMd5()) XorIn(sum, *md5);
        }
    });
    if (CurrentDebugOptions().logChecksumGeneration != 0) {
        LOG(mergebox, 3, "===================================== sum: %s", sum.ToHexString().GetText());
    }
    return sum;
}

bool ReadChecksumFileAt(const WSTRING& path, MD5_DIGEST& digest) {
    std::unique_ptr<FILE_STREAM> file(
        OpenFileInW(ROOT_FILE_ACCESS::Get().GetDirectory(), path, OPEN_READ, OPEN_EXISTING_DISPOSITION));
    // The exact size is checked before reading, so 32 bytes fit the buffer and its zeroed last
    // byte ends the text.
    if (!file || file->GetSize() != 32) return false;
    char text[33] = {};
    if (file->Read(text, 32) != 32) return false;
    // Parsing goes into a local, so the caller's digest is unchanged on every failure.
    MD5_DIGEST read;
    if (!read.FromHexString(CSTRING::ConstructLiteral(text))) return false;
    digest = read;
    return true;
}

bool ReadChecksumFile(const FILE_SET& fileSet, const WSTRING& name, MD5_DIGEST& digest) {
    return ReadChecksumFileAt(PathCombine(fileSet.GetChecksumFolder(), name), digest);
}

CSTRING FormatChecksumFile(const MD5_DIGEST& digest) { return digest.ToHexString(); }

bool WriteChecksumFile(const FILE_SET& fileSet, JOB_SINK& sink, const WSTRING& name, const MD5_DIGEST& digest) {
    sink.AddWriteFile(PathCombine(fileSet.GetChecksumFolder(), name), FormatChecksumFile(digest));
    return true;
}

bool VerifyMd5Files(UPDATE_MEDIA_FILE_SET& fileSet) {
    ReportStatus(7);
    if (fileSet.IsVerified()) return fileSet.IsValid();
    // Hands over the digests still to be computed as one batch before the walk below, which alone
    // decides the result. A set already marked invalid skips this, because the walk would compare
    // nothing.
    if (fileSet.IsValid()) PrefetchContentDigests(CollectContentChecks(fileSet));
    const bool details = CurrentDebugOptions().logChecksumCheckDetails != 0;
    ForEachEntry(fileSet, [&](FILE_ENTRY& entry, const WSTRING&, const WSTRING&) {
        FILE_DATA* content = entry.GetContent();
        // The callback cannot end the walk, so after a mismatch the remaining entries leave here,
        // before any digest is asked for.
        if (!fileSet.IsValid() || content == nullptr) return;
        const CSTRING path = WideToUtf8(content->GetPath());
        FILE_DATA* md5 = entry.GetMd5();
        // A content file without an MD5 file is logged but does not make the set invalid.
        if (md5 == nullptr) {
            LOG(mergebox, 3, "MD5File doesn't exists for: %s", path.GetText());
            return;
        }
        const MD5_DIGEST& stored = md5->GetDigest();
        const MD5_DIGEST& computed = content->GetDigest();
        if (details) {
            LOG(mergebox, 3, "Checking %s \n -> %s\n -> %s", path.GetText(), stored.ToHexString().GetText(),
                computed.ToHexString().GetText());
        }
        if (stored.NotEquals(computed)) {
            fileSet.SetValid(false);
            LOG(mergebox, 3, "Saved and calculated checksum doesn't match for : %s", path.GetText());
        }
    });
    // Set after a mismatch too, so a failed result is kept just like a good one and the files are
    // not compared again.
    fileSet.SetVerified(true);
    return fileSet.IsValid();
}

// The order of the checks ranks the answers: bad medium content comes first, then a device
// mismatch, then the update checksum. A medium with a wrong update checksum therefore still
// answers NEED_STORE_STATUS while the device checksums disagree.
CHECKSUM_STATE ValidateChecksums(SYNC_DATA& syncData, bool skipDeviceChecks) {
    const DEBUG_OPTIONS& debug = CurrentDebugOptions();
    const bool details = debug.logChecksumCheckDetails != 0;
    LOG(mergebox, 3, "ValidateChecksums()...");
    // Answers before anything is read or computed, so not even the content of the medium is
    // compared.
    if (debug.checkChecksumAlwaysSucceed != 0) return CHECKSUM_STATE_VALID_UPDATE;
    if (!VerifyMd5Files(syncData.updateMediaFileSet)) {
        LOG(mergebox, 3, "Update media checksum error!");
        return CHECKSUM_STATE_INVALID_UPDATE;
    }

    const WSTRING deviceChecksumName = WSTRING::ConstructLiteral(DEVICE_CHECKSUM_FILE);
    const bool deviceChecks = !skipDeviceChecks && GetConfigBool("device", "validate_devicechecksums", true);
    MD5_DIGEST onDevice, onMedia, recomputed;
    bool onDeviceExists = false;
    bool onMediaExists = false;
    if (deviceChecks) {
        onDeviceExists = ReadChecksumFile(syncData.deviceFileSet, deviceChecksumName, onDevice);
        onMediaExists = ReadChecksumFile(syncData.updateMediaFileSet, deviceChecksumName, onMedia);
        DEVICE_STATUS& status = GetDeviceStatus(syncData);
        // The device's MD5 files enter the sum only if its status can be read and names that
        // capability; otherwise the sum covers fingerprints alone. The capability is asked only
        // after Read has succeeded.
        const bool includeMd5 = status.Read() && status.HasCapability(DEVICE_CAPABILITY_STORE_MD5_FILES);
        LOG(mergebox, 3, "Calculating device checksum on device...");
        recomputed = ComputeSetChecksum(syncData.deviceFileSet, includeMd5);
        if (details) {
            CSTRING text;
            LOG(mergebox, 3, "Device checksum recalculated   : %s", recomputed.ToHexString().GetText());
            LOG(mergebox, 3, "Device checksum on device      : %s", Shown(onDeviceExists, onDevice, text));
            LOG(mergebox, 3, "Device checksum on update media: %s", Shown(onMediaExists, onMedia, text));
        }
    }

    const bool useUpdateChecksum = GetConfigBool("update_media", "use_update_checksum", true);
    MD5_DIGEST updateStored, updateComputed;
    bool updateExists = false;
    if (useUpdateChecksum) {
        const WSTRING name = GetConfigStringOr("update_media", "update_checksum_md5", u"update_checksum.md5");
        updateExists = ReadChecksumFile(syncData.updateMediaFileSet, name, updateStored);
        LOG(mergebox, 3, "Calculating update checksum...");
        // The medium's sum includes the MD5 files whatever the device's capabilities are.
        updateComputed = ComputeSetChecksum(syncData.updateMediaFileSet, true);
        if (details) {
            CSTRING text;
            LOG(mergebox, 3, "Update checksum                : %s", Shown(updateExists, updateStored, text));
            LOG(mergebox, 3, "Update checksum calculated     : %s", updateComputed.ToHexString().GetText());
        }
    } else {
        LOG(mergebox, 3, "Update checksum calculation skipped!");
    }

    // Must run before the comparisons and after the detail log, which thus shows the values really
    // read. It makes the two stored digests equal, but the recomputed sum is still compared, now
    // with the medium's digest. If the medium has no device checksum file, the answer is still
    // NEED_STORE_STATUS.
    if (debug.checkDeviceSideDeviceChecksumAlwaysSucceed != 0) {
        onDeviceExists = true;
        onDevice = onMedia;
    }

    if (deviceChecks) {
        if (onDeviceExists && onMediaExists) {
            if (onDevice.NotEquals(onMedia)) {
                LOG(mergebox, 3, "Stored device checksums are different!");
                return Decide(CHECKSUM_STATE_NEED_STORE_STATUS);
            }
            // Equal stored digests only show that device and medium refer to the same state; this
            // comparison notices device files that differ from that state.
            if (recomputed.NotEquals(onDevice)) {
                LOG(mergebox, 3, "File list checksum and device checksum is different!");
                return Decide(CHECKSUM_STATE_NEED_STORE_STATUS);
            }
        } else {
            // When both files are missing, only the device's path is logged. The casts give both
            // branches the common base type.
            const FILE_SET& missing = onDeviceExists ? static_cast<const FILE_SET&>(syncData.updateMediaFileSet)
                                                     : static_cast<const FILE_SET&>(syncData.deviceFileSet);
            LOG(mergebox, 3, "The MD5 file is missing: '%s'",
                WideToUtf8(PathCombine(missing.GetChecksumFolder(), deviceChecksumName)).GetText());
            return Decide(CHECKSUM_STATE_NEED_STORE_STATUS);
        }
    }

    if (useUpdateChecksum) {
        // A missing update checksum and a wrong one are told apart: the first answers NEED_UPDATE,
        // the second INVALID_UPDATE. With the check configured off, neither can occur.
        if (!updateExists) return Decide(CHECKSUM_STATE_NEED_UPDATE);
        if (updateStored.NotEquals(updateComputed)) return Decide(CHECKSUM_STATE_INVALID_UPDATE);
    }
    return Decide(CHECKSUM_STATE_VALID_UPDATE);
}
