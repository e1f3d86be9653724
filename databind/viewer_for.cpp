/*
 * Compiles the typed viewer bases over VIEWER once, from the member definitions in
 * viewer_for_impl.h. The header declares the same instances extern, so the two lists must stay in
 * step.
 */
#include "databind/viewer_for_impl.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"

template class VIEWER_FOR<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
// Plain int models and INT_MODEL are separate interfaces, so each has its own viewer base.
template class VIEWER_FOR<SOME_MODEL<int32_t, MODEL_KIND_INT>>;
template class VIEWER_FOR<INT_MODEL>;
template class VIEWER_FOR<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
template class VIEWER_FOR<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
template class VIEWER_FOR<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
template class VIEWER_FOR<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
template class VIEWER_FOR<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
template class VIEWER_FOR<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>;
template class VIEWER_FOR<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
template class VIEWER_FOR<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
template class VIEWER_FOR<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;
