/*
 * Reads and writes the entries of a package cache as a plain run of bytes: flags as single bytes,
 * numbers as 4 bytes with the lowest first, texts ended by a zero. There are no field names or
 * lengths, so each Read function must take the fields in exactly the order in which the matching
 * WRITER method puts them. MakeKey stands apart and derives a 16-byte key from a hash and an
 * increment.
 */
#include "regional/package_cache.h"

#include <vector>

#include "basic/hash128.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_stream.h"
#include "filesys/little_endian.h"

namespace package_cache {

namespace {

bool ReadWord(BUFFERED_READER& reader, uint32_t& value) {
    uint8_t bytes[4];
    if (!reader.Read(bytes, 4)) return false;
    value = ReadLe32(bytes);
    return true;
}

bool ReadByte(BUFFERED_READER& reader, uint8_t& value) { return reader.Read(&value, 1); }

bool ReadText(BUFFERED_READER& reader, CSTRING& text) {
    reader.ReadCString(&text);
    return reader.IsOk();
}

// 16-bit units up to the zero unit, at any offset.
bool ReadWideText(BUFFERED_READER& reader, WSTRING& text) {
    std::vector<char16_t> kept;
    for (;;) {
        uint8_t unit[2];
        if (!reader.Read(unit, 2)) return false;
        const char16_t c = static_cast<char16_t>(ReadLe16(unit));
        if (c == 0) break;
        // Units beyond MAX_TEXT are read but dropped. Stopping there would leave the rest of the
        // text to be taken for the next field.
        if (kept.size() < size_t(MAX_TEXT)) kept.push_back(c);
    }
    text = WSTRING::ConstructFromChars(kept.data(), static_cast<int32_t>(kept.size()));
    return true;
}

}  // namespace

bool ReadCount(BUFFERED_READER& reader, uint32_t& count) { return ReadWord(reader, count); }

bool ReadLanguage(BUFFERED_READER& reader, LANGUAGE_ENTRY& entry) {
    uint8_t isGro = 0;
    uint32_t lcid = 0;
    // On false the entry may be partly filled, as the key is read straight into it, so it must not
    // be used.
    if (!ReadByte(reader, isGro) || !ReadWord(reader, lcid) || !ReadText(reader, entry.key)) return false;
    entry.isGro = isGro != 0;
    entry.lcid = static_cast<int32_t>(lcid);
    return true;
}

bool ReadVoice(BUFFERED_READER& reader, VOICE_ENTRY& entry) {
    uint8_t flags[4] = {};
    uint32_t units = 0;
    uint32_t lcid = 0;
    if (!reader.Read(flags, 4) || !ReadWord(reader, units) || !ReadWord(reader, lcid) ||
        !ReadText(reader, entry.key) || !ReadText(reader, entry.langKey) || !ReadText(reader, entry.sex) ||
        !ReadWideText(reader, entry.ttsLangName)) {
        return false;
    }
    // Any byte other than 0 counts as true, though the writer puts only 0 or 1.
    entry.isGro = flags[0] != 0;
    entry.isTts = flags[1] != 0;
    entry.engineKind = flags[2];
    entry.luaVoice = flags[3] != 0;
    entry.unitSystems = units;
    entry.lcid = static_cast<int32_t>(lcid);
    return true;
}

// A null holder makes ok_ false from the start, and that keeps Bytes from using it.
WRITER::WRITER(STREAM_HOLDER* holder) : holder_(holder) { ok_ = holder_ != nullptr; }

WRITER::~WRITER() = default;

void WRITER::Bytes(const void* data, uint32_t size) {
    if (!ok_ || size == 0) return;
    // A short or failed write clears ok_, and later calls then write nothing, so callers can test
    // once at the end.
    ok_ = holder_->GetStream()->Write(data, size) == static_cast<int32_t>(size);
}

void WRITER::Word(uint32_t value) {
    uint8_t bytes[4];
    WriteLe32(bytes, value);
    Bytes(bytes, 4);
}

// The extra byte is the ending zero that ReadText looks for; an empty text takes one byte.
void WRITER::Text(const CSTRING& text) { Bytes(text.GetText(), static_cast<uint32_t>(text.GetLength()) + 1); }

void WRITER::WideText(const WSTRING& text) {
    std::vector<uint8_t> bytes;
    // The loop runs one step past the text to add the zero unit: "A" becomes 41 00 00 00 in hex.
    for (int32_t i = 0; i <= text.GetLength(); ++i) {
        const char16_t c = i < text.GetLength() ? text.GetText()[i] : 0;
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    Bytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void WRITER::WriteCount(uint32_t count) { Word(count); }

// With the key "en" an entry takes 1 + 4 + 3 = 8 bytes.
void WRITER::WriteLanguage(const LANGUAGE_ENTRY& entry) {
    const uint8_t isGro = entry.isGro ? 1 : 0;
    Bytes(&isGro, 1);
    Word(static_cast<uint32_t>(entry.lcid));
    Text(entry.key);
}

void WRITER::WriteVoice(const VOICE_ENTRY& entry) {
    // The positions are fixed by ReadVoice, which takes flags[2] as a number and the others as yes
    // or no.
    const uint8_t flags[4] = {uint8_t(entry.isGro ? 1 : 0), uint8_t(entry.isTts ? 1 : 0), entry.engineKind,
                              uint8_t(entry.luaVoice ? 1 : 0)};
    Bytes(flags, 4);
    Word(entry.unitSystems);
    Word(static_cast<uint32_t>(entry.lcid));
    Text(entry.key);
    Text(entry.langKey);
    Text(entry.sex);
    WideText(entry.ttsLangName);
}

void MakeKey(HASH128 hash, uint32_t increment, uint8_t digest[16]) {
    // Unsigned arithmetic wraps at 32 bits, so large hash parts are fine. With h0 = 1 and
    // increment = 2 the first lane is 15, and the digest begins 15, 0, 0, 0.
    const uint32_t lanes[4] = {hash.h0 * 13u + increment, hash.h1 * 17u + increment, hash.h2 * 23u + increment,
                               hash.h3 * 29u + increment};
    for (int i = 0; i < 4; ++i) {
        for (int b = 0; b < 4; ++b) digest[i * 4 + b] = static_cast<uint8_t>(lanes[i] >> (8 * b));
    }
}

}  // namespace package_cache
