// COPY_DB: the content database "copy.db" of the root "content", refreshed
// from the program's copy "config/copy.db" of the root "app" when that is
// newer or the content copy is missing.
//
// File layout (little-endian, 16-bit characters): N, records base, strings
// base (u32 each), then N pairs {content id, record offset}. A record is
// eight fields; a field is a run of u16 string offsets ended by 0xFFFF; a
// string is 16-bit characters ended by 0. The file lies in a writable root:
// every count and offset is checked against the file, and any fault only
// makes FillRow answer false.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "basic/kvstring.h"

class CONTENT_ROW;
class FILE_STREAM;
class FILESYS_ROOT_BASE;
struct DATETIMETYPE;

class COPY_DB {
public:
    COPY_DB();
    ~COPY_DB();
    COPY_DB(const COPY_DB&) = delete;
    COPY_DB& operator=(const COPY_DB&) = delete;

    // Refreshes "copy.db" when due, then opens and indexes it. Never fails
    // as a whole: without a usable file every lookup fails.
    void Load();
    // Reads the header and the index from the stream (taken over).
    void Open(std::unique_ptr<FILE_STREAM> stream);

    // Fills name, description, copyright and provider icon of the row from
    // the content's record; false when the record is missing or cannot be
    // read whole (what was filled stays).
    [[nodiscard]] bool FillRow(uint32_t contentId, CONTENT_ROW& row);
    // Reads the field at the current position: its strings joined by one
    // space, "[COPY]" made the copyright sign.
    [[nodiscard]] bool ReadField(std::u16string& out);
    // The string at the file position, up to its zero character.
    [[nodiscard]] bool ReadStringAt(int64_t position, std::u16string& out);

    bool HasFile() const { return file_ != nullptr; }
    size_t GetIndexSize() const { return index_.size(); }

    // The longest field text read; a longer one fails its record.
    static constexpr size_t FIELD_LIMIT = 0xFFFF;

private:
    // Copies the source into "copy.db.new", gives it the stamp (unless
    // invalid) and renames it over "copy.db". On failure neither file
    // stays.
    bool Copy(FILE_STREAM& source, std::unique_ptr<FILE_STREAM>& target, const DATETIMETYPE& stamp,
              FILESYS_ROOT_BASE& content);
    bool SeekInside(int64_t position);
    bool ReadU16(uint16_t& value);
    bool ReadU32(uint32_t& value);

    std::unique_ptr<FILE_STREAM> file_;
    int64_t size_ = 0;
    uint32_t recordsBase_ = 0;
    uint32_t stringsBase_ = 0;
    std::map<int32_t, uint32_t> index_;
};

// Sets the file's time through the root (path with '\' or '/').
[[nodiscard]] bool FileSys_SetFileTime(FILESYS_ROOT_BASE& root, const WSTRING& path, const DATETIMETYPE& time,
                                       int32_t limit);
