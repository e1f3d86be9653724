/*
 * Gives keyboard tests a scripted input method and the helpers that build a manager, a screen and
 * elements, then read or call the keyboard's models by path. The tests and the input method share
 * the record returned by Ime(): a test sets the answers there and the keyboard's calls are
 * appended there. A manager comes from Start, owned by the fixture, or from StartService, held
 * through the repository. Teardown drops the manager before the base services stop. The model
 * helpers look names up on every call, so they need a manager that is initialised and still alive.
 */
#include "tests/ui/screen/keyboard/keyboard_test_support.h"

#include <cstring>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "databind/call_model.h"
#include "graphics/core/kvlayer.h"
#include "tests/support/test_support.h"
#include "ui/description/expressions/call_argument_view.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/input_text/input_text_atoms.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/layer/kvui_layer.h"
#include "basic/variant.h"
#include "ui/elements/slots.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/screen_element_link.h"

namespace keyboard_test {

namespace {

class TEST_IME_FACTORY : public IMPL_FACTORY {
public:
    // Each instance reports to the one record behind Ime(), so a test can steer the input method
    // without reaching the object the manager uses.
    SERVICE_OBJECT* Create() override { return new TEST_IME(); }
};

// Boot passes on this object's address, so it lives as long as the program and not just for one
// fixture.
TEST_IME_FACTORY g_imeFactory;

// Path("type") gives "regional.keyboard.type". The result is a temporary, so its c_str() may be
// used only within the calling expression.
std::string Path(const char* name) { return std::string("regional.keyboard.") + name; }

}  // namespace

IME_RECORD& Ime() {
    static IME_RECORD record;
    return record;
}

// Each byte becomes one code unit without decoding, so this suits ASCII text only.
std::u16string W(const std::string& text) { return std::u16string(text.begin(), text.end()); }

bool TEST_IME::Init(const WSTRING& panelSettings) {
    Ime().calls.push_back("init:" + WideToLatin1(ToStd(panelSettings)));
    return Ime().initAnswer;
}

bool TEST_IME::IsOnDuty(int32_t, int32_t) {
    Ime().calls.push_back("duty");
    return Ime().onDuty;
}

void TEST_IME::Attach(int32_t, TEXT_INPUT_TARGET* target) {
    Ime().calls.push_back("attach");
    Ime().target = target;
}

void TEST_IME::Detach() {
    Ime().calls.push_back("detach");
    Ime().target = nullptr;
}

// Key 97 inserts u'a' into the attached target and refreshes it. Key 9 inserts nothing, yet still
// returns keyAnswer; with keyAnswer false or no target the key is only recorded.
bool TEST_IME::OnKey(int32_t key, int32_t) {
    Ime().calls.push_back("key:" + std::to_string(key));
    if (key != 9 && Ime().target != nullptr && Ime().keyAnswer) {
        Ime().target->InsertChar(char16_t(key));
        Ime().target->Refresh();
    }
    return Ime().keyAnswer;
}

WSTRING TEST_IME::GetAllowedCharacters() { return FromStd(Ime().allowed); }

WSTRING TEST_IME::GetAllowedCharactersAfter(const WSTRING& composition) {
    Ime().allowedAfter = ToStd(composition);
    return GetAllowedCharacters();
}

int32_t TEST_IME::OnCommand(const WSTRING& command, const WSTRING& argument) {
    std::string call = WideToLatin1(ToStd(command));
    if (!argument.IsEmpty()) call += ":" + WideToLatin1(ToStd(argument));
    Ime().calls.push_back(call);
    // The callback runs after the call is recorded, so calls it provokes come later in the list
    // than this one.
    if (Ime().onCommand) Ime().onCommand();
    return 0;
}

KeyboardTest::KeyboardTest() = default;
KeyboardTest::~KeyboardTest() = default;

void KeyboardTest::SetUp() {
    Ime() = IME_RECORD();
    ServiceTest::SetUp();
}

// The manager goes first, while the screen and repository it works with still exist. Clearing
// service_ and linked_ makes each release happen once, even when Shutdown has already run.
void KeyboardTest::TearDown() {
    manager_.reset();
    screen_.reset();
    if (service_ != nullptr) repository_->ReleaseService(ISOFTKEYMANAGER::NAME(), service_);
    service_ = nullptr;
    screen_.reset();
    if (linked_) SetElementScreen(previousLink_);
    linked_ = false;
    ServiceTest::TearDown();
    Ime() = IME_RECORD();
}

// The name "TEST_IME" is what a panel file writes after ime= to get this input method. The count 1
// in both calls must match the array.
void KeyboardTest::Boot() {
    DICTIONARY_TEST::Boot();
    const IMPL_ENTRY entries[] = {{&g_imeFactory, &IDIME::NAME(), "TEST_IME", 2}};
    repository_->RegisterImplementations(&executable_, entries, 1);
    repository_->RegisterFactories(entries, 1);
}

// The element link is not put back here: linked_ stays set, so TearDown still restores it.
void KeyboardTest::Shutdown() {
    manager_.reset();
    screen_.reset();
    if (service_ != nullptr) repository_->ReleaseService(ISOFTKEYMANAGER::NAME(), service_);
    service_ = nullptr;
    screen_.reset();
    DICTIONARY_TEST::Shutdown();
}

void KeyboardTest::UseFixturePanels() {
    WritePanels(testing_support::ReadFile(testing_support::FixturePath("ui/keyboard.ini")));
}

// The assignment constructs the new manager before it destroys an old one, so tests that start a
// second manager reset manager_ first.
SOFTKEYMANAGER& KeyboardTest::Start() {
    manager_ = std::make_unique<SOFTKEYMANAGER>();
    manager_->Init();
    return *manager_;
}

void KeyboardTest::MakeScreen() {
    screen_ = std::make_unique<KVUI_SCREEN>("mergebox");
    // The old link is kept for TearDown; linked_ is separate because that link may itself be null.
    previousLink_ = SetElementScreen(&GetScreenElementLink());
    linked_ = true;
}

// Needs MakeScreen first. The returned pointer is borrowed and must not be used once the screen is
// gone.
KVUI_LAYER* KeyboardTest::AddLayer(const char* name) {
    auto* layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
    layer->SetName(name);
    // The namespace takes the creator's reference over.
    screen_->GetGlobalNamespace()->AddChild(layer);
    return layer;
}

std::u16string KeyboardTest::Text(const char* name) {
    IMODEL* model = FindModel(MODEL_KIND_WSTRING, Path(name).c_str());
    EXPECT_NE(model, nullptr) << name;
    return model ? ToStd(static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)->Get()) : u"";
}

std::string KeyboardTest::Narrow(const char* name) {
    IMODEL* model = FindModel(MODEL_KIND_CSTRING, Path(name).c_str());
    EXPECT_NE(model, nullptr) << name;
    return model ? ToStd(static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)->Get()) : "";
}

int32_t KeyboardTest::Number(const char* name) {
    IMODEL* model = FindModel(MODEL_KIND_INT, Path(name).c_str());
    EXPECT_NE(model, nullptr) << name;
    // The odd fallback makes a comparison with an expected value fail as well, next to the failure
    // already reported.
    return model ? static_cast<INT_MODEL*>(model)->Get() : -12345;
}

bool KeyboardTest::Flag(const char* name) {
    IMODEL* model = FindModel(MODEL_KIND_BOOL, Path(name).c_str());
    EXPECT_NE(model, nullptr) << name;
    return model ? static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)->Get() : false;
}

void KeyboardTest::SetNumber(const char* name, int32_t value) {
    IMODEL* model = FindModel(MODEL_KIND_INT, Path(name).c_str());
    // ASSERT leaves only this helper; the test itself runs on.
    ASSERT_NE(model, nullptr) << name;
    static_cast<INT_MODEL*>(model)->Set(value);
}

void KeyboardTest::Call(const char* name, VARIANT_ARRAY& stack) {
    IMODEL* model = FindModel(MODEL_KIND_CALL, Path(name).c_str());
    ASSERT_NE(model, nullptr) << name;
    CALL_MODEL* command = static_cast<CALL_MODEL*>(model);
    CALL_ARGUMENT_VIEW view(stack, stack.GetCount(), command->GetArgCount());
    command->Invoke(view);
    view.Finish();
}

std::u16string KeyboardTest::CurrentName() {
    SOFTKEYMANAGER* manager = manager_ ? manager_.get() : dynamic_cast<SOFTKEYMANAGER*>(service_);
    SOFTKEY_PANEL* panel = manager ? manager->GetCurrentPanel() : nullptr;
    return panel ? ToStd(panel->name) : u"<none>";
}

SOFTKEYMANAGER& KeyboardTest::StartService() {
    service_ = repository_->GetService(ISOFTKEYMANAGER::NAME());
    auto* manager = dynamic_cast<SOFTKEYMANAGER*>(service_);
    EXPECT_NE(manager, nullptr);
    manager->Init();
    return *manager;
}

INPUTTEXT* KeyboardTest::AddInput(KVUI_LAYER* layer, const char* name) {
    auto* input = new INPUTTEXT(layer);
    input->SetName(name);
    input->SetParent(layer);
    input->w = input->contentW = 200;
    input->h = input->contentH = 30;
    // The layer takes the creator's reference over.
    layer->AddChild(input);
    return input;
}

KEYBUTTON* KeyboardTest::AddKeyButton(KVUI_LAYER* layer, int32_t position, const char* special) {
    auto* button = new KEYBUTTON(layer);
    button->SetParent(layer);
    layer->AddChild(button);
    VARIANT value;
    // A non-null special wins, and position is then ignored.
    if (special != nullptr) {
        value.SetString(special);
        button->SetProperty(ATOM_KB_KEYBOARDSPECELEMENT, value);
    } else {
        value.SetInt(position);
        button->SetProperty(ATOM_KB_KEYBOARDELEMENT, value);
    }
    value.Clear();
    return button;
}

}  // namespace keyboard_test
