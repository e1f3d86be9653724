/*
 * Binds a viewer to a model and registers it there at most once, tracked by an attached bit.
 * Detach finds the model through the stored pointer, so it has to run before that pointer is
 * replaced.
 */
#include "basic/viewer.h"

#include "basic/imodel.h"
#include "basic/type_name.h"

VIEWER::~VIEWER() = default;

void VIEWER::BindAndAttach(IMODEL* model) {
    SetModel(model);
    Attach();
}

void VIEWER::OnModelDestroyed(IMODEL*) { SetModel(nullptr); }

void VIEWER::Attach() {
    if (IsAttached()) return;
    IMODEL* model = GetModel();
    if (model == nullptr) return;
    // Set before AddViewer, so an Attach made during that call returns at once.
    SetAttachedBit(true);
    model->AddViewer(this, true);
}

void VIEWER::Detach() {
    IMODEL* model = GetModel();
    if (IsAttached() && model != nullptr) {
        SetAttachedBit(false);
        model->RemoveViewer(this);
    }
}

bool VIEWER::IsModelValid() {
    IMODEL* model = GetModel();
    return model != nullptr && model->IsValid();
}

const TYPE_NAME& VIEWER::GetTypeName() const { return GetStaticTypeName(); }

bool VIEWER::IsA(const TYPE_NAME& name) const { return name.Equals(GetStaticTypeName()); }

const TYPE_NAME& VIEWER::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("VIEWER");
    return name;
}

void VIEWER::ReplaceBoundModel(IMODEL* accepted) {
    bool wasAttached = false;
    if (ModelInWord() != nullptr) {
        wasAttached = IsAttached();
        Detach();
    }
    StoreModelInWord(accepted);
    // A viewer that was detached before the swap stays detached, and so does one given a null
    // model.
    if (wasAttached && accepted != nullptr) Attach();
}

void VIEWER::ReleaseBoundModel() {
    if (ModelInWord() != nullptr) Detach();
    StoreModelInWord(nullptr);
}
