/*
 * Gives each value kind its unset value through explicit specializations; the primary template has
 * no body, so a type without one here fails at link time.
 */
#include "databind/kind_defaults.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"

template <> bool KindDefault<bool>() { return false; }
template <> int32_t KindDefault<int32_t>() { return 0; }
template <> uint64_t KindDefault<uint64_t>() { return 0; }
template <> double KindDefault<double>() { return 0.0; }
template <> CSTRING KindDefault<CSTRING>() { return CSTRING(); }
template <> WSTRING KindDefault<WSTRING>() { return WSTRING(); }
template <> DATETYPE KindDefault<DATETYPE>() { return DATETYPE(); }

template <> DATETIMETYPE KindDefault<DATETIMETYPE>() {
    DATETIMETYPE value;
    // The date part keeps what its constructor gives it; the time is set to the same -1 that the
    // TIMETYPE default uses.
    value.time.value = -1;
    return value;
}

template <> TIMETYPE KindDefault<TIMETYPE>() {
    TIMETYPE time;
    time.value = -1;
    return time;
}

template <> TIMESPAN KindDefault<TIMESPAN>() { return TIMESPAN(); }

template <> GCOOR KindDefault<GCOOR>() {
    GCOOR position;
    position.longitude = GCOOR::UNSET;
    position.latitude = GCOOR::UNSET;
    return position;
}
