// VIEWER_FOR<M, BASE>: the typed viewer base for models of interface M.
// The model is kept in the viewer's model word; Update stays abstract (the
// concrete viewer reads M's value). Its type name is
// "VIEWER_FOR<name of M,name of BASE>".
//
// The twelve instances over VIEWER (the eleven SOME_MODEL kinds and
// INT_MODEL) are compiled once, in viewer_for.cpp. Instances over other
// bases include viewer_for_impl.h.
#pragma once

#include "basic/some_model.h"
#include "basic/viewer.h"

template <typename M, typename BASE = VIEWER>
class VIEWER_FOR : public BASE {
public:
    using MODEL_TYPE = M;

    VIEWER_FOR() = default;
    // Detaches when bound and clears the model; the flag bits stay.
    ~VIEWER_FOR() override;

    // Moves an attached viewer's registration to the new model, which
    // updates it at once; a detached viewer only stores the model. A model
    // that is not an M binds as null.
    void SetModel(IMODEL* model) override;
    IMODEL* GetModel() override;
    int32_t GetModelKind() override;
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;

    // The bound model, or null.
    M* GetTypedModel() const;

    static const TYPE_NAME& GetStaticTypeName();
};

extern template class VIEWER_FOR<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
extern template class VIEWER_FOR<SOME_MODEL<int32_t, MODEL_KIND_INT>>;
extern template class VIEWER_FOR<INT_MODEL>;
extern template class VIEWER_FOR<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
extern template class VIEWER_FOR<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
extern template class VIEWER_FOR<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
extern template class VIEWER_FOR<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
extern template class VIEWER_FOR<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
extern template class VIEWER_FOR<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>;
extern template class VIEWER_FOR<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
extern template class VIEWER_FOR<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
extern template class VIEWER_FOR<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;
