// CALLBACK_VIEWER<M>: a typed viewer that runs an owned callback on every
// Update. Construction binds and attaches it, so the callback runs once at
// once with the current value. Instances: int and bool models.
//
// CALLBACK_VIEWER<IMODEL>: watches a model of any kind through two owned
// callback objects: update(model) on every Update, destroy() once the model
// is gone (after the viewer has dropped it). INDEXED_CALLBACK_VIEWER is the
// same with a fixed index handed to both callbacks. Neither attaches by
// itself: SetModel, then Attach.
//
//     CALLBACK_VIEWER<IMODEL> v(NewCallback(this, &OWNER::OnChanged), NewCallback(this, &OWNER::OnGone));
//     v.SetModel(model);
//     v.Attach();
#pragma once

#include "databind/viewer_for.h"
#include "kvcore/interface/callback_object.h"

#include <cstdint>
#include <functional>
#include <memory>

template <typename M>
class CALLBACK_VIEWER : public VIEWER_FOR<M> {
public:
    CALLBACK_VIEWER(std::function<void()> callback, M* model);
    // Destroys the callback first, then detaches.
    ~CALLBACK_VIEWER() override;

    void Update() override;

private:
    std::function<void()> callback_;
};

// The untyped part shared by the two callback viewers below.
class ANY_MODEL_VIEWER : public VIEWER {
public:
    // Detaches when still attached.
    ~ANY_MODEL_VIEWER() override;
    // Stores the model; a null model clears the attached bit first.
    void SetModel(IMODEL* model) override;
    IMODEL* GetModel() override { return ModelInWord(); }
    // The watched model's kind, 0 without one.
    int32_t GetModelKind() override;
};

template <>
class CALLBACK_VIEWER<IMODEL> : public ANY_MODEL_VIEWER {
public:
    typedef CALLBACK_OBJECT<void(IMODEL*)> UPDATE_CALLBACK;
    typedef CALLBACK_OBJECT<void()> DESTROY_CALLBACK;

    // Takes both callbacks (either may be null).
    CALLBACK_VIEWER(UPDATE_CALLBACK* update, DESTROY_CALLBACK* destroy) : update_(update), destroy_(destroy) {}
    ~CALLBACK_VIEWER() override;

    void Update() override;
    // Drops the model, then runs the destroy callback.
    void OnModelDestroyed(IMODEL* model) override;

private:
    std::unique_ptr<UPDATE_CALLBACK> update_;
    std::unique_ptr<DESTROY_CALLBACK> destroy_;
};

class INDEXED_CALLBACK_VIEWER : public ANY_MODEL_VIEWER {
public:
    typedef CALLBACK_OBJECT<void(IMODEL*, const int32_t&)> UPDATE_CALLBACK;
    typedef CALLBACK_OBJECT<void(const int32_t&)> DESTROY_CALLBACK;

    INDEXED_CALLBACK_VIEWER(int32_t index, UPDATE_CALLBACK* update, DESTROY_CALLBACK* destroy)
        : index_(index), update_(update), destroy_(destroy) {}
    ~INDEXED_CALLBACK_VIEWER() override;

    int32_t GetIndex() const { return index_; }
    void Update() override;
    void OnModelDestroyed(IMODEL* model) override;

private:
    int32_t index_;
    std::unique_ptr<UPDATE_CALLBACK> update_;
    std::unique_ptr<DESTROY_CALLBACK> destroy_;
};

extern template class CALLBACK_VIEWER<INT_MODEL>;
extern template class CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;

using INT_CALLBACK_VIEWER = CALLBACK_VIEWER<INT_MODEL>;
using BOOL_CALLBACK_VIEWER = CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
using MODEL_CALLBACK_VIEWER = CALLBACK_VIEWER<IMODEL>;
