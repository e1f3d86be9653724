/*
 * Watches a set of models as one viewer. The attached bit covers the whole set: models added while
 * detached are registered by the next Attach, later ones at once.
 */
#include "databind/multi_viewer.h"

#include "basic/imodel.h"

#include <algorithm>
#include <functional>

MULTI_VIEWER::~MULTI_VIEWER() { Detach(); }

void MULTI_VIEWER::Watch(IMODEL* model) {
    AddModel(model);
    if (!IsAttached()) Attach();
}

void MULTI_VIEWER::AddModel(IMODEL* model) {
    // A null entry would be registered with later; it is never added.
    if (model == nullptr) return;
    // The sorted order makes the insertion point also the place where a duplicate would stand.
    auto it = std::lower_bound(models_.begin(), models_.end(), model, std::less<IMODEL*>());
    if (it != models_.end() && *it == model) return;
    models_.insert(it, model);
    if (IsAttached()) model->AddViewer(this, false);
}

void MULTI_VIEWER::RemoveModel(IMODEL* model) {
    if (model == nullptr) {
        // Must precede the clearing, since Detach walks the set to unregister from each model.
        Detach();
        models_.clear();
        return;
    }
    auto it = std::lower_bound(models_.begin(), models_.end(), model, std::less<IMODEL*>());
    if (it == models_.end() || *it != model) return;
    models_.erase(it);
    model->RemoveViewer(this);
}

void MULTI_VIEWER::Attach() {
    if (IsAttached()) return;
    for (IMODEL* model : models_) model->AddViewer(this, false);
    SetAttachedBit(true);
}

void MULTI_VIEWER::Detach() {
    if (!IsAttached()) return;
    for (IMODEL* model : models_) model->RemoveViewer(this);
    SetAttachedBit(false);
}
