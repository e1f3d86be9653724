/*
 * Keeps named files as memory streams in one map and stores the whole map as a single file of the
 * persistence manager. The constructor fills the map through Load; opening, deleting and querying
 * work on the map alone, and changes reach the manager only when Flush writes everything anew.
 * Load and Flush must agree on the byte layout, so a change to one needs the same change in the
 * other. The map and the streams handed out share ownership of each entry's data.
 */
#include "filesys/packed_rootdir.h"

#include <cstring>
#include <vector>

#include "basic/debug_logger.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/memory_block_stream.h"
#include "filesys/persistent_output_stream.h"
#include "filesys/stream_codes.h"
#include "filesys/stream_proxies.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr uint32_t PACKED_READ_FLAGS = OPEN_READ | OPEN_BUFFERED_WRITE;    // 0x21
constexpr uint32_t PACKED_WRITE_FLAGS = OPEN_WRITE | OPEN_BUFFERED_WRITE;  // 0x22
// These values are stored in the saved file, so changing them would make existing files
// unreadable.
constexpr uint8_t ENTRY_WITH_DATA = 2;
constexpr uint8_t ENTRY_WITHOUT_DATA = 1;

// A stream over an entry's data that keeps the data alive while it exists.
class PACKED_ENTRY_STREAM : public BORROWED_STREAM_PROXY {
public:
    // The base class gets only a raw pointer; the shared reference in data_ is what keeps it valid
    // after the entry leaves the map.
    explicit PACKED_ENTRY_STREAM(const std::shared_ptr<MEMORY_BLOCK_STREAM>& data)
        : BORROWED_STREAM_PROXY(data.get()), data_(data) {}

private:
    std::shared_ptr<MEMORY_BLOCK_STREAM> data_;
};

bool ReadUint32(FILE_STREAM& stream, uint32_t& value) {
    uint8_t bytes[4];
    if (!ReadStreamExactly(stream, bytes, 4)) return false;
    // Built byte by byte, so the host's byte order does not matter: 10 27 00 00 gives 0x2710,
    // which is 10000. On a short read value stays as it was.
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}

void WriteUint32(STREAM_SINK& sink, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    sink.Write(bytes, 4);
}

// Bytes between the position and the end.
uint64_t BytesLeft(FILE_STREAM& stream) {
    const int64_t size = stream.GetSize();
    const int64_t position = stream.GetPosition();
    // An unknown size or a position at or past the end counts as 0, so the length checks in Load
    // then refuse any length but 0.
    return size > position && position >= 0 ? static_cast<uint64_t>(size - position) : 0;
}

}  // namespace

PACKED_ROOTDIR::PACKED_ROOTDIR(const CSTRING& group, const WSTRING& fileName) : group_(group), fileName_(fileName) {
    Load();
}

PACKED_ROOTDIR::~PACKED_ROOTDIR() { (void)Flush(); }  // a destructor has nobody to tell

void PACKED_ROOTDIR::Load() {
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    if (!manager.Acquire()) return;
    std::unique_ptr<FILE_STREAM> stream(
        manager->OpenStream(group_, fileName_, 0, PACKED_READ_FLAGS, OPEN_EXISTING_DISPOSITION));
    if (!stream) return;
    uint32_t count = 0;
    if (!ReadUint32(*stream, count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0;
        // The length is compared with what the stream still holds before memory is allocated, so a
        // damaged number cannot ask for gigabytes.
        if (!ReadUint32(*stream, nameLength) || nameLength > BytesLeft(*stream)) break;
        std::vector<char> name(nameLength);
        if (nameLength && !ReadStreamExactly(*stream, name.data(), nameLength)) break;
        // A zero byte among the name's bytes ends the name.
        const size_t used = strnlen(name.data(), nameLength);
        CSTRING entryName = CSTRING::ConstructFromChars(name.data(), static_cast<int32_t>(used));
        uint8_t type = 0;
        if (!ReadStreamExactly(*stream, &type, 1)) break;
        // Only this type is followed by a length and data. An entry without data ends at its type
        // byte and is not kept in the map.
        if (type == ENTRY_WITH_DATA) {
            uint32_t dataLength = 0;
            if (!ReadUint32(*stream, dataLength) || dataLength > BytesLeft(*stream)) break;
            auto data = std::make_shared<MEMORY_BLOCK_STREAM>(ENTRY_BLOCK_SIZE);
            // The entry joins the map only after all its data has arrived, so a cut-off file loses
            // this entry and those behind it, not the earlier ones.
            if (data->CopyFrom(*stream, dataLength) != dataLength) break;
            data->Seek(0, SEEK_FROM_START);
            // Keys loaded here use '/', and lookups compare the path as given, so callers must
            // pass '/' too. If two entries end up with the same name, the later one wins.
            entryName.ReplaceChar('\\', '/');
            files_[entryName] = std::move(data);
        } else if (type == ENTRY_WITHOUT_DATA) {
            LOG(file, 2, "Unkown entry type in: %ls, entry name: %s.", fileName_.GetText(), entryName.GetText());
        }
    }
}

FILE_STREAM* PACKED_ROOTDIR::Open(const CSTRING& path, uint32_t, int32_t disposition) {
    if (disposition == CREATE_ALWAYS_DISPOSITION) {
        auto data = std::make_shared<MEMORY_BLOCK_STREAM>(ENTRY_BLOCK_SIZE);
        // The name is held from this moment, so it is saved even if nothing gets written to the
        // stream.
        files_[path] = data;
        return new PACKED_ENTRY_STREAM(data);
    }
    if (disposition != OPEN_EXISTING_DISPOSITION) return nullptr;
    const auto found = files_.find(path);
    if (found == files_.end()) return nullptr;
    // The entry's data has a single position, which an earlier user or Flush may have left
    // anywhere, so it is rewound for the new stream.
    found->second->Seek(0, SEEK_FROM_START);
    return new PACKED_ENTRY_STREAM(found->second);
}

bool PACKED_ROOTDIR::DeleteFile(const CSTRING& path) { return files_.erase(path) != 0; }

FILE_INFO* PACKED_ROOTDIR::GetFileInfo(const CSTRING& path) {
    // Looks up with find because operator[] would add a null entry for an unknown name, and Flush
    // would then store it.
    const auto found = files_.find(path);
    if (found == files_.end() || !found->second) return nullptr;
    const int64_t size = found->second->GetSize();
    if (size < 0) return nullptr;
    FILE_INFO* info = new FILE_INFO();
    info->writable = 1;
    info->size = size;
    return info;
}

bool PACKED_ROOTDIR::Flush() {
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    std::unique_ptr<FILE_STREAM> stream(
        manager.Acquire() ? manager->OpenStream(group_, fileName_, 0, PACKED_WRITE_FLAGS, CREATE_ALWAYS_DISPOSITION)
                          : nullptr);
    if (!stream) {
        LOG(file, 2, "Failed to flush data to %ls.", fileName_.GetText());
        return false;
    }
    // The count includes entries without data, since the loop writes a record for those as well.
    // One entry "a/b" with 10 bytes takes 4 + 3 + 1 + 4 + 10 = 22 bytes after the 4 of the count.
    WriteUint32(*stream, static_cast<uint32_t>(files_.size()));
    for (auto& entry : files_) {
        const CSTRING& name = entry.first;
        WriteUint32(*stream, static_cast<uint32_t>(name.GetLength()));
        stream->Write(name.GetText(), static_cast<uint32_t>(name.GetLength()));
        MEMORY_BLOCK_STREAM* data = entry.second.get();
        if (!data) {
            stream->Write(&ENTRY_WITHOUT_DATA, 1);
            continue;
        }
        stream->Write(&ENTRY_WITH_DATA, 1);
        const uint32_t size = static_cast<uint32_t>(data->GetSize());
        WriteUint32(*stream, size);
        // Copying starts at the current position, so without the rewind an entry that was just
        // written would be stored from its end.
        data->Seek(0, SEEK_FROM_START);
        data->CopyTo(*stream, size);
    }
    // The saved-state stream reports whether the manager took the file.
    auto* output = dynamic_cast<PERSISTENT_OUTPUT_STREAM*>(stream.get());
    // Closed explicitly because a destructor could not return the result. For a stream of another
    // type the cast gives null and the save counts as done.
    if (output && !output->Close()) {
        LOG(file, 2, "Failed to flush data to %ls.", fileName_.GetText());
        return false;
    }
    return true;
}
