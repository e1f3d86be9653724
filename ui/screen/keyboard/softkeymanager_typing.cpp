// SOFTKEYMANAGER: the target text input and what types into it.
#include "basic/char_case.h"
#include "kvcore/implementation/shell_events.h"
#include "ui/elements/input_text.h"
#include "ui/screen/keyboard/softkeymanager.h"

namespace {

INPUTTEXT* AsInput(DYNAMIC_OBJECT* object) { return dynamic_cast<INPUTTEXT*>(object); }

// The character of a special key's command: "dash" '-', "del" backspace,
// "space" and "compose" a blank, "!x" the character x; 0 for others.
char16_t CommandCharacter(const WSTRING& command) {
    if (command.CompareNoCase(u"dash") == 0) return u'-';
    if (command.CompareNoCase(u"del") == 0) return 8;
    if (command.CompareNoCase(u"space") == 0 || command.CompareNoCase(u"compose") == 0) return u' ';
    if (command.GetLength() == 2 && command.GetText()[0] == u'!') return command.GetText()[1];
    return 0;
}

}  // namespace

void SOFTKEYMANAGER::ConnectTyping() {
    IEVENT_SERVER* events = typingConnections_.Server();
    if (events == nullptr) return;
    CALLBACK_HOLDER holder;
    OS_KEYBOARD_CHAR_EVENT::Connect(events, &holder, NewCallback(this, &SOFTKEYMANAGER::OnCharEvent),
                                    typingConnections_.List(), 400);
}

void SOFTKEYMANAGER::SetTargetInput(DYNAMIC_OBJECT* input) {
    if (input == targetInput_) return;
    DYNAMIC_OBJECT* previous = targetInput_;
    targetInput_ = nullptr;
    if (INPUTTEXT* old = AsInput(previous)) old->OnKeyboardTarget(false);
    if (INPUTTEXT* next = AsInput(input)) currentInputLine_.Set(next->GetValue());
    targetInput_ = input;
    input_.SetObject(input);
    if (INPUTTEXT* next = AsInput(input)) {
        next->OnKeyboardTarget(true);
        next->SyncKeyboardPanel();
    }
}

bool SOFTKEYMANAGER::RouteChar(char16_t character) {
    INPUTTEXT* input = AsInput(targetInput_);
    if (input == nullptr) return false;
    const int32_t modifiers = modifiers_.Get();
    if ((modifiers & 0x01) != 0) character = ToUpperChar(character);
    else if ((modifiers & 0x02) == 0) character = ToLowerChar(character);
    return input->OnCharacter(character);
}

void SOFTKEYMANAGER::KeyChar(char16_t character) {
    if (character == 0xFFFF || current_ == nullptr) return;
    RouteChar(character);
}

void SOFTKEYMANAGER::PressKey(int32_t position) {
    if (current_ == nullptr || position < 0 || position >= current_->keys.GetLength()) return;
    const char16_t character = current_->keys.GetText()[position];
    if (character != 0) RouteChar(character);
}

void SOFTKEYMANAGER::SpecialKey(const WSTRING& command) {
    if (current_ == nullptr) return;
    const char16_t character = CommandCharacter(command);
    if (INPUTTEXT* input = AsInput(targetInput_)) {
        if (character != 0) input->OnCharacter(character);
    }
}

void SOFTKEYMANAGER::OnCharEvent(CHAR_EVENT_RECORD* const* record) {
    CHAR_EVENT_RECORD* event = record != nullptr ? *record : nullptr;
    if (event == nullptr || event->handled != 0 || phoneKeysAsLetters_.Get()) return;
    INPUTTEXT* input = AsInput(targetInput_);
    if (input == nullptr) return;
    const int32_t modifiers = modifiers_.Get();
    const char16_t character = char16_t(event->character);
    const bool upper = modifiers == 1 || modifiers == 5 || modifiers == 13;
    input->OnCharacter(upper ? ToUpperChar(character) : ToLowerChar(character));
    event->handled = 1;
}
