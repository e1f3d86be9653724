// COLLATION_TABLE: the sort weights of characters. A weight holds a base
// character in its upper 16 bits and an offset in its lower 16 bits; a
// character without an entry weighs itself times 65536. Entries are kept
// sorted by character, each character at most once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class COLLATION_TABLE {
public:
    struct ENTRY {
        char16_t character;
        uint32_t weight;
    };

    // The 8-byte time stamp of the file a cached table was parsed from.
    struct STAMP {
        uint32_t high = 0;
        uint32_t low = 0;
        bool operator==(const STAMP& other) const { return high == other.high && low == other.low; }
    };

    void Clear() { entries_.clear(); }
    // Adds the entry unless the character has one; false when it had.
    bool Add(char16_t character, uint32_t weight);
    uint32_t Weight(char16_t character) const;
    const std::vector<ENTRY>& GetEntries() const { return entries_; }

    // Empties the table and reads the lines of a collation text (after its
    // mark): "<c>=<bases>+<number>" gives c the weight of its first
    // non-blank base times 65536 plus the number; the first line for a
    // character wins. Empty lines, lines beginning with "#" or "=", and
    // lines without "=", "+" or a number are skipped.
    void Parse(const std::u16string& text);

    // The cache entry: the stamp as two words, the count, then each entry's
    // 16-bit character and 32-bit weight, all big-endian.
    std::vector<uint8_t> ToCache(const STAMP& stamp) const;
    // Reads a cache entry made by ToCache; false, with the table and stamp
    // untouched, when the bytes are too short for their count.
    bool FromCache(const uint8_t* data, size_t size, STAMP* stamp);

private:
    std::vector<ENTRY> entries_;
};
