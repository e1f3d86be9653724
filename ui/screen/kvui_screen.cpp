#include "ui/screen/kvui_screen.h"

#include "ui/elements/animation/animation_director.h"

#include "graphics/core/kvlayer.h"
#include "ui/elements/layer/kvui_layer.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/config_text_lookup.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/ilua.h"
#include "kvcore/interface/ipersistent_storage.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/ievent_server.h"
#include "ui/description/markup/css_link.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/slots.h"
#include "ui/description/ui_parser.h"
#include "ui/description/expressions/ui_script_context.h"
#include "kvcore/implementation/connection_list.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/layer/layer_cache_entry.h"
#include "ui/elements/layer/layer_coordinates.h"
#include "ui/elements/property_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/states/state_debug_layer.h"
#include "kvcore/implementation/kernel_clock.h"
#include "platform/window_types.h"
#include "ui/screen/focus_node.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/screen_lookups.h"
#include "ui/screen/settings_node.h"
#include "ui/screen/sysconfig_node.h"
#include "ui/screen/ui_model_node.h"

#include <algorithm>

namespace {

KVUI_SCREEN* g_currentScreen = nullptr;

// The theme folder, and the common folder, of ITHEME_MANAGER::ResolvePath.
constexpr int32_t THEME_FOLDER = 1;
constexpr int32_t COMMON_FOLDER = 2;

}  // namespace

KVUI_SCREEN* GetCurrentScreen() { return g_currentScreen; }

KVUI_SCREEN::KVUI_SCREEN(const char* uiName)
    : KVUI_OBJECT(KIND), SCENE_RENDERER(uiName), states_(new KVUI_STATE_MANAGER()),
      msgboxes_(AcquireMsgboxManager()), settings_(new SETTINGS_NODE()) {
    LinkScreenAtoms();
    layers_ = LAYER_LISTS(GetRoot());
    lua_.Acquire();
    // The running tweens live as long as the screen holds the director.
    director_.Acquire();
    cssLink_ = std::make_unique<CSS_LINK>(this);
    global_.reset(new KVUI_GLOBAL_NAMESPACE(this));
    global_->SetCssLink(cssLink_.get());
    // The scripts' root environment: the host's globals, "lua" in the
    // namespace.
    if (ILUA* host = lua_.Get()) global_->SetEnvironment(UI_SCRIPT_CONTEXT::CreateRoot(*global_, host));
    SetCurrentNamespace(global_.get());
    SetGlobalUiNamespace(global_.get());
    uiNode_ = std::make_unique<UI_MODEL_NODE>(*this);

    SetStaticName("screen");
    AddGlobal(this);
    GetPropertyBindings();
    ResolveUiFilePath(uiName);

    if (ISYSMODEL* registry = GetSysModel()) {
        registry->SetChild(uiNode_.get(), "ui");
        uiNodeRegistered_ = true;
    }
    input_.Configure(*this);
    uiNode_->AddSpriteCommand();
    global_->AddChild(new SYSCONFIG_NODE());
    global_->AddChild(new BUILTIN_OBJECT());
    // The sprite the scripts use by name, in no layer.
    global_->AddChild(SPRITE::ConstructGlobal());
    AddGlobal(&input_.GetGestures());
    input_.SetScreen(this);
    global_->AddChild(new FOCUS_NODE(input_));
    msgboxes_->SetFocusSource([this]() -> DYNAMIC_OBJECT* { return input_.GetFocused(); });
    msgboxes_->SetFocusTarget([this](DYNAMIC_OBJECT* element) { input_.SetFocus(static_cast<COMMON*>(element)); });
    states_->SetStaticName("States");
    AddGlobal(states_.get());
    AddGlobal(settings_.get());
    AddGlobal(&input_.GetEventObject());
    uiNode_->SetChild(&input_.GetTooltipTextModel(), "__tooltip_text");
    uiNode_->SetChild(&input_.GetTooltipTypeModel(), "__tooltip_type");
    if (ICSSPARSER* parser = cssLink_->GetParser()) global_->AddChild(parser->CreateParamObject());
    uiNode_->AddScreenCommands();

    uiEnabled_ = true;
    WSTRING handler;
    if (!ReadConfigText(u"interface", u"on_separated_safety_mode_click", &handler)) {
        handler = WSTRING::ConstructLiteral(u"sc_separated_safety_mode_click");
    }
    safetyModeClickHandler_ = handler.ToNarrow();

    connections_ = std::make_unique<CONNECTION_LIST>();
    ConnectDisplayListeners();

    states_->SetScreen(this);
    g_currentScreen = this;
    // The persistent variables, before any UI file is read.
    if (persistentVars_.Acquire()) persistentVars_->Open(global_.get());
    // New states get the debug layer of this screen.
    SetStateDebugLayerSetUp([this](KVUI_STATE& state) { SetUpDebugLayer(state); });
}

KVUI_SCREEN::~KVUI_SCREEN() {
    SetStateDebugLayerSetUp(nullptr);
    // The frame timer ends first.
    if (connections_ != nullptr) connections_->Clear(2);
    if (uiNodeRegistered_) {
        if (ISYSMODEL* registry = GetSysModel()) registry->RemoveChild("ui");
    }
    // What the layers rendered goes from the object cache.
    for (KVUI_LAYER* layer : layers_.GetAll()) layer->DropRendered();
    LAYER_CACHE_ENTRY::ReleaseIndex();
    if (global_->GetChildCount() > 0) ReleaseUi();
    if (persistentVars_.Get() != nullptr) persistentVars_->Close();
    persistentVars_.Release();
    global_->SetCssLink(nullptr);
    cssLink_.reset();
    if (UI_SCRIPT_CONTEXT::GetCurrentLoader() == loader_.get()) UI_SCRIPT_CONTEXT::SetCurrentLoader(nullptr);
    loader_.reset();
    uiNode_.reset();
    DeletePropertyBindings();
    layers_.Clear();
    if (GetCurrentUiNamespace() == currentNamespace_) SetCurrentUiNamespace(nullptr);
    if (GetGlobalUiNamespace() == global_.get()) SetGlobalUiNamespace(nullptr);
    currentNamespace_ = nullptr;
    global_.reset();
    lua_.Release();
    settings_.reset();
    states_.reset();
    // The service may outlive the screen: it keeps no way back to it.
    msgboxes_->SetFocusSource(nullptr);
    msgboxes_->SetFocusTarget(nullptr);
    if (g_currentScreen == this) g_currentScreen = nullptr;
}

KVUI_MSGBOX_MANAGER* KVUI_SCREEN::AcquireMsgboxManager() {
    if (msgboxService_.Acquire()) {
        if (auto* manager = dynamic_cast<KVUI_MSGBOX_MANAGER*>(msgboxService_.Get())) return manager;
        msgboxService_.Release();
    }
    ownMsgboxes_ = std::make_unique<KVUI_MSGBOX_MANAGER>();
    return ownMsgboxes_.get();
}

void KVUI_SCREEN::MakeCurrentWhenNone() {
    if (g_currentScreen == nullptr) g_currentScreen = this;
}

void KVUI_SCREEN::AddGlobal(DYNAMIC_OBJECT* object) {
    object->AddRef();
    global_->AddChild(object);
}

void KVUI_SCREEN::ResolveUiFilePath(const char* uiName) {
    SERVICE_REF<ITHEME_MANAGER> themes;
    if (!themes.Acquire()) return;
    WSTRING name = WSTRING::ConstructLiteral(u"ui\\");
    const WSTRING wideName = WSTRING::ConstructFromNarrow(uiName, int32_t(std::char_traits<char>::length(uiName)));
    name.AppendChars(wideName.GetText(), wideName.GetLength());
    name.AppendCStr(u".ui");
    const bool common = ReadConfigBool(u"other", u"ui_main_commonpath", false);
    themes->ResolvePath(uiFilePath_, name, common ? COMMON_FOLDER : THEME_FOLDER);
    uiFilePath_.NormalizePath();
}

KVUI_NAMESPACE* KVUI_SCREEN::GetGlobalNamespace() { return global_.get(); }

DYNAMIC_OBJECT* KVUI_SCREEN::GetCurrentState() { return states_->GetCurrentState(); }

void KVUI_SCREEN::SetCurrentNamespace(KVUI_NAMESPACE* space) {
    currentNamespace_ = space != nullptr ? space : global_.get();
    SetCurrentUiNamespace(currentNamespace_);
}

void KVUI_SCREEN::NoteDefaultState(uint32_t state) {
    if (defaultState_ == 0) defaultState_ = state;
}

bool KVUI_SCREEN::GetProperty(uint32_t member, VARIANT& out) { return global_->ResolveValue(member, out); }

bool KVUI_SCREEN::SetProperty(uint32_t member, const VARIANT& value) {
    return Properties().Set(*this, member, value) || KVUI_OBJECT::SetProperty(member, value);
}

const PROPERTY_TABLE<KVUI_SCREEN>& KVUI_SCREEN::Properties() {
    using S = KVUI_SCREEN;
    using V = const VARIANT&;
    static const PROPERTY<S> entries[] = {
        {"W", ATOM_SCREEN_W, PROPERTY_TYPE::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.ResizeDisplay(v.AsInt(), e.GetScreenHeight());
             return true;
         },
         nullptr},
        {"H", ATOM_SCREEN_H, PROPERTY_TYPE::INT, nullptr,
         [](S& e, uint32_t, V v) {
             e.ResizeDisplay(e.GetScreenWidth(), v.AsInt());
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<S> table(entries);
    return table;
}

void KVUI_SCREEN::ResizeDisplay(int32_t width, int32_t height) {
    SetScreenSize(width, height);
    SERVICE_REF<IGUI> gui;
    if (gui.AcquireExisting()) gui->Resize(width, height);
}

uint32_t KVUI_SCREEN::QueryCapability(uint32_t member) {
    switch (member) {
    case ATOM_SCREEN_SETMARKER:
    case ATOM_SCREEN_CAN_SWITCH_STATE:
        return CAN_CALL;
    case ATOM_SCREEN_ISVISIBLE:
    case ATOM_SCREEN_ISENABLED:
        return CAN_READ;
    default:
        return NOT_DECLARED;
    }
}

KVUI_OBJECT* KVUI_SCREEN::CreateAndAttachLayer(uint32_t type, uint32_t name, KVUI_NAMESPACE* space) {
    if (space == nullptr) space = currentNamespace_;
    KVUI_OBJECT* layer = CreateLayer(type, name, space);
    if (layer == nullptr) return nullptr;
    if (layer->GetNameAtom() == 0) layer->SetNameAtom(name);
    if (layer->GetKind() != KVUI_LAYER::KIND) return layer;
    auto* made = static_cast<KVUI_LAYER*>(layer);
    // The screen is the layer's parent (events bubble on to it), and the
    // namespace receives its named elements.
    made->SetParent(this);
    made->SetNamespace(space);
    // A new layer covers the display until its description places it.
    if (KVLAYER* graphic = made->GetGraphicLayer()) {
        graphic->SetPosition(0, 0);
        SERVICE_REF<IGUI> gui;
        if (gui.AcquireExisting()) graphic->SetSize(gui->GetGuiWidth(), gui->GetGuiHeight());
    }
    return layer;
}

bool KVUI_SCREEN::FitLayerToScreen(KVUI_LAYER& layer, int32_t rightMargin, int32_t bottomMargin) {
    const platform::RECT area{0, 0, GetScreenWidth(), GetScreenHeight()};
    return FitLayerToArea(layer, area, rightMargin, bottomMargin);
}

int32_t KVUI_SCREEN::AddMapExclusionArea(int32_t top, int32_t left, int32_t width, int32_t height, bool present) {
    return mapExclusions_.AddArea(top, left, width, height, present);
}

void KVUI_SCREEN::UpdateMapExclusionArea(int32_t id, int32_t top, int32_t left, int32_t width, int32_t height,
                                         bool present) {
    mapExclusions_.UpdateArea(id, top, left, width, height, present);
}

void KVUI_SCREEN::RemoveMapExclusionArea(int32_t id) { mapExclusions_.RemoveArea(id); }

void KVUI_SCREEN::UpdateMapExclusionAreas(KVUI_OBJECT* element) {
    if (element != nullptr) {
        mapExclusions_.UpdateElementArea(element);
    } else {
        mapExclusions_.UpdateElementAreas();
    }
}

void KVUI_SCREEN::RequestScreenshot(const CSTRING& path) {
    RequestUiScreenshot(GetGlobalEventServer(), screenshotNamer_,
                        std::string(path.GetText(), size_t(path.GetLength())));
}

int32_t KVUI_SCREEN::HandleKey(int32_t kind, uint32_t logicalKey, uint32_t keyCode) {
    constexpr uint32_t UNTRANSLATED_KEY = 0xFFFF;
    const int32_t code = logicalKey == UNTRANSLATED_KEY ? KVUI_INPUT::NO_KEY_CODE : int32_t(logicalKey);
    return input_.OnKey(kind, code, int32_t(keyCode)) ? 1 : 0;
}

std::vector<DYNAMIC_OBJECT_REF> KVUI_SCREEN::HoldAllLayers() const {
    std::vector<DYNAMIC_OBJECT_REF> held;
    held.reserve(layers_.GetAll().size());
    for (KVUI_LAYER* layer : layers_.GetAll()) held.emplace_back(layer);
    return held;
}

void KVUI_SCREEN::HideAllLayers() {
    // A layer that hides may take others with it: walk a copy that holds
    // them.
    for (const DYNAMIC_OBJECT_REF& held : HoldAllLayers()) static_cast<KVUI_LAYER*>(held.Get())->OnActiveChanged(false);
}

void KVUI_SCREEN::ReleaseUi() {
    SetStateDebugLayerSetUp(nullptr);
    // Handlers that run while the UI goes cannot call back into the
    // half-released screen through its namespace.
    global_->SetFrozen(true);
    // Running tweens let go of their objects while the UI still stands.
    if (KVUI_ANIMATION::IDIRECTOR* director = director_.Get()) director->Clear();
    states_->Close();
    input_.ReleaseUi();
    // The focus goes, and the listeners' script functions go before the
    // script host does.
    input_.Shutdown();
    {
        // Layers may leave the lists, and their last holders, while they
        // let go: walk a copy that holds them.
        const std::vector<DYNAMIC_OBJECT_REF> layers = HoldAllLayers();
        for (const DYNAMIC_OBJECT_REF& held : layers) static_cast<KVUI_LAYER*>(held.Get())->RemoveAllBindings();
        if (PROPERTY_BINDINGS* bindings = FindPropertyBindings()) bindings->Clear();
        for (const DYNAMIC_OBJECT_REF& held : layers) static_cast<KVUI_LAYER*>(held.Get())->SetVisible(false);
    }
    layers_.Clear();
    // Handlers that ran while the layers went may have added listeners.
    input_.GetListeners().Clear();
    global_->ReleaseChildren();
    if (ICSSPARSER* parser = cssLink_ != nullptr ? cssLink_->GetParser() : nullptr) parser->Clear();
    uiNode_->ClearWatched();
    global_->SetFrozen(false);
    if (g_currentScreen == this) g_currentScreen = nullptr;
}

void KVUI_SCREEN::OnBeforeRender() {
    for (KVUI_LAYER* layer : layers_.GetAll()) {
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic != nullptr && graphic->IsVisible()) layer->ParkCacheEntry();
    }
    LayOutPendingLayers();
}

void KVUI_SCREEN::LayOutPendingLayers() {
    bool relayoutPending = false;
    for (const KVUI_LAYER* layer : layers_.GetAll()) {
        relayoutPending = relayoutPending || layer->IsRelayoutPending();
    }
    if (!relayoutPending) return;
    // Over a copy that holds the layers: a relayout may make or drop them.
    for (const DYNAMIC_OBJECT_REF& held : HoldAllLayers()) {
        auto* layer = static_cast<KVUI_LAYER*>(held.Get());
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic == nullptr || !graphic->IsVisible() || !layer->IsRelayoutPending()) continue;
        layer->ClearRelayoutPending();
        layer->Relayout();
    }
}

void KVUI_SCREEN::OnAfterRender() {
    for (KVUI_LAYER* layer : layers_.GetShown()) {
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic != nullptr && graphic->IsVisible()) layer->RestoreCacheEntry();
    }
}

void KVUI_SCREEN::Tick(const TIMER_PAYLOAD& frame) {
    input_.GetGestures().Flush();
    input_.Tick();
    // By index over the live list: a layer's step may change it, and the
    // layer that moves into a left layer's place steps next frame.
    const std::vector<KVUI_LAYER*>& shown = layers_.GetShown();
    for (size_t i = 0; i < shown.size(); ++i) {
        KVUI_LAYER* layer = shown[i];
        const KVLAYER* graphic = layer->GetGraphicLayer();
        if (graphic == nullptr || graphic->IsVisible()) layer->Tick(frame);
    }
    if (KVUI_ANIMATION::IDIRECTOR* director = director_.Get()) director->Tick();
    // Media values the style sheets read changed: their conditions are
    // decided again and the rules applied anew.
    if (ICSSPARSER* sheets = GetStyleSheets(); sheets != nullptr && sheets->IsReevaluationRequested()) {
        ApplyCss(*sheets);
    }
    states_->StepAnimation();
    if (states_->TakeStateChanged()) input_.RequestRefocus();
    // The focus is judged by where the next frame draws the elements: a
    // layer just shown has no sizes before its layout.
    LayOutPendingLayers();
    input_.StepFocus(KernelTickCount64());
}
