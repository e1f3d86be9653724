// FORMATBASED_VIEWER: the base of the viewers that turn a model value into
// display text through the format store. Besides the value model it
// follows a format-id model (usually one of the store's regional format
// models) through an embedded viewer: a change of the regional setting
// stores the new id and re-renders. A fixed format id unbinds that viewer,
// so the regional setting no longer overwrites it.
//
// The store is acquired when the viewer is built and released when it
// goes; the store must be registered (it is from start-up on).
//
// Type names follow the UI's template convention: a typed base is
// "VIEWER_FOR<base,model>", for example
// "VIEWER_FOR<FORMATBASED_VIEWER,SOME_MODEL<8,DATETYPE>>".
//
// Main thread only.
#pragma once

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "basic/viewer.h"
#include "databind/viewer_for.h"
#include "kvcore/interface/iformat_store.h"
#include "kvcore/interface/service_ref.h"

#include <cstdint>

class FORMATBASED_VIEWER : public VIEWER {
public:
    FORMATBASED_VIEWER();
    // Leaves the format-id model and gives the store back.
    ~FORMATBASED_VIEWER() override;

    // The format-id model first (which stores its id and re-renders), then
    // the value model (which renders at once).
    void Attach() override;
    void Detach() override;
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;

    // A fixed id: stored (re-rendering when attached) and the format-id
    // model dropped.
    void SetFormatId(int32_t id);
    // From now on the id follows the model's value (null: no model).
    void FollowFormatModel(INT_MODEL* model);
    int32_t GetFormatId() const { return formatId_; }
    // The followed format-id model, or null.
    INT_MODEL* GetFormatModel() const { return formatViewer_.GetTypedModel(); }

    static const TYPE_NAME& GetStaticTypeName();

protected:
    IFORMAT_STORE* Store() const { return store_.Get(); }

private:
    // The embedded viewer of the format-id model; its Update is the
    // owner's OnFormatChanged.
    class FORMAT_ID_VIEWER : public VIEWER_FOR<INT_MODEL> {
    public:
        explicit FORMAT_ID_VIEWER(FORMATBASED_VIEWER* owner) : owner_(owner) {}
        void Update() override { owner_->OnFormatChanged(); }

    private:
        FORMATBASED_VIEWER* owner_;
    };

    // Reads the format-id model's value and re-renders.
    void OnFormatChanged();

    SERVICE_REF<IFORMAT_STORE> store_;
    FORMAT_ID_VIEWER formatViewer_;
    int32_t formatId_ = 0;
};

// Adds a mode (which form of the value to show).
class FORMATBASED_VIEWER_WITH_MODE : public FORMATBASED_VIEWER {
public:
    virtual int32_t GetMode() const = 0;
    virtual void SetMode(int32_t mode) = 0;
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();
};

// Adds a display part (which piece of the formatted value to show).
class FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART : public FORMATBASED_VIEWER_WITH_MODE {
public:
    virtual int32_t GetDisplayPart() const = 0;
    virtual void SetDisplayPart(int32_t displayPart) = 0;
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();
};

// The typed base over one model interface M: the value model lives in the
// viewer's model word. Update stays with the concrete viewers.
template <typename BASE, typename M>
class FORMATBASED_VIEWER_FOR : public BASE {
public:
    using MODEL_TYPE = M;

    FORMATBASED_VIEWER_FOR() = default;
    // Detaches when bound and clears the model.
    ~FORMATBASED_VIEWER_FOR() override;

    // Moves an attached viewer to the new model (rendering at once); a
    // detached one only stores it. A model that is not an M binds as null.
    void SetModel(IMODEL* model) override;
    IMODEL* GetModel() override { return this->ModelInWord(); }
    int32_t GetModelKind() override { return M::KIND_CODE; }
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    bool IsA(const TYPE_NAME& name) const override;

    M* GetTypedModel() const { return static_cast<M*>(this->ModelInWord()); }

    static const TYPE_NAME& GetStaticTypeName();
};

using DATE_MODEL = SOME_MODEL<DATETYPE, MODEL_KIND_DATE>;
using TIMESPAN_MODEL = SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>;
using DOUBLE_MODEL = SOME_MODEL<double, MODEL_KIND_DOUBLE>;
using GCOOR_MODEL = SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>;
using TIME_MODEL = SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>;

extern template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, DATE_MODEL>;
extern template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, TIMESPAN_MODEL>;
extern template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, DOUBLE_MODEL>;
extern template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, GCOOR_MODEL>;
extern template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, TIME_MODEL>;
extern template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, INT_MODEL>;

// The viewer when it is one of the named class (its IsA holds), else null;
// null gives null.
template <typename T>
T* CastViewer(VIEWER* viewer) {
    if (viewer == nullptr || !viewer->IsA(T::GetStaticTypeName())) return nullptr;
    return static_cast<T*>(viewer);
}
