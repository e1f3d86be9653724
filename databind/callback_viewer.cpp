/*
 * Binds viewers to models and runs their callbacks on updates.
 */
#include "databind/callback_viewer.h"

#include "basic/imodel.h"

#include <utility>

template <typename M, typename UPDATE, typename DESTROY>
CALLBACK_VIEWER<M, UPDATE, DESTROY>::CALLBACK_VIEWER(std::function<void()> callback, M* model)
    : callback_(std::move(callback)) {
    // The callback is already stored at this point, because attaching runs the first Update.
    this->SetModel(model);
    this->Attach();
}

template <typename M, typename UPDATE, typename DESTROY>
CALLBACK_VIEWER<M, UPDATE, DESTROY>::~CALLBACK_VIEWER() {
    // An Update that arrives while the base detaches then finds no callback to run.
    callback_ = nullptr;
}

template <typename M, typename UPDATE, typename DESTROY>
void CALLBACK_VIEWER<M, UPDATE, DESTROY>::Update() {
    if (callback_) callback_();
}

template class CALLBACK_VIEWER<INT_MODEL>;
template class CALLBACK_VIEWER<SOME_MODEL<bool, MODEL_KIND_BOOL>>;

ANY_MODEL_VIEWER::~ANY_MODEL_VIEWER() {
    if (IsAttached()) Detach();
}

void ANY_MODEL_VIEWER::SetModel(IMODEL* model) {
    // With the bit cleared, the destructor does not try to detach from a model that is gone.
    if (model == nullptr) SetAttachedBit(false);
    StoreModelInWord(model);
}

int32_t ANY_MODEL_VIEWER::GetModelKind() {
    IMODEL* model = ModelInWord();
    return model != nullptr ? model->GetKind() : 0;
}
