// MIRROR_MODEL<I>: a typed model with no value of its own that shows the
// value of a source model of the same interface. It follows the source's
// changes while it has viewers (its embedded viewer is attached only then)
// and can be re-bound to another source, which updates its viewers at once.
//
// Get and Set go to the source. A mirror whose source was destroyed, or
// that has none, reads the kind's default and ignores Set. Its validity is
// always true (the source's is not mirrored).
//
// The twelve instances are compiled once, in mirror_model.cpp.
#pragma once

#include "basic/some_model.h"
#include "databind/viewer_for.h"

template <typename I>
class MIRROR_MODEL : public I {
public:
    using T = typename I::VALUE_TYPE;

    // Bound to the source (which may be null), not attached.
    explicit MIRROR_MODEL(IMODEL* source);
    // Leaves the source, then the viewers are told the mirror is gone.
    ~MIRROR_MODEL() override;

    // The first viewer attaches the embedded viewer to the source.
    void AddViewer(VIEWER* viewer, bool updateNow) override;
    // The last one leaving detaches it.
    void RemoveViewer(VIEWER* viewer) override;
    bool IsValid() override { return true; }
    void SetValid(bool) override {}
    T Get() override;
    void Set(MODEL_ARG<T> value) override;

    // Moves to another source; an attached mirror updates its viewers.
    void Rebind(IMODEL* source) { viewer_.SetModel(source); }
    IMODEL* GetSource() { return viewer_.GetModel(); }
    bool IsAttachedToSource() const { return viewer_.IsAttached(); }

private:
    class SOURCE_VIEWER : public VIEWER_FOR<I> {
    public:
        explicit SOURCE_VIEWER(MIRROR_MODEL* mirror) : mirror_(mirror) {}
        void Update() override { mirror_->NotifyViewers(); }

    private:
        MIRROR_MODEL* mirror_;
    };

    SOURCE_VIEWER viewer_;
};

extern template class MIRROR_MODEL<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
extern template class MIRROR_MODEL<INT_MODEL>;
extern template class MIRROR_MODEL<SOME_MODEL<int32_t, MODEL_KIND_INT>>;
extern template class MIRROR_MODEL<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
extern template class MIRROR_MODEL<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
extern template class MIRROR_MODEL<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
extern template class MIRROR_MODEL<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
extern template class MIRROR_MODEL<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
extern template class MIRROR_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
extern template class MIRROR_MODEL<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>;
extern template class MIRROR_MODEL<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
extern template class MIRROR_MODEL<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;
