/*
 * Keeps the sort weights in a vector sorted by character, filled from text lines or from cached
 * bytes and read by binary search. Add keeps the order and lets the first entry for a character
 * stand; Parse sends its accepted lines through it, and FromCache the entries that do not simply
 * follow the last one. ToCache and FromCache must agree on the byte layout.
 */
#include "regional/collation_table.h"

#include <algorithm>
#include <climits>

#include "regional/table_text.h"

namespace {

bool CharacterLess(const COLLATION_TABLE::ENTRY& entry, char16_t character) { return entry.character < character; }

// As "%d" reads it at text[pos]: an optional sign, then at least one digit.
// A value beyond 32 bits is held at the nearest bound.
bool ReadNumber(const std::u16string& text, size_t pos, int32_t* value) {
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'+' || text[pos] == u'-')) negative = text[pos++] == u'-';
    int64_t number = 0;
    bool digits = false;
    for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
        digits = true;
        // Held at one past INT32_MAX, so a long run of digits cannot overflow 64 bits while
        // "-2147483648" still negates exactly to INT32_MIN; a positive value is then clamped to
        // 2147483647.
        number = std::min<int64_t>(number * 10 + (text[pos] - u'0'), int64_t(INT32_MAX) + 1);
    }
    if (!digits) return false;
    if (negative) number = -number;
    *value = static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
    return true;
}

void PutWord(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(word >> shift));
}

uint32_t GetWord(const uint8_t* data) {
    return uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3];
}

// Three 4-byte words: stamp high, stamp low and count. An entry takes 2 + 4 bytes, so two entries
// make 12 + 2 * 6 = 24 bytes.
constexpr size_t CACHE_HEADER = 12;
constexpr size_t CACHE_ENTRY = 6;

}  // namespace

bool COLLATION_TABLE::Add(char16_t character, uint32_t weight) {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), character, CharacterLess);
    if (at != entries_.end() && at->character == character) return false;
    entries_.insert(at, ENTRY{character, weight});
    return true;
}

uint32_t COLLATION_TABLE::Weight(char16_t character) const {
    auto at = std::lower_bound(entries_.begin(), entries_.end(), character, CharacterLess);
    if (at != entries_.end() && at->character == character) return at->weight;
    // The default equals a base with offset 0: after "z=a+1", z weighs 0x610001, just above a's
    // 0x610000 and below b's 0x620000.
    return uint32_t(character) << 16;
}

void COLLATION_TABLE::Parse(const std::u16string& text) {
    Clear();
    for (const std::u16string& line : SplitTableLines(text)) {
        // For an empty line line[0] reads as 0, and the line then drops out at the missing "=".
        if (line[0] == u'#' || line[0] == u'=') continue;
        const size_t equals = line.find(u'=');
        if (equals == std::u16string::npos) continue;
        const size_t plus = line.find(u'+', equals + 1);
        if (plus == std::u16string::npos) continue;
        int32_t offset = 0;
        // Reading starts at the plus itself, which counts as the sign, so "+-5" has no digit after
        // it and the line is skipped.
        if (!ReadNumber(line, plus, &offset)) continue;
        for (size_t i = equals + 1; i < plus; ++i) {
            if (IsTableBlank(line[i])) continue;
            Add(line[0], (uint32_t(line[i]) << 16) + static_cast<uint32_t>(offset));
            break;
        }
    }
}

std::vector<uint8_t> COLLATION_TABLE::ToCache(const STAMP& stamp) const {
    std::vector<uint8_t> out;
    out.reserve(CACHE_HEADER + entries_.size() * CACHE_ENTRY);
    PutWord(out, stamp.high);
    PutWord(out, stamp.low);
    PutWord(out, static_cast<uint32_t>(entries_.size()));
    for (const ENTRY& entry : entries_) {
        out.push_back(static_cast<uint8_t>(entry.character >> 8));
        out.push_back(static_cast<uint8_t>(entry.character));
        PutWord(out, entry.weight);
    }
    return out;
}

bool COLLATION_TABLE::FromCache(const uint8_t* data, size_t size, STAMP* stamp) {
    if (data == nullptr || size < CACHE_HEADER) return false;
    const uint32_t count = GetWord(data + 8);
    // Dividing the room left, rather than multiplying the count, keeps a huge count from
    // overflowing; 24 bytes hold at most (24 - 12) / 6 = 2 entries.
    if (count > (size - CACHE_HEADER) / CACHE_ENTRY) return false;
    std::vector<ENTRY> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* at = data + CACHE_HEADER + i * CACHE_ENTRY;
        entries.push_back(ENTRY{static_cast<char16_t>(at[0] << 8 | at[1]), GetWord(at + 2)});
    }
    // Binary search needs the order the table keeps: a stored entry out of
    // order (or twice) goes through Add.
    Clear();
    for (const ENTRY& entry : entries) {
        if (entries_.empty() || entries_.back().character < entry.character) {
            entries_.push_back(entry);
        } else {
            // Characters 5, 9, 7 end up as 5, 7, 9, and a second 9 is dropped.
            Add(entry.character, entry.weight);
        }
    }
    stamp->high = GetWord(data);
    stamp->low = GetWord(data + 4);
    return true;
}
