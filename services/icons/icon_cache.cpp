/*
 * Stores icons as one flat byte blob and restores them. Reading takes two calls on the same
 * reader, magic first and then the icons, because the second call starts wherever the first
 * stopped; comparing the magic with ICON_CACHE_MAGIC is left to the caller. Writing emits both
 * parts in one pass, so its field order has to stay in step with the reader's. While reading, a
 * budget of remaining bytes limits each announced count before it is used.
 */
#include "services/icons/icon_cache.h"

#include "basic/text_types.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_stream.h"

namespace {

// The least a stored icon and a stored entry take: an empty text and a
// number.
constexpr int64_t MIN_RECORD_BYTES = 5;

// Assembles the number by shifts, so the host's byte order doesn't matter: bytes 04 00 AD DE give
// 0xDEAD0004. On a short read the value is left untouched.
bool ReadUInt32(BUFFERED_READER& reader, uint32_t& value) {
    uint8_t bytes[4] = {};
    if (!reader.Read(bytes, 4)) return false;
    value = uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) | (uint32_t(bytes[3]) << 24);
    return true;
}

bool WriteUInt32(FILE_STREAM& stream, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return stream.Write(bytes, 4) == 4;
}

bool WriteText(FILE_STREAM& stream, const std::string& text) {
    // The extra byte is the closing zero that c_str() supplies; the reader needs it to find the
    // end of the text.
    const uint32_t length = static_cast<uint32_t>(text.size()) + 1;
    return stream.Write(text.c_str(), length) == static_cast<int32_t>(length);
}

}  // namespace

bool ReadIconCacheMagic(BUFFERED_READER& reader, uint32_t& magic) { return ReadUInt32(reader, magic); }

bool ReadIconCache(BUFFERED_READER& reader, int64_t size, std::vector<std::unique_ptr<ICON_GROUP>>& out) {
    out.clear();
    // The 4 bytes are the magic, already consumed by the earlier call. With a size of 24, 20 bytes
    // are left, so a count of 4 passes and 5 is refused.
    int64_t left = size - 4;
    uint32_t count = 0;
    if (!ReadUInt32(reader, count) || int64_t(count) * MIN_RECORD_BYTES > left) return false;
    for (uint32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<ICON_GROUP>();
        CSTRING name;
        reader.ReadCString(&name);
        group->name = ToStd(name);
        uint32_t entries = 0;
        // Besides its characters a name costs 5 bytes, its zero and the entry count: "a/b" takes
        // 8.
        left -= int64_t(group->name.size()) + MIN_RECORD_BYTES;
        // The name was read without looking at a result, so IsOk() is asked here. The entry count
        // must fit the budget before reserve() below allocates for it.
        if (!ReadUInt32(reader, entries) || !reader.IsOk() || entries == 0 ||
            int64_t(entries) * MIN_RECORD_BYTES > left) {
            out.clear();
            return false;
        }
        group->entries.reserve(entries);
        for (uint32_t e = 0; e < entries; ++e) {
            ICON_ENTRY entry;
            reader.ReadCString(&entry.file);
            uint32_t phase = 0;
            left -= int64_t(entry.file.GetLength()) + MIN_RECORD_BYTES;
            if (!ReadUInt32(reader, phase) || !reader.IsOk()) {
                // Icons finished earlier are dropped too, so a caller never sees part of a blob.
                out.clear();
                return false;
            }
            // Phases travel as unsigned words; the cast brings a negative one back, 0xFFFFFFFF
            // becoming -1.
            entry.phase = static_cast<int32_t>(phase);
            group->entries.push_back(entry);
        }
        out.push_back(std::move(group));
    }
    return true;
}

bool WriteIconCache(FILE_STREAM& stream, const std::vector<const ICON_GROUP*>& groups) {
    if (!WriteUInt32(stream, ICON_CACHE_MAGIC) || !WriteUInt32(stream, static_cast<uint32_t>(groups.size()))) {
        return false;
    }
    for (const ICON_GROUP* group : groups) {
        if (!WriteText(stream, group->name) || !WriteUInt32(stream, static_cast<uint32_t>(group->entries.size()))) {
            return false;
        }
        for (const ICON_ENTRY& entry : group->entries) {
            if (!WriteText(stream, ToStd(entry.file)) || !WriteUInt32(stream, static_cast<uint32_t>(entry.phase))) {
                return false;
            }
        }
    }
    return true;
}
