// FILE_INFO: what a directory reports about one file or folder.
#pragma once

#include <cstdint>

#include "basic/date_time.h"

struct HASH128;

struct FILE_INFO {
    FILE_INFO() { created.time.value = -1; modified.time.value = -1; }

    uint8_t writable = 0;   // the read-only attribute is clear
    uint8_t directory = 0;
    uint8_t hidden = 0;
    int64_t size = 0;
    uint32_t checksum = 0;  // 0 for device files; a zip entry's CRC-32
    DATETIMETYPE created;   // UTC
    DATETIMETYPE modified;  // UTC
};

// Mixes the record into the hash, lane by lane: writable, directory, the
// size's low word, the checksum (when not 0), the packed modification date
// and the modification time.
void FileInfoFingerprint(const FILE_INFO& info, HASH128& hash);
