// PHRASE_VARIANTS: the numbered variants of the phrases of a voice. A
// phrase with variants has files named after it, two underscores and the
// variant number in two digits ("turn__01"); a variant is chosen at random
// without repeating the one played last.
//
// The table is kept in the preload entry "random_voice", keyed by the
// voice, as: count (32 bits), count records {name as zero-terminated
// UTF-16, variant count (32 bits)}, and a checksum of what precedes, all
// little-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/hash128.h"
#include "basic/kvstring.h"

class BUFFERED_READER;
class STREAM_SINK;
class VOICE_PACKAGE;

class PHRASE_VARIANTS {
public:
    // Names in the cache longer than this are taken as damage.
    static constexpr int32_t MAX_NAME_UNITS = 1024;

    struct ENTRY {
        WSTRING name;  // lower case
        int32_t count;
        int32_t last;  // -1 before the first choice
    };

    void Clear() { entries_.clear(); }
    bool IsEmpty() const { return entries_.empty(); }
    const std::vector<ENTRY>& GetEntries() const { return entries_; }

    // A file title (name without extension): when it is longer than four
    // characters and ends in "__" and two digits, the phrase before them
    // (in lower case) gets one more variant.
    void AddFileTitle(const WSTRING& title);
    // The file name for a lower-case phrase: with fewer than three variants
    // variant 1, with more a random one other than the last played
    // ("%s__%02d"); the phrase itself without variants.
    WSTRING Choose(const WSTRING& name, uint32_t random);
    // The name of variant 1 (the phrase itself without variants), leaving
    // the last played as it is: for checks that play nothing.
    WSTRING FirstVariant(const WSTRING& name) const;

    // The preload key of a voice: a fresh HASH128 over its description with
    // the terminating zero, then its numeric id mixed into the lanes.
    static HASH128 VoiceKey(VOICE_PACKAGE& voice);
    // Replaces the table by the cache's records; false (table empty) when
    // the data are truncated, hold an empty name or a count of 0, or the
    // checksum does not match.
    bool ReadCache(BUFFERED_READER& reader);
    // Writes the table in the cache's form; false when a write failed.
    bool WriteCache(STREAM_SINK& sink) const;

private:
    // Count, then per record the name and its count.
    HASH128 Checksum() const;
    ENTRY* FindOrAdd(const WSTRING& name);

    std::vector<ENTRY> entries_;  // by name (16-bit units)
};
