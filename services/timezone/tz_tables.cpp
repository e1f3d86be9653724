#include "services/timezone/tz_tables.h"

#include <algorithm>
#include <cstring>

#include "filesys/buffered_reader.h"

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date; the day may lie past
// the month's end (it then counts on into the next month).
int64_t DaysFromCivil(int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// 0 = Sunday.
int WeekdayOfDays(int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

uint8_t ReadByte(BUFFERED_READER& reader) {
    uint8_t value = 0;
    if (!reader.Read(&value, 1)) return 0;
    return value;
}

int16_t ReadInt16(BUFFERED_READER& reader) { return static_cast<int16_t>(reader.ReadUInt16()); }

TZ_RULE ReadRule(BUFFERED_READER& reader) {
    TZ_RULE rule;
    reader.ReadUInt16();
    rule.fromYear = reader.ReadUInt16();
    rule.toYear = ReadInt16(reader);
    rule.month = static_cast<int8_t>(ReadByte(reader));
    rule.day = static_cast<int8_t>(ReadByte(reader));
    rule.weekday = static_cast<int8_t>(ReadByte(reader));
    rule.hour = static_cast<int8_t>(ReadByte(reader));
    rule.minute = static_cast<int8_t>(ReadByte(reader));
    ReadByte(reader);
    rule.save = ReadInt16(reader);
    CSTRING kind;
    reader.ReadCString(&kind);
    rule.kind = kind.GetLength() > 0 ? kind.GetText()[0] : 0;
    return rule;
}

TZ_ZONE ReadZone(BUFFERED_READER& reader) {
    TZ_ZONE zone;
    zone.unused = reader.ReadUInt16();
    zone.nameIndex = reader.ReadUInt16();
    const uint16_t count = reader.ReadUInt16();
    zone.rules.reserve(count);
    for (uint16_t i = 0; i < count; ++i) zone.rules.push_back(ReadInt16(reader));
    zone.offset = ReadInt16(reader);
    zone.fixedSave = ReadInt16(reader);
    CSTRING name;
    reader.ReadCString(&name);
    const int32_t kept = std::min<int32_t>(name.GetLength(), TZ_ZONE::SHORT_NAME_MAX);
    if (kept > 0) std::memcpy(zone.shortName, name.GetText(), static_cast<size_t>(kept));
    zone.shortName[kept] = 0;
    zone.shortNameLength = static_cast<uint8_t>(kept);
    return zone;
}

TZ_COUNTRY ReadCountry(BUFFERED_READER& reader) {
    TZ_COUNTRY country;
    reader.ReadCString(&country.key);
    const uint16_t count = reader.ReadUInt16();
    country.zones.reserve(count);
    for (uint16_t i = 0; i < count; ++i) country.zones.push_back(reader.ReadUInt16());
    return country;
}

}  // namespace

bool TZ_RULE::AppliesIn(int year) const {
    if (toYear == 0) return year == fromYear;
    if (toYear == -1) return year >= fromYear;
    return year >= fromYear && year <= toYear;
}

DATETIMETYPE TZ_RULE::GetTransition(int year) const {
    int64_t days;
    if (weekday == -1) {
        days = DaysFromCivil(year, month, day);
    } else {
        const bool forward = day > 0;
        const int startDay = day == -1 ? DaysInMonth(year, month) : (day < 0 ? -day : day);
        days = DaysFromCivil(year, month, startDay);
        for (int step = 0; step < 9 && WeekdayOfDays(days) != weekday; ++step) days += forward ? 1 : -1;
    }
    int y = 0;
    int m = 0;
    int d = 0;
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

bool TZ_RULE::HasPassed(const DATETIMETYPE& utc, const DATETIMETYPE& standard, const DATETIMETYPE& wall) const {
    return HasPassed(GetTransition(utc.date.GetYear()), utc, standard, wall);
}

bool TZ_RULE::HasPassed(const DATETIMETYPE& transition, const DATETIMETYPE& utc, const DATETIMETYPE& standard,
                        const DATETIMETYPE& wall) const {
    const DATETIMETYPE& moment = IsUtcKind() ? utc : kind == 's' ? standard : wall;
    return !DATETIMETYPE::Less(moment, transition);
}

int CompareCountryKeys(const char* a, int32_t aLength, const char* b, int32_t bLength) {
    const int32_t shorter = std::min(aLength, bLength);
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

TZ_READ_RESULT ReadTzTables(BUFFERED_READER& reader, TZ_TABLES& tables) {
    tables.Clear();
    if (reader.ReadUInt16() != TZ_TABLES::MAGIC) return TZ_READ_RESULT::BAD_MAGIC;
    if (reader.ReadUInt16() != TZ_TABLES::VERSION) return TZ_READ_RESULT::BAD_VERSION;

    // Past the end every record reads as zeros and empty texts: each table
    // is filled up to its count without reading.
    const uint16_t ruleCount = reader.ReadUInt16();
    tables.rules.reserve(ruleCount);
    for (uint16_t i = 0; i < ruleCount && reader.IsOk(); ++i) tables.rules.push_back(ReadRule(reader));
    tables.rules.resize(ruleCount);

    const uint16_t zoneCount = reader.ReadUInt16();
    tables.zones.reserve(zoneCount);
    for (uint16_t i = 0; i < zoneCount && reader.IsOk(); ++i) tables.zones.push_back(ReadZone(reader));
    tables.zones.resize(zoneCount);

    const uint16_t nameCount = reader.ReadUInt16();
    tables.names.reserve(nameCount);
    for (uint16_t i = 0; i < nameCount && reader.IsOk(); ++i) {
        reader.ReadUInt16();
        CSTRING name;
        reader.ReadCString(&name);
        reader.ReadUInt16();
        tables.names.push_back(name);
    }
    tables.names.resize(nameCount);

    const uint16_t countryCount = reader.ReadUInt16();
    tables.countries.reserve(countryCount);
    for (uint16_t i = 0; i < countryCount && reader.IsOk(); ++i) tables.countries.push_back(ReadCountry(reader));
    tables.countries.resize(countryCount);
    std::stable_sort(tables.countries.begin(), tables.countries.end(), [](const TZ_COUNTRY& a, const TZ_COUNTRY& b) {
        return CompareCountryKeys(a.key.GetText(), a.key.GetLength(), b.key.GetText(), b.key.GetLength()) < 0;
    });
    return TZ_READ_RESULT::OK;
}
