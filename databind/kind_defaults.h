// KindDefault<T>: the value a model of a value kind holds when nothing is
// set: false, 0, 0.0, the shared empty texts, the unset date (four zero
// bytes), "no time" (-1), a zero time span and "no position" (both
// components 0x7D000000).
#pragma once

#include <cstdint>

class CSTRING;
class WSTRING;
class DATETYPE;
struct DATETIMETYPE;
struct TIMETYPE;
struct TIMESPAN;
struct GCOOR;

template <typename T>
T KindDefault();

template <> bool KindDefault<bool>();
template <> int32_t KindDefault<int32_t>();
template <> uint64_t KindDefault<uint64_t>();
template <> double KindDefault<double>();
template <> CSTRING KindDefault<CSTRING>();
template <> WSTRING KindDefault<WSTRING>();
template <> DATETYPE KindDefault<DATETYPE>();
template <> DATETIMETYPE KindDefault<DATETIMETYPE>();
template <> TIMETYPE KindDefault<TIMETYPE>();
template <> TIMESPAN KindDefault<TIMESPAN>();
template <> GCOOR KindDefault<GCOOR>();
