/*
 * Reads the binary time-zone tables and works out when their rules change the clock. ReadTzTables
 * checks magic and version, then reads the four tables in file order through a TABLE_READER, which
 * measures every count against the bytes left and records where reading failed. A failure empties
 * the tables again, so a caller sees a whole file or nothing. Rule dates go through day numbers
 * counted from 1970, which makes weekday searches and days past a month's end plain arithmetic.
 * FindCountry relies on the sort done at the end of the read.
 */
#include "services/timezone/tz_tables.h"

#include <algorithm>
#include <cstring>

#include "filesys/buffered_reader.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date; the day may lie past
// the month's end (it then counts on into the next month).
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // The year is counted from March, so January and February belong to the year before and a leap
    // day falls at the very end.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // (153 * m + 2) / 5 gives the days before month m counted from March: 0 for March, 31 for
    // April, 61 for May.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days, and 719468 days lie between 0000-03-01 and 1970-01-01. For
    // 1970-01-01 itself: era 4, day of era 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, with the same years from March.
void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365. Day 1460 is the 29 February that ends the
    // fourth year: 1459 / 365 gives 3, where 1460 / 365 would give 4.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// 0 = Sunday.
int WeekdayOfDays(int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

// A failed read gives 0 and does not stop the record; the reader's state is looked at once the
// table is through.
uint8_t ReadByte(BUFFERED_READER& reader) {
    uint8_t value = 0;
    if (!reader.Read(&value, 1)) return 0;
    return value;
}

int16_t ReadInt16(BUFFERED_READER& reader) { return static_cast<int16_t>(reader.ReadUInt16()); }

// The fewest bytes of each record: its fixed fields and an empty text.
constexpr uint32_t RULE_BYTES = 15;
// Five 16-bit fields and the zero byte of an empty text.
constexpr uint32_t ZONE_BYTES = 11;  // and 2 per rule index
constexpr uint32_t NAME_BYTES = 5;
constexpr uint32_t COUNTRY_BYTES = 3;  // and 2 per zone index

// The reader with the file's size: counts are checked against the bytes
// left before anything is reserved for them.
struct TABLE_READER {
    BUFFERED_READER& reader;
    int64_t size;
    TZ_READ_RESULT failure = TZ_READ_RESULT::OK;
    const char* part = nullptr;
    uint32_t count = 0;

    // Reads a count of records of at least recordBytes each, followed by
    // at least trailingBytes; false when the file cannot hold them.
    bool ReadCount(const char* name, uint32_t recordBytes, uint32_t trailingBytes, uint16_t* out) {
        *out = reader.ReadUInt16();
        if (!reader.IsOk()) return Fail(TZ_READ_RESULT::CUT, name, 0);
        const int64_t left = size - static_cast<int64_t>(reader.GetOffset());
        // Three rules need 45 bytes, so with 44 left the count is refused before any memory is
        // reserved for it.
        if (static_cast<int64_t>(*out) * recordBytes + trailingBytes > left) {
            return Fail(TZ_READ_RESULT::BAD_COUNT, name, *out);
        }
        return true;
    }
    // False when the file ended before the table's last record did.
    bool CheckWhole(const char* name, uint16_t records) {
        return reader.IsOk() || Fail(TZ_READ_RESULT::CUT, name, records);
    }
    bool Fail(TZ_READ_RESULT result, const char* name, uint32_t records) {
        failure = result;
        part = name;
        count = records;
        return false;
    }
};

TZ_RULE ReadRule(BUFFERED_READER& reader) {
    TZ_RULE rule;
    reader.ReadUInt16();
    rule.fromYear = reader.ReadUInt16();
    rule.toYear = ReadInt16(reader);
    rule.month = static_cast<int8_t>(ReadByte(reader));
    rule.day = static_cast<int8_t>(ReadByte(reader));
    // The file's 0xFF turns into -1 here, the mark of a fixed day that TransitionDay tests for.
    rule.weekday = static_cast<int8_t>(ReadByte(reader));
    rule.hour = static_cast<int8_t>(ReadByte(reader));
    rule.minute = static_cast<int8_t>(ReadByte(reader));
    ReadByte(reader);
    rule.save = ReadInt16(reader);
    CSTRING kind;
    reader.ReadCString(&kind);
    // An empty text gives kind 0, which HasPassed treats as wall-clock time.
    rule.kind = kind.GetLength() > 0 ? kind.GetText()[0] : 0;
    return rule;
}

bool ReadZone(TABLE_READER& in, TZ_ZONE& zone) {
    BUFFERED_READER& reader = in.reader;
    zone.unused = reader.ReadUInt16();
    zone.nameIndex = reader.ReadUInt16();
    uint16_t count = 0;
    if (!in.ReadCount("zone rule", 2, ZONE_BYTES - 6, &count)) return false;  // offset, save, text follow
    zone.rules.reserve(count);
    for (uint16_t i = 0; i < count; ++i) zone.rules.push_back(ReadInt16(reader));
    zone.offset = ReadInt16(reader);
    zone.fixedSave = ReadInt16(reader);
    CSTRING name;
    reader.ReadCString(&name);
    // At most 8 characters, which leaves the ninth place of shortName for the closing zero.
    const int32_t kept = std::min<int32_t>(name.GetLength(), TZ_ZONE::SHORT_NAME_MAX);
    if (kept > 0) std::memcpy(zone.shortName, name.GetText(), static_cast<size_t>(kept));
    zone.shortName[kept] = 0;
    zone.shortNameLength = static_cast<uint8_t>(kept);
    return true;
}

bool ReadCountry(TABLE_READER& in, TZ_COUNTRY& country) {
    in.reader.ReadCString(&country.key);
    uint16_t count = 0;
    if (!in.ReadCount("country zone", 2, 0, &count)) return false;
    country.zones.reserve(count);
    for (uint16_t i = 0; i < count; ++i) country.zones.push_back(in.reader.ReadUInt16());
    return true;
}

bool ReadTables(TABLE_READER& in, TZ_TABLES& tables) {
    BUFFERED_READER& reader = in.reader;
    uint16_t count = 0;
    if (!in.ReadCount("rule", RULE_BYTES, 0, &count)) return false;
    tables.rules.reserve(count);
    for (uint16_t i = 0; i < count; ++i) tables.rules.push_back(ReadRule(reader));
    // The loop does not stop at a failed read, so this check is what refuses a file that ends
    // among the rules.
    if (!in.CheckWhole("rule", count)) return false;

    if (!in.ReadCount("zone", ZONE_BYTES, 0, &count)) return false;
    tables.zones.resize(count);
    for (TZ_ZONE& zone : tables.zones) {
        if (!ReadZone(in, zone)) return false;
    }
    if (!in.CheckWhole("zone", count)) return false;

    if (!in.ReadCount("name", NAME_BYTES, 0, &count)) return false;
    tables.names.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
        reader.ReadUInt16();
        CSTRING name;
        reader.ReadCString(&name);
        reader.ReadUInt16();
        tables.names.push_back(name);
    }
    if (!in.CheckWhole("name", count)) return false;

    if (!in.ReadCount("country", COUNTRY_BYTES, 0, &count)) return false;
    tables.countries.resize(count);
    for (TZ_COUNTRY& country : tables.countries) {
        if (!ReadCountry(in, country)) return false;
    }
    return in.CheckWhole("country", count);
}

// Days since 1970-01-01 of the rule's change in the year.
int64_t TransitionDay(const TZ_RULE& rule, int year) {
    if (rule.weekday == -1) return DaysFromCivil(year, rule.month, rule.day);
    const bool forward = rule.day > 0;
    // -1 starts at the month's last day, other negative days at their absolute value: -25 searches
    // backwards from the 25th.
    const int startDay = rule.day == -1 ? DaysInMonth(year, rule.month) : (rule.day < 0 ? -rule.day : rule.day);
    int64_t days = DaysFromCivil(year, rule.month, startDay);
    // Day 8 with weekday 0 in March 2024 starts on Friday the 8th and stops on Sunday the 10th.
    // Six steps reach any real weekday; the limit ends the search for a value that no day has.
    for (int step = 0; step < 9 && WeekdayOfDays(days) != rule.weekday; ++step) days += forward ? 1 : -1;
    return days;
}

}  // namespace

bool TZ_RULE::AppliesIn(int year) const {
    if (toYear == 0) return year == fromYear;
    if (toYear == -1) return year >= fromYear;
    return year >= fromYear && year <= toYear;
}

DATETIMETYPE TZ_RULE::GetTransition(int year) const {
    const int64_t days = TransitionDay(*this, year);
    int y = 0;
    int m = 0;
    int d = 0;
    // Going through the day number turns a day past the month's end into a real date: 31 April
    // becomes 1 May.
    CivilFromDays(days, y, m, d);
    DATETIMETYPE moment;
    moment.date.Set(y, m, d);
    if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60) {
        moment.time = TIMETYPE(hour, minute, 0, 0);
    } else {
        // From midnight, so that a change at 24:00 falls on the next day.
        moment.AddMilliseconds(TIMESPAN(int64_t(hour) * 3600000 + int64_t(minute) * 60000));
    }
    return moment;
}

int64_t TZ_RULE::GetTransitionMinute(int year) const {
    // Plain minutes need no calendar type, so 24:00 simply runs into the next day: day 1 at 02:30
    // is 1440 + 150 = 1590.
    return TransitionDay(*this, year) * 1440 + int64_t(hour) * 60 + minute;
}

bool TZ_RULE::HasPassed(const DATETIMETYPE& utc, const DATETIMETYPE& standard, const DATETIMETYPE& wall) const {
    // The year is taken from utc for the other two clocks as well.
    return HasPassed(GetTransition(utc.date.GetYear()), utc, standard, wall);
}

bool TZ_RULE::HasPassed(const DATETIMETYPE& transition, const DATETIMETYPE& utc, const DATETIMETYPE& standard,
                        const DATETIMETYPE& wall) const {
    const DATETIMETYPE& moment = IsUtcKind() ? utc : kind == 's' ? standard : wall;
    // The very moment of the change counts as passed.
    return !DATETIMETYPE::Less(moment, transition);
}

int CompareCountryKeys(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    const int32_t shorter = std::min(aLength, bLength);
    // An empty key skips the byte comparison, so its pointer is not read. "DE" sorts before "DE1",
    // the common bytes being equal.
    if (shorter > 0) {
        const int byBytes = std::memcmp(a, b, static_cast<size_t>(shorter));
        if (byBytes != 0) return byBytes;
    }
    return aLength < bLength ? -1 : aLength > bLength ? 1 : 0;
}

void TZ_TABLES::Clear() {
    zones.clear();
    rules.clear();
    names.clear();
    countries.clear();
}

const TZ_COUNTRY* TZ_TABLES::FindCountry(const char* key, int32_t length) const {
    size_t low = 0;
    size_t high = countries.size();
    // The match, if there is one, lies in [low, high). This needs the order that ReadTzTables
    // leaves behind; equal keys may yield either entry.
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const CSTRING& probe = countries[middle].key;
        const int order = CompareCountryKeys(probe.GetText(), probe.GetLength(), key, length);
        if (order == 0) return &countries[middle];
        if (order < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return nullptr;
}

// 2023 began on a Sunday and gives 0; the leap year 2024 began on a Monday and gives 1 + 7 = 8.
int TzYearKind(int year) { return WeekdayOfDays(DaysFromCivil(year, 1, 1)) + (IsLeapYear(year) ? 7 : 0); }

int TzSampleYear(int kind) {
    // 2000 to 2027 hold every kind: no century year drops a leap day there.
    for (int year = 2000; year < 2028; ++year) {
        if (TzYearKind(year) == kind) return year;
    }
    // Reached for a kind outside 0 to 13.
    return 2000;
}

TZ_READ_RESULT ReadTzTables(BUFFERED_READER& reader, int64_t size, TZ_TABLES& tables, const char** part,
                            uint32_t* count) {
    tables.Clear();
    if (reader.ReadUInt16() != TZ_TABLES::MAGIC) return TZ_READ_RESULT::BAD_MAGIC;
    if (reader.ReadUInt16() != TZ_TABLES::VERSION) return TZ_READ_RESULT::BAD_VERSION;
    TABLE_READER in{reader, size};
    if (!ReadTables(in, tables)) {
        tables.Clear();
        *part = in.part;
        *count = in.count;
        return in.failure;
    }
    // The countries can be reordered because they are found by key; rules, zones and names are
    // referred to by their position in the file and must keep it.
    std::stable_sort(tables.countries.begin(), tables.countries.end(), [](const TZ_COUNTRY& a, const TZ_COUNTRY& b) {
        return CompareCountryKeys(a.key.GetText(), a.key.GetLength(), b.key.GetText(), b.key.GetLength()) < 0;
    });
    return TZ_READ_RESULT::OK;
}
