#include "databind/callback_viewer.h"

#include <utility>

template <typename M>
CALLBACK_VIEWER<M>::CALLBACK_VIEWER(std::function<void()> callback, M* model) : callback_(std::move(callback)) {
    this->SetModel(model);
    this->Attach();
}

template <typename M>
CALLBACK_VIEWER<M>::~CALLBACK_VIEWER() {
    callback_ = nullptr;
}

template <typename M>
void CALLBACK_VIEWER<M>::Update() {
    if (callback_) callback_();
}

template class CALLBACK_VIEWER<INT_MODEL>;
template class CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
