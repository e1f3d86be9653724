/*
 * Locates one central directory record, takes its fields and drives minizip to decompress that
 * entry's data. Read has to succeed first: it checks the record's bounds, borrows a handle from
 * the directory, places it on the entry and sets valid_, without which OpenEntry refuses.
 * OpenEntry then starts decompression on that handle, ReadEntry pulls bytes, and CloseEntry ends
 * it so that the entry can be opened again from its start. The directory must outlive the object,
 * because the destructor returns the handle to it.
 */
#include "filesys/zip_entry_ref.h"

#include <minizip/unzip.h>

#include "filesys/little_endian.h"
#include "filesys/zip_rootdir.h"
#include "platform/local_time.h"

namespace {

constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50u;
constexpr uint32_t CENTRAL_RECORD_SIZE = 46;

}  // namespace

ZIP_ENTRY_REF::ZIP_ENTRY_REF(ZIP_ROOTDIR* directory, uint32_t entryOffset)
    : directory_(directory), entryOffset_(entryOffset) {}

ZIP_ENTRY_REF::~ZIP_ENTRY_REF() {
    CloseEntry();
    if (handle_) directory_->ReleaseHandle(handle_);
}

bool ZIP_ENTRY_REF::Read() {
    valid_ = false;
    const ZIP_ARCHIVE_RECORD& archive = directory_->GetArchiveRecord();
    const uint64_t centralEnd = archive.centralOffset + archive.centralSize;
    const uint64_t offset = entryOffset_;
    if (offset < archive.centralOffset || offset + CENTRAL_RECORD_SIZE > centralEnd) return false;
    uint8_t record[CENTRAL_RECORD_SIZE];
    // Offsets in the archive count from where it believes it starts, so bytesBefore is added for
    // this raw read. minizip adds the same distance itself, which is why position below gets the
    // plain offset.
    if (!directory_->SeekArchive(offset + archive.bytesBefore) ||
        directory_->ReadArchive(record, CENTRAL_RECORD_SIZE) != static_cast<int32_t>(CENTRAL_RECORD_SIZE) ||
        ReadLe32(record) != CENTRAL_SIGNATURE) {
        return false;
    }
    const uint64_t variable =
        static_cast<uint64_t>(ReadLe16(record + 28)) + ReadLe16(record + 30) + ReadLe16(record + 32);
    // Name, extra field and comment follow the fixed 46 bytes; with lengths 10, 0 and 5 the record
    // needs 61 bytes before centralEnd.
    if (offset + CENTRAL_RECORD_SIZE + variable > centralEnd) return false;

    if (!handle_) handle_ = directory_->AcquireHandle();
    if (!handle_) return false;
    unz64_file_pos position;
    position.pos_in_zip_directory = offset;
    position.num_of_file = 0;
    unz_file_info64 info;
    if (unzGoToFilePos64(handle_, &position) != UNZ_OK ||
        unzGetCurrentFileInfo64(handle_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    flags_ = static_cast<uint16_t>(info.flag);
    method_ = static_cast<uint16_t>(info.compression_method);
    dosDate_ = static_cast<uint32_t>(info.dosDate);
    crc32_ = static_cast<uint32_t>(info.crc);
    compressedSize_ = info.compressed_size;
    uncompressedSize_ = info.uncompressed_size;
    localHeaderOffset_ = ReadLe32(record + 42);
    valid_ = true;
    return true;
}

bool ZIP_ENTRY_REF::OpenEntry() {
    if (!valid_ || !handle_) return false;
    if (method_ != METHOD_STORED && method_ != METHOD_DEFLATED) return false;
    CloseEntry();
    // minizip reads the local header and refuses one that disagrees with
    // the central record.
    if (unzOpenCurrentFile(handle_) != UNZ_OK) return false;
    dataStart_ = unzGetCurrentFileZStreamPos64(handle_);
    open_ = true;
    return true;
}

void ZIP_ENTRY_REF::CloseEntry() {
    if (!open_) return;
    // The CRC-32 is the streams' own check; minizip's verdict here is not used.
    unzCloseCurrentFile(handle_);
    open_ = false;
}

int32_t ZIP_ENTRY_REF::ReadEntry(void* buffer, uint32_t length) {
    if (!open_) return UNZ_ERRNO;
    return unzReadCurrentFile(handle_, buffer, length);
}

bool ZIP_ENTRY_REF::GetModifiedUtc(DATETIMETYPE* time) const {
    platform::SYSTEM_TIME local{};
    // The upper 16 bits hold the date and the lower 16 the time, with seconds in steps of two:
    // 0x582153CA gives 2024-01-01 10:30:20.
    local.year = static_cast<uint16_t>(1980 + ((dosDate_ >> 25) & 0x7F));
    local.month = static_cast<uint16_t>((dosDate_ >> 21) & 0x0F);
    local.day = static_cast<uint16_t>((dosDate_ >> 16) & 0x1F);
    local.hour = static_cast<uint16_t>((dosDate_ >> 11) & 0x1F);
    local.minute = static_cast<uint16_t>((dosDate_ >> 5) & 0x3F);
    local.second = static_cast<uint16_t>((dosDate_ & 0x1F) * 2);
    platform::SYSTEM_TIME utc;
    if (!platform::LocalTimeToSystemTime(local, &utc)) return false;
    DATETYPE date;
    if (!date.Set(utc.year, utc.month, utc.day)) return false;
    *time = DATETIMETYPE(date, TIMETYPE(utc.hour, utc.minute, utc.second, 0));
    return true;
}
