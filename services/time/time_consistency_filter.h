// TIME_CONSISTENCY_FILTER: takes a time source's samples only once a run of
// them has been consistent with the running clock. A sample is consistent
// when it is not earlier than the last one and not later than the last one
// plus the elapsed milliseconds plus the limit; the first "count"
// consistent samples after a start or a jump are refused. Elapsed time is
// measured on the 64-bit kernel clock.
#pragma once

#include <cstdint>

#include "basic/date_time.h"

class TIME_CONSISTENCY_FILTER {
public:
    TIME_CONSISTENCY_FILTER(int32_t count, int64_t limitMs);

    bool Accept(const DATETIMETYPE& sample);

private:
    DATETIMETYPE last_;
    uint64_t lastTick_ = 0;
    int32_t remaining_;
    int32_t count_;
    int64_t limitMs_;
};
