/*
 * Passes a watched model's change on: Update calls NotifyViewers on the owner, if there is one.
 */
#include "databind/forwarding_viewer.h"

#include "basic/imodel.h"

FORWARDING_VIEWER::~FORWARDING_VIEWER() {
    if (ModelInWord() != nullptr) Detach();
    StoreModelInWord(nullptr);
}

void FORWARDING_VIEWER::SetModel(IMODEL* model) {
    if (model == ModelInWord()) return;
    // Detaching comes first, while the word still names the old model.
    if (ModelInWord() != nullptr) Detach();
    StoreModelInWord(model);
}

int32_t FORWARDING_VIEWER::GetModelKind() {
    IMODEL* model = ModelInWord();
    return model != nullptr ? model->GetKind() : 0;
}

void FORWARDING_VIEWER::Update() {
    if (owner_ != nullptr) owner_->NotifyViewers();
}
