// A fixture for the screen's tests: the core services, a main window that
// the screen's window messages reach, a GUI double that records resizes,
// and the screen itself.
#pragma once

#include "kvcore/interface/igui.h"
#include "kvcore/interface/iwinmain.h"
#include "platform/window_types.h"
#include "tests/config/core_services_test_support.h"
#include "tests/kvcore/gui_double_base.h"
#include "ui/elements/slots.h"
#include "ui/screen/kvui_screen.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class IMODEL;
class IMPL_FACTORY;

namespace screen_test {

// The effects the recording sound graph was asked to play, in order.
std::vector<std::string>& PlayedEffects();
// Makes sound graphs that record the effects they play.
std::unique_ptr<IMPL_FACTORY> MakeRecordingSoundGraphFactory();

// The main window as the screen sees it: its handle, and the hooks added.
class RECORDING_WINMAIN : public IWINMAIN {
public:
    ~RECORDING_WINMAIN() override;
    void AddHook(uint32_t message, IWINMAIN_HOOK* hook) override;
    void RemoveHook(uint32_t message, IWINMAIN_HOOK* hook) override;
    void RemoveAllHooks(uint32_t) override {}
    bool CallHooks(const WINMAIN_MESSAGE& message, platform::LRESULT* result) override;
    platform::HWND GetMainWindowHandle() override { return window; }
    int32_t NotifyPowerPolicy(uint32_t) override { return 0; }
    void NotifySystemSuspend(uint32_t) override {}
    void NotifySystemResume(uint32_t) override {}
    void FirePowerStatusChange() override {}
    void FirePowerInfoChange(POWER_INFO_CHANGE_PAYLOAD*) override {}

    static platform::HWND window;
    static RECORDING_WINMAIN* current;
    std::vector<std::pair<uint32_t, IWINMAIN_HOOK*>> hooks;   // owned
};

class RECORDING_GUI : public GUI_DOUBLE_BASE {
public:
    void Resize(int32_t width, int32_t height) override { resizes.emplace_back(width, height); }
    int32_t GetGuiWidth() override { return width; }
    int32_t GetGuiHeight() override { return height; }
    int32_t GetCurrentOrientationMode() override { return orientationMode; }
    std::vector<std::pair<int32_t, int32_t>> resizes;
    // The display size the GUI reports (none by default).
    int32_t width = 0;
    int32_t height = 0;
    int32_t orientationMode = 0;   // none
    static RECORDING_GUI* current;
};

// Installs the elements' link to the running screen while it exists, as
// the UI's preparation does in the program.
class ELEMENT_LINK_SCOPE {
public:
    ELEMENT_LINK_SCOPE();
    ~ELEMENT_LINK_SCOPE();
    ELEMENT_LINK_SCOPE(const ELEMENT_LINK_SCOPE&) = delete;
    ELEMENT_LINK_SCOPE& operator=(const ELEMENT_LINK_SCOPE&) = delete;

private:
    ELEMENT_SCREEN* previous_;
};

class SCREEN_TEST : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the screen; the test may configure before.
    void MakeScreen();
    // Called once the repository exists, before any service is made: a
    // fixture registers its doubles here.
    virtual void RegisterServices() {}
    // The atom of a name (made when new).
    static uint32_t Atom(const char* name);
    // Calls the screen's method over the arguments; answers its code and
    // leaves the stack as the call left it (arguments, then results).
    int32_t Call(uint32_t method, VARIANT_ARRAY& stack);
    // Calls a command of the "ui" node; the results stay on the stack.
    void Command(const char* name, VARIANT_ARRAY& stack, int32_t arguments);
    // The window messages posted to the main window, taken off its queue.
    std::vector<std::pair<uint32_t, uintptr_t>> TakePosted();

    std::unique_ptr<KVUI_SCREEN> screen;
    platform::HWND window = nullptr;
    RECORDING_GUI* gui = nullptr;

private:
    class WINMAIN_FACTORY;
    class GUI_FACTORY;
    std::unique_ptr<IMPL_FACTORY> winMainFactory_;
    std::unique_ptr<IMPL_FACTORY> guiFactory_;
    SERVICE_OBJECT* winMain_ = nullptr;
    SERVICE_OBJECT* guiService_ = nullptr;
};

}  // namespace screen_test
