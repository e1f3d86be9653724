// The tables of the time-zone file "tzinfo.bin" and their reader.
//
// The file, little-endian, field by field: u16 magic 0x5A54 ("TZ"), u16
// version 0x0100; then rules, zones, zone names and countries, each a u16
// count followed by its records:
//   rule     u16 unused, u16 from year, i16 to year (0: the from year only,
//            -1: no end), u8 month, i8 day, u8 weekday (0 Sunday, 0xFF none),
//            u8 hour, u8 minute, u8 unused, i16 save minutes, text whose
//            first character is the time kind ('u', 'g', 'z' UTC; 's' local
//            standard time; other: local wall-clock time)
//   zone     u16 unused, u16 name index, u16 n, n x i16 rule index, i16
//            offset minutes (east positive), i16 fixed save minutes (zones
//            without rules), text short name (first 8 characters kept)
//   name     u16 unused, text, u16 unused
//   country  text key (a country code, or "@" + code: a direct link), u16 n,
//            n x u16 zone index
// Texts end with a zero byte; a text keeps at most 1023 characters. A
// count that its records cannot fit in the rest of the file, and a file that
// ends inside a table, refuse the whole file; nothing is read past its end.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/date_time.h"
#include "basic/kvstring.h"

class BUFFERED_READER;

struct TZ_RULE {
    uint16_t fromYear = 0;
    int16_t toYear = 0;
    int8_t month = 0;
    int8_t day = 0;
    int8_t weekday = 0;  // -1: the day is a fixed day of the month
    int8_t hour = 0;
    int8_t minute = 0;
    int16_t save = 0;    // minutes; non-zero is daylight time
    char kind = 0;

    // Whether the rule is in force in the year.
    bool AppliesIn(int year) const;
    // The moment of the rule's change in the year, in the rule's own kind
    // of time: a fixed day, or the weekday searched from |day| (from the
    // month's last day for -1) forwards for a positive day, else backwards.
    DATETIMETYPE GetTransition(int year) const;
    // The same moment as minutes since 1970-01-01 00:00.
    int64_t GetTransitionMinute(int year) const;
    // Whether the change of the year of utc happened at or before the
    // moment of its kind: utc ('u', 'g', 'z'), standard ('s') or wall time.
    bool HasPassed(const DATETIMETYPE& utc, const DATETIMETYPE& standard, const DATETIMETYPE& wall) const;
    // The same with the change of that year already known.
    bool HasPassed(const DATETIMETYPE& transition, const DATETIMETYPE& utc, const DATETIMETYPE& standard,
                   const DATETIMETYPE& wall) const;
    bool IsUtcKind() const { return kind == 'u' || kind == 'g' || kind == 'z'; }
};

struct TZ_ZONE {
    static constexpr int32_t SHORT_NAME_MAX = 8;

    uint16_t unused = 0;
    uint16_t nameIndex = 0;
    std::vector<int16_t> rules;
    int16_t offset = 0;     // minutes east of UTC
    int16_t fixedSave = 0;  // minutes, for zones without rules
    char shortName[SHORT_NAME_MAX + 1] = {};
    uint8_t shortNameLength = 0;
};

struct TZ_COUNTRY {
    CSTRING key;
    std::vector<uint16_t> zones;
};

// Bytes compared over the length of the shorter key; on equality the
// shorter key first. <0, 0 or >0.
int CompareCountryKeys(const char* a, int32_t aLength, const char* b, int32_t bLength);

struct TZ_TABLES {
    static constexpr uint16_t MAGIC = 0x5A54;
    static constexpr uint16_t VERSION = 0x0100;

    std::vector<TZ_ZONE> zones;
    std::vector<TZ_RULE> rules;
    std::vector<CSTRING> names;
    std::vector<TZ_COUNTRY> countries;  // sorted by CompareCountryKeys once read

    void Clear();
    // The country of the key by bisection, or null.
    const TZ_COUNTRY* FindCountry(const char* key, int32_t length) const;
};

// A year's calendar: 0..6 the weekday of its 1 January, plus 7 in a leap
// year. The days of a rule's change from the year's start, and so the order
// of a zone's changes, depend on nothing else.
constexpr int TZ_YEAR_KINDS = 14;
int TzYearKind(int year);
// A year of that kind.
int TzSampleYear(int kind);

enum class TZ_READ_RESULT { OK, BAD_MAGIC, BAD_VERSION, BAD_COUNT, CUT };

// Reads the whole file of size bytes from the reader into empty tables.
// Anything but OK leaves them empty; for BAD_COUNT and CUT, *part names the
// table ("rule", "zone", "zone rule", "name", "country") and *count the
// count read.
TZ_READ_RESULT ReadTzTables(BUFFERED_READER& reader, int64_t size, TZ_TABLES& tables, const char** part,
                            uint32_t* count);
