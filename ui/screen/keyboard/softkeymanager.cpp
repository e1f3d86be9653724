/*
 * Brings the keyboard manager into being, wires its models and commands together and takes it down
 * again. A start-up hook looks the service up, which makes the factory construct it; the
 * constructor attaches the commands to the keyboard node and books a ContentReady callback. That
 * callback runs Init, which publishes the node, fills the models, reads the panels, hooks the
 * models and loads the first panel, in an order where later steps rely on earlier ones. Afterwards
 * a change of the type model loads a matching panel through its hook. The node and the hooks work
 * with plain pointers into the manager, so the destructor detaches them before the objects behind
 * them go.
 */
#include "ui/screen/keyboard/softkeymanager.h"

#include <algorithm>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "config/config_getters.h"
#include "databind/call_model.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/idime.h"
#include "ui/description/typed_call_adapter.h"
#include "ui/elements/animation/animation_player.h"

namespace {

// Null until Init has begun and again once that manager is destroyed, so users of
// GetGlobalKeyboard must expect null.
SOFTKEYMANAGER* g_keyboard = nullptr;
// The manager whose ContentReady is still to come (the latest made).
SOFTKEYMANAGER* g_waiting = nullptr;

// Each Create call makes a fresh manager; nothing here keeps or shares an instance, so that is up
// to whoever calls the factory.
class SOFTKEYMANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SOFTKEYMANAGER(); }
    int IsAvailable() override { return 1; }
};

// Must stay above the registration, which takes its address: objects of one source file are
// constructed in the order they are defined.
SOFTKEYMANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ISOFTKEYMANAGER::NAME(), "SOFTKEYMANAGER", 2);

// Looks the manager up once, so that it exists from start-up and hears
// ContentReady.
void CreateSoftKeyManagerEarly(void* argument) {
    // The hook's argument is taken as the repository when there is one, else the global repository
    // is used; with neither, the early creation is skipped.
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        // The inner call runs first and creates the service; its reference is handed straight
        // back, so this function holds on to nothing.
        repository->ReleaseService(ISOFTKEYMANAGER::NAME(), repository->GetService(ISOFTKEYMANAGER::NAME()));
    }
}

HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateSoftKeyManagerEarly, nullptr, 100);

constexpr const char* KEYBOARD_SECTION = "regional.keyboard";

using COMMAND = std::unique_ptr<CALL_MODEL>;

// RESULT and PARAMS are spelled out by the caller while FUNCTION is deduced. A member with a
// result delivers it through a last reference parameter, as PanelNameForLangCommand does with its
// name, and one without uses NO_RESULT.
template <typename RESULT, typename... PARAMS, typename FUNCTION>
COMMAND Command(SOFTKEYMANAGER* manager, FUNCTION function) {
    return std::make_unique<CALL_MODEL>(
        std::make_unique<MEMBER_CALL_ADAPTER<SOFTKEYMANAGER, RESULT, PARAMS...>>(manager, function));
}

// The defaults cover every parameter, including the required leading ones, whose entries only fill
// the place. For "load_panel_by_name" one argument is required, so a call with just a name runs
// with available true, save false and showLayer true.
template <typename... PARAMS, typename FUNCTION>
COMMAND CommandWithDefaults(SOFTKEYMANAGER* manager, FUNCTION function, int16_t required, PARAMS... defaults) {
    return std::make_unique<CALL_MODEL>(std::make_unique<MEMBER_CALL_ADAPTER<SOFTKEYMANAGER, NO_RESULT, PARAMS...>>(
        manager, function, required, defaults...));
}

// Character 8 is backspace. Going through RouteChar lets the input method have it before the
// target input, just like a typed character.
void DeleteChar(SOFTKEYMANAGER* manager) { manager->RouteChar(8); }

// The phase callbacks release themselves after running, or unrun when a
// close skips their phase; they reach the manager only while it exists.
void RunInit(void*) {
    SOFTKEYMANAGER* manager = g_waiting;
    // Cleared before Init so that the set-up runs once per waiting manager. If two managers were
    // made before the phase, two callbacks are booked: the first initialises the later manager,
    // the second finds null and does nothing.
    g_waiting = nullptr;
    if (manager != nullptr) manager->Init();
}

void RunPrepareForUi(void*) {}

}  // namespace

SOFTKEYMANAGER* GetGlobalKeyboard() { return g_keyboard; }

// imeBuffer_ is built on currentInputLine_, so that member has to stay declared before it in the
// class. The commands are attached here, ahead of Init, so the node already carries them when it
// is published.
SOFTKEYMANAGER::SOFTKEYMANAGER()
    : imeBuffer_(currentInputLine_), isOnDuty_(this), timers_(&MainThreadTimerHost()) {
    AddCommand("cycle_panels", Command<NO_RESULT>(this, &SOFTKEYMANAGER::CyclePanels));
    AddCommand("select_panel", Command<NO_RESULT, CSTRING>(this, &SOFTKEYMANAGER::SelectPanelCommand));
    AddCommand("select_panel_no_save", Command<NO_RESULT, CSTRING>(this, &SOFTKEYMANAGER::SelectPanelNoSaveCommand));
    AddCommand("load_panel_by_name", CommandWithDefaults<WSTRING, bool, bool, bool>(
                                         this, &SOFTKEYMANAGER::LoadPanelByNameCommand, 1, WSTRING(), true, false, true));
    AddCommand("load_panel_by_type", CommandWithDefaults<int32_t, bool, bool>(
                                         this, &SOFTKEYMANAGER::LoadPanelByTypeCommand, 1, 0, true, false));
    AddCommand("get_panel_name_for_lang",
               Command<WSTRING, CSTRING>(this, &SOFTKEYMANAGER::PanelNameForLangCommand));
    AddCommand("insert_candidate", CommandWithDefaults<CSTRING, bool>(
                                       this, &SOFTKEYMANAGER::InsertCandidateCommand, 1, CSTRING(), true));
    AddCommand("clear_candidate_and_buffer", Command<NO_RESULT>(this, &SOFTKEYMANAGER::ClearCandidateAndBuffer));
    AddCommand("candidate_layer", Command<NO_RESULT, CSTRING>(this, &SOFTKEYMANAGER::CandidateLayerCommand));
    AddCommand("on_close_panel", Command<NO_RESULT>(this, &SOFTKEYMANAGER::ClosePanel));
    AddCommand("smartkey_model", Command<NO_RESULT, CSTRING>(this, &SOFTKEYMANAGER::SmartKeyModelCommand));
    AddCommand("auto_select_altkeyboard", Command<NO_RESULT>(this, &SOFTKEYMANAGER::AutoSelectAltKeys));
    AddCommand("update_panel_list", Command<NO_RESULT>(this, &SOFTKEYMANAGER::UpdatePanelList));
    // The context travels as void* and must be cast back to exactly SOFTKEYMANAGER*, the type it
    // had when it was passed in.
    AddCommand("delete_char", std::make_unique<CALL_MODEL>(std::make_unique<VOID_CALL_FUNCTOR>(
                                  this, [](void* manager) { DeleteChar(static_cast<SOFTKEYMANAGER*>(manager)); })));
    // Only the text is required; the kind falls back to 0, which adds the text rather than
    // composing with it.
    AddCommand("insert", CommandWithDefaults<WSTRING, int32_t>(this, &SOFTKEYMANAGER::InsertCommand, 1, WSTRING(), 0));
    AddCommand("append", Command<int32_t, WSTRING>(this, &SOFTKEYMANAGER::AppendCommand));
    AddCommand("spec_char", Command<NO_RESULT, WSTRING>(this, &SOFTKEYMANAGER::SpecialKeyCommand));
    AddCommand("set_input_template", Command<NO_RESULT, CSTRING>(this, &SOFTKEYMANAGER::InputTemplateCommand));
    AddCommand("active_panel_keys", Command<WSTRING>(this, &SOFTKEYMANAGER::ActivePanelKeysCommand));
    AddCommand("is_all_char_disabled", Command<bool>(this, &SOFTKEYMANAGER::AllCharsDisabledCommand));

    // Without a program director no callback is booked, and Init then has to be called directly.
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        g_waiting = this;
        CALLBACK_HOLDER unused;
        const PHASE_CALLBACK_SPEC contentReady{PHASE_CONTENT_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        // The callback gets a null context on purpose: it finds the manager through g_waiting,
        // which the destructor clears, so a manager destroyed before the phase is not touched.
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &RunInit), &contentReady);
        // Nothing to do before the UI.
        const PHASE_CALLBACK_SPEC prepareForUi{PHASE_PREPARE_FOR_UI, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &RunPrepareForUi),
                                        &prepareForUi);
    }
}

SOFTKEYMANAGER::~SOFTKEYMANAGER() {
    // Event connections and the multi-tap timer go first, so that no input or timeout reaches a
    // manager that is half taken down.
    typingConnections_.Clear(2);
    cycleTimer_.Reset(0);
    DropSmartKeyViewers();
    if (lineHook_ != nullptr) currentInputLine_.RemoveChangeHook(lineHook_);
    if (recogHook_ != nullptr) recogType_.RemoveChangeHook(recogHook_);
    if (modifiersHook_ != nullptr) modifiers_.RemoveChangeHook(modifiersHook_);
    if (g_waiting == this) g_waiting = nullptr;
    // Compared with this because another manager may have been initialised since and must stay the
    // global one.
    if (g_keyboard == this) g_keyboard = nullptr;
    // The node refers to models and commands it does not own, so its entries are dropped while
    // those still exist, and in any case before commands_ is cleared below.
    keyboardNode_.ClearEntries();
    if (keyboardPublished_) WithdrawGroupChild("regional", "keyboard", &keyboardNode_);
    // Only the manager's own entry: the group holds other owners' models.
    if (inputLinePublished_) WithdrawGroupChild("interface", "currentinputline", &currentInputLine_);
    // current_ only borrows a panel owned by panels_, so it is reset before the panels are freed.
    current_ = nullptr;
    panels_.clear();
    panelList_.Clear();
    if (typeHook_ != nullptr) type_.RemoveChangeHook(typeHook_);
    commands_.clear();
}

void SOFTKEYMANAGER::AddCommand(const char* name, std::unique_ptr<CALL_MODEL> command) {
    // The node gets the plain pointer and commands_ the ownership. Moving the unique_ptr, or a
    // later growth of the vector, leaves the command at the same address, so the node's pointer
    // stays good.
    keyboardNode_.SetChild(command.get(), name);
    commands_.push_back(std::move(command));
}

// The flags and null checks on publishing and hooks keep a repeated call from publishing a node or
// adding a hook twice. The order matters: the panel files must be read before a panel is loaded by
// type.
void SOFTKEYMANAGER::Init() {
    // 1. The global keyboard and regional.keyboard.
    g_keyboard = this;
    if (!keyboardPublished_) keyboardPublished_ = PublishGroupChild("regional", "keyboard", &keyboardNode_);

    // 2.-3. The default alphabetic panel and the saved panel of each type.
    if (defaultAlphaPanel_.IsEmpty()) {
        defaultAlphaPanel_ = GetConfigStringOr("keyboard", "panel_alpha_default", u"US English (QWERTY)");
    }
    // The default name has to be settled by now, since it is the fallback for the saved alphabetic
    // panel. A name given through SetDefaultAlphaPanel before Init wins over the configuration,
    // which wins over the built-in name. The other types fall back to an empty name.
    panelAlpha_.Init(KEYBOARD_SECTION, "panel_alpha", defaultAlphaPanel_);
    panelNumeric_.Init(KEYBOARD_SECTION, "panel_numeric", WSTRING());
    panelPhone_.Init(KEYBOARD_SECTION, "panel_phone", WSTRING());
    panelExtNumeric_.Init(KEYBOARD_SECTION, "panel_ext_numeric", WSTRING());
    panelCustom_.Init(KEYBOARD_SECTION, "panel_custom", WSTRING());
    panelGeo_.Init(KEYBOARD_SECTION, "panel_geo", WSTRING());
    panelDial_.Init(KEYBOARD_SECTION, "panel_dial", WSTRING());

    // 4. Initial states.
    backspaceEnabled_.Set(true);
    doneEnabled_.Set(true);
    geoDotEnabled_.Set(false);
    geoSeparatorEnabled_.Set(false);
    externalLayerVisibility_.Set(false);
    disableAltWhenNoSmartKey_.Set(false);
    composed_.Set(true);
    keepAltMode_.Set(GetConfigBool("keyboard", "keep_alt_mode", false));
    keepShiftMode_.Set(GetConfigBool("keyboard", "keep_shift_mode", true));
    allowCapital_ = GetConfigBool("keyboard", "allow_capital", false);

    // 5.-7. The models, interface.currentinputline and recog_type.
    PublishModels();
    // The line is emptied and marked invalid before its hook is added below, so this initial
    // setting does not count as a change. The recognition type is handled the same way.
    currentInputLine_.Set(WSTRING());
    currentInputLine_.SetValid(false);
    if (!inputLinePublished_) {
        inputLinePublished_ = PublishGroupChild("interface", "currentinputline", &currentInputLine_);
    }
    keyboardNode_.SetChild(&imeBuffer_, "candidates");
    if (lineHook_ == nullptr) {
        lineHook_ = currentInputLine_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnLineChangedHook, this));
    }
    recogType_.Set(WSTRING::ConstructLiteral(u"recog:all"));
    if (recogHook_ == nullptr) {
        recogHook_ = recogType_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnRecogTypeChangedHook, this));
    }

    // 8. The panel files.
    LoadPanelFiles();

    // 9. The type's hook; no modifier.
    if (typeHook_ == nullptr) typeHook_ = type_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnTypeChanged, this));
    // Here the hook comes before the reset to 0, so a change made by that reset is heard, unlike
    // the initial values of the input line and the recognition type.
    if (modifiersHook_ == nullptr) {
        modifiersHook_ = modifiers_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnModifiersChangedHook, this));
    }
    modifiers_.Set(0);

    // 10. The phone keys.
    phoneKeysAsLetters_.Set(false);
    // Multi-tap state is set up and published only when the configuration turns it on; otherwise
    // regional.keyboard has no phonekey entries at all. phoneKeysAsLetters_ is reset either way
    // because its getter and setter work regardless.
    if (GetConfigBool("keyboard", "phone_key_handling", false)) {
        phoneKeyCycling_.Set(false);
        phoneKeyChanged_.Set(false);
        phoneDigit_ = 0;
        cycleIndex_ = 0;
        phoneKeyTimeout_.Init(KEYBOARD_SECTION, "phonekey_timeout", 1200);
        keyboardNode_.SetChild(&phoneKeysAsLetters_, "phonekeys_as_letters");
        keyboardNode_.SetChild(&phoneKeyCycling_, "phonekey_cycling");
        keyboardNode_.SetChild(&phoneKeyChanged_, "phonekey_changed");
    }

    // 11. The panel of the current type (0 asks for the custom panel).
    LoadPanelByType(type_.Get(), true, false);

    // 12. The main window's characters and keys.
    ConnectTyping();
}

void SOFTKEYMANAGER::PublishModels() {
    struct NAMED {
        const char* name;
        IMODEL* model;
    };
    // The names are the paths below regional.keyboard that bindings use, so renaming one breaks
    // whatever is bound to it. The models are members, which keeps their addresses valid for as
    // long as the manager lives.
    const NAMED models[] = {
        {"modifiers", &modifiers_},
        {"mod_shift", &modShift_},
        {"mod_caps", &modCaps_},
        {"mod_alt", &modAlt_},
        {"mod_offset", &modOffset_},
        {"keep_alt_mode", &keepAltMode_},
        {"keep_shift_mode", &keepShiftMode_},
        {"disable_alt_when_no_smartkey", &disableAltWhenNoSmartKey_},
        {"done_enabled", &doneEnabled_},
        {"backspace_enabled", &backspaceEnabled_},
        {"geo_dot_enabled", &geoDotEnabled_},
        {"geo_separator_enabled", &geoSeparatorEnabled_},
        {"name", &name_},
        {"name_orig", &nameOrig_},
        {"layout", &layout_},
        {"icon", &icon_},
        {"lbl_shift", &lblShift_},
        {"lbl_alt", &lblAlt_},
        {"lbl", &lbl_},
        {"keys", &keys_},
        {"shift_keys", &shiftKeys_},
        {"alt_keys", &altKeys_},
        {"panel_layer", &panelLayer_},
        {"type", &type_},
        {"recog_type", &recogType_},
        {"external_layer_visibility", &externalLayerVisibility_},
        {"panels", &panelList_},
        {"panels_valid", &panelsValid_},
        {"composed", &composed_},
        {"input_name", &inputName_},
        {"last_input_name", &lastInputName_},
        {"input", &input_},
        {"is_on_duty", &isOnDuty_},
    };
    for (const NAMED& entry : models) keyboardNode_.SetChild(entry.model, entry.name);
}

// Runs when anything other than SetTypeQuietly changes the type model; the new value arrives as a
// pointer to int32_t, matching the integer model it is hooked to.
void SOFTKEYMANAGER::OnTypeChanged(void* context, const void* value, IMODEL*, CHANGE_HOOK*) {
    static_cast<SOFTKEYMANAGER*>(context)->LoadPanelByType(*static_cast<const int32_t*>(value), true, false);
}

// Lets the type be changed without OnTypeChanged loading a panel in response. Before Init has
// added the hook a plain set is enough, and none is added early.
void SOFTKEYMANAGER::SetTypeQuietly(int32_t type) {
    if (typeHook_ == nullptr) {
        type_.Set(type);
        return;
    }
    type_.RemoveChangeHook(typeHook_);
    type_.Set(type);
    // The removed hook had been handed over to the model, so a new one is made and typeHook_
    // updated; the destructor and the next quiet change need the current pointer.
    typeHook_ = type_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnTypeChanged, this));
}

// Never answers null. The value is compared whole, not bit by bit, so 0 or a combination such as
// PANEL_ALPHA | PANEL_NUMERIC (3) ends at the custom panel's model.
CONFIG_WSTRING_MODEL* SOFTKEYMANAGER::SavedPanelOf(int32_t type) {
    switch (type) {
        case PANEL_ALPHA:
            return &panelAlpha_;
        case PANEL_NUMERIC:
            return &panelNumeric_;
        case PANEL_PHONE:
            return &panelPhone_;
        case PANEL_EXT_NUMERIC:
            return &panelExtNumeric_;
        case PANEL_DIAL:
            return &panelDial_;
        case PANEL_GEO:
            return &panelGeo_;
        default:
            return &panelCustom_;
    }
}

bool SOFTKEYMANAGER::IsRightToLeft() { return current_ != nullptr && current_->IsRightToLeft(); }

// False without a panel or without an input method on it. The is_on_duty model calls this with 0,
// 0 on every read, so it holds no value that could go stale.
bool SOFTKEYMANAGER::IsInputMethodOnDuty(int32_t a, int32_t b) {
    IDIME* method = current_ != nullptr ? current_->inputMethod.Get() : nullptr;
    return method != nullptr && method->IsOnDuty(a, b);
}

void SOFTKEYMANAGER::GetPanelSearchChars(WSTRING& text) {
    text = current_ != nullptr ? current_->searchChars : WSTRING();
}

void SOFTKEYMANAGER::AllCharsDisabledCommand(bool& disabled) {
    // True without a panel, and also for a panel with no availability entries, since all_of over
    // an empty range is true. Flags 0, 0, 1 give false: one available key is enough.
    disabled = current_ == nullptr || std::all_of(current_->availability.begin(), current_->availability.end(),
                                                  [](int32_t flag) { return flag == 0; });
}

// The list borrows the button, so a button must unregister before it is destroyed. Registering
// does not check for duplicates, and each unregistering removes one entry.
void SOFTKEYMANAGER::RegisterKeyButton(DYNAMIC_OBJECT* button) { keyButtons_.push_back(button); }

void SOFTKEYMANAGER::UnregisterKeyButton(DYNAMIC_OBJECT* button) {
    const auto found = std::find(keyButtons_.begin(), keyButtons_.end(), button);
    // A button that is not in the list is ignored.
    if (found != keyButtons_.end()) keyButtons_.erase(found);
}

// The mode is treated as a special key command, so it takes the same path as the "spec_char"
// command, only with its narrow text widened first.
void SOFTKEYMANAGER::SetModifierMode(const char* mode) { SpecialKey(WidenLatin1(mode)); }
