/*
 * Turns a zip central directory into a sorted tree of folders and files that can be stored and
 * reloaded. Build first tries LoadItem on a preload item; failing that it walks the records,
 * feeding AddPath, then calls FinishNames, sets the digest and hands the result to SaveItem. Nodes
 * hold bare pointers into the name blocks of table_, so those blocks must live as long as the
 * tree's contents. The vectors of each node stay in ZipNameCompare order, because lookups search
 * them by bisection. UpdateSize comes last, once the memory has settled.
 */
#include "filesys/zip_dir_info.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "basic/debug_logger.h"
#include "basic/hash128.h"
#include "basic/outside_path.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_stream.h"
#include "filesys/little_endian.h"
#include "filesys/md5_context.h"
#include "filesys/zip_rootdir.h"
#include "kvcore/interface/ipreloadmanager.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr uint32_t CENTRAL_SIGNATURE = 0x02014b50u;
constexpr uint32_t CENTRAL_RECORD_SIZE = 46;
constexpr uint32_t MAX_COUNT = 0xFFFF;
// Deeper than any path of MAX_NAME bytes can reach.
constexpr int MAX_DEPTH = 256;

// Works on unsigned values so that bytes from 0x80 up sort after ASCII whether or not char is
// signed; only A to Z change.
unsigned char Fold(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

uint32_t Length(const char* name) { return static_cast<uint32_t>(std::strlen(name)); }

// Finds the first item not below the name, which is either its match or the place to insert it.
// The 0 given to lower_bound is a dummy: the lambda compares against the captured name instead.
template <typename ITEM>
typename std::vector<ITEM>::iterator LowerBound(std::vector<ITEM>& items, const char* name, uint32_t length) {
    return std::lower_bound(items.begin(), items.end(), 0, [&](const ITEM& item, int) {
        return ZipNameCompare(item.name, Length(item.name), name, length) < 0;
    });
}

// Equal neighbours fail too, so two names differing only in case cannot share a list.
template <typename ITEM>
bool StrictlySorted(const std::vector<ITEM>& items) {
    for (size_t i = 1; i < items.size(); ++i) {
        if (ZipNameCompare(items[i - 1].name, Length(items[i - 1].name), items[i].name, Length(items[i].name)) >= 0) {
            return false;
        }
    }
    return true;
}

void AppendHex8(std::string& text, uint32_t value) {
    static const char DIGITS[] = "0123456789ABCDEF";
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(DIGITS[(value >> shift) & 0xF]);
}

bool NodeStorable(const ZIP_DIR_NODE& node) {
    if (node.files.size() > MAX_COUNT || node.folders.size() > MAX_COUNT) return false;
    for (const ZIP_FOLDER_ITEM& folder : node.folders) {
        if (!NodeStorable(*folder.node)) return false;
    }
    return true;
}

size_t NodeMemory(const ZIP_DIR_NODE& node) {
    size_t bytes = sizeof(ZIP_DIR_NODE) + node.files.capacity() * sizeof(ZIP_FILE_ITEM) +
                   node.folders.capacity() * sizeof(ZIP_FOLDER_ITEM);
    for (const ZIP_FOLDER_ITEM& folder : node.folders) bytes += NodeMemory(*folder.node);
    return bytes;
}

// Writes little-endian fields and latches the first failure: once ok_ is false, later Puts do
// nothing, so callers check IsOk once at the end. A null stream starts out failed.
class ITEM_WRITER {
public:
    explicit ITEM_WRITER(FILE_STREAM* stream) : stream_(stream), ok_(stream != nullptr) {}
    bool IsOk() const { return ok_; }
    void Put(const void* data, uint32_t length) {
        if (ok_) ok_ = stream_->Write(data, length) == static_cast<int32_t>(length);
    }
    void Put16(uint32_t value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        Put(bytes, 2);
    }
    void Put32(uint32_t value) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        Put(bytes, 4);
    }

private:
    FILE_STREAM* stream_;
    bool ok_;
};

// Looks names up by pointer, not by text. That works because Intern returns the same pointer for
// the same spelling and names_ holds those pointers; a name absent from indices would make at()
// throw. The counts are cut to 16 bits, so IsStorable must have passed first.
void WriteNode(ITEM_WRITER& writer, const ZIP_DIR_NODE& node,
               const std::unordered_map<const char*, uint32_t>& indices) {
    writer.Put16(static_cast<uint32_t>(node.files.size()));
    for (const ZIP_FILE_ITEM& file : node.files) {
        writer.Put16(indices.at(file.name));
        writer.Put32(file.value);
    }
    writer.Put16(static_cast<uint32_t>(node.folders.size()));
    for (const ZIP_FOLDER_ITEM& folder : node.folders) {
        writer.Put16(indices.at(folder.name));
        WriteNode(writer, *folder.node, indices);
    }
}

// A little-endian 32-bit value; 0 (and the ok flag clear) at the end.
uint32_t ReadUInt32(BUFFERED_READER& reader) {
    uint8_t bytes[4];
    return reader.Read(bytes, 4) ? ReadLe32(bytes) : 0;
}

bool ReadNode(BUFFERED_READER& reader, ZIP_DIR_NODE& node, const std::vector<const char*>& names, int depth) {
    // A path of 255 bytes has at most 255 slashes, so with the root at depth 0 a tree from Build
    // stays within the limit; a damaged item cannot recurse without end.
    if (depth > MAX_DEPTH) return false;
    const uint32_t files = reader.ReadUInt16();
    if (!reader.IsOk()) return false;
    node.files.reserve(files);
    for (uint32_t i = 0; i < files; ++i) {
        const uint32_t index = reader.ReadUInt16();
        const uint32_t value = ReadUInt32(reader);
        if (!reader.IsOk() || index >= names.size()) return false;
        node.files.push_back(ZIP_FILE_ITEM{names[index], value});
    }
    const uint32_t folders = reader.ReadUInt16();
    if (!reader.IsOk()) return false;
    node.folders.reserve(folders);
    for (uint32_t i = 0; i < folders; ++i) {
        const uint32_t index = reader.ReadUInt16();
        if (!reader.IsOk() || index >= names.size()) return false;
        // The child is attached before it is read, so that clearing the tree also frees it when
        // the read fails.
        node.folders.push_back(ZIP_FOLDER_ITEM{names[index], new ZIP_DIR_NODE()});
        if (!ReadNode(reader, *node.folders.back().node, names, depth + 1)) return false;
    }
    // Lookups search these vectors: they must come sorted as written.
    return StrictlySorted(node.files) && StrictlySorted(node.folders);
}

}  // namespace

// README and readme give 0; ab against abc agrees on the two common bytes and gives -1 by length.
int ZipNameCompare(const char* a, uint32_t aLength, const char* b, uint32_t bLength) {
    const uint32_t common = aLength < bLength ? aLength : bLength;
    for (uint32_t i = 0; i < common; ++i) {
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    if (aLength == bLength) return 0;
    return aLength < bLength ? -1 : 1;
}

ZIP_DIR_NODE::~ZIP_DIR_NODE() {
    for (ZIP_FOLDER_ITEM& folder : folders) delete folder.node;
}

// Orders by exact bytes, unlike ZipNameCompare: Data and data are two pooled names, so that each
// keeps its own spelling.
bool ZIP_DIR_INFO::POOL_LESS::operator()(const POOLED& a, const POOLED& b) const {
    const uint32_t common = a.length < b.length ? a.length : b.length;
    const int order = std::memcmp(a.text, b.text, common);
    if (order != 0) return order < 0;
    return a.length < b.length;
}

ZIP_DIR_INFO::ZIP_DIR_INFO() : CACHEOBJ(sizeof(ZIP_DIR_INFO)) {}

ZIP_DIR_INFO::~ZIP_DIR_INFO() { Clear(); }

// root_ is a member and cannot be deleted, so its children are freed by hand; emptying the vector
// afterwards keeps the destructor of root_ from deleting them again.
void ZIP_DIR_INFO::Clear() {
    for (ZIP_FOLDER_ITEM& folder : root_.folders) delete folder.node;
    root_.folders.clear();
    root_.files.clear();
    pool_.clear();
    for (char* block : table_) delete[] block;
    table_.clear();
    names_.clear();
    nameCount_ = 0;
    nameBytes_ = 0;
    digest_ = CSTRING();
}

const char* ZIP_DIR_INFO::Intern(const char* text, uint32_t length) {
    const auto found = pool_.find(POOLED{text, length});
    if (found != pool_.end()) return found->text;
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = 0;
    table_.push_back(copy);
    // The key must point at the copy, because the caller's text may be a buffer that is gone after
    // the call.
    pool_.insert(POOLED{copy, length});
    ++nameCount_;
    nameBytes_ += length + 1;
    return copy;
}

// For a/b/c.txt the loop finds or makes a, then b inside it, and leaves c.txt (5 bytes from offset
// 4) as the file. Folders match without regard to case, so Data/x and data/y share one folder
// under the spelling seen first.
void ZIP_DIR_INFO::AddPath(const char* path, uint32_t length, uint32_t value) {
    ZIP_DIR_NODE* node = &root_;
    uint32_t at = 0;
    for (;;) {
        const void* slash = std::memchr(path + at, '/', length - at);
        if (!slash) break;
        const uint32_t end = static_cast<uint32_t>(static_cast<const char*>(slash) - path);
        const uint32_t size = end - at;
        auto place = LowerBound(node->folders, path + at, size);
        if (place == node->folders.end() || ZipNameCompare(place->name, Length(place->name), path + at, size) != 0) {
            place = node->folders.insert(place, ZIP_FOLDER_ITEM{Intern(path + at, size), new ZIP_DIR_NODE()});
        }
        node = place->node;
        at = end + 1;
    }
    if (at == length) return;  // a folder entry
    const uint32_t size = length - at;
    auto place = LowerBound(node->files, path + at, size);
    if (place != node->files.end() && ZipNameCompare(place->name, Length(place->name), path + at, size) == 0) {
        return;  // the first entry of that name stays
    }
    node->files.insert(place, ZIP_FILE_ITEM{Intern(path + at, size), value});
}

// While building, each block in table_ holds one name, so the table itself gives the item order.
// Call this after the last AddPath: with pool_ empty, Intern would no longer recognise earlier
// names.
void ZIP_DIR_INFO::FinishNames() {
    names_.assign(table_.begin(), table_.end());
    pool_.clear();
}

bool ZIP_DIR_INFO::IsStorable() const { return nameCount_ <= MAX_COUNT && NodeStorable(root_); }

void ZIP_DIR_INFO::UpdateSize() {
    // NodeMemory counts the root node, which sizeof(ZIP_DIR_INFO) already includes, hence the
    // subtraction. pool_ is left out, being empty after FinishNames or a load.
    const size_t bytes = sizeof(ZIP_DIR_INFO) + nameBytes_ + table_.capacity() * sizeof(char*) +
                         names_.capacity() * sizeof(const char*) + NodeMemory(root_) - sizeof(ZIP_DIR_NODE);
    SetSize(static_cast<uint32_t>(bytes));
}

bool ZIP_DIR_INFO::SaveItem(STREAM_HOLDER* holder) {
    if (!holder) return false;
    bool ok = false;
    if (IsStorable()) {
        std::unordered_map<const char*, uint32_t> indices;
        for (size_t i = 0; i < names_.size(); ++i) indices.emplace(names_[i], static_cast<uint32_t>(i));
        ITEM_WRITER writer(holder->GetStream());
        writer.Put(digest_.GetText(), static_cast<uint32_t>(digest_.GetLength()) + 1);
        writer.Put16(nameCount_);
        writer.Put32(nameBytes_);
        for (const char* name : names_) writer.Put(name, Length(name) + 1);
        WriteNode(writer, root_, indices);
        ok = writer.IsOk();
    }
    delete holder;
    return ok;
}

bool ZIP_DIR_INFO::LoadItem(BUFFERED_READER& reader) {
    Clear();
    CSTRING digest;
    reader.ReadCString(&digest);
    const uint32_t count = reader.ReadUInt16();
    const uint32_t bytes = ReadUInt32(reader);
    // Every name has its terminator and at most MAX_NAME bytes.
    if (!reader.IsOk() || bytes < count || bytes > count * (MAX_NAME + 1)) return false;
    char* block = new char[bytes ? bytes : 1];
    table_.push_back(block);
    // The last byte must be 0, or the final name would run past the block.
    if (bytes > 0 && (!reader.Read(block, bytes) || block[bytes - 1] != 0)) {
        Clear();
        return false;
    }
    uint32_t start = 0;
    // Cuts the block into names at its 0 bytes: a, 0, b, c, 0 gives names at offsets 0 and 2.
    for (uint32_t i = 0; i < bytes; ++i) {
        if (block[i] != 0) continue;
        names_.push_back(block + start);
        start = i + 1;
    }
    if (names_.size() != count || !ReadNode(reader, root_, names_, 0) || reader.Fill(1)) {
        Clear();
        return false;
    }
    digest_ = digest;
    nameCount_ = count;
    nameBytes_ = bytes;
    return true;
}

CSTRING ZIP_DIR_INFO::ItemName(const ZIP_ARCHIVE_RECORD& archive) {
    CSTRING name;
    name.Format("%s_%x", "zip_dir_info", archive.directory->GetArchiveName().Hash());
    return name;
}

// Bytes are taken from each lane lowest first, so the result does not depend on the host's byte
// order: h0 = 0x11223344 starts the fingerprint with 44 33 22 11.
void ZIP_DIR_INFO::ItemFingerprint(const ZIP_ARCHIVE_RECORD& archive, uint8_t fingerprint[16]) {
    HASH128 hash;
    archive.directory->Fingerprint(CSTRING(), hash);
    hash.MixWord(2);
    const uint32_t lanes[4] = {hash.h0, hash.h1, hash.h2, hash.h3};
    for (int lane = 0; lane < 4; ++lane) {
        for (int byte = 0; byte < 4; ++byte) fingerprint[lane * 4 + byte] = static_cast<uint8_t>(lanes[lane] >> (8 * byte));
    }
}

ZIP_DIR_INFO* ZIP_DIR_INFO::Build(const ZIP_ARCHIVE_RECORD& archive) {
    ZIP_DIR_INFO* info = new ZIP_DIR_INFO();
    ZIP_ROOTDIR* directory = archive.directory;
    const CSTRING itemName = ItemName(archive);
    uint8_t fingerprint[16];
    ItemFingerprint(archive, fingerprint);

    SERVICE_REF<IPRELOADMANAGER> preload;
    preload.Acquire();
    if (preload.Get()) {
        BUFFERED_READER* reader = preload.Get()->OpenForRead(itemName, fingerprint);
        if (reader) {
            // A failed load leaves info empty, so the same object is then filled from the archive.
            const bool loaded = info->LoadItem(*reader);
            delete reader;
            if (loaded) {
                info->UpdateSize();
                return info;
            }
            LOG(file, 2, "ZIP_DIR_INFO::Build bad preload item '%s', reading the archive", itemName.GetText());
        }
    }

    // Record offsets are stored as 32-bit values: the central directory
    // must end below 4 GiB, and inside the archive.
    const int64_t archiveSize = directory->GetArchiveSize();
    // centralStart is a real archive position, while centralEnd leaves bytesBefore out, as do
    // position and the stored values. With centralOffset 1000, bytesBefore 100 and centralSize 200
    // they are 1100 and 1200. The comparison with centralOffset catches a wrapped sum, and
    // subtracting from the archive size avoids adding two large values.
    const uint64_t centralStart = archive.centralOffset + archive.bytesBefore;
    const uint64_t centralEnd = archive.centralOffset + archive.centralSize;
    const bool placed = archiveSize >= 0 && centralEnd <= 0xFFFFFFFFull && centralStart >= archive.centralOffset &&
                        centralStart <= static_cast<uint64_t>(archiveSize) &&
                        archive.centralSize <= static_cast<uint64_t>(archiveSize) - centralStart;
    if (!placed || !directory->BufferRange(centralStart, static_cast<uint32_t>(archive.centralSize))) {
        LOG(file, 1, "Failed to read zip dir info");
        info->FinishNames();
        info->UpdateSize();
        return info;
    }

    std::string listing;
    uint64_t position = archive.centralOffset;
    // A count of 0xFFFF may stand for more (writers without zip64 records
    // saturate it): then the records are read to the central directory's
    // end, as minizip does.
    const bool counted = archive.entryCount != 0xFFFF;
    // A break ends the walk and keeps the entries added so far; without a usable count, reaching
    // centralEnd is what ends it.
    for (uint64_t entry = 0; !counted || entry < archive.entryCount; ++entry) {
        uint8_t record[CENTRAL_RECORD_SIZE];
        if (position + CENTRAL_RECORD_SIZE > centralEnd || !directory->SeekArchive(position + archive.bytesBefore) ||
            directory->ReadArchive(record, CENTRAL_RECORD_SIZE) != static_cast<int32_t>(CENTRAL_RECORD_SIZE) ||
            ReadLe32(record) != CENTRAL_SIGNATURE) {
            break;
        }
        const uint32_t nameLength = ReadLe16(record + 28);
        // Computed before the name is read, so an entry that is left out is still stepped over
        // whole: name 9, extra 24 and comment 0 bytes give position + 79.
        const uint64_t next =
            position + CENTRAL_RECORD_SIZE + nameLength + ReadLe16(record + 30) + ReadLe16(record + 32);
        if (next > centralEnd) break;
        // The entry's CRC-32 joins the listing before the name is judged, so the digest also
        // covers entries the tree leaves out.
        AppendHex8(listing, ReadLe32(record + 16));
        // Longer names, and names holding a 0 byte, cannot be stored whole:
        // such entries are left out rather than cut into another name. So
        // are names that could lead out of a folder they are joined to.
        if (nameLength <= MAX_NAME) {
            char name[MAX_NAME];
            if (directory->ReadArchive(name, nameLength) != static_cast<int32_t>(nameLength)) break;
            if (!std::memchr(name, 0, nameLength) &&
                IsSafeRelativePath(CSTRING::ConstructFromChars(name, static_cast<int32_t>(nameLength)))) {
                info->AddPath(name, nameLength, static_cast<uint32_t>(position));
            } else {
                LOG(file, 2, "ZIP_DIR_INFO::Build entry at %u left out: unsafe name", static_cast<uint32_t>(position));
            }
        }
        position = next;
    }
    directory->DropBuffer();
    info->FinishNames();

    MD5_CONTEXT md5;
    md5.Init();
    md5.Update(listing.data(), static_cast<uint32_t>(listing.size()));
    md5.Final();
    info->SetDigest(md5.GetDigest().ToHexString());

    if (!info->IsStorable()) {
        LOG(file, 3, "ZIP_DIR_INFO::Build '%s': %u names, too many to store", itemName.GetText(), info->GetNameCount());
    } else if (preload.Get()) {
        // Without a stored copy the listing is only built again next time.
        (void)info->SaveItem(preload.Get()->OpenForWrite(itemName, fingerprint));
    }
    info->UpdateSize();
    return info;
}
