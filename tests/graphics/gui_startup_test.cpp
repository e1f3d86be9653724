// The GUI service as the program starts it: the start-up walk makes the
// main window object, which takes the GUI service, and the GUI's
// screenshot-request listener is connected for the run. The end of the run
// gives the main window's reference back; a reference still held then (a
// leak) makes the repository destroy the GUI after the event server, and
// the GUI's teardown must not touch the gone server.
#include <gtest/gtest.h>

#include "graphics/core/kvbitmap_cache.h"
#include "graphics/gui.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/igui.h"
#include "tests/kvcore/director_test_support.h"

namespace gui_startup_test {

class GuiStartupTest : public director_test::DirectorTest {
protected:
    void SetUp() override { SetUpDirector(true); }
    void TearDown() override {
        // The program's end: the shutdown functions, then the services.
        repository_->DoneModules();
        EXPECT_EQ(GetMainWindowObject(), nullptr);
        DirectorTest::TearDown();
        DestroyBitmapCacheType();
    }
};

TEST_F(GuiStartupTest, TheGuiHeldPastTheEventServerEndsCleanly) {
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    ASSERT_NE(GetMainWindowObject(), nullptr);
    // Kept to the end: the leak.
    GUI* gui = dynamic_cast<GUI*>(repository_->PeekService(IGUI::NAME()));
    ASSERT_NE(gui, nullptr);

    // The request listener is live during the run.
    EXPECT_FALSE(gui->Screenshots().IsRequested());
    SCREENSHOT_REQUEST request;
    SCREENSHOT_REQUEST_EVENT::Fire(SCREENSHOT_REQUEST_EVENT::GetSignal(GetGlobalEventServer()), &request);
    EXPECT_TRUE(gui->Screenshots().IsRequested());
}

}  // namespace gui_startup_test
