/*
 * Exercises GUI_IMP through the repository, the configuration, the platform display and window,
 * and the event server that the GuiTest fixture prepares. A test writes its configuration first,
 * then calls MakeGui, then GetSurface, whose first call picks a surface driver and sets the sizes;
 * settings meant for that choice must be in place by then. Results are read from the GUI's getters
 * and models, from captured log lines, from the shared g_surface record when the counting surface
 * is used, or from the pixels themselves. Scene renderers are handed over as plain pointers to
 * locals, so the tests that install one take it back before they end.
 */
#include "graphics/gui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "graphics/core/dirty_grid.h"
#include "graphics/core/surface_gdi.h"
#include "graphics/display_configuration.h"
#include "kvcore/implementation/application/kvapplication.h"
#include "kvcore/interface/display_surface.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "platform/debug_output.h"
#include "platform/display.h"
#include "platform/screen_memory.h"
#include "platform/window.h"
#include "tests/drivers/zephal/zephal_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"
#include "tests/support/test_support.h"
#include "tests/graphics/gui_test_fixture.h"

namespace {

// The application: KVAPPLICATION renders through the scene renderer below.
class TEST_APPLICATION : public KVAPPLICATION {
public:
    void PrepareMainWindow(const WSTRING&) override {}
    WSTRING GetDisplayName() override { return WSTRING(); }
    WSTRING GetExtraText() override { return WSTRING(); }
    bool SpareQueryThird() override { return false; }
    void SpareNoticeFifth() override {}
    void SpareNoticeSixth() override {}
};
class APPLICATION_MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TEST_APPLICATION; }
};
// IMPL_ENTRY holds the address of this maker, so it has static lifetime and outlives each test's
// repository.
APPLICATION_MAKER g_applicationMaker;

// Marks cell (1, 0) of the current surface's grid on every render.
class MARKING_RENDERER : public ISCENE_RENDERER {
public:
    void Lock() override {}
    void Unlock() override {}
    void Render(const RENDER_REQUEST&) override {
        ++renders;
        // Sets bit 1 of word 0 and leaves the other bits alone. The mask test looks for exactly
        // this value, 2, in mask B afterwards.
        GetTheSurface()->GetDirtyGrid()->maskA[0] |= 2u;
    }
    int32_t renders = 0;
};

// Fills a rectangle of the current surface's picture with red.
class PAINTING_RENDERER : public ISCENE_RENDERER {
public:
    // RIGHT and BOTTOM are exclusive, so the area is 40 x 20 = 800 pixels. The device library test
    // counts against the same constants.
    static constexpr int32_t LEFT = 20, TOP = 30, RIGHT = 60, BOTTOM = 50;
    void Lock() override {}
    void Unlock() override {}
    void Render(const RENDER_REQUEST&) override {
        ISURFACE* surface = GetTheSurface();
        uint16_t* buffer = surface->GetBuffer();
        // yPitch is in bytes and a pixel takes two, so a pitch of 480 bytes gives 240 pixels per
        // row. Stepping by the pitch and not by the width keeps rows right on a padded surface.
        const int32_t rowPixels = surface->GetPitch()->yPitch / 2;
        for (int32_t y = TOP; y < BOTTOM; ++y) {
            for (int32_t x = LEFT; x < RIGHT; ++x) buffer[y * rowPixels + x] = 0xF800;
        }
        const platform::RECT area{LEFT, TOP, RIGHT, BOTTOM};
        // Writes through the raw buffer pointer leave no trace in the dirty state, so the painted
        // area has to be reported separately.
        surface->InvalidateRect(&area);
        ++renders;
    }
    int32_t renders = 0;
};

// The GUI tests with the test application registered.
class DeviceLibraryGuiTest : public GuiTest {
protected:
    // Registers the application with the current repository_, both as an implementation of the
    // executable and as a factory. Call it before the first forced frame, which reaches the scene
    // renderer through the application.
    void UseTestApplication() {
        const IMPL_ENTRY entry{&g_applicationMaker, &IAPPLICATION::NAME(), "TEST_APPLICATION", 0};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
    }
};

TEST_F(GuiTest, TheRepositoryMakesTheGuiServiceForIGUI) {
    SERVICE_OBJECT* service = repository_->GetService(IGUI::NAME());
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(std::string(repository_->GetImplementationName(service).GetText()), "GUI_IMP");
    IGUI* gui = static_cast<IGUI*>(service);
    // The value is 0x80000000 + 0x10000000, which in Win32 are WS_POPUP and WS_VISIBLE.
    EXPECT_EQ(gui->GetWindowStyle(), 0x90000000u);
    // GetService took a reference, and it is given back here so that the service is not held past
    // the test.
    repository_->ReleaseService(IGUI::NAME(), service);
}

// The fixture supplies the 240 x 320 display and the "gdi" driver setting. The first GetSurface
// does the whole set-up, and the second must return the same pointer without another "Using
// driver" line in the log.
TEST_F(GuiTest, TheDisplaySetUpSizesTheGuiAndTheSurfaceAndPrefersTheChosenDriver) {
    test_support::LOG_CAPTURE log("main");
    GUI_IMP* gui = MakeGui();
    ISURFACE* surface = gui->GetSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(gui->GetSurface(), surface) << "set up once";
    EXPECT_EQ(log.Count("CreateSurface: Using driver: SURFACE_GDI"), 1) << log.Dump();
    EXPECT_EQ(log.Count("CreateSurface: pSurface->Configure returned"), 1);
    EXPECT_EQ(gui->GetGuiWidth(), 240);
    EXPECT_EQ(gui->GetGuiHeight(), 320);
    EXPECT_EQ(gui->GetSurfaceWidth(), 240);
    EXPECT_EQ(gui->WidthModel().Get(), 240);
    EXPECT_EQ(gui->HeightModel().Get(), 320);
    // This lookup takes a reference of its own, apart from the one the GUI uses, so it is released
    // below.
    SERVICE_OBJECT* later = repository_->GetService(ISURFACE::NAME());
    EXPECT_EQ(later, surface) << "later ISURFACE lookups return the chosen surface";
    repository_->ReleaseService(ISURFACE::NAME(), later);
}

// Without any surface nothing can be drawn: the report goes to the UI error
// log and the program ends through the fatal exit, not by a crash.
TEST_F(GuiTest, WithoutASurfaceTheProgramEndsThroughTheFatalExit) {
    // The drivers are taken out before the GUI exists, so that neither the configured driver nor a
    // fallback can be found in GetSurface.
    for (const char* name : {"SURFACE_GDI", "SURFACE_GXOVERGDI", "SURFACE_GX", "SURFACE_DIRECTDRAW"}) {
        repository_->RemoveImplementation("ISURFACE::NAME()", name);
    }
    // Files written by relative path during the exit land in a temporary folder.
    testing_support::TempDir folder;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    GUI_IMP* gui = MakeGui();
    // The death test runs GetSurface in a child process, so this process carries on to restore its
    // directory. ExitedWithCode(1) is not met by a process that a signal ends, which tells the
    // orderly exit from a crash.
    EXPECT_EXIT(gui->GetSurface(), ::testing::ExitedWithCode(1), "");
    // Moves out of the folder before TempDir is destroyed at the end of the scope, since some
    // systems refuse to delete a current directory.
    std::filesystem::current_path(previous);
}

// What the driver information box showed, and whether frames were held.
std::u16string g_boxText, g_boxCaption;
int32_t g_heldWhileShown = 0;
// Stands in for the message box and answers IDOK at once, so the test never waits for a click. The
// hook is a plain function without a context argument, which is why its findings go to globals.
int32_t RecordBox(const char16_t* text, const char16_t* caption, uint32_t) {
    g_boxText = text;
    g_boxCaption = caption;
    // Sampled here because the flag is back at 0 by the time GetSurface returns.
    g_heldWhileShown = MAIN_LOOP_SUSPEND_FLAG.load();
    return platform::IDOK;
}

TEST_F(GuiTest, TheDriverInformationBoxNamesTheDriverAndHoldsTheFrames) {
    config_.Set("debug", "show_rawdisplay_info", "1");
    g_boxText.clear();
    // Installed before GetSurface, because the box is shown during the display set-up.
    platform::MESSAGE_BOX_HOOK previous = platform::SetMessageBoxHook(&RecordBox);
    GUI_IMP* gui = MakeGui();
    ASSERT_NE(gui->GetSurface(), nullptr);
    platform::SetMessageBoxHook(previous);
    EXPECT_EQ(g_boxCaption, u"Rawdisplay Info");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the text, which depends on the display, open.
    EXPECT_EQ(g_boxText.rfind(u"Driver: SURFACE_GDI\nRLandscape PDA: 0\n", 0), 0u);
    EXPECT_EQ(g_heldWhileShown, 1);
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 0) << "released after the box";
}

// The 480 x 640 display would give 240 x 320 when halved. Only the width is configured, so it
// becomes 400 * 2 = 800 while the height stays 640 / 2 = 320.
TEST_F(GuiTest, HighresHalvesTheGuiAndADebugSizeIsDoubled) {
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 480, 640});
    config_.Set("debug", "gui_x", "400");
    GUI_IMP* gui = MakeGui();
    ASSERT_NE(gui->GetSurface(), nullptr);
    EXPECT_EQ(gui->GetGuiWidth(), 800) << "a configured width counts double on a highres display";
    EXPECT_EQ(gui->GetGuiHeight(), 320) << "the display's height halved";
}

TEST_F(GuiTest, WithTheDoubleSizeFlagTheSurfaceAndTheModelsGetTwiceTheGuiSize) {
    // The flag is global state. TearDown switches it off again so that later tests start with the
    // single size.
    SetUiDoubleSize(true);
    config_.Set("debug", "gui_x", "120");
    config_.Set("debug", "gui_y", "160");
    // With highres off the configured numbers are taken as they are: the GUI stays 120 x 160, and
    // only the flag doubles the surface and the models to 240 x 320.
    config_.Set("rawdisplay", "highres", "0");
    GUI_IMP* gui = MakeGui();
    ISURFACE* surface = gui->GetSurface();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(gui->GetGuiWidth(), 120);
    EXPECT_EQ(surface->GetWidth(), 240);
    EXPECT_EQ(surface->GetHeight(), 320);
    EXPECT_EQ(gui->WidthModel().Get(), 240);
    EXPECT_EQ(gui->HeightModel().Get(), 320);
}

TEST_F(GuiTest, FullScreenPlacesAndShowsTheWindow) {
    test_support::LOG_CAPTURE log("gui");
    // The fixture's window starts hidden at (0, 0) with 10 x 10 pixels, so each checked edge must
    // come from SetFullScreen: the position from these settings, the size from the display.
    config_.Set("rawdisplay", "posx", "3");
    config_.Set("rawdisplay", "posy", "4");
    GUI_IMP* gui = MakeGui();
    ASSERT_NE(gui->GetSurface(), nullptr);
    // Setting up the surface alone must not show the window.
    EXPECT_FALSE(platform::IsWindowVisible(window_));
    gui->SetFullScreen(true);
    EXPECT_TRUE(platform::IsWindowVisible(window_));
    platform::RECT rect{};
    ASSERT_TRUE(platform::GetWindowRect(window_, &rect));
    EXPECT_EQ(rect.left, 3);
    EXPECT_EQ(rect.top, 4);
    EXPECT_EQ(rect.right - rect.left, 240);
    EXPECT_EQ(rect.bottom - rect.top, 320);
    EXPECT_EQ(log.Count("SetFullScreen true"), 1) << log.Dump();
    EXPECT_FALSE(gui->SupportsShellFullScreen());
}

TEST_F(GuiTest, TheCursorIsHiddenBeforeStartupEvenWhenTheMouseIsWanted) {
    config_.Set("interface", "hide_mouse", "0");
    GUI_IMP* gui = MakeGui();
    // A visible arrow is set first, so the null cursor afterwards can only be the work of
    // UpdateCursor.
    platform::SetCursor(platform::LoadCursor(platform::IDC_ARROW));
    gui->UpdateCursor();
    EXPECT_EQ(platform::GetCursor(), nullptr);
}

TEST_F(GuiTest, ResizeReconfiguresAndFiresTheResizedEvent) {
    GUI_IMP* gui = MakeGui();
    ISURFACE* surface = gui->GetSurface();
    ASSERT_NE(surface, nullptr);
    std::vector<GUI_RESIZED> fired;
    struct LISTENER {
        std::vector<GUI_RESIZED>* fired;
        // Copies the record, so the checks after Resize do not depend on how long the sender's
        // record lives.
        void On(const GUI_RESIZED* record) { fired->push_back(*record); }
    } listener{&fired};
    CALLBACK_HOLDER holder;
    GUI_RESIZED_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(&listener, &LISTENER::On), nullptr, 100);
    gui->Resize(640, 480);
    // Ends the connection while the listener and its vector still exist.
    holder.Reset(0);
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].guiWidth, 640);
    EXPECT_EQ(fired[0].guiHeight, 480);
    EXPECT_EQ(fired[0].surfaceWidth, 640);
    EXPECT_EQ(fired[0].surfaceHeight, 480);
    EXPECT_EQ(surface->GetWidth(), 640);
    EXPECT_EQ(gui->WidthModel().Get(), 640);
    // All 32 cells of the first mask word are marked, so the next frame does not rely on the
    // picture from before the new size.
    EXPECT_EQ(surface->GetDirtyGrid()->maskA[0], 0xffffffffu) << "everything is drawn again";
}

TEST_F(GuiTest, AFrameSkipsRenderAndPresentWhenTheSurfaceBeginsNoneButStillChecksForPictures) {
    UseCountingSurface();
    GUI_IMP* gui = MakeGui();
    ASSERT_NE(gui->GetSurface(), nullptr);
    int32_t checks = 0, presented = 0;
    // The observer runs at the end of each outer frame, even when the surface began none, and is
    // told which case it was. That gives two checks but one presented frame over the two renders
    // below.
    gui->SetFrameObserver([&](ISURFACE*, bool began) {
        ++checks;
        if (began) ++presented;
        // Without the guard against nesting, this call would reach the observer again and recurse
        // without end.
        gui->RenderFrame(nullptr);  // nested: returns at once
    });
    g_surface.beginAnswer = false;
    // The forced Render returns 1 although nothing is presented: the result does not tell whether
    // the surface began a frame.
    EXPECT_EQ(gui->Render(nullptr, true), 1);
    EXPECT_EQ(g_surface.begins, 1);
    EXPECT_EQ(g_surface.presents, 0);
    EXPECT_EQ(checks, 1) << "the nested frame drew nothing";
    g_surface.beginAnswer = true;
    gui->Render(nullptr, true);
    EXPECT_EQ(g_surface.begins, 2);
    EXPECT_EQ(g_surface.presents, 1);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(presented, 1);
}

TEST_F(GuiTest, AfterAFrameTheMasksAreClearedOrMaskAMovesIntoB) {
    UseCountingSurface();
    // The test application is needed here because it passes the frame on to the scene renderer and
    // hands back the grid that gets presented.
    const IMPL_ENTRY entry{&g_applicationMaker, &IAPPLICATION::NAME(), "TEST_APPLICATION", 0};
    repository_->RegisterImplementations(&executable_, &entry, 1);
    repository_->RegisterFactories(&entry, 1);
    MARKING_RENDERER renderer;
    SetSceneRenderer(&renderer);
    GUI_IMP* gui = MakeGui();
    ISURFACE* surface = gui->GetSurface();
    ASSERT_NE(surface, nullptr);
    DIRTY_GRID* grid = surface->GetDirtyGrid();
    // Known masks make the results certain: a 2 found later comes from the renderer, and the bit
    // seeded in maskB[3] shows whether old contents of B are dropped.
    std::memset(grid->maskA, 0, sizeof(grid->maskA));
    grid->maskB[3] = 8u;
    gui->Render(nullptr, true);
    EXPECT_EQ(renderer.renders, 1);
    EXPECT_EQ(g_surface.presented, grid) << "the application hands back the surface's grid";
    EXPECT_EQ(grid->maskA[0], 0u);
    EXPECT_EQ(grid->maskB[0], 0u);
    EXPECT_EQ(grid->maskB[3], 0u);

    // For a surface that redraws the previous frame's cells, this frame's marks must survive once
    // more. The renderer sets maskA[0] to 2, and after the frame A is 0 and B holds the 2.
    g_surface.redrawsPrevious = true;
    gui->Render(nullptr, true);
    EXPECT_EQ(grid->maskA[0], 0u);
    EXPECT_EQ(grid->maskB[0], 2u) << "mask A moved into B";
    // The renderer is a local, so the global pointer to it is cleared before it goes out of scope.
    SetSceneRenderer(nullptr);
}

TEST_F(GuiTest, TheRotationFollowsTheOrientationAndTheSurfacesShape) {
    GUI_IMP* gui = MakeGui();
    // Orientations 1 to 4 add 90 degrees per step, modulo 360, to a start of 0 for portrait, 270
    // for reverse landscape and 90 for landscape. Orientation 3 in reverse landscape gives 270 +
    // 180 = 450, so 90. Values outside 1 to 4, here 0 and 7, give 0.
    const struct {
        int32_t orientation;
        int32_t portrait, reverseLandscape, landscape;
    } cases[] = {{1, 0, 270, 90}, {2, 90, 0, 180}, {3, 180, 90, 270}, {4, 270, 180, 0}, {0, 0, 0, 0}, {7, 0, 0, 0}};
    for (const auto& c : cases) {
        gui->SetOrientationState(c.orientation, 0);
        EXPECT_EQ(gui->ComputeRotationAngle(true, false), c.portrait) << c.orientation;
        // On a portrait surface the second argument makes no difference.
        EXPECT_EQ(gui->ComputeRotationAngle(true, true), c.portrait) << c.orientation;
        EXPECT_EQ(gui->ComputeRotationAngle(false, true), c.reverseLandscape) << c.orientation;
        EXPECT_EQ(gui->ComputeRotationAngle(false, false), c.landscape) << c.orientation;
    }
}

TEST_F(GuiTest, RenderWithoutForceFollowsTheDecision) {
    // The counting surface makes it visible that BeginFrame was not even tried.
    UseCountingSurface();
    GUI_IMP* gui = MakeGui();
    ASSERT_NE(gui->GetSurface(), nullptr);
    // No application pending, no shown main window in front: no frame.
    EXPECT_EQ(gui->Render(nullptr, false), 0);
    EXPECT_EQ(g_surface.begins, 0);
    EXPECT_TRUE(gui->OnLoseFocus());
}

// The device library's frame buffer: a library that reports one takes the
// GUI to the GX surface whatever the configured driver, and a frame lands in
// the library's memory; one that reports the flag but refuses the buffer
// sends the GUI to GDI at once.
TEST_F(DeviceLibraryGuiTest, TheDeviceLibrarysRawFrameBufferDecidesTheSurface) {
    constexpr int32_t WIDTH = 240, HEIGHT = 320;
    // The library only borrows this memory through control.frame, so the vector must outlive the
    // GX surface and must not be resized.
    std::vector<uint16_t> frame(WIDTH * HEIGHT, 0);
    TEST_ZEPHAL_LIBRARY library("v15");
    {
        ZEPTEST_CONTROL& control = library.Control();
        // The block ends before the GUI is made, so the lock is not held while the GUI calls into
        // the library.
        std::lock_guard<std::mutex> hold(control.lock);
        control.flags = IZEPHAL::SUPPORTS_RAW_FRAMEBUFFER;
        control.frame = reinterpret_cast<uint8_t*>(frame.data());
        // Strides are in bytes: 2 per pixel and 480 per row. Rows are therefore contiguous, and
        // the check below can index with y * WIDTH + x.
        control.width = WIDTH, control.height = HEIGHT, control.xStride = 2, control.yStride = WIDTH * 2;
    }
    config_.Set("rawdisplay", "gx_disable_detect", "1");
    UseTestApplication();
    PAINTING_RENDERER painter;
    SetSceneRenderer(&painter);
    {
        test_support::LOG_CAPTURE log("main");
        GUI_IMP* gui = MakeGui();
        ASSERT_NE(gui->GetSurface(), nullptr);
        EXPECT_EQ(log.Count("CreateSurface: Using driver: SURFACE_GX"), 1) << "with \"gdi\" configured\n"
                                                                            << log.Dump();
        // The display shows the program only while its window is in front.
        platform::SetForegroundWindow(window_);
        gui->Render(nullptr, true);
        EXPECT_EQ(painter.renders, 1);
        int32_t red = 0, other = 0;
        for (int32_t y = 0; y < HEIGHT; ++y) {
            for (int32_t x = 0; x < WIDTH; ++x) {
                const bool inside = x >= PAINTING_RENDERER::LEFT && x < PAINTING_RENDERER::RIGHT &&
                                    y >= PAINTING_RENDERER::TOP && y < PAINTING_RENDERER::BOTTOM;
                const uint16_t pixel = frame[y * WIDTH + x];
                // Counting red outside the rectangle as well catches a picture that lands shifted
                // or with a wrong stride, which the inner count alone could miss in part.
                if (inside && pixel == 0xF800) ++red;
                if (!inside && pixel == 0xF800) ++other;
            }
        }
        EXPECT_EQ(red, 40 * 20) << "the painted rectangle is in the library's buffer";
        EXPECT_EQ(other, 0);
        // The GUI draws its services from the repository, so it must be gone before the repository
        // is replaced below.
        gui_.reset();
    }
    SetSceneRenderer(nullptr);

    // A fresh repository makes a fresh device-library client.
    repository_ = std::make_unique<REPOSITORY>(&executable_);
    {
        std::lock_guard<std::mutex> hold(library.Control().lock);
        // The support flag set above stays on, but the call itself now answers with a failure
        // status. That is the mismatch this half tests.
        library.Control().statuses["ZEP_IsRawFrameBufferSupported"] = 1;
        // Drops the calls of the first half so that the counts below start from zero.
        library.Control().calls.clear();
    }
    // Neither GDI nor GX is configured now, so SURFACE_GDI in the log can only be the fallback.
    config_.Set("rawdisplay", "driver", "directdraw");
    test_support::LOG_CAPTURE log("main");
    GUI_IMP* gui = MakeGui();
    ASSERT_NE(gui->GetSurface(), nullptr);
    EXPECT_EQ(log.Count("CreateSurface: Using driver: SURFACE_GDI"), 1) << log.Dump();
    // The text without a driver name matches a line for whichever driver, so a count of 1 proves
    // that no second one was tried.
    EXPECT_EQ(log.Count("CreateSurface: Using driver: "), 1) << "not the configured driver";
    EXPECT_EQ(library.Control().Count("ZEP_IsRawFrameBufferSupported"), 1) << "no GX surface asked again";
    EXPECT_EQ(library.Control().Count("ZEP_GetRawFrameBufferInfo"), 0);
    // The library object is a local and dies before TearDown runs, so the GUI and the repository
    // with its library client are ended here, in that order. TearDown then resets empty pointers,
    // which does nothing.
    gui_.reset();
    repository_.reset();
}

}  // namespace

// Keys and pointer positions reach the UI turned like the picture: on the
// portrait 240 x 320 display, reverse landscape turns the picture by 90.
TEST_F(GuiTest, KeysAndPointerFollowTheInputRotation) {
    GUI_IMP* gui = MakeGui();
    // Orientation 2 on a portrait surface gives the angle of 90 that the key and pointer results
    // below depend on.
    gui->SetOrientationState(2, 0);
    ASSERT_NE(gui->GetSurface(), nullptr);
    ASSERT_EQ(gui->GetRotationAngle(), 90);
    gui->SyncInputRotation();

    // The rewrite at 40 comes before a key map at 80.
    struct KEY_MAP {
        uint32_t seen = 0;
        void On(KEYDOWN_EVENT_RECORD* const* record) { seen = (*record)->virtualKey; }
    } keyMap;
    CALLBACK_HOLDER holder;
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(&events_, &holder, NewCallback(&keyMap, &KEY_MAP::On), nullptr, 80);
    KEYDOWN_EVENT_RECORD down;
    down.virtualKey = 0x25;
    // The event carries a pointer to the record pointer, so a listener changes the sender's own
    // record. The later listener at 80, and the sender after Fire, both see the rewritten key.
    KEYDOWN_EVENT_RECORD* downPointer = &down;
    OS_KEYBOARD_KEYDOWN_EVENT::Fire(OS_KEYBOARD_KEYDOWN_EVENT::GetSignal(&events_), &downPointer);
    EXPECT_EQ(keyMap.seen, 0x26u) << "left becomes up";
    KEYUP_EVENT_RECORD up;
    up.virtualKey = 0x26;
    KEYUP_EVENT_RECORD* upPointer = &up;
    OS_KEYBOARD_KEYUP_EVENT::Fire(OS_KEYBOARD_KEYUP_EVENT::GetSignal(&events_), &upPointer);
    EXPECT_EQ(up.virtualKey, 0x27u) << "up becomes right";
    holder.Reset(0);

    // At 90 degrees the new x is the screen height minus the old y, 320 - 20 = 300, and the new y
    // is the old x, 10.
    int32_t x = 10, y = 20;
    gui->ScreenToGui(&x, &y);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 10);
    // The last pair is a key without an entry in the table, which comes back as 0xFFFF.
    const struct {
        uint32_t virtualKey, keyCode;
    } keys[] = {{0x08, 15}, {0xC5, 7}, {0x76, 17}, {0x41, 0xFFFF}};
    for (const auto& k : keys) {
        EXPECT_EQ(TranslateVirtualKey(k.virtualKey), k.keyCode) << "the GUI service installs the key table";
    }

    test_support::LOG_CAPTURE log("main");
    gui->FlushInputControlQueue();
    EXPECT_EQ(log.Count("main", 1, "GUI::FlushInputControlQueue not implemented on this platform!"), 1);
}

// The skin's modes decide the current mode's record and the capability
// tests; "orientation_lock" ends every dynamic change.
TEST_F(GuiTest, OrientationModesAndTheCapabilityTests) {
    CONFIG_FILE file(false);
    SETTINGS_STORE* modes = file.GetSubSection(WSTRING::ConstructLiteral(u"modes"), true);
    // A mode reads as width range, height range and name. 250 x 400 fits m1, since 250 lies in
    // 240..272 and 400 in 320..480, but not m2, whose width starts at 320.
    modes->SetString(WSTRING::ConstructLiteral(u"m1"), WSTRING::ConstructLiteral(u"240..272,320..480,240_320"));
    modes->SetString(WSTRING::ConstructLiteral(u"m2"), WSTRING::ConstructLiteral(u"320..480,240..272,320_240"));
    const struct {
        bool lock;
        bool unlocked;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        // Written before MakeGui, so each case starts a new GUI with its own lock setting.
        config_.Set("screen", "orientation_lock", c.lock ? "1" : "0");
        GUI_IMP* gui = MakeGui();
        EXPECT_FALSE(gui->HasUnlockedOrientationMode()) << "no mode before the display set-up";
        gui->LoadModesFrom(modes);
        ASSERT_NE(gui->GetSurface(), nullptr);
        EXPECT_EQ(gui->FindModeForResolution(250, 400), 1);
        test_support::LOG_CAPTURE log("main");
        gui->SetCurrentOrientationMode(1);
        // The repeated call must not log again, hence the count of 1 below.
        gui->SetCurrentOrientationMode(1);
        EXPECT_EQ(log.Count("main", 1, "GUI_IMP::SetCurrentOrientationMode(1)"), 1) << "logged when it changes";
        EXPECT_EQ(gui->GetCurrentOrientationMode(), 1);
        ASSERT_NE(gui->GetModeRecord(2), nullptr);
        // Mode numbers start at 1 and two modes were loaded, so 3 is the first number past the end
        // and yields null.
        EXPECT_EQ(gui->GetModeRecord(3), nullptr);
        EXPECT_EQ(gui->HasUnlockedOrientationMode(), c.unlocked) << c.lock;
        EXPECT_EQ(gui->CanRotateDynamically(), c.unlocked && gui->GetSurface()->SupportsDynamicRotation());
        EXPECT_FALSE(gui->SetDynamicOrientationEnabled(false)) << "off a PDA nothing restarts";
        EXPECT_FALSE(gui->IsDynamicOrientationEnabled());
    }
}

// Landscape 800 x 480 in mode 1; mode 2 is its sister for the turned
// shape unless it is missing or does not fit.
TEST_F(GuiTest, TheSupportModelsFollowTheSurfaceTheSisterAndTheLock) {
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    UseCountingSurface();
    // The last five columns are the expected models 0 to 4. A sister that is missing, or that
    // rejects 480 x 800 like the 600..700 one, turns portrait and upside down to 0. A surface that
    // cannot rotate gives 2 for all but the present landscape, and the lock gives 2 only for the
    // two turned shapes.
    const struct {
        bool rotates;
        const char16_t* sister;
        bool lock;
        int32_t autoSupport, portrait, rlandscape, upsidedown, landscape;
    } cases[] = {
        {true, u"480..480,800..800,480_800", false, 1, 1, 1, 1, 1},
        {true, nullptr, false, 1, 0, 1, 0, 1},
        {true, u"600..700,600..700,square", false, 1, 0, 1, 0, 1},
        {false, u"480..480,800..800,480_800", false, 1, 2, 2, 2, 1},
        {true, u"480..480,800..800,480_800", true, 1, 2, 1, 2, 1},
    };
    for (const auto& c : cases) {
        config_.Set("screen", "orientation_lock", c.lock ? "1" : "0");
        g_surface.rotates = c.rotates;
        CONFIG_FILE file(false);
        SETTINGS_STORE* modes = file.GetSubSection(WSTRING::ConstructLiteral(u"modes"), true);
        modes->SetString(WSTRING::ConstructLiteral(u"m1"), WSTRING::ConstructLiteral(u"800..800,480..480,800_480"));
        if (c.sister) modes->SetString(WSTRING::ConstructLiteral(u"m2"), WSTRING::ConstructLiteral(c.sister));
        GUI_IMP* gui = MakeGui();
        gui->LoadModesFrom(modes);
        // On this landscape surface orientation 4 gives an angle of 0, so landscape is the present
        // position in each case.
        gui->SetOrientationState(4, 0);
        gui->SetCurrentOrientationMode(1);
        ASSERT_NE(gui->GetSurface(), nullptr);
        ASSERT_EQ(gui->GetRotationAngle(), 0);
        gui->UpdateOrientationSupport();
        const int32_t seen[5] = {gui->GetOrientationSupport(0), gui->GetOrientationSupport(1),
                                 gui->GetOrientationSupport(2), gui->GetOrientationSupport(3),
                                 gui->GetOrientationSupport(4)};
        const int32_t wanted[5] = {c.autoSupport, c.portrait, c.rlandscape, c.upsidedown, c.landscape};
        // c refers to an element of the array, so the pointer difference is the number of the
        // failing case.
        for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[i], wanted[i]) << "case " << (&c - cases) << " model " << i;
    }
}
