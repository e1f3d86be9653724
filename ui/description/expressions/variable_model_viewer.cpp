#include "ui/description/expressions/variable_model_viewer.h"

#include "basic/imodel.h"
#include "basic/value_object.h"
#include "basic/watch_table.h"
#include "databind/model_path.h"
#include "databind/slots.h"

#include <cstring>

VARIABLE_MODEL_VIEWER::~VARIABLE_MODEL_VIEWER() { ReleaseBoundModel(); }

void VARIABLE_MODEL_VIEWER::SetModel(IMODEL* model) { ReplaceBoundModel(model); }

IMODEL* VARIABLE_MODEL_VIEWER::GetModel() { return ModelInWord(); }

int32_t VARIABLE_MODEL_VIEWER::GetModelKind() { return MODEL_KIND_GENERIC; }

void VARIABLE_MODEL_VIEWER::Update() { VALUE_OBJECT::LoadFromModel(variable_, GetModel()); }

namespace {

// The registry's model of the kind at the path, an untyped one seen as that
// kind; null when there is none (never a placeholder, nothing logged).
IMODEL* ModelAt(const char* path, int32_t kind) {
    MODEL_PATH_REGISTRY* registry = GetModelPathRegistry();
    const int32_t length = static_cast<int32_t>(std::strlen(path));
    if (registry == nullptr || !registry->IsAvailable() || length == 0) return nullptr;
    if (!registry->ModelExists(kind, path, length)) return nullptr;
    return registry->GetModel(kind, path, length);
}

}  // namespace

bool BindVariableToModel(VALUE_OBJECT* variable, const char* path, int32_t kind, int32_t secondKind) {
    if (variable == nullptr) return false;
    variable->ClearFlags(VALUE_OBJECT::TEXT_WIDTH_SWAP);
    IMODEL* model = nullptr;
    if (path != nullptr && secondKind != NO_SECOND_MODEL_KIND) {
        // Quietly, the first kind, then the second.
        model = ModelAt(path, kind);
        if (model == nullptr) {
            model = ModelAt(path, secondKind);
            if (model != nullptr) variable->SetFlags(VALUE_OBJECT::TEXT_WIDTH_SWAP);
        }
    }
    // The registry's own lookup: it reports a miss, answers "model_exists:"
    // paths and may give a placeholder.
    if (model == nullptr && path != nullptr) model = FindModelByPath(path, kind, 0);
    if (model == nullptr) {
        WATCH_TABLE::Unbind(variable);
        return false;
    }
    auto* viewer = new VARIABLE_MODEL_VIEWER(variable);
    WATCH_TABLE::SetViewer(variable, viewer);
    viewer->BindAndAttach(model);
    return true;
}
