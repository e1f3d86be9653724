// SOFTKEYMANAGER: the target text input, the modifier word and what types:
// key positions, typed characters, special key commands, multi-tap phone
// keys and the main window's keyboard events.
#include <algorithm>
#include <string>

#include "basic/atom_table.h"
#include "basic/char_case.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/interface/idime.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/common.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"
#include "ui/screen/keyboard/softkeymanager.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/screen_lookups.h"

namespace {

// One word holds all modifier bits and each consumer masks it. SHIFT picks the second character
// block or upper case, ALT the third block. CAPS_LOCK counts only together with SHIFT and keeps it
// on after a key. FIXED_CAPITALS stops the shift command from switching capitals off, and OFFSET
// adds the panel's own shift of positions. SHIFT, CAPS_LOCK and FIXED_CAPITALS together give 13.
constexpr int32_t SHIFT = 0x01;
constexpr int32_t ALT = 0x02;
constexpr int32_t CAPS_LOCK = 0x04;
constexpr int32_t FIXED_CAPITALS = 0x08;
constexpr int32_t OFFSET = 0x10;
// The framework code of the space key.
constexpr int32_t SPACE_KEY_CODE = 4;

bool StartsWithNoCase(const std::u16string& text, const char16_t* prefix) {
    const std::u16string head(prefix);
    // The length test must come first, because the comparison reads as many characters of the text
    // as the prefix has.
    return text.size() >= head.size() &&
           WSTRING::ConstructFromChars(text.data(), int32_t(head.size())).CompareNoCase(prefix) == 0;
}

bool IsNoCase(const std::u16string& text, const char16_t* word) {
    return FromStd(text).CompareNoCase(word) == 0;
}

// A leading decimal number (optional sign), 0 when none.
int32_t LeadingNumber(const std::u16string& text) {
    size_t at = 0;
    bool negative = false;
    // The sign is consumed either way, but only a minus makes the result negative.
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
    int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        // The 64-bit value is capped after each digit, so the next multiplication by ten cannot
        // overflow: "99999999999" ends as 2147483647, and with a minus as -2147483647.
        value = std::min<int64_t>(value * 10 + (text[at] - u'0'), INT32_MAX);
    }
    return int32_t(negative ? -value : value);
}

// The virtual key of a navigation command, 0 for other commands.
int32_t NavigationKey(const std::u16string& command) {
    // The numbers are Windows virtual key codes, the same kind that OnKeyDownEvent hands to
    // MoveCursorByKey. None of them is 0, so SpecialKey can use the result directly as its
    // condition.
    static const struct {
        const char16_t* name;
        int32_t key;
    } keys[] = {{u"left", 37}, {u"right", 39}, {u"up", 38},  {u"down", 40},
                {u"pgup", 33}, {u"pgdown", 34}, {u"home", 36}, {u"end", 35}};
    for (const auto& entry : keys) {
        if (IsNoCase(command, entry.name)) return entry.key;
    }
    return 0;
}

// The character of a command that is none of the others.
char16_t CommandCharacter(const std::u16string& command) {
    if (IsNoCase(command, u"dash")) return u'-';
    // Character 8 is the backspace control character, so "del" removes what was typed before the
    // cursor.
    if (IsNoCase(command, u"del")) return 8;
    if (IsNoCase(command, u"space") || IsNoCase(command, u"compose")) return u' ';
    return 0;
}

// Ends a multi-tap cycle when the timeout runs out. It keeps a plain reference, so the manager
// must outlive the timer. IsBoundTo answers by the manager's address, which lets a callback be
// matched to its owner.
class CYCLE_END_CALLBACK : public TIMER_CALLBACK {
public:
    explicit CYCLE_END_CALLBACK(SOFTKEYMANAGER& manager) : manager_(manager) {}
    void Invoke(const TIMER_PAYLOAD*) override { manager_.EndPhoneKeyCycle(); }
    bool IsBoundTo(const void* object) const override { return object == &manager_; }

private:
    SOFTKEYMANAGER& manager_;
};

}  // namespace

// The cast gives null both without a target and for a target of another type, so callers need only
// one test.
INPUTTEXT* SOFTKEYMANAGER::GetInput() const { return dynamic_cast<INPUTTEXT*>(targetInput_); }

// A non-null answer implies that a panel is current. Code that has tested the method may therefore
// use current_ without a test of its own.
IDIME* SOFTKEYMANAGER::GetInputMethod() const { return current_ != nullptr ? current_->inputMethod.Get() : nullptr; }

void SOFTKEYMANAGER::ConnectTyping() {
    IEVENT_SERVER* events = typingConnections_.Server();
    // Without an event server nothing is connected, and only the on-screen keys type.
    if (events == nullptr) return;
    CALLBACK_HOLDER holder;
    OS_KEYBOARD_CHAR_EVENT::Connect(events, &holder, NewCallback(this, &SOFTKEYMANAGER::OnCharEvent),
                                    typingConnections_.List(), 400);
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(events, &holder, NewCallback(this, &SOFTKEYMANAGER::OnKeyDownEvent),
                                       typingConnections_.List(), 400);
    OS_KEYBOARD_KEYUP_EVENT::Connect(events, &holder, NewCallback(this, &SOFTKEYMANAGER::OnKeyUpEvent),
                                     typingConnections_.List(), 400);
}

// --- The target input ---

void SOFTKEYMANAGER::SetTargetInput(DYNAMIC_OBJECT* input) {
    if (input == targetInput_) return;
    DYNAMIC_OBJECT* previous = targetInput_;
    // The target stays null until both inputs have been told. Code that runs inside
    // OnKeyboardTarget thus gets null from GetInput and cannot type into an input that is only
    // half connected.
    targetInput_ = nullptr;
    if (INPUTTEXT* old = dynamic_cast<INPUTTEXT*>(previous)) old->OnKeyboardTarget(false);
    INPUTTEXT* next = dynamic_cast<INPUTTEXT*>(input);
    if (next != nullptr) {
        currentInputLine_.Set(next->GetValue());
        imeBuffer_.SetLine(next->GetValue());
        const char* name = next->GetName();
        inputName_.Set(CSTRING::ConstructCopy(name != nullptr ? name : ""));
        // The last name is replaced only by another input's name. Losing the target empties
        // inputName_ but leaves this one, so it still tells which input was used last.
        if (!ValueEquals(inputName_.Get(), lastInputName_.Get())) lastInputName_.Set(inputName_.Get());
        input_.SetObject(next);
        // Its ONSELECT, and its cursor shown.
        next->OnKeyboardTarget(true);
    } else {
        inputName_.Set(CSTRING());
    }
    targetInput_ = next;
    input_.SetObject(next);
    if (next != nullptr) {
        // This has to follow the assignment of targetInput_, because GetInput answers null before
        // it.
        RefreshInputState();
        next->SyncKeyboardPanel();
    }
}

// --- Characters ---

void SOFTKEYMANAGER::PressKey(int32_t position) {
    if (current_ == nullptr) return;
    const int32_t word = modifiers_.Get();
    int32_t index = position;
    // ALT is tested first and so wins over SHIFT. A panel without a block for the modifier falls
    // through and keeps the plain index.
    if (current_->altCount > 0 && (word & ALT) != 0) index += current_->plainCount + current_->shiftCount;
    else if (current_->shiftCount > 0 && (word & SHIFT) != 0) index += current_->plainCount;
    if ((word & OFFSET) != 0) index += current_->offset;
    // The test comes after all additions, since the offset can carry a valid position past the end
    // of the key text.
    if (index < 0 || index >= current_->keys.GetLength()) return;
    const char16_t character = current_->keys.GetText()[index];
    if (character != 0) RouteChar(character);
}

// A press carries either a key position or a text of its own. It is marked handled only when the
// key is available and there is an input method or an input to take it, so a refused press stays
// open for others.
void SOFTKEYMANAGER::SoftKeyPressed(SOFT_KEY_PRESS& key) {
    if (key.handled) return;
    if (key.position >= 0) {
        WSTRING label;
        bool available = false;
        GetKeyLabel(key.position, label, available);
        if (label.IsEmpty() || !available) return;
        if (GetInputMethod() == nullptr && GetInput() == nullptr) return;
        // Only the first character of the label is typed, even when the label is longer.
        RouteChar(label.GetText()[0]);
    } else {
        if (key.text.IsEmpty() || (GetInputMethod() == nullptr && GetInput() == nullptr)) return;
        InsertText(key.text, 0);
    }
    key.handled = true;
}

void SOFTKEYMANAGER::KeyChar(char16_t character) {
    if (character == 0xFFFF) return;
    // In phone mode the digit is first turned into a letter, so RouteChar and AfterKey below see
    // the letter and not the digit.
    if (phoneKeysAsLetters_.Get()) character = HandlePhoneKey(character);
    RouteChar(character);
    AfterKey(character);
}

// Sends one character to the input method when the panel has one, else straight to the input. It
// answers 1 when the character was taken and 0 otherwise, which is what makes Append stop.
int32_t SOFTKEYMANAGER::RouteChar(char16_t character) {
    if (current_ == nullptr) return 0;
    if (IDIME* method = GetInputMethod()) {
        if (!allowCapital_) character = ToLowerChar(character);
        return method->OnKey(character, 0) ? 1 : 0;
    }
    if (GetInput() == nullptr) return 0;
    const int32_t word = modifiers_.Get();
    // SHIFT forces upper case and no modifier forces lower case. With ALT alone the character
    // stays as the panel gives it.
    if ((word & SHIFT) != 0) character = ToUpperChar(character);
    else if ((word & ALT) == 0) character = ToLowerChar(character);
    return TypeIntoInput(character, false);
}

int32_t SOFTKEYMANAGER::TypeIntoInput(char16_t character, bool special) {
    INPUTTEXT* input = GetInput();
    if (input == nullptr) return 0;
    // These models are compared with their state after the character, since OnCharacter can change
    // the modifiers on the way.
    const bool altBefore = modAlt_.Get();
    const bool shiftBefore = modShift_.Get();
    // The reference keeps the input alive through OnCharacter, whose handlers may drop it. It also
    // makes the pointer comparison that follows meaningful.
    DYNAMIC_OBJECT_REF keep(input);
    const int32_t result = input->OnCharacter(character) ? 1 : 0;
    if (targetInput_ != input) return result;
    // The input's capitalisation rule may have taken the modifiers.
    if (special && shiftBefore && !modShift_.Get() && keepShiftMode_.Get()) SetModifier(1);
    if (altBefore && !modAlt_.Get() && keepAltMode_.Get()) SetModifier(2);
    return result;
}

// Makes SHIFT and ALT last for one key. SHIFT survives with CAPS_LOCK set or after character 5.
// With both bits set only SHIFT goes, and ALT goes after the next key. The focus moves to the
// typed key only when no modifier was on.
void SOFTKEYMANAGER::AfterKey(char16_t character) {
    if (current_ == nullptr) return;
    const int32_t word = modifiers_.Get();
    if ((word & SHIFT) != 0) {
        const bool capsLock = (word & (SHIFT | CAPS_LOCK)) == (SHIFT | CAPS_LOCK);
        if (!capsLock && character != 5) {
            modifiers_.Set(word & ~SHIFT);
            // Setting the word runs its change hook, so current_ is tested again before its layer
            // is used.
            if (current_ != nullptr) RefreshLayerKeys(current_->layer);
        }
    } else if ((word & ALT) != 0) {
        modifiers_.Set(word & ~ALT);
        if (current_ != nullptr) RefreshLayerKeys(current_->layer);
    } else {
        FocusKeyForChar(character);
    }
}

void SOFTKEYMANAGER::FocusKeyForChar(char16_t character) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (character == 0 || current_ == nullptr || screen == nullptr) return;
    KVUI_LAYER* layer = ResolvePanelLayer(*current_);
    if (layer == nullptr) return;
    for (KEYBUTTON* button : KeyButtonsOn(layer)) {
        // SetFocus delivers focus events whose handlers may close the panel, so it is tested again
        // for each button.
        if (current_ == nullptr) return;
        const int32_t position = KeyPosition(*button);
        if (position < 0 || position >= current_->keys.GetLength()) continue;
        // The availability list may be shorter than the key text; a position without an entry
        // counts as not available.
        if (size_t(position) >= current_->availability.size() || current_->availability[size_t(position)] == 0) continue;
        if (current_->keys.GetText()[position] != character) continue;
        screen->GetInput().SetFocus(button);
    }
}

// --- Modifiers ---

void SOFTKEYMANAGER::SetModifier(int32_t kind) {
    const int32_t word = modifiers_.Get();
    switch (kind) {
        case 1:
            modifiers_.Set((word | SHIFT) & ~ALT);
            break;
        case 2:
            modifiers_.Set(word | ALT);
            break;
        case 5:
            modifiers_.Set((word | SHIFT | CAPS_LOCK) & ~ALT);
            break;
        case 13:
            modifiers_.Set(word | SHIFT | CAPS_LOCK | FIXED_CAPITALS);
            break;
        default:
            modifiers_.Set(0);
    }
    RefreshAllKeyCaptions();
    RefreshCandidateLayer();
}

void SOFTKEYMANAGER::ClearModifiersExceptAlt() { modifiers_.Set(modifiers_.Get() & ALT); }

void SOFTKEYMANAGER::OnModifiersChangedHook(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<SOFTKEYMANAGER*>(context)->OnModifiersChanged();
}

// Turns the modifier word into the separate models. A modifier is on only when the panel has keys
// for it, and its model is invalid when the panel has none. Without a panel all four are invalid.
void SOFTKEYMANAGER::OnModifiersChanged() {
    if (current_ == nullptr) {
        modShift_.SetValid(false);
        modCaps_.SetValid(false);
        modAlt_.SetValid(false);
        modOffset_.SetValid(false);
        return;
    }
    const bool suppressAlt = !current_->HasSmartKeys() && disableAltWhenNoSmartKey_.Get();
    const int32_t word = modifiers_.Get();
    if ((word & ALT) != 0 && suppressAlt) {
        // Runs this hook again.
        modifiers_.Set(word & ~ALT);
        return;
    }
    const bool hasShift = current_->shiftCount > 0;
    const bool hasAlt = current_->altCount > 0;
    const bool hasOffset = current_->offset > 0;
    modShift_.Set(hasShift && (word & SHIFT) != 0);
    modCaps_.Set(hasShift && (word & (SHIFT | CAPS_LOCK)) == (SHIFT | CAPS_LOCK));
    modAlt_.Set(hasAlt && (word & ALT) != 0);
    modOffset_.Set(hasOffset && (word & OFFSET) != 0);
    modShift_.SetValid(hasShift);
    modCaps_.SetValid(hasShift);
    modAlt_.SetValid(hasAlt && !suppressAlt);
    modOffset_.SetValid(hasOffset);
    RefreshInputState();
    RefreshSmartKeys();
}

void SOFTKEYMANAGER::OnRecogTypeChangedHook(void* context, const void* value, IMODEL*, CHANGE_HOOK*) {
    static_cast<SOFTKEYMANAGER*>(context)->SpecialKey(*static_cast<const WSTRING*>(value));
}

// --- Special keys ---

void SOFTKEYMANAGER::SpecialKey(const WSTRING& commandText) {
    if (current_ == nullptr) return;
    const std::u16string command = ToStd(commandText);
    IDIME* method = GetInputMethod();
    if (StartsWithNoCase(command, u"keys:")) {
        LoadPanelByName(FromStd(command.substr(5)), true, false, true);
    } else if (StartsWithNoCase(command, u"keyclass:")) {
        const int32_t type = LeadingNumber(command.substr(9));
        // A missing or unreadable number gives 0, which becomes type 1: "keyclass:7" loads type 7
        // and "keyclass:" loads type 1.
        LoadPanelByType(type == 0 ? 1 : type, true, false);
    } else if (IsNoCase(command, u"keys")) {
        CyclePanels();
    } else if (StartsWithNoCase(command, u"recog:")) {
        if (method != nullptr) method->OnCommand(WSTRING::ConstructLiteral(u"recog"), FromStd(command.substr(6)));
    } else if (IsNoCase(command, u"done")) {
        if (method != nullptr) method->OnCommand(WSTRING::ConstructLiteral(u"done"), WSTRING());
        KVUI_SCREEN* screen = GetCurrentScreen();
        KVUI_NAMESPACE* global = screen != nullptr ? screen->GetGlobalNamespace() : nullptr;
        UI_VARIABLE* done = global != nullptr ? FindRootVariableByName(*global, "vKeyTableDone") : nullptr;
        // The variable may hold something other than a function or be empty, so its type is tested
        // before its object is invoked.
        if (done != nullptr && done->GetValue().GetType() == VT_OBJECT && done->GetValue().GetObject() != nullptr) {
            DYNAMIC_OBJECT::InvokeNoArgs(done->GetValue().GetObject());
        }
    } else if (IsNoCase(command, u"shift")) {
        if (current_->shiftCount == 0) return;
        int32_t word = modifiers_.Get();
        // Repeated presses go from 0 to 1 (SHIFT), to 5 (with CAPS_LOCK) and back to 0. At 13 no
        // branch changes the word, so fixed capitals stay on.
        if ((word & SHIFT) == 0) word |= SHIFT;
        else if ((word & CAPS_LOCK) == 0) word |= SHIFT | CAPS_LOCK;
        else if ((word & FIXED_CAPITALS) == 0) word &= ~(SHIFT | CAPS_LOCK | ALT);
        if ((word & SHIFT) != 0) word &= ~ALT;
        modifiers_.Set(word);
        if (current_ != nullptr) RefreshLayerKeys(current_->layer);
    } else if (IsNoCase(command, u"offset")) {
        modifiers_.Set(modifiers_.Get() ^ OFFSET);
        if (current_ != nullptr) RefreshLayerKeys(current_->layer);
    } else if (IsNoCase(command, u"alt")) {
        if (current_->altCount == 0) return;
        modifiers_.Set(modifiers_.Get() ^ ALT);
        INPUTTEXT* input = GetInput();
        // Switching ALT off lets the input set the panel's modifiers again. When that drops a
        // SHIFT that was on, keepShiftMode_ brings it back.
        if ((modifiers_.Get() & ALT) == 0 && input != nullptr) {
            const bool shiftBefore = modShift_.Get();
            input->SyncKeyboardPanel();
            if (shiftBefore && !modShift_.Get() && keepShiftMode_.Get()) SetModifier(1);
        }
        if (current_ != nullptr) RefreshLayerKeys(current_->layer);
    } else if (IsNoCase(command, u"chkbuff")) {
        if (!imeBuffer_.IsCompositionEmpty()) imeBuffer_.Commit(true);
    } else if (const int32_t key = NavigationKey(command)) {
        if (INPUTTEXT* input = GetInput()) input->MoveCursorByKey(char16_t(key));
    } else if (method != nullptr) {
        if (IsNoCase(command, u"canvas_delayed_event")) {
            method->OnCommand(WSTRING::ConstructLiteral(u"~"), WSTRING::ConstructLiteral(u"~"));
        } else if (IsNoCase(command, u"diacritic")) {
            method->OnKey(0x3097, 0);
        } else {
            method->OnKey(CommandCharacter(command), 0);
        }
    } else {
        const char16_t character =
            command.size() == 2 && command[0] == u'!' ? command[1] : CommandCharacter(command);
        if (GetInput() != nullptr) TypeIntoInput(character, true);
    }
}

void SOFTKEYMANAGER::ClearInput(const WSTRING& command) {
    if (current_ == nullptr || command.CompareNoCase(u"del") != 0) return;
    // With an input method the text lives in its buffer, so the buffer is emptied and published
    // instead of the input being set directly.
    if (GetInputMethod() != nullptr) {
        imeBuffer_.SetLine(WSTRING());
        imeBuffer_.Publish();
    } else if (INPUTTEXT* input = GetInput()) {
        input->SetText(WSTRING());
    }
}

// --- Commands ---

int32_t SOFTKEYMANAGER::Append(const WSTRING& text) {
    int32_t count = 0;
    const std::u16string characters = ToStd(text);
    for (char16_t character : characters) {
        // The first character refused ends the loop, so the answer is the number taken and the
        // rest of the text is dropped.
        if (RouteChar(character) == 0) break;
        ++count;
    }
    return count;
}

void SOFTKEYMANAGER::InsertText(const WSTRING& text, int32_t kind) {
    if (IDIME* method = GetInputMethod()) {
        WSTRING line;
        WSTRING composition;
        imeBuffer_.GetLineAndComposition(line, composition);
        // With line "ab", composition "c" and text "d", kind 1 makes the composition "cd", kind 2
        // makes it "d", and any other kind makes the line "abd".
        if (kind == 1) imeBuffer_.SetLineAndComposition(line, FromStd(ToStd(composition) + ToStd(text)));
        else if (kind == 2) imeBuffer_.SetLineAndComposition(line, text);
        else imeBuffer_.SetLine(FromStd(ToStd(line) + ToStd(text)));
        imeBuffer_.Publish();
        method->OnKey(9, 0);
        if (!imeBuffer_.IsStaticCandidates()) HideCandidateLayer();
        return;
    }
    INPUTTEXT* input = GetInput();
    if (input == nullptr) return;
    // The case is changed in place, so this works on a clone and leaves the caller's text as it
    // was.
    WSTRING added = WSTRING::CloneText(text);
    const int32_t word = modifiers_.Get();
    if ((word & SHIFT) != 0) added.MakeUpper();
    else if ((word & ALT) == 0) added.MakeLower();
    // The text goes to the end of the value, wherever the cursor stands.
    input->SetText(FromStd(ToStd(input->GetValue()) + ToStd(added)));
}

// Sets properties of the input from a list separated by commas. Each item is a name, one of colon,
// equals sign or blank, and a value. A value with a leading percent sign becomes an integer:
// "a=%20, b:x" sets a to the number 20 and b to the text x.
void SOFTKEYMANAGER::SetInputTemplate(const CSTRING& text) {
    INPUTTEXT* input = GetInput();
    if (input == nullptr) return;
    const std::string items = ToStd(text);
    size_t start = 0;
    // The last item sets start to one past the size, which ends the loop.
    while (start <= items.size()) {
        size_t end = items.find(',', start);
        if (end == std::string::npos) end = items.size();
        // Blanks after a comma only space the items out.
        const size_t first = std::min(items.find_first_not_of(' ', start), end);
        const std::string item = items.substr(first, end - first);
        start = end + 1;
        const size_t separator = item.find_first_of(":= ");
        // An item without a separator or with an empty name is skipped, and the items after it
        // still count.
        if (separator == std::string::npos || separator == 0) continue;
        const std::string name = item.substr(0, separator);
        const std::string value = item.substr(separator + 1);
        VARIANT property;
        if (!value.empty() && value[0] == '%') property.SetInt(int32_t(std::strtol(value.c_str() + 1, nullptr, 10)));
        else property.SetString(value.c_str());
        input->SetProperty(GetGlobalAtomTable()->Intern(name.c_str(), true), property);
        property.Clear();
        // A property may have taken the input away.
        input = GetInput();
        if (input == nullptr) return;
    }
}

// --- Multi-tap ---

char16_t SOFTKEYMANAGER::HandlePhoneKey(char16_t character) {
    if (current_ == nullptr) return character;
    if (character >= u'0' && character <= u'9') {
        const std::u16string letters = ToStd(current_->phoneKeys[character - u'0']);
        // A digit without letters types itself and leaves a running cycle alone.
        if (letters.empty()) return character;
        if (character == phoneDigit_ && phoneKeyCycling_.Get()) {
            // The letter typed before gives way to the next one.
            if (INPUTTEXT* input = GetInput()) input->OnCharacter(8);
            cycleIndex_ = (cycleIndex_ + 1) % int32_t(letters.size());
            phoneKeyChanged_.Set(false);
        } else {
            cycleIndex_ = 0;
            // The model passes through false, so that a value already true still shows as a change
            // when a new letter starts.
            phoneKeyChanged_.Set(false);
            phoneKeyChanged_.Set(true);
        }
        phoneDigit_ = character;
        const char16_t letter = letters[size_t(cycleIndex_)];
        phoneKeyCycling_.Set(true);
        // The old timer is dropped at each press, so the timeout counts from the latest one.
        cycleTimer_.Reset(0);
        TIMER_SPEC spec{uint32_t(phoneKeyTimeout_.Get()), TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
        cycleTimer_ = timers_->AddTimer(new CYCLE_END_CALLBACK(*this), &spec);
        return letter;
    }
    const bool rightToLeft = IsRightToLeftLanguage();
    // Codes 0 and 1 are the LEFT and RIGHT keys. They swap roles in a right-to-left language, so
    // the key pointing against the writing direction is the one that deletes.
    const char16_t backward = rightToLeft ? 1 : 0;
    const char16_t forward = rightToLeft ? 0 : 1;
    if (character != backward && character != forward) return character;
    INPUTTEXT* input = GetInput();
    if (character == backward) {
        if (input != nullptr) input->OnCharacter(8);
    } else if (cycleIndex_ == 0 && input != nullptr) {
        input->OnCharacter(u' ');
    }
    // Forgetting the digit and the cycle makes the next press start a new letter, even on the same
    // key.
    phoneDigit_ = 0;
    cycleIndex_ = 0;
    phoneKeyCycling_.Set(false);
    cycleTimer_.Reset(0);
    return character;
}

void SOFTKEYMANAGER::EndPhoneKeyCycle() {
    // The timer repeats unless its holder lets it go.
    cycleTimer_.Reset(0);
    phoneKeyCycling_.Set(false);
    phoneKeyChanged_.Set(false);
}

// --- The main window's keyboard events ---

void SOFTKEYMANAGER::OnCharEvent(CHAR_EVENT_RECORD* const* record) {
    CHAR_EVENT_RECORD* event = record != nullptr ? *record : nullptr;
    // In phone mode characters are left alone here, because OnKeyDownEvent already types them from
    // the key code.
    if (event == nullptr || event->handled != 0 || phoneKeysAsLetters_.Get()) return;
    const FOCUS_SETTINGS& focus = KVUI_INPUT::GetFocusSettings();
    if (event->character == u' ' && focus.visible && focus.type != FOCUS_SETTINGS::TYPE_OFF &&
        (focus.activatorKey == SPACE_KEY_CODE || focus.longClickKey == SPACE_KEY_CODE)) {
        // The space activates the focused element.
        return;
    }
    IDIME* method = GetInputMethod();
    // GetInputMethod gives a method only for a current panel, so current_ needs no test here. A
    // panel without keys leaves the event unhandled.
    if (method != nullptr && current_->keys.IsEmpty()) return;
    INPUTTEXT* input = GetInput();
    if (input == nullptr) return;
    const char16_t character = char16_t(event->character);
    if (method != nullptr) {
        // The method gets lower case whatever the modifiers are.
        method->OnKey(ToLowerChar(character), 0);
    } else {
        const int32_t word = modifiers_.Get();
        // The three values are SHIFT alone, SHIFT with CAPS_LOCK, and both with FIXED_CAPITALS.
        // The word is only read here; no AfterKey follows as it does in KeyChar.
        const bool upper = word == 1 || word == 5 || word == 13;
        input->OnCharacter(upper ? ToUpperChar(character) : ToLowerChar(character));
    }
    event->handled = 1;
}

void SOFTKEYMANAGER::OnKeyUpEvent(KEYUP_EVENT_RECORD* const* record) {
    KEYUP_EVENT_RECORD* event = record != nullptr ? *record : nullptr;
    if (event == nullptr || event->handled != 0) return;
    // A printable key is left to the character event, unless phone mode or an input method is on.
    // OnKeyDownEvent makes the same test, so both halves of a press are treated alike.
    if (event->printable != 0 && !phoneKeysAsLetters_.Get() && GetInputMethod() == nullptr) return;
    if (event->keyCode != 0xFFFF) event->handled = 1;
}

void SOFTKEYMANAGER::OnKeyDownEvent(KEYDOWN_EVENT_RECORD* const* record) {
    KEYDOWN_EVENT_RECORD* event = record != nullptr ? *record : nullptr;
    if (event == nullptr || event->handled != 0) return;
    if (event->printable != 0 && !phoneKeysAsLetters_.Get() && GetInputMethod() == nullptr) return;
    INPUTTEXT* input = GetInput();
    if (event->virtualKey == 0 || input == nullptr) return;
    if (phoneKeysAsLetters_.Get()) {
        // A key without a framework code types nothing.
        if (event->keyCode != 0xFFFF) {
            const char16_t character = HandlePhoneKey(char16_t(event->keyCode));
            // HandlePhoneKey may itself have typed into the input and so changed the target, which
            // is why the input is fetched again.
            if (INPUTTEXT* target = GetInput()) target->OnCharacter(character);
        }
    } else {
        input->MoveCursorByKey(char16_t(event->virtualKey));
    }
    event->handled = 1;
}
