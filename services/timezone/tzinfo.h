// TZINFO: the implementation "TZINFO" of ITZINFO. A start-up hook (list 3,
// order 100) creates it; its ContentReady callback (priority 100) reads the
// file named by "regional.time_zone_manager"."tzinfo_path" (default
// "%app%/config/tzinfo.bin") through a 4096-byte buffered reader. Log
// channel "timezone".
#pragma once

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
    // The rules of the zone in force in the year, ordered by their change in
    // that year; bad rule indices are logged and skipped.
    std::vector<CHANGE> CollectRules(const TZ_ZONE& zone, int year) const;
    // Whether one of the zone's rules saves time.
    bool HasDaylightRules(const TZ_ZONE& zone) const;

    struct DAYLIGHT {
        bool active = false;
        int32_t bias = 0;  // minutes: minus the save in force, else that of the next daylight rule
        DATETIMETYPE nextChange;  // UTC; invalid when none was asked for or found
    };
    // The daylight state of the zone at utc, starting from the flag in force
    // when the year began.
    DAYLIGHT ComputeDaylight(const TZ_ZONE& zone, const DATETIMETYPE& utc, bool initial, bool wantNext) const;

    const TZ_TABLES& GetTables() const { return tables_; }

private:
    void LoadAtContentReady();
    // The rule at the index, or null (logged).
    const TZ_RULE* RuleAt(int32_t index) const;

    TZ_TABLES tables_;
    CALLBACK_HOLDER contentReady_;
    PROGRAM_DIRECTOR* director_ = nullptr;
};
