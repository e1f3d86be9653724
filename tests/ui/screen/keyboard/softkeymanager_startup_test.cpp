// The keyboard as the program starts it: the registry's start-up hook
// makes the manager at First, it reads its panels at ContentReady, and a
// lookup of ISOFTKEYMANAGER (as the application object's key watch makes)
// finds it.
#include <cstring>

#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "kvcore/interface/service_ref.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/ui/screen/keyboard/keyboard_test_support.h"

namespace keyboard_test {
namespace {

TEST(KeyboardRegistrationTest, TheManagerIsRegisteredAvailableUnderItsInterface) {
    const IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    int found = 0;
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        if (std::strcmp(entry.name, "SOFTKEYMANAGER") != 0) continue;
        EXPECT_STREQ(entry.holder->text, "ISOFTKEYMANAGER::NAME()");
        EXPECT_EQ(entry.factory->IsAvailable(), 1);
        ++found;
    }
    EXPECT_EQ(found, 1);
}

class KeyboardStartupTest : public KeyboardTest {
protected:
    void SetUp() override {
        withStartupJob_ = true;
        KeyboardTest::SetUp();
    }
};

TEST_F(KeyboardStartupTest, TheKeyboardExistsFromStartUpAndReadsItsPanelsAtContentReady) {
    UseFixturePanels();
    // The device of the test has no language package; the start goes on.
    AddConfig("[local]\nmust_have_lang=0\n");
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_STARTUP));
    SERVICE_OBJECT* early = repository_->PeekService(ISOFTKEYMANAGER::NAME());
    ASSERT_NE(early, nullptr);
    repository_->ReleaseService(ISOFTKEYMANAGER::NAME(), early);
    ASSERT_TRUE(PumpToPhase(PHASE_PREPARE_FOR_UI));

    SERVICE_REF<ISOFTKEYMANAGER> keyboard;
    ASSERT_TRUE(keyboard.Acquire());
    EXPECT_EQ(keyboard.Get(), early);
    auto* manager = dynamic_cast<SOFTKEYMANAGER*>(keyboard.Get());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetGlobalKeyboard(), manager);
    EXPECT_EQ(manager->GetPanels().size(), 5u);
    EXPECT_EQ(Text("recog_type"), u"recog:all");

    // Scripts reach it through its models.
    SetNumber("type", PANEL_NUMERIC);
    EXPECT_EQ(Text("name_orig"), u"Numbers");
    EXPECT_EQ(Text("keys"), u"0123456789");

    // The program ends through the director, which shuts down what the
    // start-up hooks made while its threads live.
    keyboard.Release();
    director_->RequestClose(0, 0);
    ASSERT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
    // Then, as the program does, the start-up hooks give back what they
    // keep (the sound system among them) before the repository ends.
    repository_->DoneModules();
}

// A close during start-up skips the keyboard's phase callbacks; they must
// not hold the walk to the end.
using KeyboardDirectorTest = director_test::DirectorTest;

TEST_F(KeyboardDirectorTest, ACloseDuringStartUpDoesNotWaitForTheKeyboardsCallbacks) {
    SOFTKEYMANAGER manager;
    Register(PHASE_STARTUP, 100, PHASE_AUTO_RELEASE, [this]() { director_->RequestClose(0, 1); });
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_CAN_DESTROY)) << "phase " << Phase();
    // ContentReady was skipped: the keyboard never started.
    EXPECT_EQ(GetGlobalKeyboard(), nullptr);
}

TEST_F(KeyboardDirectorTest, AKeyboardGoneBeforeContentReadyIsNotStarted) {
    { SOFTKEYMANAGER gone; }
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_PREPARE_FOR_UI)) << "phase " << Phase();
    EXPECT_EQ(GetGlobalKeyboard(), nullptr);
}

}  // namespace
}  // namespace keyboard_test
