/*
 * Turns a stream error code into a transfer job's result and logs the matching line, and finds
 * that line again from a result. Source and target each have a table whose entries hold code, log
 * level and text together; single entries serve the errors outside the tables' range. The mappings
 * and the text lookup read the same constants, so a changed line shows up in both.
 */
#include "filesys/transfer_results.h"

#include <cstring>
#include <initializer_list>

#include "basic/debug_logger.h"
#include "filesys/stream_codes.h"

namespace {

struct RESULT_LINE {
    int32_t code;
    int level;
    const char* line;
};

// Indexed by stream error code 2..14.
const RESULT_LINE kSource[] = {
    {100, 1, "Source file : DEVICE_NOT_FOUND"}, {101, 1, "Source file : DEVICE_REJECTED"},
    {102, 1, "Source file : DEVICE_TIMEOUT"},   {103, 1, "Source file : DEVICE_BUSY"},
    {104, 1, "Source file : FILE_READ_FAILED"}, {110, 2, "Source file : Unspecified error"},
    {106, 1, "Source file : PERMISSION_DENIED"}, {107, 1, "Source file : FILE_NOT_FOUND"},
    {105, 1, "Source file : SEEK_FAILED"},      {108, 1, "Source file : DATA_PROBLEM"},
    {109, 1, "Source file : FILE_OPEN_FAILED"}, {111, 1, "Source file : GETSIZE_FAILED"},
    {3, 1, "Source file : EXTRACT_FAILED"},
};

// Not every code here is a 2xx one: a failed read of the target gives 104, as on the source side,
// and a failed extraction gives 3 on both.
const RESULT_LINE kTarget[] = {
    {200, 1, "Target file : DEVICE_NOT_FOUND"}, {201, 1, "Target file : DEVICE_REJECTED"},
    {202, 1, "Target file : DEVICE_TIMEOUT"},   {203, 1, "Target file : DEVICE_BUSY"},
    {104, 1, "Target file : FILE_READ_FAILED"}, {204, 1, "Target file : FILE_WRITE_FAILED"},
    {206, 1, "Target file : PERMISSION_DENIED"}, {207, 1, "Target file : FILE_NOT_FOUND"},
    {205, 1, "Target file : SEEK_FAILED"},      {208, 1, "Target file : DATA_PROBLEM"},
    {209, 1, "Target file : FILE_OPEN_FAILED"}, {211, 1, "Target file : Unspecified error"},
    {3, 1, "Target file : EXTRACT_FAILED"},
};

const RESULT_LINE kSourceOther = {110, 2, "Source file : Unspecified error"};
const RESULT_LINE kTargetOther = {211, 1, "Target file : Unspecified error"};
const RESULT_LINE kTargetDiskFull = {TRANSFER_TARGET_DISK_FULL, 1, "Target file : DISK_FULL"};
const RESULT_LINE kTargetNothingWritten = {108, 1, "Source file: DATA PROBLEM (AntiVirus program causing problem?)"};

int32_t Report(const RESULT_LINE& entry) {
    LOG(power, entry.level, "%s", entry.line);
    return entry.code;
}

}  // namespace

// Error 7 reads entry 7 - 2 = 5 and gives 110. Errors outside 2 to 14, 0 included, give 110 too,
// so the answer is never success.
int32_t TransferSourceResult(int32_t streamError) {
    if (streamError >= DEVICE_NOT_FOUND && streamError <= EXTRACT_FAILED) {
        return Report(kSource[streamError - DEVICE_NOT_FOUND]);
    }
    return Report(kSourceOther);
}

int32_t TransferTargetResult(int32_t streamError) {
    if (streamError >= DEVICE_NOT_FOUND && streamError <= EXTRACT_FAILED) {
        return Report(kTarget[streamError - DEVICE_NOT_FOUND]);
    }
    // This code, 16, lies past the table's last error, 14, and gives a source result, 108.
    if (streamError == COPY_NOTHING_WRITTEN) return Report(kTargetNothingWritten);
    if (streamError == DISK_FULL) return Report(kTargetDiskFull);
    return Report(kTargetOther);
}

// Codes with two different texts get null: 104 has a source and a target wording, so matches
// reaches 2. 110 occurs twice with one text and counts once.
const char* TransferResultText(int32_t code) {
    const RESULT_LINE* found = nullptr;
    int matches = 0;
    const auto consider = [&](const RESULT_LINE& entry) {
        if (entry.code != code) return;
        // The same line from both tables (an unspecified error) counts once.
        if (found == nullptr || std::strcmp(found->line, entry.line) != 0) ++matches;
        found = &entry;
    };
    for (const RESULT_LINE& entry : kSource) consider(entry);
    for (const RESULT_LINE& entry : kTarget) consider(entry);
    for (const RESULT_LINE* entry : {&kSourceOther, &kTargetOther, &kTargetDiskFull, &kTargetNothingWritten}) {
        consider(*entry);
    }
    return matches == 1 ? found->line : nullptr;
}
