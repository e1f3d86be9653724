#include "databind/callback_viewer.h"

#include "basic/imodel.h"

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

ANY_MODEL_VIEWER::~ANY_MODEL_VIEWER() {
    if (IsAttached()) Detach();
}

void ANY_MODEL_VIEWER::SetModel(IMODEL* model) {
    if (model == nullptr) SetAttachedBit(false);
    StoreModelInWord(model);
}

int32_t ANY_MODEL_VIEWER::GetModelKind() {
    IMODEL* model = ModelInWord();
    return model != nullptr ? model->GetKind() : 0;
}

CALLBACK_VIEWER<IMODEL>::~CALLBACK_VIEWER() {
    if (IsAttached()) Detach();
    destroy_.reset();
    update_.reset();
}

void CALLBACK_VIEWER<IMODEL>::Update() {
    if (update_ != nullptr) update_->Invoke(ModelInWord());
}

void CALLBACK_VIEWER<IMODEL>::OnModelDestroyed(IMODEL*) {
    SetModel(nullptr);
    if (destroy_ != nullptr) destroy_->Invoke();
}

INDEXED_CALLBACK_VIEWER::~INDEXED_CALLBACK_VIEWER() {
    if (IsAttached()) Detach();
    destroy_.reset();
    update_.reset();
}

void INDEXED_CALLBACK_VIEWER::Update() {
    if (update_ != nullptr) update_->Invoke(ModelInWord(), index_);
}

void INDEXED_CALLBACK_VIEWER::OnModelDestroyed(IMODEL*) {
    SetModel(nullptr);
    if (destroy_ != nullptr) destroy_->Invoke(index_);
}
