// Re-applying the style sheets to the whole UI: after a change of the
// display size, the orientation, the theme or the media the sheets' rules
// depend on, every layer and element gets the merged rules that match its
// description again.
#include "ui/screen/screen_restyle.h"
#include "ui/elements/style_reapplier.h"

#include "graphics/core/kvlayer.h"
#include "graphics/gui.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/markup/css_link.h"
#include "ui/description/root_objects.h"
#include "ui/description/styles/css_facade.h"
#include "ui/description/styles/css_selector.h"
#include "ui/elements/common.h"
#include "ui/elements/element_attribute_applier.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/styled_group.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/kvui_screen.h"

#include <cstdio>
#include <memory>

namespace {

COMMON* AsElement(const DYNAMIC_OBJECT_REF& held) { return static_cast<COMMON*>(held.Get()); }

bool IsAncestorOrParent(const COMMON* candidate, const COMMON& element) {
    for (const COMMON* walk = element.GetParentElement(); walk != nullptr; walk = walk->GetParentElement()) {
        if (walk == candidate) return true;
    }
    return false;
}

void StoreCssState(COMMON& element, uint16_t state) {
    if (PARSE_NODE* node = element.GetDescriptionNode()) node->state = state;
}

void RestyleElement(COMMON& element, KVUI_NAMESPACE* scope, SCREEN_RESTYLE& restyle);

// The walk's merge state for the descriptions an element keeps.
class MERGE_REAPPLIER final : public STYLE_REAPPLIER {
public:
    MERGE_REAPPLIER(RESTYLE_CONTEXT& merge, KVUI_NAMESPACE* scope) : merge_(merge), scope_(scope) {}
    int32_t ApplyMerged(ATTRIBUTE_APPLIER& applier, PARSE_NODE* node) override { return merge_.ApplyMerged(applier, node); }
    KVUI_NAMESPACE* GetScope() override { return scope_; }

private:
    RESTYLE_CONTEXT& merge_;
    KVUI_NAMESPACE* scope_;
};

// The members of the group take their merged rules, each element once,
// then the group is laid out again when it waits for that.
void RestyleGroup(STYLED_GROUP& group, KVUI_NAMESPACE* scope, SCREEN_RESTYLE& restyle) {
    if (!restyle.visitedGroups.insert(&group).second) return;
    group.AddUse();
    for (int32_t i = 0; i < group.GetMemberCount(); ++i) {
        DYNAMIC_OBJECT* member = group.GetMember(i);
        if (member == nullptr || member->GetKind() != COMMON::KIND) continue;
        RestyleElement(*static_cast<COMMON*>(member), scope, restyle);
    }
    group.RelayoutAfterRestyle();
    group.ReleaseUse();
}

void RestyleElement(COMMON& element, KVUI_NAMESPACE* scope, SCREEN_RESTYLE& restyle) {
    if (!restyle.styledElements.insert(&element).second) return;
    DYNAMIC_OBJECT_REF hold(&element);
    while (!restyle.ancestors.empty() && !IsAncestorOrParent(AsElement(restyle.ancestors.back()), element)) {
        StoreCssState(*AsElement(restyle.ancestors.back()), 0);
        restyle.ancestors.pop_back();
    }
    const uint16_t state = CssStateOfElement(element);
    StoreCssState(element, state);
    if (state != 0) restyle.ancestors.emplace_back(&element);
    {
        // A member of an element group is written through its group (it
        // places it by its origin or keeps the value for its rebuild).
        std::unique_ptr<ATTRIBUTE_APPLIER> applier = MakeElementAttributeApplier(scope, element);
        restyle.merge.ApplyMerged(*applier, element.GetDescriptionNode());
    }
    element.OnStyled();
    {
        MERGE_REAPPLIER styles(restyle.merge, scope);
        element.ReapplyStyles(styles);
    }
    if (STYLED_GROUP* group = element.GetStyledGroup()) RestyleGroup(*group, scope, restyle);
}

}  // namespace

uint16_t CssStateOfElement(COMMON& element) {
    const uint32_t flags = element.GetState();
    uint16_t state = 0;
    if ((flags & COMMON::PRESSED) != 0) state |= CSS_STATE_ACTIVE;
    if ((flags & COMMON::FOCUSED) != 0) state |= CSS_STATE_FOCUS;
    if ((flags & COMMON::ENABLED) == 0) state |= CSS_STATE_DISABLED;
    return state;
}

ICSSPARSER* KVUI_SCREEN::GetStyleSheets() const {
    return cssLink_ != nullptr ? cssLink_->GetParser() : nullptr;
}

void KVUI_SCREEN::Restyle() {
    if (ICSSPARSER* sheets = GetStyleSheets()) ApplyCss(*sheets);
}

void KVUI_SCREEN::OnGuiResized(const GUI_RESIZED* /*size*/) { Restyle(); }

void KVUI_SCREEN::OnOrientationChanged(const int32_t* /*reported*/) {
    SERVICE_REF<IGUI> gui;
    const int32_t orientation = gui.AcquireExisting() ? gui->GetCurrentOrientationMode() : 0;
    if (orientation == 0) return;
    ORIENTATION_EVENT begin(UI_EVENT_ORIENTATION_CHANGE_BEGIN);
    input_.DispatchEvent(begin, this);
    Restyle();
    char name[32];
    std::snprintf(name, sizeof name, "sc_on_mode_m%d", int(orientation));
    for (const char* handler : {static_cast<const char*>(name), "sc_on_mode_change"}) {
        if (DYNAMIC_OBJECT* script = FindRootObjectByName(handler)) DYNAMIC_OBJECT::InvokeNoArgs(script);
    }
    OnBeforeRender();
    ORIENTATION_EVENT ended(UI_EVENT_ORIENTATION_CHANGE_ENDED);
    input_.DispatchEvent(ended, this);
}

void KVUI_SCREEN::ApplyCss(ICSSPARSER& sheets) {
    CSS_CONTEXT parts{};
    sheets.GetParts(parts);
    if (parts.index == nullptr) return;
    SCREEN_RESTYLE restyle(*parts.index);
    restyle.oldWidth = GetScreenWidth();
    restyle.oldHeight = GetScreenHeight();
    SERVICE_REF<IGUI> gui;
    if (gui.AcquireExisting() && gui->GetGuiWidth() > 0 && gui->GetGuiHeight() > 0) {
        SetScreenSize(gui->GetGuiWidth(), gui->GetGuiHeight());
    }
    restyle.newWidth = GetScreenWidth();
    restyle.newHeight = GetScreenHeight();
    // The sheets decide their conditions over the media values of now.
    sheets.Reapply();
    // Over a copy, each layer held while it is styled: a write may add or
    // drop layers.
    const std::vector<KVUI_LAYER*> layers = layers_.GetAll();
    for (KVUI_LAYER* layer : layers) {
        DYNAMIC_OBJECT_REF hold(layer);
        RestyleLayer(*layer, restyle);
    }
    sheets.EndRestyle();
}

void KVUI_SCREEN::RestyleLayer(KVUI_LAYER& layer, SCREEN_RESTYLE& restyle) {
    KVLAYER* graphic = layer.GetGraphicLayer();
    if (graphic != nullptr && restyle.oldWidth != 0 && restyle.oldHeight != 0) {
        const NODE_SIZE size = graphic->GetSize();
        if (size.width == restyle.oldWidth && size.height == restyle.oldHeight) {
            graphic->SetSize(restyle.newWidth, restyle.newHeight);
        }
    }
    KVUI_NAMESPACE* scope = GetGlobalNamespace();
    {
        LAYER_ATTRIBUTE_APPLIER applier(scope, &layer);
        restyle.merge.ApplyMerged(applier, layer.GetDescriptionNode());
    }
    // The layer's list holds its elements and their children in order;
    // sub-layers are restyled from the list of all layers, members of an
    // element group with their group.
    for (int32_t i = 0; i < layer.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* object = layer.GetChild(i);
        if (object == nullptr || object->GetKind() != COMMON::KIND) continue;
        RestyleElement(*static_cast<COMMON*>(object), scope, restyle);
    }
    for (const DYNAMIC_OBJECT_REF& ancestor : restyle.ancestors) StoreCssState(*AsElement(ancestor), 0);
    restyle.ancestors.clear();
}
