/*
 * Folds selected fields of a file record into a hash in fixed order; hidden and the creation time
 * are left out.
 */
#include "filesys/file_info.h"

#include "basic/hash128.h"

void FileInfoFingerprint(const FILE_INFO& info, HASH128& hash) {
    hash.MixWord(info.writable);
    hash.MixWord(info.directory);
    hash.MixWord(static_cast<uint32_t>(info.size));
    if (info.checksum != 0) hash.MixWord(info.checksum);
    hash.MixWord(info.modified.date.GetPacked());
    hash.MixWord(static_cast<uint32_t>(info.modified.time.value));
}
