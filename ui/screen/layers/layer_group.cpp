/*
 * Handles several layers as one unit: it moves them in x and z, runs their handlers and passes on
 * selection and activity. Placement works on the graphic layers directly, while z goes through
 * each layer and is summed in zOffset_ so that the destructor can undo it. Select, Deselect, Hide,
 * SetActive and Init call out into handlers or layers that may change the group, so they walk a
 * copy of layers_ when they notify the layers. The selected and active flags are separate, but
 * giving up activity also ends the selection.
 */
#include "ui/screen/layers/layer_group.h"

#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/markup/css_link.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>

namespace {

// An element marked selected wins over any DEFFOCUS difference below this.
constexpr int32_t SELECTED_BONUS = 100;

KVUI_INPUT* Input() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? &screen->GetInput() : nullptr;
}

bool FocusHighlightShown() { return KVUI_INPUT::GetFocusSettings().visible; }

const NAMED_ATOM g_showSelection("SHOWSELECTION");

// The elements of the layer, in their order.
template <typename FUNCTION>
void ForEachElement(KVUI_LAYER& layer, FUNCTION function) {
    for (int32_t i = 0; i < layer.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* child = layer.GetChild(i);
        // The kind test is what makes the cast valid; children of other kinds are passed over.
        if (child->GetKind() == COMMON::KIND) function(*static_cast<COMMON*>(child));
    }
}

}  // namespace

LAYER_GROUP::~LAYER_GROUP() {
    // Layers can outlive the group, such as the template instances a menu reuses. Without this,
    // the next group would start from a shifted z. The references in layers_ still hold here,
    // since members go after the destructor body.
    if (zOffset_ != 0) ShiftZ(-zOffset_);
}

KVUI_LAYER* LAYER_GROUP::GetLayer(int32_t index) const {
    return static_cast<KVUI_LAYER*>(layers_[size_t(index)].Get());
}

void LAYER_GROUP::Add(KVUI_LAYER* layer, int32_t gap) {
    if (layer == nullptr) return;
    layers_.emplace_back(layer);
    const KVLAYER* graphic = layer->GetGraphicLayer();
    const int32_t width = graphic != nullptr ? graphic->GetSize().width : 0;
    // The width is the furthest right edge, not a sum: a 200 wide layer at gap 10 and a 150 wide
    // one at gap 0 give 210.
    width_ = uint16_t(std::max<int32_t>(width_, gap + width));
}

bool LAYER_GROUP::HasLayer(const DYNAMIC_OBJECT* layer) const {
    for (const DYNAMIC_OBJECT_REF& held : layers_) {
        if (held.Get() == layer) return true;
    }
    return false;
}

bool LAYER_GROUP::Contains(const DYNAMIC_OBJECT* object) const {
    for (int32_t i = 0; i < GetCount(); ++i) {
        if (GetLayer(i)->Contains(object)) return true;
    }
    return false;
}

void LAYER_GROUP::Move(int32_t dx) {
    if (dx == 0) return;
    for (int32_t i = 0; i < GetCount(); ++i) {
        KVLAYER* graphic = GetLayer(i)->GetGraphicLayer();
        if (graphic == nullptr) continue;
        const NODE_POSITION place = graphic->GetPosition();
        graphic->SetPosition(place.x + dx, place.y);
    }
    x_ = int16_t(x_ + dx);
}

void LAYER_GROUP::Place(int32_t x, const std::vector<int32_t>& gaps) {
    for (int32_t i = 0; i < GetCount(); ++i) {
        KVLAYER* graphic = GetLayer(i)->GetGraphicLayer();
        if (graphic == nullptr) continue;
        // A layer without an entry in gaps sits at x itself.
        const int32_t gap = size_t(i) < gaps.size() ? gaps[size_t(i)] : 0;
        graphic->SetPosition(x + gap, graphic->GetPosition().y);
    }
    x_ = int16_t(x);
}

std::vector<int32_t> LAYER_GROUP::GetGaps() const {
    std::vector<int32_t> gaps;
    for (int32_t i = 0; i < GetCount(); ++i) {
        const KVLAYER* graphic = GetLayer(i)->GetGraphicLayer();
        // A layer without a graphic still gets an entry, so that index i of the result fits layer
        // i when the list goes back to Place.
        gaps.push_back(graphic != nullptr ? graphic->GetPosition().x - x_ : 0);
    }
    return gaps;
}

void LAYER_GROUP::GetZRange(int32_t* low, int32_t* high) const {
    *low = 0;
    *high = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        int32_t layerLow = 0;
        int32_t layerHigh = 0;
        GetLayer(i)->GetZRange(&layerLow, &layerHigh);
        *low = i == 0 ? layerLow : std::min(*low, layerLow);
        *high = i == 0 ? layerHigh : std::max(*high, layerHigh);
    }
}

int32_t LAYER_GROUP::GetZSpan() const {
    if (layers_.empty()) return 0;
    int32_t low = 0;
    int32_t high = 0;
    GetZRange(&low, &high);
    // A group with z 3 to 5 spans 4, so a neighbour stacked at 3 + 4 = 7 leaves z 6 free between
    // them.
    return high - low + 2;
}

void LAYER_GROUP::ShiftZ(int32_t d) {
    if (d == 0) return;
    for (int32_t i = 0; i < GetCount(); ++i) {
        KVUI_LAYER* layer = GetLayer(i);
        // Each layer keeps its distance to the others, since the shift is added to its own z. A
        // nested menu layer carries its pages along in its SetZ.
        layer->SetZ(layer->GetZ() + d);
    }
    zOffset_ += d;
}

void LAYER_GROUP::SetLowestZ(int32_t z) {
    if (layers_.empty()) return;
    int32_t low = 0;
    int32_t high = 0;
    GetZRange(&low, &high);
    ShiftZ(z - low);
}

void LAYER_GROUP::SetMenuOrder(int32_t z) {
    for (int32_t i = 0; i < GetCount(); ++i) {
        // A nonzero order also opens the layer to the element search in Select, which passes over
        // vector layers whose order is still 0.
        if (auto* layer = dynamic_cast<VECTOR_LAYER*>(GetLayer(i))) layer->SetMenuOrder(z);
    }
}

void LAYER_GROUP::RunHandlers(uint32_t atom) {
    // A handler may change the group's pages: hold the layers meanwhile.
    const std::vector<DYNAMIC_OBJECT_REF> layers = layers_;
    for (const DYNAMIC_OBJECT_REF& held : layers) {
        auto* layer = static_cast<KVUI_LAYER*>(held.Get());
        DYNAMIC_OBJECT* handler = layer->GetObjectAttr(atom);
        if (handler == nullptr) continue;
        VARIANT_ARRAY arguments;
        layer->RunHandler(handler, arguments);
    }
}

void LAYER_GROUP::Select() {
    KVUI_INPUT* input = Input();
    COMMON* focused = input != nullptr ? input->GetFocused() : nullptr;
    const bool focusInside = focused != nullptr && focused->CanTakeFocus() && Contains(focused);
    if (!FocusHighlightShown() || focusInside) {
        // With the highlight off or the focus already inside, the focus stays where it is. A
        // repeated call ends here, so ONSELECT runs once per selection.
        if (selected_) return;
        selected_ = true;
        RunHandlers(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT));
        return;
    }
    COMMON* best = nullptr;
    int32_t bestScore = 0;
    for (int32_t i = 0; i < GetCount(); ++i) {
        KVUI_LAYER* layer = GetLayer(i);
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic != nullptr && !graphic->IsVisible()) continue;
        // A focus-taking layer offers its elements only once a page
        // placed it.
        const auto* vector = dynamic_cast<const VECTOR_LAYER*>(layer);
        if (vector != nullptr && vector->GetMenuOrder() == 0) continue;
        ForEachElement(*layer, [&](COMMON& element) {
            if ((element.GetState() & COMMON::SHOWN) == 0) return;
            if (!element.UsesFocus() || !element.CanTakeFocus()) return;
            const int32_t score =
                element.defFocus + ((element.GetState() & COMMON::SELECTED) != 0 ? SELECTED_BONUS : 0);
            // The strict comparison keeps the earlier element on a tie, and the null test lets a
            // negative score win when it is the first. A selected element with defFocus 0 scores
            // 100 and beats an unselected one with 99.
            if (best == nullptr || score > bestScore) {
                best = &element;
                bestScore = score;
            }
        });
    }
    // Without a candidate the group stays unselected and ONSELECT does not run, so a later call
    // can still select it.
    if (best == nullptr) return;
    // A group that is already selected skips the handler but still gets the focus below.
    if (!selected_) {
        selected_ = true;
        RunHandlers(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT));
    }
    if (input != nullptr) input->SetFocus(best);
}

void LAYER_GROUP::Deselect() {
    if (!selected_) return;
    // Cleared before the handlers run, so a handler that calls Deselect again returns at once.
    selected_ = false;
    RunHandlers(GetUiHandlerAtom(UI_HANDLER_NAME::ONDESELECT));
    const std::vector<DYNAMIC_OBJECT_REF> layers = layers_;
    for (const DYNAMIC_OBJECT_REF& held : layers) {
        auto* layer = static_cast<KVUI_LAYER*>(held.Get());
        layer->OnLeave();
        if (!FocusHighlightShown() || !layer->TakesPartInFocus()) continue;
        ForEachElement(*layer, [](COMMON& element) {
            if ((element.GetState() & COMMON::SELECTED) == 0) return;
            VARIANT off;
            off.SetInt(0);
            element.SetProperty(g_showSelection.Get(), off);
            element.Deselect();
        });
    }
}

void LAYER_GROUP::Hide() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr) {
        for (int32_t i = 0; i < GetCount(); ++i) link->ReleaseGenerated(*GetLayer(i));
    }
    // ONDESELECT comes before ONDONE, and both run while the group still counts as active.
    Deselect();
    RunHandlers(ATOM_UI_ONDONE);
    active_ = false;
    const std::vector<DYNAMIC_OBJECT_REF> layers = layers_;
    for (const DYNAMIC_OBJECT_REF& held : layers) static_cast<KVUI_LAYER*>(held.Get())->OnActiveChanged(false);
}

void LAYER_GROUP::SetActive(bool active) {
    // Set before Deselect, so an ONDESELECT handler already sees the new state.
    active_ = active;
    if (!active) Deselect();
    const std::vector<DYNAMIC_OBJECT_REF> layers = layers_;
    for (const DYNAMIC_OBJECT_REF& held : layers) static_cast<KVUI_LAYER*>(held.Get())->OnActiveChanged(active);
}

void LAYER_GROUP::Init(bool notify) {
    // ONINIT runs on the whole group before the first layer is entered.
    RunHandlers(ATOM_UI_ONINIT);
    if (!notify) return;
    const std::vector<DYNAMIC_OBJECT_REF> layers = layers_;
    for (const DYNAMIC_OBJECT_REF& held : layers) static_cast<KVUI_LAYER*>(held.Get())->OnEnter();
}

void LAYER_GROUP::Align(int32_t a, int32_t b, const std::vector<LAYER_ALIGNMENT>& alignments) {
    for (int32_t i = 0; i < GetCount(); ++i) {
        KVLAYER* graphic = GetLayer(i)->GetGraphicLayer();
        if (graphic == nullptr) continue;
        const NODE_SIZE size = graphic->GetSize();
        const int32_t w = size.width;
        const bool given = size_t(i) < alignments.size();
        const int32_t e = given ? alignments[size_t(i)].left : 0;
        // Layers past the end of the list get left 0 and right 2, which stretches them from a to
        // b.
        const int32_t f = given ? alignments[size_t(i)].right : 2;
        int32_t left = a;
        // Modes 0, 1 and 2 choose a, the middle or b. With a = 100 and b = 500, left 1 and right 2
        // give 300 to 500; right 18 is 2 * 8 + 2 and ends at 502.
        if ((e & 3) == 1) left = (a + b) / 2;
        if ((e & 3) == 2) left = b;
        int32_t right = b;
        if ((f & 3) == 0) right = a;
        if ((f & 3) == 1) right = (a + b) / 2;
        right += f >> 3;
        // Mode 3 on one side keeps the layer's width and hangs it on the other edge: with b = 500,
        // width 120, left 3 and right 2, the layer runs from 380 to 500. With 3 on both sides it
        // is stretched from a to b.
        if (e == 3) {
            if (f != 3) left = right - w;
        } else if (f == 3) {
            right = left + w;
        }
        graphic->SetPosition(left, graphic->GetPosition().y);
        graphic->SetSize(right - left, size.height);
    }
}
