// Test tools for the soft keyboard: the service fixture with the
// localization, an input method of the test ("TEST_IME") that records its
// calls, panel files in the "app" root, a screen with named layers, and
// reads and calls of the models under regional.keyboard.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "basic/variant_array.h"
#include "kvcore/interface/idime.h"
#include "tests/services/support/service_fixture.h"
#include "tests/ui/support/dictionary_test.h"
#include "ui/screen/keyboard/softkeymanager.h"

class ELEMENT_SCREEN;
class INPUTTEXT;
class KEYBUTTON;
class KVUI_LAYER;
class KVUI_SCREEN;

namespace keyboard_test {

// What the test's input method was asked and what it answers.
struct IME_RECORD {
    bool initAnswer = true;
    bool onDuty = false;
    // "init:<param>", "cancel", "detach", "duty", "attach", "<command>" or
    // "<command>:<argument>", "key:<code>"
    std::vector<std::string> calls;
    // What Key answers.
    bool keyAnswer = true;
    // The allowed characters it reports.
    std::u16string allowed;
    // The composition it was last asked the allowed characters after.
    std::u16string allowedAfter;
    // The text target the keyboard attached.
    TEXT_INPUT_TARGET* target = nullptr;
    // Run inside OnCommand (for re-entry).
    std::function<void()> onCommand;
};
IME_RECORD& Ime();

class TEST_IME : public IDIME {
public:
    bool Init(const WSTRING& panelSettings) override;
    bool IsOnDuty(int32_t, int32_t) override;
    void Attach(int32_t, TEXT_INPUT_TARGET* target) override;
    void Detach() override;
    void InsertText(const WSTRING&, int32_t) override {}
    // Records the key; a character other than 9 joins the composition
    // and is published.
    bool OnKey(int32_t key, int32_t) override;
    int32_t OnCommand(const WSTRING& command, const WSTRING& argument) override;
    WSTRING GetAllowedCharacters() override;
    // Records the composition, then answers GetAllowedCharacters.
    WSTRING GetAllowedCharactersAfter(const WSTRING& composition) override;
};

class KeyboardTest : public ui_test::DICTIONARY_TEST {
protected:
    // Out of line: the screen's type is complete there.
    KeyboardTest();
    ~KeyboardTest() override;
    void SetUp() override;
    void TearDown() override;
    void Boot() override;
    void Shutdown() override;

    // The panel file of the fixtures as "keyboard.ini".
    void UseFixturePanels();
    // A panel file of the text (8-bit) under the name.
    void WritePanels(const std::string& text, const std::string& name = "keyboard.ini") { WriteApp(name, text); }
    // A new manager, initialised.
    SOFTKEYMANAGER& Start();
    // A screen whose global namespace will hold the layers.
    void MakeScreen();
    // A hidden layer of that name in the screen's global namespace.
    KVUI_LAYER* AddLayer(const char* name);

    // Models of regional.keyboard by member path.
    std::u16string Text(const char* name);
    std::string Narrow(const char* name);
    int32_t Number(const char* name);
    bool Flag(const char* name);
    void SetNumber(const char* name, int32_t value);
    // Calls a command of regional.keyboard; answers the stack afterwards
    // (arguments, then results).
    void Call(const char* name, VARIANT_ARRAY& stack);
    std::u16string CurrentName();

    // The manager the repository makes (the one elements find),
    // initialised.
    SOFTKEYMANAGER& StartService();
    // Elements on a layer of the screen.
    INPUTTEXT* AddInput(KVUI_LAYER* layer, const char* name);
    KEYBUTTON* AddKeyButton(KVUI_LAYER* layer, int32_t position, const char* special = nullptr);

    std::unique_ptr<SOFTKEYMANAGER> manager_;
    std::unique_ptr<KVUI_SCREEN> screen_;
    ELEMENT_SCREEN* previousLink_ = nullptr;
    bool linked_ = false;
    SERVICE_OBJECT* service_ = nullptr;
};

// Wide text of a test's 8-bit text.
std::u16string W(const std::string& text);
inline WSTRING Wide(const char16_t* text) { return WSTRING::ConstructCopy(text); }

}  // namespace keyboard_test
