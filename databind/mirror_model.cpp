/*
 * Serves as a typed model without storing a value: reads and writes are forwarded to a source
 * model held by an embedded viewer, whose Update passes the source's changes on to the mirror's
 * own viewers. That viewer joins the source with the mirror's first viewer and leaves it with the
 * last.
 */
#include "databind/mirror_model.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "databind/kind_defaults.h"

template <typename I>
MIRROR_MODEL<I>::MIRROR_MODEL(IMODEL* source) : viewer_(this) {
    viewer_.SetModel(source);
}

template <typename I>
MIRROR_MODEL<I>::~MIRROR_MODEL() {
    // The viewer part leaves the source and clears its model word.
    viewer_.SetModel(nullptr);
}

template <typename I>
void MIRROR_MODEL<I>::AddViewer(VIEWER* viewer, bool updateNow) {
    // The source's immediate update finds no viewer of the mirror yet.
    if (!viewer_.IsAttached()) viewer_.Attach();
    IMODEL::AddViewer(viewer, updateNow);
}

template <typename I>
void MIRROR_MODEL<I>::RemoveViewer(VIEWER* viewer) {
    // Taken off the list first, so that the count below no longer includes the leaving viewer.
    IMODEL::RemoveViewer(viewer);
    if (this->GetViewerList().GetCount() == 0) viewer_.Detach();
}

template <typename I>
typename MIRROR_MODEL<I>::T MIRROR_MODEL<I>::Get() {
    // Without a source there is nothing to ask, so the kind's default is answered.
    I* source = viewer_.GetTypedModel();
    return source != nullptr ? source->Get() : KindDefault<T>();
}

template <typename I>
void MIRROR_MODEL<I>::Set(MODEL_ARG<T> value) {
    if (I* source = viewer_.GetTypedModel()) source->Set(value);
}

// The template bodies are visible only here and the header declares these instances extern, so a
// further interface needs a line in both places.
template class MIRROR_MODEL<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
template class MIRROR_MODEL<INT_MODEL>;
template class MIRROR_MODEL<SOME_MODEL<int32_t, MODEL_KIND_INT>>;
template class MIRROR_MODEL<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
template class MIRROR_MODEL<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
template class MIRROR_MODEL<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
template class MIRROR_MODEL<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
template class MIRROR_MODEL<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
template class MIRROR_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
template class MIRROR_MODEL<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>;
template class MIRROR_MODEL<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
template class MIRROR_MODEL<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;
