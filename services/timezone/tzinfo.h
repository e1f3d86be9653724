// TZINFO: the implementation "TZINFO" of ITZINFO. A start-up hook (list 3,
// order 100) creates it; its ContentReady callback (priority 100) reads the
// file named by "regional.time_zone_manager"."tzinfo_path" (default
// "%app%/config/tzinfo.bin") through a 4096-byte buffered reader. Log
// channel "timezone".
#pragma once

#include <vector>

#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/itzinfo.h"
#include "services/timezone/tz_tables.h"

class FILE_STREAM;
class PROGRAM_DIRECTOR;

class TZINFO : public ITZINFO {
public:
    static constexpr uint32_t READ_BLOCK = 4096;

    // Registers the ContentReady load with the program director (none: the
    // tables stay empty until Load is called).
    TZINFO();
    ~TZINFO() override;

    bool GetAutoTimeZoneByCountry(const char* code, const char* alternativeCode, const DATETIMETYPE& utc,
                                  int32_t* zone, const int32_t* biasHint, const uint8_t* daylightHint,
                                  const uint8_t* hasDaylightHint) override;
    bool GetZoneName(int32_t zone, CSTRING* name, CSTRING* second) override;
    bool GetZoneInfo(int32_t zone, const DATETIMETYPE& utc, bool* daylight, int32_t* standardBias,
                     int32_t* daylightBias, bool* hasDaylightRules, DATETIMETYPE* nextChange) override;

    // Reads the configured file; failures are logged and leave the tables
    // empty.
    void Load();
    // Reads the tables from the stream (taken over).
    void LoadStream(FILE_STREAM* stream);

    // A rule with its change in one year.
    struct CHANGE {
        DATETIMETYPE at;
        const TZ_RULE* rule;
    };
    // The rules of the zone (an index into the zone table) in force in the
    // year, ordered by their change in that year; bad rule indices are
    // logged and skipped.
    std::vector<CHANGE> CollectRules(size_t zone, int year) const;
    // Whether one of the zone's rules saves time; bad rule indices are
    // logged.
    bool HasDaylightRules(size_t zone) const;

    struct DAYLIGHT {
        bool active = false;
        int32_t bias = 0;  // minutes: minus the save in force, else that of the next daylight rule
        DATETIMETYPE nextChange;  // UTC; invalid when none was asked for or found
    };
    // The daylight state of the zone at utc, starting from the flag in force
    // when the year began.
    DAYLIGHT ComputeDaylight(size_t zone, const DATETIMETYPE& utc, bool initial, bool wantNext) const;

    const TZ_TABLES& GetTables() const { return tables_; }

private:
    // A zone's rules as the queries walk them, made once per load.
    struct ZONE_INDEX {
        std::vector<uint16_t> rules;       // the valid rule indices, in the zone's order
        std::vector<int16_t> badIndices;   // the others, logged at each use
        bool hasDaylight = false;
        // For each kind of year (TzYearKind) in turn, the valid rules ordered
        // by their change in such a year, ties in the zone's order.
        std::vector<uint16_t> byYearKind;
    };

    void LoadAtContentReady();
    void BuildIndex();
    void LogBadIndices(const ZONE_INDEX& index) const;

    TZ_TABLES tables_;
    std::vector<ZONE_INDEX> index_;  // one per zone
    CALLBACK_HOLDER contentReady_;
    PROGRAM_DIRECTOR* director_ = nullptr;
};
