// KVUI_SCREEN: the root of the running UI, the script object "screen" and
// the scene renderer of the display. It owns the global namespace with the
// screen's service nodes ("SysConfig", "States", "Settings"), the state
// manager, the input dispatcher, the layer lists, the "ui" model node with
// its commands, the map exclusion areas and the screenshot namer. One
// instance runs at a time, reached through the current-screen pointer.
//
// The application owns the screen and deletes it; the global namespace's
// entry "screen" holds one reference on it until ReleaseUi. Main thread
// only.
#pragma once

#include "basic/held_object.h"
#include "basic/kvstring.h"
#include "graphics/core/scene_renderer.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/markup/definition_chain.h"
#include "ui/description/kvui_namespace.h"
#include "ui/screen/saved_layer_sets.h"
#include "ui/screen/kvui_input.h"
#include "ui/elements/kvui_object.h"
#include "ui/elements/layer/layer_lists.h"
#include "ui/screen/map_exclusion_list.h"
#include "ui/screen/ui_screenshot_namer.h"

#include <cstdint>
#include <memory>
#include <vector>

class CONNECTION_LIST;
template <class KIND>
class PROPERTY_TABLE;
class CSS_LINK;
struct PARSE_NODE;
class UI_PARSER;
class ICSSPARSER;
class ILUA;
class IPERSISTENT_STORAGE;
class KVUI_GLOBAL_NAMESPACE;
class IKVUI_MSGBOX_MANAGER;
class KVUI_MSGBOX_MANAGER;
class KVUI_STATE;
class KVUI_STATE_MANAGER;
class SETTINGS_NODE;
struct GUI_RESIZED;
struct SCREEN_RESTYLE;
struct TICK_PAYLOAD;
class UI_MODEL_NODE;
namespace KVUI_ANIMATION {
class IDIRECTOR;
}

class KVUI_SCREEN : public KVUI_OBJECT, public SCENE_RENDERER, public NAMESPACE_OWNER {
public:
    static constexpr uint32_t KIND = 0;
    // The message that asks the main window to close, and its "no restart"
    // parameter.
    static constexpr uint32_t CLOSE_MESSAGE = 11025;
    static constexpr uintptr_t CLOSE_WITHOUT_RESTART = 3;

    // Builds the screen for the UI of that name and makes it the current
    // screen: the global namespace holds "screen", "SysConfig", "States"
    // and "Settings"; "ui" is registered in the model registry.
    explicit KVUI_SCREEN(const char* uiName);
    // Releases the UI when that was not done, then everything the screen
    // holds, in order.
    ~KVUI_SCREEN() override;

    // --- UI object interface ---
    // Any name of the global namespace.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // "W" and "H" resize the display, the other dimension kept; other
    // members as for any UI object.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // "W" and "H"; the other members are the UI object's.
    static const PROPERTY_TABLE<KVUI_SCREEN>& Properties();
    // The screen's methods: see kvui_screen_methods.cpp.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // 4 for SETMARKER and CAN_SWITCH_STATE, 1 for ISVISIBLE and ISENABLED,
    // else NOT_DECLARED.
    uint32_t QueryCapability(uint32_t member) override;
    bool IsVisible() override { return true; }
    void SetVisible(bool) override {}
    bool IsEnabled() override { return uiEnabled_; }
    // The UI's safety mode: a disabled UI takes no presses (they run the
    // safety-mode click handler) and runs only the stroke handlers marked
    // for it.
    void SetUiEnabled(bool enabled) { uiEnabled_ = enabled; }

    // --- Renderer interface ---
    bool RunsUi() override { return true; }
    // Releases the UI's objects: the states, the bindings, the layers, the
    // global namespace's children; the current-screen pointer becomes null.
    // Harmless when repeated.
    void ReleaseUi() override;
    // Before a frame is drawn every visible layer's cache entry leaves the
    // cache (the layer keeps it), and a layer whose relayout is pending lays
    // out again.
    void OnBeforeRender() override;
    // After it, every shown visible layer puts its entry back in the cache,
    // or gets a new one, for what it rendered.
    void OnAfterRender() override;
    // One frame: the gesture recognisers deliver what they queued, the
    // input dispatcher steps, the shown layers step, the animation
    // director advances the running tweens, and the state change mark
    // moves to the input dispatcher. The script host steps by logic ticks
    // instead (OnLogicTicks).
    void Tick(const TIMER_PAYLOAD& frame) override;
    // A key of the main window (kind 1 down, 2 up) goes to the input
    // dispatcher: 1 when the UI used it. The logical code 0xFFFF (a key
    // without one) becomes the UI's "no key code".
    int32_t HandleKey(int32_t kind, uint32_t logicalKey, uint32_t keyCode) override;

    // --- Loading (ui_loading.cpp) ---
    // Loads the main UI file into the global namespace (a required file:
    // a failure ends the program) and starts the frame timer. True on
    // success; GetLoadResult gives the code.
    bool LoadUi() override;
    int32_t GetLoadResult() const { return loadResult_; }
    // Reads the file into the namespace (null: the global one): 0, or the
    // reader's code (10: not opened). An optional file only answers its
    // code; a required one reports it and ends the program.
    int32_t LoadUiFile(KVUI_NAMESPACE* space, const WSTRING& path, bool optional);
    // Reads the scheme file of the kind (5 the theme's, 6 the common one)
    // into the global namespace; a missing one is no error.
    void ReloadSchemeFile(int32_t kind);
    // A theme change (THEME_CHANGED_EVENT, from construction on): every
    // layer drops what it rendered and the layers' cache entries go, the
    // theme's and the common scheme file are read again, the style sheets
    // are applied again (ApplyCss), and each shown visible layer whose
    // relayout is pending lays out with a new cache entry.
    void OnThemeChanged();
    // Builds one definition by its tag: variables, events, layers, states,
    // observers, user lists (the object, borrowed, or null).
    DYNAMIC_OBJECT* LoadDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition);
    // A layer of the definition's TYPE (VECTOR without one) made in the
    // namespace and added to it; borrowed, or null.
    KVUI_OBJECT* CreateLayerFromDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition);
    // Builds the definition filed under the name, once.
    DYNAMIC_OBJECT* LoadPendingDefinition(KVUI_NAMESPACE& space, uint32_t atom) override;
    // Switches to the first state: a START_STATE variable's state, else
    // the named one, else the default state.
    void StartFirstState(const char* name);
    // Reads the display size, then StartFirstState.
    void Start(const char* firstState) override;

    // --- Namespaces ---
    KVUI_NAMESPACE* GetGlobalNamespace() override;
    DYNAMIC_OBJECT* GetCurrentState() override;
    // Method calls on the global namespace are the screen's.
    int32_t CallScreenMethod(uint32_t member, CALL_ARGS& frame) override;
    KVUI_GLOBAL_NAMESPACE* GetGlobal() const { return global_.get(); }
    // The namespace that receives created objects; the global one except
    // while a nested definition loads.
    KVUI_NAMESPACE* GetCurrentNamespace() const { return currentNamespace_; }
    void SetCurrentNamespace(KVUI_NAMESPACE* space);

    // --- Layers (UI objects of kind 1), kept by the layers themselves ---
    // Every live layer, sorted by address, and the layers on screen, the
    // highest z first.
    LAYER_LISTS& GetLayerLists() { return layers_; }
    const std::vector<KVUI_LAYER*>& GetAllLayers() const { return layers_.GetAll(); }
    const std::vector<KVUI_LAYER*>& GetShownLayers() const { return layers_.GetShown(); }
    // A new layer (one reference) of the type: SOLID, PIXEL, VECTOR or DISABLE
    // (layers/layer_factory.cpp); null for any other type atom.
    virtual KVUI_OBJECT* CreateLayer(uint32_t type, uint32_t name, KVUI_NAMESPACE* space);
    // A hidden layer leaves the shown layers (see LAYER_LISTS).
    void RemoveLayerFromList(KVUI_LAYER* layer) { layers_.RemoveShownLayer(layer); }
    // Every layer, in the list's order, is made inactive (and hides).
    void HideAllLayers();
    // Every live layer, in the list's order, each held once.
    std::vector<DYNAMIC_OBJECT_REF> HoldAllLayers() const;
    // CreateLayer in the namespace (the current one for null); an unnamed
    // layer gets the name, the screen as its parent and the namespace as
    // the home of its named elements, and its graphic is placed at 0,0 in
    // the GUI's size. Null when none was made.
    KVUI_OBJECT* CreateAndAttachLayer(uint32_t type, uint32_t name, KVUI_NAMESPACE* space);
    // Sizes the layer's graphic to the screen less the right and bottom
    // margins (see FitLayerToArea); false when it already had that size.
    bool FitLayerToScreen(KVUI_LAYER& layer, int32_t rightMargin, int32_t bottomMargin);

    // --- Debug layer (debug_layer.cpp) ---
    // Gives the state the debug layer "zep_dbglayer", made and shown in the
    // global namespace by the first state that asks: a VECTOR layer placed
    // and sized by the section "debug", one TEXT per configured line (a
    // line in parentheses bound to its expression), and a background
    // SPRITE unless the colour is the default. A layer that cannot be made
    // leaves the state without it.
    void SetUpDebugLayer(KVUI_STATE& state);

    // --- Owned members ---
    KVUI_STATE_MANAGER& GetStateManager() { return *states_; }
    KVUI_MSGBOX_MANAGER& GetMsgboxManager() { return *msgboxes_; }
    KVUI_INPUT& GetInput() { return input_; }
    SETTINGS_NODE& GetSettings() { return *settings_; }
    MAP_EXCLUSION_LIST& GetMapExclusions() { return mapExclusions_; }
    UI_SCREENSHOT_NAMER& GetScreenshotNamer() { return screenshotNamer_; }
    UI_MODEL_NODE* GetUiNode() const { return uiNode_.get(); }
    CSS_LINK* GetCssLink() const { return cssLink_.get(); }
    ILUA* GetScriptHost() const { return lua_.Get(); }
    // The main UI file: "ui/<name>.ui" in the theme folder (or the common
    // one); empty without a theme manager.
    const WSTRING& GetUiFilePath() const { return uiFilePath_; }
    // The first named state that reached the screen; 0 until then.
    uint32_t GetDefaultState() const { return defaultState_; }
    void NoteDefaultState(uint32_t state) override;
    // A new KVUI_STATE (with the base's settings) and UI_OBSERVER for
    // scripts; MergeState merges one state's settings into another.
    DYNAMIC_OBJECT* NewState(DYNAMIC_OBJECT* base) override;
    DYNAMIC_OBJECT* NewObserver() override;
    void MergeState(DYNAMIC_OBJECT* target, DYNAMIC_OBJECT* source) override;
    const CSTRING& GetSafetyModeClickHandler() const { return safetyModeClickHandler_; }
    // The object the handler's name finds in the root namespace (as
    // FindRootObjectByName finds it); null for an empty name.
    DYNAMIC_OBJECT* GetSafetyModeClickHandlerObject();
    // The layer sets "SAVE_LAYERS" keeps; "DROP_STATE" forgets one (a null
    // key: the last unnamed save).
    SAVED_LAYER_SETS& GetSavedLayers() { return savedLayers_; }
    void DropSavedLayers(const char* key) { savedLayers_.Drop(key); }

    // --- Commands of the "ui" node ---
    int32_t AddMapExclusionArea(int32_t top, int32_t left, int32_t width, int32_t height, bool present);
    void UpdateMapExclusionArea(int32_t id, int32_t top, int32_t left, int32_t width, int32_t height, bool present);
    void RemoveMapExclusionArea(int32_t id);
    // The element's area takes its place on screen again; without an
    // element every element's area does.
    void UpdateMapExclusionAreas(KVUI_OBJECT* element);
    // An element that is released takes its area out.
    void RemoveMapExclusionArea(const KVUI_OBJECT* element) { mapExclusions_.RemoveElementArea(element); }
    // Fires the screenshot request of a script; refused for a path that
    // leaves its folder.
    void RequestScreenshot(const CSTRING& path);

    // True after "HIDE" asked for the main window to be hidden.
    bool IsWindowHidden() const { return windowHidden_; }

    // --- Style sheets (screen_restyle.cpp) ---
    // The screen's style sheets, or null.
    ICSSPARSER* GetStyleSheets() const;
    // Applies the style sheets' rules again to the whole UI.
    void Restyle();
    // Reads the display size anew, lets the sheets decide their conditions
    // again, restyles every layer (a layer of the old display's size takes
    // the new one) and ends with the sheets' EndRestyle.
    void ApplyCss(ICSSPARSER& sheets);
    // The layer and its elements get the merged rules that match their
    // descriptions; each element's CSS state is stored in its description
    // for the walk.
    void RestyleLayer(KVUI_LAYER& layer, SCREEN_RESTYLE& restyle);
    void OnGuiResized(const GUI_RESIZED* size);
    // The GUI turned: with an orientation reported, ORIENTATION_CHANGE_BEGIN
    // goes to the screen, the rules are applied again, the scripts
    // "sc_on_mode_m<orientation>" and "sc_on_mode_change" run when they
    // exist, the frame is prepared, and ORIENTATION_CHANGE_ENDED follows.
    void OnOrientationChanged(const int32_t* reported);

    // The working store of every attribute chain applied on this screen.
    ATTRIBUTE_APPLY_SCRATCH& GetApplyScratch() { return applyScratch_; }

protected:
    // The top-level tags of a UI file, entered in the tag table.
    friend struct SCREEN_DEFINITION_TAGS;

    // A LAYER definition's layer with its tree; the screen alone makes the
    // bare layer (CreateLayerFromDefinition). Borrowed, or null.
    virtual KVUI_OBJECT* LoadLayerDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition);

private:
    // Reads the parser's input into the namespace: the reader's code.
    int32_t LoadParsedFile(KVUI_NAMESPACE& space, UI_PARSER& parser);
    void LoadStateDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition);
    DYNAMIC_OBJECT* LoadObserverDefinition(KVUI_NAMESPACE& space, PARSE_NODE& definition);
    // A `userlist` definition's list, built by the user-list service,
    // named and added; null without the service or a list.
    DYNAMIC_OBJECT* LoadUserListDefinition(KVUI_NAMESPACE& space, const PARSE_NODE& definition);
    // The pass after a file: pending observers that start are built, and
    // layer attributes that hold names get the objects named.
    void BindLoadedReferences(KVUI_NAMESPACE& space);
    // The frame timer (Tick) and the listener of the frame pacer's logic
    // ticks (OnLogicTicks), in the connection list.
    void AddTickTimer();
    // Visible layers whose relayout is pending lay out again.
    void LayOutPendingLayers();
    void OnTickTimer(const TIMER_PAYLOAD* frame);
    // The script host advances by the logic ticks of a frame: delayed
    // calls and collector work follow the logic tick, whatever the frame
    // rate.
    void OnLogicTicks(const TICK_PAYLOAD* ticks);
    // The listeners of the display's changes, in the connection list.
    void ConnectDisplayListeners();
    void OnThemeChangedEvent(const uint8_t* reloadCss);
    // The screen becomes the current one when there is none.
    void MakeCurrentWhenNone();

    // The methods of the screen itself (the others are forwarded).
    int32_t CallCreate(CALL_ARGS& frame);
    int32_t CallExit();
    int32_t CallDropState(CALL_ARGS& frame);
    int32_t CallHide();
    int32_t CallGetNodesByTagName(CALL_ARGS& frame);
    // Adds the object under its name to the global namespace, with a new
    // reference.
    void AddGlobal(DYNAMIC_OBJECT* object);
    void ResolveUiFilePath(const char* uiName);
    // Asks the display for a new size.
    void ResizeDisplay(int32_t width, int32_t height);
    // The debug layer with its lines, added to the global namespace and
    // shown; null when it could not be made.
    KVUI_LAYER* BuildDebugLayer(uint32_t name);
    KVUI_MSGBOX_MANAGER* AcquireMsgboxManager();

    MAP_EXCLUSION_LIST mapExclusions_;
    KVUI_INPUT input_;
    HELD_OBJECT<KVUI_STATE_MANAGER> states_;
    // The message-box service, looked up while the screen is built; the
    // screen makes a manager of its own when the repository has none.
    SERVICE_REF<IKVUI_MSGBOX_MANAGER> msgboxService_;
    std::unique_ptr<KVUI_MSGBOX_MANAGER> ownMsgboxes_;
    KVUI_MSGBOX_MANAGER* msgboxes_ = nullptr;
    UI_SCREENSHOT_NAMER screenshotNamer_;
    bool uiEnabled_ = false;
    CSTRING safetyModeClickHandler_;
    SAVED_LAYER_SETS savedLayers_;
    HELD_OBJECT<SETTINGS_NODE> settings_;
    SERVICE_REF<ILUA> lua_;
    SERVICE_REF<KVUI_ANIMATION::IDIRECTOR> director_;   // ticked every frame; emptied by ReleaseUi
    SERVICE_REF<IPERSISTENT_STORAGE> persistentVars_;   // opened by the screen, closed at its end
    std::unique_ptr<CSS_LINK> cssLink_;
    HELD_OBJECT<KVUI_GLOBAL_NAMESPACE> global_;
    KVUI_NAMESPACE* currentNamespace_ = nullptr;   // borrowed
    LAYER_LISTS layers_;
    std::unique_ptr<UI_MODEL_NODE> uiNode_;
    bool uiNodeRegistered_ = false;
    uint32_t defaultState_ = 0;
    WSTRING uiFilePath_;
    bool windowHidden_ = false;
    ATTRIBUTE_APPLY_SCRATCH applyScratch_;
    std::unique_ptr<UI_PARSER> loader_;
    int32_t loadResult_ = 0;
    uint32_t buildingName_ = 0;   // the definition being built now
    std::unique_ptr<CONNECTION_LIST> connections_;
};

// The screen that runs the UI (borrowed), or null.
KVUI_SCREEN* GetCurrentScreen();
