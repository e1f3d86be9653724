// The elements that may take the focus, layer by layer from the top.
#include "ui/screen/input/input_focus.h"

#include "ui/screen/kvui_input.h"

#include "graphics/core/kvlayer.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/vector_layer.h"

namespace {

// The element's parent is the object or lies inside it.
bool LiesWithin(const COMMON& element, const DYNAMIC_OBJECT* within) {
    // Starts at the parent, so an element does not lie within itself. Each parent is compared
    // before its kind is checked, so within may be of any kind, but the walk goes on just through
    // elements and layers.
    for (DYNAMIC_OBJECT* parent = element.GetParent(); parent != nullptr;) {
        if (parent == within) return true;
        const uint32_t kind = parent->GetKind();
        if (kind != COMMON::KIND && kind != KVUI_LAYER::KIND) return false;
        parent = static_cast<KVUI_OBJECT*>(parent)->GetParent();
    }
    return false;
}

}  // namespace

bool KVUI_INPUT_FOCUS::IsShownOnScreen(COMMON& element) {
    if (!element.IsVisible()) return false;
    KVUI_LAYER* layer = element.GetOwnerLayer();
    const KVLAYER* graphic = layer != nullptr ? layer->GetGraphicLayer() : nullptr;
    return graphic != nullptr && graphic->IsVisible() && element.IsOnScreen();
}

// With usersOnly the layer must also be a vector layer whose focus use is not 0.
bool KVUI_INPUT_FOCUS::LayerTakesFocus(KVUI_LAYER& layer, bool usersOnly) {
    if (!layer.TakesPartInFocus()) return false;
    if (!usersOnly) return true;
    auto* vector = dynamic_cast<VECTOR_LAYER*>(&layer);
    return vector != nullptr && vector->GetFocusUse() != 0;
}

// Empties out first, so without a screen the result is empty. The candidates come in layer order
// and, inside a layer, in child order.
void KVUI_INPUT_FOCUS::CollectFocusCandidates(const FOCUS_CANDIDATE_FILTER& filter, std::vector<COMMON*>& out) {
    out.clear();
    KVUI_SCREEN* screen = input_.GetScreen();
    if (screen == nullptr) return;
    const int32_t currentGroup = currentGroup_.Get();
    // Looked up without making the group; an unknown one follows the defaults.
    FOCUS_GROUP* group = filter.trap ? FindFocusGroup(currentGroup) : nullptr;
    const bool trapping = filter.trap && (group != nullptr ? group->Traps() : groupDefaults_.trapFocus);
    for (KVUI_LAYER* layer : screen->GetShownLayers()) {
        const KVLAYER* graphic = layer->GetGraphicLayer();
        // A layer skipped here never reaches the blocking test, so a hidden one does not cut off
        // the layers beneath it.
        if (graphic == nullptr || !graphic->IsVisible() || !LayerTakesFocus(*layer, filter.usersOnly)) continue;
        const NODE_POSITION place = graphic->GetPosition();
        const NODE_SIZE size = graphic->GetSize();
        // Skips layers wholly left of or above the screen: at x -100 a width of 50 ends at -50 and
        // is skipped, a width of 120 ends at 20 and stays.
        if (place.x + size.width < 0 || place.y + size.height < 0) continue;
        for (int32_t i = 0; i < layer->GetChildCount(); ++i) {
            DYNAMIC_OBJECT* child = layer->GetChild(i);
            if (child->GetKind() != COMMON::KIND) continue;
            auto* element = static_cast<COMMON*>(child);
            if (!element->CanTakeFocus() || !IsShownOnScreen(*element)) continue;
            if (filter.usersOnly && !element->UsesFocus()) continue;
            if (trapping && element->GetFocusGroupId() != currentGroup) continue;
            if (filter.within != nullptr && !LiesWithin(*element, filter.within)) continue;
            out.push_back(element);
        }
        // A blocking layer still offers its own elements, but ends the collection even if it had
        // none.
        if (layer->IsBlockingFocus()) break;
    }
}
