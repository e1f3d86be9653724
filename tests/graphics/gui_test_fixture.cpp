/*
 * Builds and takes down the surroundings that each GUI test runs in: display, repository, global
 * event server, configuration and a small hidden window. SetUp resets the shared g_surface record,
 * MakeGui then creates the GUI on that window, and TearDown undoes the global settings.
 * UseCountingSurface must come before the GUI's first GetSurface, which chooses the driver.
 */
#include "tests/graphics/gui_test_fixture.h"

#include "kvcore/interface/ievent_server.h"
#include "platform/display.h"
#include "platform/screen_memory.h"
#include "platform/window.h"

SURFACE_RECORD g_surface;

namespace {

class COUNTING_MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new COUNTING_SURFACE; }
};
COUNTING_MAKER g_countingMaker;

constexpr char16_t CLASS_NAME[] = u"graphics.gui.test";

}  // namespace

void GuiTest::SetUp() {
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 240, 320});
    platform::SetScreenSetup(platform::SCREEN_SETUP());
    executable_.library = nullptr;
    executable_.fileName = WSTRING::ConstructLiteral(u"NA");
    executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
    repository_ = std::make_unique<REPOSITORY>(&executable_);
    EVENT_SERVER::SetGlobal(&events_);
    config_.Set("debug", "kvuierror_log_silently", "1");
    config_.Set("rawdisplay", "driver", "gdi");
    platform::WNDCLASS windowClass;
    windowClass.wndProc = platform::DefWindowProc;
    windowClass.className = CLASS_NAME;
    ASSERT_NE(platform::RegisterClass(&windowClass), 0);
    window_ = platform::CreateWindowEx(0, CLASS_NAME, u"main", platform::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    g_surface = SURFACE_RECORD();
    SetUiDoubleSize(false);
}

void GuiTest::TearDown() {
    // The GUI goes first, while its window, repository and event server still exist.
    gui_.reset();
    if (window_) platform::DestroyWindow(window_);
    platform::UnregisterClass(CLASS_NAME);
    repository_.reset();
    EVENT_SERVER::SetGlobal(nullptr);
    SetUiDoubleSize(false);
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
}

void GuiTest::UseCountingSurface() {
    const IMPL_ENTRY entry{&g_countingMaker, &ISURFACE::NAME(), "SURFACE_COUNTING", 0};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
    // Replaces the "gdi" setting from SetUp, so the lookup finds SURFACE_COUNTING.
    config_.Set("rawdisplay", "driver", "counting");
}

GUI_IMP* GuiTest::MakeGui() {
    // A second call destroys the previous GUI, so pointers returned earlier become invalid. The
    // fixture keeps ownership.
    gui_.reset(new GUI_IMP);
    gui_->SetWindow(window_);
    return gui_.get();
}
