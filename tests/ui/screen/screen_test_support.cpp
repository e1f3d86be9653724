/*
 * Builds the surroundings a screen test runs in: a service repository with recording doubles for
 * the main window and the GUI, a small platform window, and helpers that drive the screen. SetUp
 * registers and prefers the doubles, creates the window and then requests the services; the screen
 * is made later, by MakeScreen, and TearDown destroys it first. Each factory publishes the double
 * it makes in a static pointer, since the repository hands out only the service base type. Calls
 * enter the screen through Call and Command, and the window messages it posts come back through
 * TakePosted.
 */
#include "tests/ui/screen/screen_test_support.h"

#include <gtest/gtest.h>

#include "ui/screen/screen_element_link.h"

#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "ui/description/expressions/call_argument_view.h"
#include "ui/screen/ui_model_node.h"

#include <algorithm>
#include <cstring>

namespace screen_test {

namespace {

// Only PlayEffect does anything: it expects id 0 and appends the name to the shared list. The
// other methods are inert and refuse or ignore the request.
class RECORDING_SOUND_GRAPH : public SOUND_SYSTEM::IOVU_SOUND_GRAPH {
public:
    SOUND_SYSTEM::SOUND_BRIDGE* CreateBridge(ITTS_CONTROLLER*) override { return nullptr; }
    bool Play(int32_t, int32_t, FILE_STREAM*, uint32_t, SOUND_SYSTEM::SOUND_DONE_CALLBACK*) override { return false; }
    void Stop(int32_t) override {}
    void StopQueue(SOUND_SYSTEM::SOUND_QUEUE*, int32_t, int32_t) override {}
    void SetCompressorSettings(int32_t, const DYNAMIC_COMPRESSOR_SETTINGS&) override {}
    void SetCompressorEnabled(int32_t, bool) override {}
    bool PlayEffect(int32_t id, const char* name) override {
        EXPECT_EQ(id, 0);
        PlayedEffects().emplace_back(name);
        return true;
    }
};

class RECORDING_GRAPH_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RECORDING_SOUND_GRAPH(); }
};

}  // namespace

// The list lives as long as the program and is shared by all recording graphs, so names carry over
// from one test to the next until the list is cleared.
std::vector<std::string>& PlayedEffects() {
    static std::vector<std::string> played;
    return played;
}

std::unique_ptr<IMPL_FACTORY> MakeRecordingSoundGraphFactory() { return std::make_unique<RECORDING_GRAPH_FACTORY>(); }

// SetElementScreen answers the link it replaces. Keeping that and putting it back in the
// destructor lets scopes nest.
ELEMENT_LINK_SCOPE::ELEMENT_LINK_SCOPE() : previous_(SetElementScreen(&GetScreenElementLink())) {}

ELEMENT_LINK_SCOPE::~ELEMENT_LINK_SCOPE() { SetElementScreen(previous_); }

platform::HWND RECORDING_WINMAIN::window = nullptr;
RECORDING_WINMAIN* RECORDING_WINMAIN::current = nullptr;
RECORDING_GUI* RECORDING_GUI::current = nullptr;

// Hooks that were not removed are deleted here, as the list owns them. The static pointer is reset
// only if a newer double hasn't taken it over.
RECORDING_WINMAIN::~RECORDING_WINMAIN() {
    for (auto& hook : hooks) delete hook.second;
    if (current == this) current = nullptr;
}

void RECORDING_WINMAIN::AddHook(uint32_t message, IWINMAIN_HOOK* hook) { hooks.emplace_back(message, hook); }

void RECORDING_WINMAIN::RemoveHook(uint32_t message, IWINMAIN_HOOK* hook) {
    for (auto it = hooks.begin(); it != hooks.end(); ++it) {
        if (it->first == message && it->second == hook) {
            delete it->second;
            // Erasing invalidates the iterator, so the loop must be left at once; only the first
            // matching entry goes.
            hooks.erase(it);
            return;
        }
    }
}

// Runs each hook registered for the message. With several, the last one's answer remains in
// result; with none, result is untouched and the answer is false.
bool RECORDING_WINMAIN::CallHooks(const WINMAIN_MESSAGE& message, platform::LRESULT* result) {
    bool handled = false;
    // A hook may remove itself while it runs: walk a copy.
    const auto copy = hooks;
    for (const auto& hook : copy) {
        if (hook.first != message.message) continue;
        *result = hook.second->Handle(message);
        handled = true;
    }
    return handled;
}

class SCREEN_TEST::WINMAIN_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override {
        RECORDING_WINMAIN::current = new RECORDING_WINMAIN();
        return RECORDING_WINMAIN::current;
    }
};

class SCREEN_TEST::GUI_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override {
        RECORDING_GUI::current = new RECORDING_GUI();
        return RECORDING_GUI::current;
    }
};

namespace {

// Default handling is enough, because the tests take posted messages off the queue themselves and
// don't dispatch them.
platform::LRESULT PlainProcedure(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

void SCREEN_TEST::SetUp() {
    CreateRepository();
    // The factories are members because the repository keeps using them after SetUp; they outlive
    // DestroyRepository.
    winMainFactory_ = std::make_unique<WINMAIN_FACTORY>();
    guiFactory_ = std::make_unique<GUI_FACTORY>();
    const IMPL_ENTRY entries[] = {
        {winMainFactory_.get(), &IWINMAIN::NAME(), "RECORDING_WINMAIN", 0},
        {guiFactory_.get(), &IGUI::NAME(), "RECORDING_GUI", 0},
    };
    repository_->RegisterImplementations(&executable_, entries, 2);
    repository_->RegisterFactories(entries, 2);
    repository_->PreferImplementation(IWINMAIN::NAME(), "RECORDING_WINMAIN");
    repository_->PreferImplementation(IGUI::NAME(), "RECORDING_GUI");
    // The hook for derived fixtures sits between creating the repository and acquiring the core
    // services, so their doubles are registered before a service is made.
    RegisterServices();
    AcquireCoreServices();
    platform::WNDCLASS windowClass;
    windowClass.wndProc = &PlainProcedure;
    windowClass.className = u"screen.test.class";
    platform::RegisterClass(&windowClass);
    window = platform::CreateWindowEx(0, u"screen.test.class", nullptr, 0, 0, 0, 10, 10, nullptr, nullptr);
    // Set before the services are requested, so the main window double can answer its handle from
    // the start.
    RECORDING_WINMAIN::window = window;
    winMain_ = repository_->GetService(IWINMAIN::NAME());
    guiService_ = repository_->GetService(IGUI::NAME());
    // Valid only now: the factory fills the pointer while the GUI service is being created above.
    gui = RECORDING_GUI::current;
}

void SCREEN_TEST::TearDown() {
    // The screen goes while its services and window still exist. What it posted is then drained
    // and dropped before the window is destroyed.
    screen.reset();
    TakePosted();
    if (winMain_ != nullptr) repository_->ReleaseService(IWINMAIN::NAME(), winMain_);
    if (guiService_ != nullptr) repository_->ReleaseService(IGUI::NAME(), guiService_);
    platform::DestroyWindow(window);
    platform::UnregisterClass(u"screen.test.class");
    RECORDING_WINMAIN::window = nullptr;
    DestroyRepository();
}

void SCREEN_TEST::MakeScreen() { screen = std::make_unique<KVUI_SCREEN>("mergebox"); }

uint32_t SCREEN_TEST::Atom(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

int32_t SCREEN_TEST::Call(uint32_t method, VARIANT_ARRAY& stack) {
    CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
    return screen->CallMethod(method, frame);
}

void SCREEN_TEST::Command(const char* name, VARIANT_ARRAY& stack, int32_t arguments) {
    IMODEL* model = screen->GetUiNode()->FindChild(name, int32_t(std::strlen(name)));
    // A fatal assertion returns from this helper only; the calling test goes on after an unknown
    // name.
    ASSERT_NE(model, nullptr) << name;
    // The cast is unchecked, so the name must belong to a command and not to a value model.
    CALL_MODEL* command = static_cast<CALL_MODEL*>(model);
    CALL_ARGUMENT_VIEW view(stack, arguments, command->GetArgCount());
    command->Invoke(view);
    view.Finish();
}

std::vector<std::pair<uint32_t, uintptr_t>> SCREEN_TEST::TakePosted() {
    std::vector<std::pair<uint32_t, uintptr_t>> posted;
    platform::MSG message;
    // PeekMessage doesn't wait, so the loop ends when the queue is empty. The null check matters
    // because a null handle would fetch messages of any window of this thread.
    while (window != nullptr && platform::PeekMessage(&message, window, 0, 0, platform::PM_REMOVE)) {
        posted.emplace_back(message.message, uintptr_t(message.wParam));
    }
    return posted;
}

}  // namespace screen_test
