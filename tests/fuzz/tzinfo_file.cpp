// fuzz-libs: services
// The time-zone file "tzinfo.bin": its tables, then every query on them.
#include "basic/date_time.h"
#include "services/timezone/tzinfo.h"
#include "tests/fuzz/fuzz_input.h"

#include <string>

// Loads the input as a time-zone file and then queries whatever tables came out of it. The zone
// and country loops take their bounds from the loaded tables, so loading has to come first.
// Nothing is checked about the answers; the run only has to finish.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TZINFO tzinfo;
    tzinfo.LoadStream(fuzz_input::NewStream(data, size));
    const TZ_TABLES& tables = tzinfo.GetTables();
    const DATETIMETYPE moments[] = {DATETIMETYPE(DATETYPE(2015, 1, 1), TIMETYPE(0, 0, 0, 0)),
                                    DATETIMETYPE(DATETYPE(2015, 7, 1), TIMETYPE(12, 0, 0, 0))};
    const int32_t zones = static_cast<int32_t>(tables.zones.size());
    // Starts one below the first index and may reach one past the last: two zones give -1, 0, 1,
    // 2. From four zones on, the cap ends the loop at 3.
    for (int32_t zone = -1; zone <= zones && zone < 4; ++zone) {
        CSTRING name;
        CSTRING second;
        tzinfo.GetZoneName(zone, &name, &second);
        for (const DATETIMETYPE& moment : moments) {
            bool daylight = false;
            bool hasRules = false;
            int32_t standardBias = 0;
            int32_t daylightBias = 0;
            DATETIMETYPE next;
            tzinfo.GetZoneInfo(zone, moment, &daylight, &standardBias, &daylightBias, &hasRules, &next);
        }
    }
    const int32_t bias = -60;
    const uint8_t flag = 1;
    for (size_t i = 0; i < tables.countries.size() && i < 4; ++i) {
        const std::string code = std::string("x") + tables.countries[i].key.GetText();
        int32_t zone = 0;
        // The optional pointers are null here and set in the next call.
        tzinfo.GetAutoTimeZoneByCountry(code.c_str(), "", moments[1], &zone, nullptr, nullptr, nullptr);
        tzinfo.GetAutoTimeZoneByCountry("abc*", code.c_str(), moments[1], &zone, &bias, &flag, &flag);
    }
    return 0;
}
