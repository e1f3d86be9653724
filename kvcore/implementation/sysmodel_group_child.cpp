/*
 * Lets other code attach models to a registry group and detach them by group name, going through
 * the process-wide lookup each time so that no node pointer is kept between calls.
 */
#include "kvcore/implementation/sysmodel_group_child.h"

#include <cstring>

#include "databind/model_node.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace {

MODEL_NODE* FindGroup(const char* group) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* model = lookup ? lookup->GetModelByName(MODEL_KIND_NODE, group) : nullptr;
    // The lookup can return a model of another kind, such as a placeholder, so the kind is checked
    // before the cast.
    return model && model->GetKind() == MODEL_KIND_NODE ? static_cast<MODEL_NODE*>(model) : nullptr;
}

}  // namespace

bool HasGroup(const char* group) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* model = lookup ? lookup->TryGetModel(MODEL_KIND_NODE, group, static_cast<int32_t>(std::strlen(group)), false, 0)
                           : nullptr;
    return model && model->GetKind() == MODEL_KIND_NODE;
}

bool PublishGroupChild(const char* group, const char* name, IMODEL* model) {
    MODEL_NODE* node = FindGroup(group);
    if (!node || !model) return false;
    node->SetChild(model, name);
    return true;
}

bool PublishOwnedGroupChild(const char* group, const char* name, IMODEL* model) {
    MODEL_NODE* node = FindGroup(group);
    if (!node || !model) return false;
    node->SetOwnedChild(model, name);
    return true;
}

void WithdrawGroupChild(const char* group, const char* name, IMODEL* model) {
    MODEL_NODE* node = FindGroup(group);
    // The identity check keeps a late withdrawal from removing a model that someone else has since
    // stored under the same name.
    if (node && model && node->FindChild(name, static_cast<int32_t>(std::strlen(name))) == model) {
        node->RemoveChild(name);
    }
}
