// SOFTKEYMANAGER: the registered ISOFTKEYMANAGER, the service behind every
// on-screen keyboard. It exists from start-up (a start-up hook asks for it
// once) and initialises at ContentReady: it reads the keyboard panels from
// the panel files ("keyboard"/"default_panels", then "keyboard"/"panels"),
// publishes its state as the model node regional.keyboard (value models,
// the saved panel of each input type, the list "panels" and the commands)
// and the model interface.currentinputline, and chooses the current panel
// by input type, by name, by list entry, by cycling and by language.
//
// Messages go to the channel "ui_common". Main thread only.
//
// Typing: key buttons, special key commands, typed characters and the
// main window's keys become characters for the target text input or for
// the current panel's input method, or change the modifier word; digit
// keys can multi-tap letters. Key buttons show each position's character
// and are enabled only for available keys (smart keys from a search
// model, the input's format or the input method). Panels with an input
// method compose through the input-method buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "basic/viewer.h"
#include "config/config_models.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/implementation/event_connections.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "databind/object_model.h"
#include "kvcore/interface/callback_holder.h"
#include "ui/elements/weak_object_ref.h"
#include "ui/screen/keyboard/ime_buffer.h"
#include "ui/screen/keyboard/panel_language_map.h"
#include "ui/screen/keyboard/panel_list_model.h"
#include "ui/screen/keyboard/softkey_panel.h"

class ANIMATION_TIMER_HOST;
class CALL_MODEL;
struct CHAR_EVENT_RECORD;
class CHANGE_HOOK;
class INPUTTEXT;
struct KEYDOWN_EVENT_RECORD;
struct KEYUP_EVENT_RECORD;
class KEYBUTTON;
class KVUI_LAYER;

class SOFTKEYMANAGER : public ISOFTKEYMANAGER {
public:
    // Every member empty; Init runs at ContentReady.
    SOFTKEYMANAGER();
    ~SOFTKEYMANAGER() override;

    // The manager's set-up, once: publishes the models, reads the panel
    // files and loads the panel of the current type.
    void Init();

    // --- ISOFTKEYMANAGER ---
    bool IsRightToLeft() override;
    void GetPanelSearchChars(WSTRING& text) override;
    void SetAllKeysAvailable(bool available, bool setDisabled) override;
    void SetKeyAvailable(char16_t character, bool available) override;
    void SetDefaultAlphaPanel(const WSTRING& name) override { defaultAlphaPanel_ = name; }
    void ExcludePanel(const WSTRING& name) override { excluded_.push_back(name); }
    void AutoSelectAltKeys() override;
    void GetKeyLabel(int32_t position, WSTRING& text, bool& available) override;
    void GetKeyAltLabel(int32_t position, WSTRING& text, bool& available) override;
    void RegisterKeyButton(DYNAMIC_OBJECT* button) override;
    void UnregisterKeyButton(DYNAMIC_OBJECT* button) override;
    void RefreshCandidateLayer() override;
    void ClearModifiersExceptAlt() override;
    void SetModifier(int32_t kind) override;
    int32_t GetModifiers() override { return modifiers_.Get(); }
    int32_t MapKeyCode(int32_t code) override { return code; }
    void ClosePanel() override;
    void LoadPanelByType(int32_t type, bool resetAvailability, bool exactType) override;
    void LoadPanelByName(const WSTRING& name, bool available, bool save, bool showLayer) override;
    void PressKey(int32_t position) override;
    // A press with a position types the position's character (as the
    // current panel and the modifiers give it), one without types its
    // text; neither when the press was handled, the key is not available,
    // there is nothing to type or nothing to take it (no target input and
    // no input method). A press that typed is marked handled.
    void SoftKeyPressed(SOFT_KEY_PRESS& key) override;
    void SpecialKey(const WSTRING& command) override;
    void KeyChar(char16_t character) override;
    void ClearInput(const WSTRING& command) override;
    bool HasInputMethod() override { return current_ != nullptr && current_->inputMethod.Get() != nullptr; }
    bool IsInputMethodOnDuty(int32_t a, int32_t b) override;
    bool HasPanel() override { return current_ != nullptr; }
    void SetPhoneKeysAsLetters(bool asLetters) override { phoneKeysAsLetters_.Set(asLetters); }
    bool GetPhoneKeysAsLetters() override { return phoneKeysAsLetters_.Get(); }
    bool IsPhoneKeyCycling() override { return phoneKeyCycling_.Get(); }
    bool IsComposing() override { return HasInputMethod() && !imeBuffer_.IsCompositionEmpty(); }
    DYNAMIC_OBJECT* GetTargetInput() override { return targetInput_; }
    void SetTargetInput(DYNAMIC_OBJECT* input) override;
    void RefreshPanelKeys() override;
    void SetSmartKeyModel(const char* path) override;
    bool UsesSmartKeyModel() override;
    void SetTrapKeys(bool trap) override { trapKeys_.Set(trap); }
    bool GetTrapKeys() override { return trapKeys_.Get(); }
    void SetModifierMode(const char* mode) override;

    // --- Typing (softkeymanager_typing.cpp) ---
    // Listens to the main window's characters and keys (priority 400).
    void ConnectTyping();
    // The character for the input method, else for the target input (the
    // case following shift and alt); the taker's answer, 0 when refused
    // or without a taker.
    int32_t RouteChar(char16_t character);
    // The character into the target input; with special, one-shot shift
    // and alt come back when the input's capitalisation took them and the
    // keep modes ask for them.
    int32_t TypeIntoInput(char16_t character, bool special);
    // Ends one-shot shift (not caps lock) or alt, else focuses the key
    // button of the character.
    void AfterKey(char16_t character);
    void FocusKeyForChar(char16_t character);
    // Multi-tap: a digit with letters answers the letter of its cycle; the
    // backward and forward keys end a cycle.
    char16_t HandlePhoneKey(char16_t character);
    void EndPhoneKeyCycle();
    void OnCharEvent(CHAR_EVENT_RECORD* const* record);
    void OnKeyUpEvent(KEYUP_EVENT_RECORD* const* record);
    void OnKeyDownEvent(KEYDOWN_EVENT_RECORD* const* record);
    // The characters of the text in turn until one is refused; answers
    // how many were taken.
    int32_t Append(const WSTRING& text);
    // Kind 1 adds to the composition, 2 replaces it, others add to the
    // line (with an input method); else the text is added to the input.
    void InsertText(const WSTRING& text, int32_t kind);
    // The keyboard's property list, "NAME:value, NAME=%12": items apart at
    // ",", each (after its leading blanks) a name and a value apart at the
    // first ":", "=" or blank; "%" and a decimal number gives the int,
    // anything else the narrow text; each set as a property of the target
    // input. Nothing without a target.
    void SetInputTemplate(const CSTRING& text);
    // The timers of the multi-tap cycle (tests put their own in place).
    void SetTimers(ANIMATION_TIMER_HOST* timers) { timers_ = timers; }

    // --- Key availability (softkeymanager_keys.cpp) ---
    // For every smart-key panel with (or without) an input method:
    // positions whose search key or character the text holds.
    void MarkAvailableKeys(const WSTRING& text, bool inputMethodPanels);
    void RefreshSmartKeys();
    void RefreshInputState();
    void UpdateSpecialKeyStates();
    void RefreshAllKeyCaptions();
    void RefreshLayerKeys(const CSTRING& layerPath);
    // Every registered key button with exactly that special command,
    // unless its ENABLE is bound.
    void SetSpecialKeysEnabled(const WSTRING& command, bool enabled);
    // The screen method DISABLEKBKEYS.
    void DisableKeys(bool setDisabled);

    // --- The input-method buffer (softkeymanager_candidates.cpp) ---
    void OnCurrentInputLineChanged();
    void InsertCandidate(const CSTRING& index, bool commitAll);
    void ClearCandidateAndBuffer();
    void SetCandidateLayer(const CSTRING& name);
    IME_BUFFER& GetImeBuffer() { return imeBuffer_; }
    KVUI_LAYER* GetCandidateLayer() const;

    // --- Panels ---
    // Reads both panel files, then installs the language map.
    void LoadPanelFiles();
    // Appends the accepted [panel] sections of one file of the "app" root;
    // a file that cannot be read adds nothing. With `names`, the name of
    // every [panel] section of the file is appended to it.
    void LoadPanelFile(const WSTRING& fileName, std::vector<WSTRING>* names = nullptr);
    // Reads both files again: panels of names not known yet are added;
    // the panel list becomes the sorted names of both files' panels.
    void ReloadPanelFiles(const WSTRING& first, const WSTRING& second);
    // The first panel of that name without regard to case, or null.
    SOFTKEY_PANEL* FindPanelByName(const WSTRING& name) const;
    // Makes the panel current (null: nothing); with save it becomes the
    // saved panel of the type value; with forceLayer its layer is shown
    // even when the previous panel's layer was not.
    void ActivatePanel(SOFTKEY_PANEL* panel, bool save, bool forceLayer);
    // The next panel after the current one (wrapping round) that serves
    // the type value and is not hidden.
    void CyclePanels();
    // Brings the list "panels" in line with the panels of the type value.
    void UpdatePanelList();
    // The panel of a language code, else the default alphabetic panel.
    // Without a code: that of the current language's ISO code, else of its
    // key (the language read first when it is not yet).
    WSTRING GetPanelNameForLang(const char* language) const;
    // The model "type" set without running its change hook.
    void SetTypeQuietly(int32_t type);

    // --- Commands (script arguments) ---
    void SelectPanelCommand(const CSTRING& index) { SelectPanel(index, true); }
    void SelectPanelNoSaveCommand(const CSTRING& index) { SelectPanel(index, false); }
    void LoadPanelByNameCommand(const WSTRING& name, const bool& available, const bool& save, const bool& showLayer) {
        LoadPanelByName(name, available, save, showLayer);
    }
    void LoadPanelByTypeCommand(const int32_t& type, const bool& resetAvailability, const bool& exactType) {
        LoadPanelByType(type, resetAvailability, exactType);
    }
    void PanelNameForLangCommand(const CSTRING& language, WSTRING& name) {
        name = GetPanelNameForLang(language.GetText());
    }
    void SmartKeyModelCommand(const CSTRING& path) { SetSmartKeyModel(path.GetText()); }
    void SpecialKeyCommand(const WSTRING& command) { SpecialKey(command); }
    void AppendCommand(const WSTRING& text, int32_t& count) { count = Append(text); }
    void InsertCommand(const WSTRING& text, const int32_t& kind) { InsertText(text, kind); }
    void InputTemplateCommand(const CSTRING& text) { SetInputTemplate(text); }
    void InsertCandidateCommand(const CSTRING& index, const bool& commitAll) { InsertCandidate(index, commitAll); }
    void CandidateLayerCommand(const CSTRING& name) { SetCandidateLayer(name); }
    void ActivePanelKeysCommand(WSTRING& text) { GetPanelSearchChars(text); }
    void AllCharsDisabledCommand(bool& disabled);

    // --- State, for the UI's models and the tests ---
    const std::vector<std::unique_ptr<SOFTKEY_PANEL>>& GetPanels() const { return panels_; }
    SOFTKEY_PANEL* GetCurrentPanel() const { return current_; }
    const WSTRING& GetDefaultAlphaPanel() const { return defaultAlphaPanel_; }
    MODEL_NODE& GetKeyboardNode() { return keyboardNode_; }
    WSTRING_VALUE_MODEL& GetCurrentInputLine() { return currentInputLine_; }
    INT_VALUE_MODEL& GetTypeModel() { return type_; }
    INT_VALUE_MODEL& GetModifierModel() { return modifiers_; }
    PANEL_LIST_MODEL& GetPanelList() { return panelList_; }
    CONFIG_WSTRING_MODEL& GetSavedPanel(int32_t type) { return *SavedPanelOf(type); }
    const PANEL_LANGUAGE_MAP& GetLanguageMap() const { return languages_; }
    bool GetAllowCapital() const { return allowCapital_; }

private:
    static void OnModifiersChangedHook(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    static void OnRecogTypeChangedHook(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    static void OnLineChangedHook(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    void OnModifiersChanged();
    INPUTTEXT* GetInput() const;
    IDIME* GetInputMethod() const;
    // The key button's position in use (right to left while the panel is).
    int32_t KeyPosition(KEYBUTTON& button) const;
    // The label of a position in the shown (alternate false) or the other
    // key set.
    void GetLabel(int32_t position, bool alternate, WSTRING& text, bool& available);
    // Every registered key button, or those the layer contains, as key
    // buttons (the list may change while a caller walks it).
    std::vector<KEYBUTTON*> KeyButtonsOn(KVUI_LAYER* layer) const;
    void DropSmartKeyViewers();
    void HideCandidateLayer();
    static void OnTypeChanged(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    void PublishModels();
    void AddCommand(const char* name, std::unique_ptr<CALL_MODEL> command);
    // Reads one [panel] section into an accepted panel, or null.
    std::unique_ptr<SOFTKEY_PANEL> ParsePanel(INI_GROUP* section);
    // The saved-panel model of a type value (any other type: panel_custom).
    CONFIG_WSTRING_MODEL* SavedPanelOf(int32_t type);
    void SelectPanel(const CSTRING& index, bool save);
    // The layer of a panel through the screen's global namespace, or null.
    KVUI_LAYER* ResolvePanelLayer(const SOFTKEY_PANEL& panel) const;
    KVUI_LAYER* GetPanelLayer() const;
    void ClearModifierBits(int32_t bits);

    // The model node regional.keyboard and where it was published.
    MODEL_NODE keyboardNode_;
    bool keyboardPublished_ = false;
    WSTRING_VALUE_MODEL currentInputLine_;
    bool inputLinePublished_ = false;
    IME_BUFFER imeBuffer_;
    WEAK_OBJECT_REF candidateLayer_;
    DYNAMIC_OBJECT* targetInput_ = nullptr;   // borrowed; an input clears it when it goes
    EVENT_CONNECTIONS typingConnections_;
    OBJECT_MODEL input_;
    std::unique_ptr<VIEWER> smartKeyText_;
    std::unique_ptr<VIEWER> smartKeyValid_;
    std::vector<std::unique_ptr<SOFTKEY_PANEL>> panels_;
    bool closing_ = false;
    std::vector<DYNAMIC_OBJECT*> keyButtons_;
    CONFIG_WSTRING_MODEL panelAlpha_;
    CONFIG_WSTRING_MODEL panelNumeric_;
    CONFIG_WSTRING_MODEL panelPhone_;
    CONFIG_WSTRING_MODEL panelExtNumeric_;
    CONFIG_WSTRING_MODEL panelDial_;
    CONFIG_WSTRING_MODEL panelCustom_;
    CONFIG_WSTRING_MODEL panelGeo_;
    std::vector<WSTRING> excluded_;
    SOFTKEY_PANEL* current_ = nullptr;
    OBJECT_MODEL panelLayer_;
    INT_VALUE_MODEL modifiers_;
    WSTRING defaultAlphaPanel_;
    PANEL_LANGUAGE_MAP languages_;
    BOOL_VALUE_MODEL modShift_;
    BOOL_VALUE_MODEL modAlt_;
    BOOL_VALUE_MODEL modCaps_;
    BOOL_VALUE_MODEL modOffset_;
    BOOL_VALUE_MODEL backspaceEnabled_;
    BOOL_VALUE_MODEL doneEnabled_;
    BOOL_VALUE_MODEL geoDotEnabled_;
    BOOL_VALUE_MODEL geoSeparatorEnabled_;
    BOOL_VALUE_MODEL keepAltMode_;
    BOOL_VALUE_MODEL keepShiftMode_;
    bool allowCapital_ = false;
    BOOL_VALUE_MODEL externalLayerVisibility_;
    BOOL_VALUE_MODEL disableAltWhenNoSmartKey_;
    BOOL_VALUE_MODEL composed_;
    // is_on_duty: the input method's answer on every read.
    class ON_DUTY_MODEL : public BOOL_VALUE_MODEL {
    public:
        explicit ON_DUTY_MODEL(SOFTKEYMANAGER* manager) : manager_(manager) {}
        bool Get() override { return manager_->IsInputMethodOnDuty(0, 0); }

    private:
        SOFTKEYMANAGER* manager_;
    };
    ON_DUTY_MODEL isOnDuty_;
    WSTRING_VALUE_MODEL name_;
    WSTRING_VALUE_MODEL layout_;
    WSTRING_VALUE_MODEL nameOrig_;
    WSTRING_VALUE_MODEL icon_;
    WSTRING_VALUE_MODEL lblShift_;
    WSTRING_VALUE_MODEL lblAlt_;
    WSTRING_VALUE_MODEL lbl_;
    WSTRING_VALUE_MODEL keys_;
    WSTRING_VALUE_MODEL altKeys_;
    WSTRING_VALUE_MODEL shiftKeys_;
    INT_VALUE_MODEL type_;
    CHANGE_HOOK* typeHook_ = nullptr;
    CHANGE_HOOK* lineHook_ = nullptr;
    CHANGE_HOOK* recogHook_ = nullptr;
    CHANGE_HOOK* modifiersHook_ = nullptr;
    std::vector<std::unique_ptr<CALL_MODEL>> commands_;
    BOOL_VALUE_MODEL panelsValid_;
    WSTRING_VALUE_MODEL recogType_;
    CSTRING_VALUE_MODEL inputName_;
    CSTRING_VALUE_MODEL lastInputName_;
    PANEL_LIST_MODEL panelList_;
    CONFIG_INT_MODEL phoneKeyTimeout_;
    BOOL_VALUE_MODEL phoneKeysAsLetters_;
    BOOL_VALUE_MODEL phoneKeyCycling_;
    BOOL_VALUE_MODEL phoneKeyChanged_;
    int32_t phoneDigit_ = 0;
    int32_t cycleIndex_ = 0;
    CALLBACK_HOLDER cycleTimer_;
    ANIMATION_TIMER_HOST* timers_;
    BOOL_VALUE_MODEL trapKeys_;
};

// The keyboard that key buttons use: the manager once initialised, else
// null. Borrowed.
SOFTKEYMANAGER* GetGlobalKeyboard();
