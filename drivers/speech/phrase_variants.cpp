/*
 * Counts the variant files of each phrase, picks the one to play, and stores the counts in a
 * checksummed cache. entries_ stays sorted by name without duplicates, because lookups are binary
 * searches and the checksum runs in table order. FindOrAdd() does the inserting for both
 * AddFileTitle() and ReadCache(). The variant played last is neither cached nor part of the
 * checksum.
 */
#include "drivers/speech/phrase_variants.h"

#include <algorithm>
#include <string>

#include "basic/string_format.h"
#include "filesys/buffered_reader.h"
#include "filesys/stream_sink.h"
#include "kvcore/interface/voice_package.h"

namespace {

bool EntryLess(const PHRASE_VARIANTS::ENTRY& entry, const WSTRING& name) { return entry.name.Less(name); }

bool IsDigit(char16_t ch) { return ch >= u'0' && ch <= u'9'; }

bool ReadUInt32(BUFFERED_READER& reader, uint32_t* value) {
    uint8_t bytes[4];
    if (!reader.Read(bytes, 4)) return false;
    *value = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return true;
}

bool WriteUInt32(STREAM_SINK& sink, uint32_t value) {
    const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return sink.Write(bytes, 4) == 4;
}

bool WriteName(STREAM_SINK& sink, const WSTRING& name) {
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(name.GetLength()) * 2 + 2);
    // Runs one step past the name to write the terminating zero that ReadCache() stops at.
    for (int32_t i = 0; i <= name.GetLength(); ++i) {
        const char16_t unit = i < name.GetLength() ? name.GetText()[i] : 0;
        bytes.push_back(uint8_t(unit));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return sink.Write(bytes.data(), uint32_t(bytes.size())) == int32_t(bytes.size());
}

// Writes each lane low byte first whatever the machine's byte order: 0x04030201 becomes 01 02 03
// 04.
void LanesToBytes(const HASH128& hash, uint8_t out[16]) {
    const uint32_t lanes[4] = {hash.h0, hash.h1, hash.h2, hash.h3};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) out[i * 4 + b] = uint8_t(lanes[i] >> (8 * b));
    }
}

}  // namespace

// The pointer goes into the vector and is good only until the next insertion; both callers use it
// at once.
PHRASE_VARIANTS::ENTRY* PHRASE_VARIANTS::FindOrAdd(const WSTRING& name) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name, EntryLess);
    if (at == entries_.end() || !at->name.Equals(name)) at = entries_.insert(at, ENTRY{name, 0, -1});
    return &*at;
}

// "Turn__02" adds one to "turn". The digits themselves are not kept, so Choose() relies on files
// numbered from 01 without gaps. A title of four characters or fewer is refused, as it would leave
// an empty name.
void PHRASE_VARIANTS::AddFileTitle(const WSTRING& title) {
    const int32_t length = title.GetLength();
    if (length <= 4) return;
    const char16_t* text = title.GetText();
    if (text[length - 4] != u'_' || text[length - 3] != u'_' || !IsDigit(text[length - 2]) ||
        !IsDigit(text[length - 1])) {
        return;
    }
    WSTRING name = title.Left(length - 4);
    name.MakeLower();
    ++FindOrAdd(name)->count;
}

WSTRING PHRASE_VARIANTS::Choose(const WSTRING& name, uint32_t random) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name, EntryLess);
    if (at == entries_.end() || !at->name.Equals(name) || at->count <= 0) return name;
    int32_t variant = 1;
    if (at->count >= 3) {
        // Draws from one value fewer than there are variants, then steps over the last one played.
        // With count 4 and last 2, the draw gives 1, 2 or 3, and the shift turns these into 1, 3
        // or 4.
        variant = int32_t(random % uint32_t(at->count - 1)) + 1;
        if (variant >= at->last) ++variant;
    }
    at->last = variant;
    return FormatWString(u"%s__%02d", name.GetText(), variant);
}

WSTRING PHRASE_VARIANTS::FirstVariant(const WSTRING& name) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), name, EntryLess);
    if (at == entries_.end() || !at->name.Equals(name) || at->count <= 0) return name;
    return FormatWString(u"%s__%02d", name.GetText(), 1);
}

HASH128 PHRASE_VARIANTS::VoiceKey(VOICE_PACKAGE& voice) {
    HASH128 key;
    const WSTRING description = voice.GetDescription();
    key.UpdateWString(description.GetText());
    key.MixWord(uint32_t(voice.GetNumericId()));
    return key;
}

HASH128 PHRASE_VARIANTS::Checksum() const {
    HASH128 sum;
    sum.MixWord(uint32_t(entries_.size()));
    for (const ENTRY& entry : entries_) {
        sum.UpdateWString(entry.name.GetText());
        sum.MixWord(uint32_t(entry.count));
    }
    return sum;
}

bool PHRASE_VARIANTS::ReadCache(BUFFERED_READER& reader) {
    entries_.clear();
    uint32_t count = 0;
    bool ok = ReadUInt32(reader, &count);
    // The count comes from the data, so no memory is reserved for it; a damaged, far too large
    // value ends the loop when the data run out.
    for (uint32_t i = 0; ok && i < count; ++i) {
        std::u16string units;
        for (;;) {
            const uint16_t unit = reader.ReadUInt16();
            if (!reader.IsOk()) {
                ok = false;
                break;
            }
            if (unit == 0) break;
            // Bounds the reading when the terminating zero is lost: 1024 units are accepted, one
            // more is damage.
            if (int32_t(units.size()) >= MAX_NAME_UNITS) {
                ok = false;
                break;
            }
            units.push_back(char16_t(unit));
        }
        uint32_t variants = 0;
        // A count above 99 cannot be right, since file names have two digits for the variant.
        if (!ok || units.empty() || !ReadUInt32(reader, &variants) || variants == 0 || variants > 99) {
            ok = false;
            break;
        }
        FindOrAdd(WSTRING::ConstructFromChars(units.data(), int32_t(units.size())))->count = int32_t(variants);
    }
    uint8_t stored[16];
    if (ok) ok = reader.Read(stored, 16);
    if (ok) {
        // The records must have come in table order, each name once, for
        // the checksum over the table to be the one written.
        uint8_t computed[16];
        LanesToBytes(Checksum(), computed);
        ok = entries_.size() == count && Bytes16Equal(stored, computed);
    }
    // Records are added before the checksum is known, so a failure has to drop those already
    // taken.
    if (!ok) entries_.clear();
    return ok;
}

bool PHRASE_VARIANTS::WriteCache(STREAM_SINK& sink) const {
    bool ok = WriteUInt32(sink, uint32_t(entries_.size()));
    for (const ENTRY& entry : entries_) {
        // After the first failed write the remaining ones are skipped, and the result stays false.
        ok = ok && WriteName(sink, entry.name) && WriteUInt32(sink, uint32_t(entry.count));
    }
    uint8_t checksum[16];
    LanesToBytes(Checksum(), checksum);
    return ok && sink.Write(checksum, 16) == 16;
}
