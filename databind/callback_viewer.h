// CALLBACK_VIEWER<M>: a typed viewer that runs an owned callback on every
// Update. Construction binds and attaches it, so the callback runs once at
// once with the current value. Instances: int and bool models.
//
// CALLBACK_VIEWER<IMODEL, UPDATE, DESTROY>: watches a model of any kind
// through two owned callback objects: update(model) on every Update,
// destroy() once the model is gone (after the viewer has dropped it).
// INDEXED_CALLBACK_VIEWER is the same with a fixed index handed to both
// callbacks. Neither attaches by itself: SetModel, then Attach.
//
//     MODEL_CALLBACK_VIEWER v(NewCallback(this, &OWNER::OnChanged), NewCallback(this, &OWNER::OnGone));
//     v.SetModel(model);
//     v.Attach();
#pragma once

#include "databind/viewer_for.h"

#include <cstdint>
#include <functional>
#include <memory>

template <typename M, typename UPDATE = void, typename DESTROY = void>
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

// Watches a model of any kind. UPDATE and DESTROY are callback object
// types with Invoke(IMODEL*) and Invoke() (the framework's callback
// objects, see script/models/model_callback_viewers.h).
template <typename UPDATE, typename DESTROY>
class CALLBACK_VIEWER<IMODEL, UPDATE, DESTROY> : public ANY_MODEL_VIEWER {
public:
    // Takes both callbacks (either may be null).
    CALLBACK_VIEWER(UPDATE* update, DESTROY* destroy) : update_(update), destroy_(destroy) {}
    // Destroys the destroy callback, then the update callback.
    ~CALLBACK_VIEWER() override {
        if (IsAttached()) Detach();
        destroy_.reset();
        update_.reset();
    }

    void Update() override {
        if (update_ != nullptr) update_->Invoke(ModelInWord());
    }
    // Drops the model, then runs the destroy callback.
    void OnModelDestroyed(IMODEL*) override {
        SetModel(nullptr);
        if (destroy_ != nullptr) destroy_->Invoke();
    }

private:
    std::unique_ptr<UPDATE> update_;
    std::unique_ptr<DESTROY> destroy_;
};

// The same with a fixed index: UPDATE has Invoke(IMODEL*, const int32_t&),
// DESTROY Invoke(const int32_t&).
template <typename UPDATE, typename DESTROY>
class INDEXED_CALLBACK_VIEWER : public ANY_MODEL_VIEWER {
public:
    INDEXED_CALLBACK_VIEWER(int32_t index, UPDATE* update, DESTROY* destroy)
        : index_(index), update_(update), destroy_(destroy) {}
    ~INDEXED_CALLBACK_VIEWER() override {
        if (IsAttached()) Detach();
        destroy_.reset();
        update_.reset();
    }

    int32_t GetIndex() const { return index_; }
    void Update() override {
        if (update_ != nullptr) update_->Invoke(ModelInWord(), index_);
    }
    void OnModelDestroyed(IMODEL*) override {
        SetModel(nullptr);
        if (destroy_ != nullptr) destroy_->Invoke(index_);
    }

private:
    int32_t index_;
    std::unique_ptr<UPDATE> update_;
    std::unique_ptr<DESTROY> destroy_;
};

extern template class CALLBACK_VIEWER<INT_MODEL>;
extern template class CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;

using INT_CALLBACK_VIEWER = CALLBACK_VIEWER<INT_MODEL>;
using BOOL_CALLBACK_VIEWER = CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
