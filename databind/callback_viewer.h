// CALLBACK_VIEWER<M>: a typed viewer that runs an owned callback on every
// Update. Construction binds and attaches it, so the callback runs once at
// once with the current value. Instances: int and bool models.
#pragma once

#include "databind/viewer_for.h"

#include <functional>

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

extern template class CALLBACK_VIEWER<INT_MODEL>;
extern template class CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;

using INT_CALLBACK_VIEWER = CALLBACK_VIEWER<INT_MODEL>;
using BOOL_CALLBACK_VIEWER = CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
