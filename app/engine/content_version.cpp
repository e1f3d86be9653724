/*
 * Judges whether the update on a medium is usable, by version files or by checksums alone.
 * CheckStaticUpdate reads the medium's and the device's version through ReadContentVersion, ranks
 * them with CompareContentVersions and lets the rank stand only when ValidateChecksums agrees.
 * CheckWorkbenchUpdate takes the checksum result and then looks for instruction files that copy or
 * delete.
 */
#include "app/engine/content_version.h"

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "app/engine/checksums.h"
#include "app/engine/file_data.h"
#include "app/engine/file_set.h"
#include "app/engine/root_file_access.h"
#include "app/engine/sync_data.h"
#include "basic/debug_logger.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "config/config_getters.h"
#include "filesys/file_helpers.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"

namespace {

// A version file is a few bytes; anything far larger is not one.
constexpr int64_t MAX_VERSION_FILE = 4096;


bool SameText(const CSTRING& a, const CSTRING& b) {
    // The lengths are compared first, so memcmp stays within both texts.
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetText(), b.GetText(), size_t(a.GetLength())) == 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits as a number, capped at INT32_MAX.
int32_t DigitsValue(const std::string& digits) {
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Checking after each digit keeps the value small enough that the next multiplication fits
        // 64 bits, however long the text is. 2147483648 becomes 2147483647, and no digits give 0.
        if (value > INT32_MAX) return INT32_MAX;
    }
    return int32_t(value);
}

// The text as a decimal number when the whole of it is one (leading blanks
// and a sign allowed); 0 otherwise.
int32_t WholeNumber(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    const size_t digits = at;
    while (at < text.size() && IsDigit(text[at])) ++at;
    // Text without digits or with anything after them is 0: " -12" gives -12, but "12a" gives 0.
    if (at == digits || at != text.size()) return 0;
    const int32_t value = DigitsValue(text.substr(digits));
    // The cap at INT32_MAX means the negated value always fits.
    return negative ? -value : value;
}

const char* StaticDecisionName(int32_t state) {
    switch (state) {
        case NOT_STATIC_UPDATE: return "NOT_STATIC_UPDATE";
        case INVALID_PACKAGE: return "INVALID_PACKAGE";
        case OLD_PACKAGE: return "OLD_PACKAGE";
        case SAME_PACKAGE: return "SAME_PACKAGE";
        case NEWER_PACKAGE: return "NEWER_PACKAGE";
        default: return "JOKER_PACKAGE";
    }
}

int32_t LogStaticDecision(int32_t state) {
    if (state == INVALID_PACKAGE) {
        LOG(mergebox, 1, "Static update check decision: %s(%d)", StaticDecisionName(state), state);
    } else {
        LOG(mergebox, 3, "Static update check decision: %s(%d)", StaticDecisionName(state), state);
    }
    return state;
}

// A static package is only as good as its checksums (device checks skipped).
int32_t UnlessChecksumsFail(SYNC_DATA& syncData, int32_t state) {
    // Any result but VALID_UPDATE turns the package invalid, including NEED_UPDATE for a medium
    // without an update checksum.
    return ValidateChecksums(syncData, true) == CHECKSUM_STATE_VALID_UPDATE ? state : int32_t(INVALID_PACKAGE);
}

}  // namespace

// Finds all positions first and writes version only when every check has passed, so a malformed
// text leaves it unchanged. For "EU;Q2015.8;0" the semicolons are at 2 and 10, the first number
// spans 4 to 7 and the second starts at 9. That gives name "EU", prefix "Q", first 2015, separator
// '.', second 8 and third 0.
bool ParseContentVersion(CONTENT_VERSION& version, const CSTRING& text) {
    const std::string s(text.GetText(), size_t(text.GetLength()));
    const size_t firstSemicolon = s.find(';');
    if (firstSemicolon == std::string::npos) {
        LOG(mergebox, 1, "Invalid dbver.pinfo format, 1");
        return false;
    }
    const size_t secondSemicolon = s.find(';', firstSemicolon + 1);
    if (secondSemicolon == std::string::npos) {
        LOG(mergebox, 1, "Invalid dbver.pinfo format, 2");
        return false;
    }
    size_t firstDigit = firstSemicolon + 1;
    while (firstDigit < secondSemicolon && !IsDigit(s[firstDigit])) ++firstDigit;
    if (firstDigit == secondSemicolon) {
        LOG(mergebox, 1, "Invalid dbver.pinfo format, 3");
        return false;
    }
    size_t firstEnd = firstDigit;
    while (firstEnd < secondSemicolon && IsDigit(s[firstEnd])) ++firstEnd;
    // The scan starts at the character that ended the first number, so a second number found lies
    // at least one character further on.
    size_t secondDigit = firstEnd;
    while (secondDigit < secondSemicolon && !IsDigit(s[secondDigit])) ++secondDigit;
    if (secondDigit == secondSemicolon) {
        LOG(mergebox, 1, "Invalid dbver.pinfo format, 5");
        return false;
    }
    version.name = CSTRING::ConstructFromChars(s.data(), int32_t(firstSemicolon));
    version.prefix =
        CSTRING::ConstructFromChars(s.data() + firstSemicolon + 1, int32_t(firstDigit - firstSemicolon - 1));
    version.first = DigitsValue(s.substr(firstDigit, firstEnd - firstDigit));
    // Only the character directly before the second number is kept, so "2015 r8" has the separator
    // 'r'. The cast keeps bytes above 127 positive.
    version.separator = static_cast<unsigned char>(s[secondDigit - 1]);
    // This text starts at a digit, so the number cannot be negative: in "2015-8" the '-' is the
    // separator and 8 the number. "8b" gives 0.
    version.second = WholeNumber(s.substr(secondDigit, secondSemicolon - secondDigit));
    // Takes everything to the end of the text, so "3" followed by a line end counts as 0.
    version.third = WholeNumber(s.substr(secondSemicolon + 1));
    return true;
}

bool ReadContentVersion(CONTENT_VERSION& version, const WSTRING& path) {
    std::unique_ptr<FILE_STREAM> file(
        OpenFileInW(ROOT_FILE_ACCESS::Get().GetDirectory(), path, OPEN_READ, OPEN_EXISTING_DISPOSITION));
    if (!file) return false;
    const int64_t size = file->GetSize();
    // The limit is checked before the buffer is allocated and keeps the size within the narrower
    // casts below.
    if (size < 0 || size > MAX_VERSION_FILE) return false;
    std::string bytes(size_t(size), '\0');
    // An empty file skips the read and then fails in the parser, which logs it as malformed.
    if (size > 0 && file->Read(&bytes[0], uint32_t(size)) != int32_t(size)) return false;
    return ParseContentVersion(version, CSTRING::ConstructFromChars(bytes.data(), int32_t(bytes.size())));
}

CSTRING FormatContentVersion(const CONTENT_VERSION& version) {
    CSTRING text;
    text.Format("%s;%s%d%c%d;%d", version.name.GetText(), version.prefix.GetText(), version.first,
                version.separator, version.second, version.third);
    return text;
}

int32_t CompareContentVersions(const CONTENT_VERSION& device, const CONTENT_VERSION& medium) {
    // Tested before the device's name and prefix are looked at, so neither can turn a joker into a
    // mismatch.
    if (SameText(medium.name, CSTRING::ConstructLiteral("ALL"))) return CONTENT_VERSION_JOKER;
    if (!SameText(medium.name, device.name) || !SameText(medium.prefix, device.prefix)) return CONTENT_VERSION_MISMATCH;
    // The first number decides alone, and the third only breaks a tie. Against a device with 2015
    // and third 3, a medium with 2016 and 0 is newer, while one with 2015 and 1 is older.
    if (medium.first < device.first) return CONTENT_VERSION_OLDER;
    if (medium.first > device.first) return CONTENT_VERSION_NEWER;
    if (medium.third == device.third) return CONTENT_VERSION_SAME;
    return device.third > medium.third ? CONTENT_VERSION_OLDER : CONTENT_VERSION_NEWER;
}

int32_t CheckStaticUpdate(SYNC_DATA& syncData) {
    LOG(mergebox, 3, "CheckStaticUpdate()...");
    static const char16_t FILE_NAME[] = u"dbver.pinfo";
    const WSTRING mediumPath =
        PathCombine(syncData.updateMediaFileSet.GetDbverFolder(), WSTRING::ConstructLiteral(FILE_NAME));
    CONTENT_VERSION medium;
    // A version file that is absent, too large or malformed leads here alike, so the medium counts
    // as not static.
    if (!ReadContentVersion(medium, mediumPath)) {
        LOG(mergebox, 3, "not static update, update media side dbver file not found, path=%s",
            WideToUtf8(mediumPath).GetText());
        return LogStaticDecision(NOT_STATIC_UPDATE);
    }
    const WSTRING devicePath = PathCombine(syncData.deviceFileSet.GetDbverFolder(), WSTRING::ConstructLiteral(FILE_NAME));
    CONTENT_VERSION device;
    if (!ReadContentVersion(device, devicePath)) {
        LOG(mergebox, 1, "Device side dbver file <%s> is missing", WideToUtf8(devicePath).GetText());
        // Without a readable device version there is nothing to compare. The setting decides
        // whether the package is refused or treated as newer, and even then the checksums must
        // agree.
        if (!GetConfigBool("device", "missing_dbver_pinfo_means_old_static_package", false)) {
            return LogStaticDecision(INVALID_PACKAGE);
        }
        LOG(mergebox, 1, "hack_accept_package_if_missing_device_dbver_pinfo");
        return LogStaticDecision(UnlessChecksumsFail(syncData, NEWER_PACKAGE));
    }
    LOG(mergebox, 3, "Update media side dbver file found <%s>, content: <%s>", WideToUtf8(mediumPath).GetText(),
        FormatContentVersion(medium).GetText());
    LOG(mergebox, 3, "Device side dbver file found <%s>, content: <%s>", WideToUtf8(devicePath).GetText(),
        FormatContentVersion(device).GetText());
    int32_t state = INVALID_PACKAGE;
    switch (CompareContentVersions(device, medium)) {
        case CONTENT_VERSION_OLDER: state = OLD_PACKAGE; break;
        case CONTENT_VERSION_SAME: state = SAME_PACKAGE; break;
        case CONTENT_VERSION_NEWER: state = NEWER_PACKAGE; break;
        case CONTENT_VERSION_JOKER: state = JOKER_PACKAGE; break;
        // A mismatch is final, so it returns without the cost of validating checksums.
        default: return LogStaticDecision(INVALID_PACKAGE);
    }
    return LogStaticDecision(UnlessChecksumsFail(syncData, state));
}

int32_t CheckWorkbenchUpdate(SYNC_DATA& syncData) {
    LOG(mergebox, 3, "CheckWorkbenchUpdate()...");
    const CHECKSUM_STATE state = ValidateChecksums(syncData, false);
    if (state == CHECKSUM_STATE_NEED_UPDATE) return WORKBENCH_UPDATE_NOTHING;
    // A device that no longer matches its stored checksum ends up here too, not just a damaged
    // medium.
    if (state != CHECKSUM_STATE_VALID_UPDATE) return WORKBENCH_UPDATE_INVALID;
    return HasNoFileOperations(syncData.updateMediaFileSet) ? WORKBENCH_UPDATE_NOTHING : WORKBENCH_UPDATE_VALID;
}

bool HasNoFileOperations(const UPDATE_MEDIA_FILE_SET& fileSet) {
    bool none = true;
    ForEachEntry(fileSet, [&none](FILE_ENTRY& entry, const WSTRING&, const WSTRING&) {
        // A fingerprint that is absent or of another type casts to null and does not count as an
        // operation. An empty set therefore answers true.
        const STM_FILE_DATA* instruction = dynamic_cast<const STM_FILE_DATA*>(entry.GetFingerprint());
        if (instruction && (instruction->GetPurpose() == STM_PURPOSE_COPY ||
                            instruction->GetPurpose() == STM_PURPOSE_DELETE)) {
            none = false;
        }
    });
    return none;
}
