/*
 * Looks up display texts for a content id in a file it first brings up to date. Load compares file
 * times, replaces the old copy by way of a temporary name when that is due, and hands the reopened
 * stream to Open, which reads three header words and the pair index. FillRow then finds the id in
 * the index, seeks to the record and reads its fields strictly in file order. All reads share the
 * one position of file_, so ReadField must leave it at the start of the next field. A null file_
 * stands for no usable database.
 */
#include "ui/lists/content/copy_db.h"

#include <algorithm>
#include <vector>

#include "basic/date_time.h"
#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "basic/wide_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/service_ref.h"
#include "ui/lists/content/content_header_text.h"
#include "ui/lists/content/content_row.h"
#include "ui/lists/content/content_texts.h"

namespace {

const char DB_PATH[] = "copy.db";
const char DB_TEMP_PATH[] = "copy.db.new";
const char SOURCE_PATH[] = "config/copy.db";
constexpr uint32_t COPY_BLOCK = 4096;
constexpr uint32_t INDEX_BLOCK_PAIRS = 512;
constexpr uint16_t FIELD_END = 0xFFFF;

CSTRING Path(const char* path) { return CSTRING::ConstructLiteral(path); }

// The later of the two time stamps of the record.
DATETIMETYPE FileTime(const FILE_INFO& info) {
    return DATETIMETYPE::Less(info.modified, info.created) ? info.created : info.modified;
}

// A file record, or null for none or a folder.
std::unique_ptr<FILE_INFO> FileOf(FILESYS_ROOT_BASE* root, const char* path) {
    if (root == nullptr) return nullptr;
    std::unique_ptr<FILE_INFO> info(root->GetFileInfo(Path(path), -1));
    if (info && info->directory) info.reset();
    return info;
}

// Put together byte by byte, so neither the machine's byte order nor the alignment of the buffer
// matters: the bytes 01 02 00 00 give 0x0201, which is 513.
uint32_t Le32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

bool FileSys_SetFileTime(FILESYS_ROOT_BASE& root, const WSTRING& path, const DATETIMETYPE& time, int32_t limit) {
    return root.SetFileTime(WidePathToUtf8(path), time, limit);
}

COPY_DB::COPY_DB() = default;

COPY_DB::~COPY_DB() = default;

void COPY_DB::Load() {
    // Dropping the old state first means that each early return below leaves lookups failing, and
    // that this object does not hold copy.db open while Copy deletes and renames it.
    file_.reset();
    index_.clear();
    SERVICE_REF<IFILESYS> fileSystem;
    if (!fileSystem.Acquire()) return;
    FILESYS_ROOT* content = fileSystem->GetRoot("content");
    FILESYS_ROOT* app = fileSystem->GetRoot("app");
    if (content == nullptr) return;
    const std::unique_ptr<FILE_INFO> current = FileOf(content, DB_PATH);
    const std::unique_ptr<FILE_INFO> shipped = FileOf(app, SOURCE_PATH);
    DATETIMETYPE stamp;
    // The value -1 means no stamp. It stays when no record of the shipped file is found, and Copy
    // then leaves the new file's time alone.
    stamp.time.value = -1;
    if (shipped) stamp = FileTime(*shipped);
    // Only a strictly older copy is replaced: times 100 and 200 make it due, 200 and 200 do not.
    const bool due = !current || (shipped && DATETIMETYPE::Less(FileTime(*current), stamp));
    if (due && app) {
        std::unique_ptr<FILE_STREAM> source(app->Open(Path(SOURCE_PATH), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false));
        if (source) {
            std::unique_ptr<FILE_STREAM> target(
                content->Open(Path(DB_TEMP_PATH), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, -1, true));
            if (!target) {
                LOG(contentlist, 2, "COPY_DB::Load cannot write %s", DB_TEMP_PATH);
                return;
            }
            const bool copied = Copy(*source, target, stamp, *content);
            if (!copied) return;
        }
    }
    Open(std::unique_ptr<FILE_STREAM>(content->Open(Path(DB_PATH), OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false)));
}

bool COPY_DB::Copy(FILE_STREAM& source, std::unique_ptr<FILE_STREAM>& target, const DATETIMETYPE& stamp,
                   FILESYS_ROOT_BASE& content) {
    const int64_t size = source.GetSize();
    // An empty source counts as a failed copy and goes straight to the cleanup.
    bool ok = size > 0;
    std::vector<uint8_t> block(COPY_BLOCK);
    while (ok && source.GetPosition() < size) {
        const int32_t got = source.Read(block.data(), COPY_BLOCK);
        if (got <= 0) break;
        if (target->Write(block.data(), static_cast<uint32_t>(got)) != got) ok = false;
    }
    // A copy that ends before the source does is no copy.
    ok = ok && source.GetPosition() >= size && target->Flush();
    // Closed before the file gets its time and its final name, since an open stream could stand in
    // the way of both. This is why the caller's pointer comes in by reference.
    target.reset();
    if (ok && stamp.time.value != -1) ok = FileSys_SetFileTime(content, WidenLatin1(DB_TEMP_PATH), stamp, -1);
    if (ok) {
        (void)content.DeleteFile(Path(DB_PATH));
        ok = content.Rename(Path(DB_TEMP_PATH), Path(DB_PATH));
    }
    // With copy.db gone too, the next Load finds no current file, which makes a copy due whatever
    // the times say.
    if (!ok) {
        LOG(contentlist, 2, "COPY_DB::Load the copy of %s failed", SOURCE_PATH);
        (void)content.DeleteFile(Path(DB_TEMP_PATH));
        (void)content.DeleteFile(Path(DB_PATH));
    }
    return ok;
}

void COPY_DB::Open(std::unique_ptr<FILE_STREAM> stream) {
    file_ = std::move(stream);
    index_.clear();
    if (!file_) return;
    size_ = file_->GetSize();
    uint32_t count = 0;
    if (size_ < 0 || !ReadU32(count) || !ReadU32(recordsBase_) || !ReadU32(stringsBase_)) {
        file_.reset();
        return;
    }
    // Pair by pair up to N or the end of the file: nothing is sized by N.
    uint8_t block[INDEX_BLOCK_PAIRS * 8];
    uint32_t left = count;
    while (left > 0) {
        // A count of 1200 is read as 512, 512 and 176 pairs, so a false count costs no memory
        // beyond the pairs really present.
        const uint32_t pairs = std::min(left, INDEX_BLOCK_PAIRS);
        const int32_t got = file_->Read(block, pairs * 8);
        const uint32_t whole = got > 0 ? static_cast<uint32_t>(got) / 8 : 0;
        for (uint32_t i = 0; i < whole; ++i) {
            // When an id occurs twice, emplace keeps the first pair.
            index_.emplace(static_cast<int32_t>(Le32(block + i * 8)), Le32(block + i * 8 + 4));
        }
        if (whole < pairs) {
            file_.reset();
            return;
        }
        left -= pairs;
    }
}

bool COPY_DB::SeekInside(int64_t position) {
    // The position equal to size_ is refused as well, as nothing can be read there.
    if (!file_ || position < 0 || position >= size_) return false;
    return file_->Seek(position, SEEK_FROM_START) && file_->GetPosition() == position;
}

bool COPY_DB::ReadU16(uint16_t& value) {
    uint8_t bytes[2];
    if (file_->Read(bytes, 2) != 2) return false;
    value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
    return true;
}

bool COPY_DB::ReadU32(uint32_t& value) {
    uint8_t bytes[4];
    if (file_->Read(bytes, 4) != 4) return false;
    value = Le32(bytes);
    return true;
}

bool COPY_DB::ReadStringAt(int64_t position, std::u16string& out) {
    out.clear();
    // Only positions inside the file: it lies in a writable root.
    if (!SeekInside(position)) return false;
    return ReadUtf16TextAt(*file_, position, out, FIELD_LIMIT);
}

bool COPY_DB::ReadField(std::u16string& out) {
    out.clear();
    if (!file_) return false;
    std::vector<int64_t> positions;
    uint16_t offset = 0;
    while (true) {
        if (!ReadU16(offset)) return false;
        if (offset == FIELD_END) break;
        if (positions.size() >= FIELD_LIMIT) return false;
        positions.push_back(int64_t(stringsBase_) + offset);
    }
    // Reading the strings moves the stream, so all offsets are gathered first and the place behind
    // the end mark is kept for the return.
    const int64_t behind = file_->GetPosition();
    std::u16string text;
    for (int64_t position : positions) {
        if (!ReadStringAt(position, text) || out.size() + text.size() >= FIELD_LIMIT) {
            out.clear();
            (void)SeekInside(behind);
            return false;
        }
        if (!out.empty()) out.push_back(u' ');
        ReplaceAll(text, u"[COPY]", std::u16string(1, COPYRIGHT_SIGN));
        out += text;
    }
    // The end of the file is a valid place to stand behind the last field.
    if (behind == size_) return file_->Seek(behind, SEEK_FROM_START);
    return SeekInside(behind);
}

bool COPY_DB::FillRow(uint32_t contentId, CONTENT_ROW& row) {
    if (!file_) return false;
    // The same cast was used for the index keys, so ids above 0x7FFFFFFF turn negative on both
    // sides and still match.
    const auto found = index_.find(static_cast<int32_t>(contentId));
    if (found == index_.end() || !SeekInside(int64_t(recordsBase_) + found->second)) return false;
    std::u16string field;
    if (!ReadField(field)) return false;
    if (!field.empty()) row.ProviderIcon().Set(ProviderIconId(field));
    if (!ReadField(field)) return false;
    row.Description().Set(FromStd(field));
    std::u16string copyright = field;
    if (!ReadField(field)) return false;
    if (!field.empty()) copyright += u"\n" + field;
    row.Copyright().Set(FromStd(copyright));
    CONTENT_NAME_PARTS parts;
    // The order of this list is the order of the last five fields in the file. The name is set
    // only once all five are read.
    for (std::u16string* part : {&parts.region, &parts.version, &parts.subregion, &parts.package, &parts.extra}) {
        if (!ReadField(*part)) return false;
    }
    row.Name().Set(FromStd(BuildContentName(parts)));
    return true;
}
