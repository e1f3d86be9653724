/*
 * Loads the time-zone tables and answers from them the biases, daylight state, next change and
 * name of a zone, and the likely zone of a country. A start-up hook creates the service early, and
 * its constructor registers the load for ContentReady. LoadStream fills tables_ and, on success,
 * BuildIndex prepares index_, which has one entry per zone and must be emptied and rebuilt
 * together with the tables. A query then runs from GetZoneInfo through ComputeDaylight, which
 * walks the year's changes that CollectRules returns in order of time. While nothing is loaded,
 * the lookups answer false.
 */
#include "services/timezone/tzinfo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "config/config_getters.h"
#include "filesys/buffered_reader.h"
#include "filesys/file_ref.h"
#include "filesys/file_stream.h"
#include "filesys/stream_codes.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "services/shared/root_path.h"
#include "services/timezone/zone_info.h"

DEFINE_INTERFACE_NAME(ITZINFO)

namespace {

class TZINFO_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TZINFO(); }
};

// Looks the service up once so that it exists (and loads at ContentReady).
void CreateTzInfoEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) repository->ReleaseService(ITZINFO::NAME(), repository->GetService(ITZINFO::NAME()));
}

TZINFO_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITZINFO::NAME(), "TZINFO", 2);
HOOK_REGISTRATION g_hook(PHASE_CONFIG_READY, &CreateTzInfoEarly, nullptr, 100);

constexpr int32_t LOAD_PRIORITY = 100;

// The 64-bit minutes keep the product from overflowing; negative minutes go back in time.
DATETIMETYPE PlusMinutes(const DATETIMETYPE& moment, int64_t minutes) {
    return DATETIMETYPE::Plus(moment, TIMESPAN(minutes * 60000));
}

}  // namespace

TZINFO::TZINFO() {
    director_ = GetProgramDirector();
    // Without a director no load is scheduled, and the tables stay empty until Load or LoadStream
    // is called.
    if (director_ == nullptr) return;
    // Held, not released by the director, so that a service that goes
    // before ContentReady can withdraw it.
    const PHASE_CALLBACK_SPEC spec{PHASE_CONTENT_READY, nullptr, 0, LOAD_PRIORITY};
    director_->RegisterPhaseCallback(&contentReady_, NewCallback(this, &TZINFO::LoadAtContentReady), &spec);
}

TZINFO::~TZINFO() {
    // The callback is withdrawn only while the director it was registered with is still the
    // current one.
    if (!contentReady_.IsEmpty() && GetProgramDirector() == director_) contentReady_.Reset(0);
}

void TZINFO::LoadAtContentReady() {
    Load();
    // Lets the next phase begin; the director frees this callback.
    contentReady_.Reset(0);
}

void TZINFO::Load() {
    // Emptied before the file is tried, so a failed open leaves no answers from an earlier load.
    tables_.Clear();
    index_.clear();
    const WSTRING path = GetConfigStringOr("regional.time_zone_manager", "tzinfo_path", u"%app%/config/tzinfo.bin");
    CSTRING rootName;
    WSTRING inner;
    FILE_REF file;
    FILE_STREAM* stream = nullptr;
    if (SplitRootPath(path, rootName, inner) && file.ConstructRoot(rootName, inner)) {
        stream = file.Open(OPEN_READ, OPEN_EXISTING_DISPOSITION, -1);
    }
    if (stream == nullptr) {
        LOG(timezone, 1, "Cannot open tzinfo.bin while looking at %S", path.GetText());
        return;
    }
    LoadStream(stream);
}

void TZINFO::LoadStream(FILE_STREAM* stream) {
    tables_.Clear();
    index_.clear();
    const int64_t size = stream->GetSize();
    // Ends before a reader is made over the stream, so this branch deletes the stream itself.
    if (size == 0) {
        delete stream;
        LOG(timezone, 1, "Cannot read tzinfo.bin!");
        return;
    }
    BUFFERED_READER reader(stream, READ_BLOCK);
    // A bad magic or version leaves part and count untouched, hence the starting values.
    const char* part = "";
    uint32_t count = 0;
    switch (ReadTzTables(reader, size, tables_, &part, &count)) {
        case TZ_READ_RESULT::BAD_MAGIC:
            LOG(timezone, 1, "tzinfo.bin content invalid!");
            break;
        case TZ_READ_RESULT::BAD_VERSION:
            LOG(timezone, 1, "tzinfo.bin version invalid!");
            break;
        case TZ_READ_RESULT::BAD_COUNT:
            LOG(timezone, 1, "tzinfo.bin %s count %u does not fit its size!", part, count);
            break;
        case TZ_READ_RESULT::CUT:
            LOG(timezone, 1, "tzinfo.bin ends inside its %s table!", part);
            break;
        case TZ_READ_RESULT::OK:
            // Built for complete tables alone; after the other results both tables_ and index_ are
            // empty.
            BuildIndex();
            break;
    }
}

void TZINFO::BuildIndex() {
    index_.resize(tables_.zones.size());
    for (size_t zone = 0; zone < tables_.zones.size(); ++zone) {
        ZONE_INDEX& index = index_[zone];
        for (int16_t rule : tables_.zones[zone].rules) {
            // Indices come from the file and may point outside the rule table. Bad ones are set
            // aside for the log, so that later code can use index.rules without checking.
            if (rule < 0 || static_cast<size_t>(rule) >= tables_.rules.size()) {
                index.badIndices.push_back(rule);
                continue;
            }
            index.rules.push_back(static_cast<uint16_t>(rule));
            if (tables_.rules[static_cast<size_t>(rule)].save != 0) index.hasDaylight = true;
        }
        index.byYearKind.reserve(index.rules.size() * TZ_YEAR_KINDS);
    }
    // The change minutes of every rule, worked out once per year kind and shared by all zones as
    // the sort key.
    std::vector<int64_t> minutes(tables_.rules.size());
    for (int kind = 0; kind < TZ_YEAR_KINDS; ++kind) {
        const int year = TzSampleYear(kind);
        for (size_t i = 0; i < tables_.rules.size(); ++i) minutes[i] = tables_.rules[i].GetTransitionMinute(year);
        for (ZONE_INDEX& index : index_) {
            // Appends one block per kind, so the block of a kind starts at kind * number of rules:
            // with 4 rules, kind 8 starts at entry 32. The sort covers the new block alone and
            // leaves rules of the same minute in the zone's order.
            const auto from = index.byYearKind.insert(index.byYearKind.end(), index.rules.begin(), index.rules.end());
            std::stable_sort(from, index.byYearKind.end(),
                             [&minutes](uint16_t a, uint16_t b) { return minutes[a] < minutes[b]; });
        }
    }
}

void TZINFO::LogBadIndices(const ZONE_INDEX& index) const {
    for (int16_t bad : index.badIndices) LOG(timezone, 1, "Index error in tzinfo.bin (rule idx: %d)", bad);
}

std::vector<TZINFO::CHANGE> TZINFO::CollectRules(size_t zone, int year) const {
    const ZONE_INDEX& index = index_[zone];
    LogBadIndices(index);
    // The changes of a year fall within a dozen years of it (a month byte
    // reaches ten years away); where all of them are dates the calendar
    // holds, the order of the year's kind applies.
    const bool ordered = year >= 1950 && year <= 65500;
    const size_t count = index.rules.size();
    // The sorted block of the year's kind, or the zone's own order when the changes are sorted
    // below.
    const uint16_t* rules =
        ordered ? index.byYearKind.data() + static_cast<size_t>(TzYearKind(year)) * count : index.rules.data();
    std::vector<CHANGE> changes;
    changes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const TZ_RULE& rule = tables_.rules[rules[i]];
        // The blocks hold the zone's rules whatever their years, so those not in force are dropped
        // here; that does not disturb the order.
        if (rule.AppliesIn(year)) changes.push_back({rule.GetTransition(year), &rule});
    }
    if (!ordered) {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const CHANGE& a, const CHANGE& b) { return DATETIMETYPE::Less(a.at, b.at); });
    }
    return changes;
}

bool TZINFO::HasDaylightRules(size_t zone) const {
    LogBadIndices(index_[zone]);
    return index_[zone].hasDaylight;
}

// Walks the changes of utc's year. The ones already passed set the active flag, and the first one
// ahead becomes the next change. The bias is the size of the zone's daylight shift even while
// standard time holds: with +60 from March and 0 from October, January, July and December all give
// -60. initial is the flag before the year's first change. After the year's last change nextChange
// stays NoChange, as the following year is not looked at.
TZINFO::DAYLIGHT TZINFO::ComputeDaylight(size_t zoneIndex, const DATETIMETYPE& utc, bool initial,
                                         bool wantNext) const {
    const TZ_ZONE& zone = tables_.zones[zoneIndex];
    DAYLIGHT result;
    result.active = initial;
    result.nextChange = ZONE_INFO::NoChange();
    const int year = utc.date.GetYear();
    const DATETIMETYPE standard = PlusMinutes(utc, zone.offset);
    DATETIMETYPE wall = standard;
    int32_t save = 0;
    bool passed = false;
    char nextKind = 0;
    for (const CHANGE& change : CollectRules(zoneIndex, year)) {
        const TZ_RULE* rule = change.rule;
        // Once a change lies ahead, the later ones are not tested again; they serve to find the
        // save.
        if (passed || !rule->HasPassed(change.at, utc, standard, wall)) {
            if (!passed && wantNext) {
                result.nextChange = change.at;
                nextKind = rule->kind;
            }
            // A save met earlier in the year is enough. Otherwise the walk goes on past a change
            // to standard time: in a southern January the next change is April with save 0, and
            // the shift comes from October.
            if (save != 0) break;
            if (rule->save != 0) {
                save = rule->save;
                break;
            }
            passed = true;
        } else {
            result.active = rule->save != 0;
            // Kept when a later change returns to standard time, so the bias still tells the shift
            // in winter.
            if (rule->save != 0) save = rule->save;
        }
        // The next rule in wall-clock time is compared with the clock this change has set.
        wall = PlusMinutes(standard, rule->save);
    }
    result.bias = -save;
    if (ZONE_INFO::IsChange(result.nextChange)) {
        TZ_RULE kindOf;
        kindOf.kind = nextKind;
        if (kindOf.IsUtcKind()) {
            // Already UTC.
        } else if (nextKind == 's') {
            result.nextChange = PlusMinutes(result.nextChange, -zone.offset);
        } else {
            // Wall time includes the save while daylight time is active: 03:00 on an October day
            // with offset 60 and save 60 is 03:00 - 120 minutes = 01:00 UTC. A March change at
            // 02:00 loses the offset alone and is 01:00 too.
            result.nextChange = PlusMinutes(result.nextChange, -(zone.offset + (result.active ? save : 0)));
        }
    }
    return result;
}

bool TZINFO::GetZoneInfo(int32_t index, const DATETIMETYPE& utc, bool* daylight, int32_t* standardBias,
                         int32_t* daylightBias, bool* hasDaylightRules, DATETIMETYPE* nextChange) {
    if (index < 0 || static_cast<size_t>(index) >= tables_.zones.size()) return false;
    const TZ_ZONE& zone = tables_.zones[static_cast<size_t>(index)];
    *standardBias = -zone.offset;
    // With no rules the fixed save goes into the standard bias: offset 60 and save 30 give -90,
    // with no daylight part.
    if (zone.rules.empty()) {
        *standardBias = -zone.offset - zone.fixedSave;
        *daylightBias = 0;
        *daylight = false;
        *hasDaylightRules = false;
        if (nextChange) *nextChange = ZONE_INFO::NoChange();
        return true;
    }
    *hasDaylightRules = HasDaylightRules(static_cast<size_t>(index));
    // The flag in force as the year began.
    DATETIMETYPE yearEnd;
    yearEnd.date.Set(utc.date.GetYear() - 1, 12, 31);
    yearEnd.time = TIMETYPE(23, 59, 59, 0);
    // A first walk at the last second of the previous year finds the flag that carries over into
    // January; without it a southern summer would start the year as standard time.
    const bool initial = ComputeDaylight(static_cast<size_t>(index), yearEnd, false, false).active;
    const DAYLIGHT state = ComputeDaylight(static_cast<size_t>(index), utc, initial, nextChange != nullptr);
    *daylight = state.active;
    *daylightBias = state.bias;
    if (nextChange) *nextChange = state.nextChange;
    return true;
}

bool TZINFO::GetZoneName(int32_t index, CSTRING* name, CSTRING* second) {
    if (index < 0 || static_cast<size_t>(index) >= tables_.zones.size()) return false;
    const uint16_t nameIndex = tables_.zones[static_cast<size_t>(index)].nameIndex;
    // The name index is taken from the file unchecked, so its range is tested here.
    if (nameIndex >= tables_.names.size()) return false;
    *name = tables_.names[nameIndex];
    *second = CSTRING();
    return true;
}

bool TZINFO::GetAutoTimeZoneByCountry(const char* code, const char* alternativeCode, const DATETIMETYPE& utc,
                                      int32_t* zone, const int32_t* biasHint, const uint8_t* daylightHint,
                                      const uint8_t* hasDaylightHint) {
    if (code == nullptr) code = "";
    if (alternativeCode == nullptr) alternativeCode = "";
    // "ABC*" selects the alternative code: exactly one star after three characters.
    const bool useAlternative = std::strlen(code) >= 3 && std::strcmp(code + 3, "*") == 0;
    const char* from = useAlternative ? alternativeCode : code;
    // The first character is not part of the key: "XDE" looks up "DE". An empty code stays empty,
    // so the pointer does not pass the closing zero.
    const char* key = *from ? from + 1 : from;
    const int32_t keyLength = static_cast<int32_t>(std::strlen(key));

    const TZ_COUNTRY* country = tables_.FindCountry(key, keyLength);
    if (country == nullptr || country->zones.empty()) {
        LOG(timezone, 3, "No tzinfo information for %s", key);
        return false;
    }
    const std::vector<uint16_t>& list = country->zones;
    // A single zone needs no hints.
    if (list.size() == 1) {
        *zone = list[0];
        return true;
    }
    if (biasHint != nullptr) {
        // The first pass also wants the daylight hints to match; the second, made when a daylight
        // hint was given, accepts the bias alone.
        const int passes = daylightHint != nullptr ? 2 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            for (size_t i = 0; i < list.size(); ++i) {
                bool daylight = false;
                bool hasRules = false;
                int32_t standardBias = 0;
                int32_t daylightBias = 0;
                if (!GetZoneInfo(list[i], utc, &daylight, &standardBias, &daylightBias, &hasRules, nullptr)) continue;
                // The hint counts minutes east and the bias minutes west: a hint of 60 matches a
                // standard bias of -60.
                if (standardBias != -*biasHint) continue;
                if (pass == 0 && daylightHint != nullptr && (*daylightHint != 0) != daylight) continue;
                if (pass == 0 && hasDaylightHint != nullptr && (*hasDaylightHint != 0) != hasRules) continue;
                LOG(timezone, 3, "GetAutoTimeZoneByCountry() found TZ #%d in MTZ list at index %d with StandardBiasHint %d",
                    static_cast<int>(list[i]), static_cast<int>(i), *biasHint);
                LOG(timezone, 3, "For utc: %d.%02d.%02d (DstHint: %d [%d])", utc.date.GetYear(), utc.date.GetMonth(),
                    utc.date.GetDay(), daylightHint ? 1 : 0, daylightHint ? static_cast<int>(*daylightHint) : 0);
                *zone = list[i];
                return true;
            }
        }
        // Without a match the country's first zone is still given, and the result is true.
        LOG(timezone, 3, "No timezone found in MTZ list with bias %d", *biasHint);
        *zone = list[0];
        return true;
    }
    LOG(timezone, 3, "Ambiguous time zone information (%dx) for %s", static_cast<int>(list.size()), key);
    // Without a bias hint, a country entry under "@" and the key picks the zone: for "DE" that is
    // "@DE". A missing or empty entry falls back to the first zone in the list.
    std::string link = std::string("@") + key;
    const TZ_COUNTRY* direct = tables_.FindCountry(link.c_str(), static_cast<int32_t>(link.size()));
    if (direct != nullptr && !direct->zones.empty()) {
        LOG(timezone, 3, "Loaded manual direct zone link for %s", key);
        *zone = direct->zones[0];
    } else {
        LOG(timezone, 3, "Falling back to the first timezone entry in the timezone list of a multi-timezone country %s",
            key);
        *zone = list[0];
    }
    return true;
}
