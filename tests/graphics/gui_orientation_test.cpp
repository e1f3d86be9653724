// The GUI service's orientation: the modes, the preferred orientation and
// its changes, the return of the focus on a PDA, the reverse-landscape
// detection and the pointer mapping.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "basic/registry_functions.h"
#include "basic/variant_array.h"
#include "config/config_file.h"
#include "databind/call_model.h"
#include "graphics/core/dirty_grid.h"
#include "graphics/gui.h"
#include "kvcore/implementation/application/platform_detection.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/display.h"
#include "platform/display_settings.h"
#include "platform/platform_info.h"
#include "tests/graphics/gui_test_fixture.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace gui_orientation_test {

namespace {

WSTRING Wide(const char16_t* text) { return WSTRING::ConstructLiteral(text); }

// Counts the orientation events while it lives.
struct ORIENTATION_EVENTS {
    // The callbacks keep a pointer to this object, so it must stay where it was constructed. The
    // connections are collected in the member list, not in the local holder, and the destructor
    // clears that list before the counters go away.
    explicit ORIENTATION_EVENTS(IEVENT_SERVER* events) {
        CALLBACK_HOLDER holder;
        ORIENTATION_CHANGED_EVENT::Connect(events, &holder, NewCallback(this, &ORIENTATION_EVENTS::OnChanged),
                                           &connections, 100);
        GUI_ORIENTATION_CHANGE_NEEDS_RESTART_EVENT::Connect(
            events, &holder, NewCallback(this, &ORIENTATION_EVENTS::OnNeedsRestart), &connections, 100);
        GUI_ORIENTATION_CHANGE_RESTARTING_EVENT::Connect(
            events, &holder, NewCallback(this, &ORIENTATION_EVENTS::OnRestarting), &connections, 100);
    }
    ~ORIENTATION_EVENTS() { connections.Clear(0); }
    void OnChanged(const int32_t* mode) { changed.push_back(*mode); }
    // A payload of 0 counts as 1 and any other as 100, so one number checks both count and
    // content: two proper events give 2, a proper and a wrong one 101.
    void OnNeedsRestart(const uint8_t* value) { needsRestart += *value == 0 ? 1 : 100; }
    void OnRestarting(const uint8_t* value) { restarting += *value == 0 ? 1 : 100; }

    CONNECTION_LIST connections;
    std::vector<int32_t> changed;
    int needsRestart = 0;
    int restarting = 0;
};

// The platform-type answer of a Pocket PC while it lives; the platform
// record follows it.
class POCKET_PC {
public:
    // The hook has to be in place before DetectPlatform() runs, since that call fills the platform
    // record from the answer. The destructor removes the hook first and detects again, so the
    // record no longer says Pocket PC for later tests.
    POCKET_PC() {
        platform::SetPlatformTypeHook(&Answer);
        DetectPlatform(nullptr);
    }
    ~POCKET_PC() {
        platform::SetPlatformTypeHook(nullptr);
        DetectPlatform(nullptr);
    }

private:
    static bool Answer(std::u16string* text) {
        *text = u"PocketPC";
        return true;
    }
};

class GuiOrientationTest : public GuiTest {
protected:
    // Mode 1 is the 800 x 480 layout; its sister 2, when given, the turned
    // one.
    void UseModes(GUI_IMP* gui, const char16_t* sister = u"480..480,800..800,480_800") {
        SETTINGS_STORE* modes = file_.GetSubSection(Wide(u"modes"), true);
        modes->SetString(Wide(u"m1"), Wide(u"800..800,480..480,800_480"));
        if (sister) modes->SetString(Wide(u"m2"), Wide(sister));
        gui->LoadModesFrom(modes);
    }
    // A landscape 800 x 480 display whose rotating surface shows mode 1 in
    // landscape.
    GUI_IMP* MakeLandscapeGui(const char16_t* sister = u"480..480,800..800,480_800") {
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
        UseCountingSurface();
        g_surface.rotates = true;
        GUI_IMP* gui = MakeGui();
        UseModes(gui, sister);
        gui->SetOrientationState(4, 0);
        gui->SetCurrentOrientationMode(1);
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a pointer.
        EXPECT_NE(gui->GetSurface(), nullptr);
        EXPECT_EQ(gui->GetRotationAngle(), 0);
        g_surface.reconfigured.clear();
        return gui;
    }

    CONFIG_FILE file_{false};
};

// Without "multimode.ini" (no configuration server to read it) the map is
// empty, yet the models are there for the UI, and nothing changes at run
// time.
TEST_F(GuiOrientationTest, WithoutTheModesFileTheModelsArePublishedAndEveryDynamicChangeFails) {
    SYSMODEL models;
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    GUI_IMP* gui = MakeGui();
    gui->LoadModes();
    // FindChild() takes the length of the name without its terminator, 6 for "screen". The model
    // tree is held by the local SYSMODEL, which is created before the GUI so that there is a root
    // to publish into.
    MODEL_NODE* screen = static_cast<MODEL_NODE*>(models.GetRoot()->FindChild("screen", 6));
    ASSERT_NE(screen, nullptr);
    for (const char* name : {"current_orientation_mode", "enable_dynamic_orientation", "orientation_support_auto",
                             "orientation_support_pt", "orientation_support_rls", "orientation_support_up",
                             "orientation_support_ls"}) {
        EXPECT_NE(screen->FindChild(name, static_cast<int32_t>(std::strlen(name))), nullptr) << name;
    }
    // An empty map answers 0 for "no mode", and there is no record for mode 1 either.
    EXPECT_EQ(gui->FindModeForResolution(800, 480), 0);
    EXPECT_EQ(gui->GetModeRecord(1), nullptr);
    gui->SetOrientationState(4, 0);
    ASSERT_NE(gui->GetSurface(), nullptr);
    // The surface itself could rotate. This makes sure that the failures below come from the
    // missing modes and not from the surface; ChangeDeviceOrientation() reports such a failure as
    // 1.
    ASSERT_TRUE(gui->GetSurface()->SupportsDynamicRotation());
    EXPECT_FALSE(gui->HasUnlockedOrientationMode());
    EXPECT_EQ(gui->ChangeDeviceOrientation(), 1);
    ORIENTATION_EVENTS events(&events_);
    gui->SetPreferredOrientation(1);
    EXPECT_EQ(events.needsRestart, 1);
    EXPECT_EQ(gui->GetGuiWidth(), 800) << "the layout stays";
    // The GUI goes first, while the models still live, so that the lookup afterwards can prove
    // that it took its nodes out of the tree.
    gui_.reset();
    EXPECT_EQ(screen->FindChild("current_orientation_mode", 24), nullptr) << "withdrawn with the service";
}

// The UI's command "screen"."enable_dynamic_orientation" switches it.
TEST_F(GuiOrientationTest, TheCommandSwitchesDynamicOrientation) {
    SYSMODEL models;
    GUI_IMP* gui = MakeLandscapeGui();
    MODEL_NODE* screen = static_cast<MODEL_NODE*>(models.GetRoot()->FindChild("screen", 6));
    ASSERT_NE(screen, nullptr);
    CALL_MODEL* command = static_cast<CALL_MODEL*>(screen->FindChild("enable_dynamic_orientation", 26));
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetKind(), MODEL_KIND_CALL);
    EXPECT_TRUE(gui->IsDynamicOrientationEnabled());
    // Dynamic orientation starts enabled, so 0 comes first: each of the two calls then has to
    // change the state, and a command without effect would be noticed.
    for (int32_t value : {0, 1}) {
        VARIANT_ARRAY stack;
        // The argument needs a slot on the stack before CALL_ARGS can write to it. SetInt() fills
        // argument 0, the value the command receives.
        stack.AddEmpty();
        CALL_ARGS args(&stack, 0, 1, -1);
        args.SetInt(0, value);
        command->Invoke(args);
        EXPECT_EQ(gui->IsDynamicOrientationEnabled(), value != 0);
    }
    // gui_ belongs to the fixture and would outlive the local SYSMODEL, in whose tree its nodes
    // hang. It is therefore released before the test returns.
    gui_.reset();
}

// "orientation_lock" stops every dynamic change, on a surface that could
// rotate too; a failed preferred orientation keeps the mode it had and
// asks for a restart.
TEST_F(GuiOrientationTest, TheLockStopsDynamicChangesAndAFailedPreferenceRestoresTheMode) {
    // Set before the GUI is made, so that it starts locked. The surface rotates and the sister
    // mode exists, which leaves the lock as the reason for the refusal.
    config_.Set("screen", "orientation_lock", "1");
    GUI_IMP* gui = MakeLandscapeGui();
    EXPECT_TRUE(gui->IsOrientationLocked());
    EXPECT_FALSE(gui->CanRotateDynamically());
    EXPECT_EQ(gui->ChangeDeviceOrientation(), 1);
    ORIENTATION_EVENTS events(&events_);
    gui->SetPreferredOrientation(1);
    EXPECT_EQ(events.needsRestart, 1);
    EXPECT_EQ(gui->GetCurrentOrientationMode(), 1);
    EXPECT_TRUE(events.changed.empty());

    // Unlocked but switched off: the sister mode is taken, then given back.
    config_.Set("screen", "orientation_lock", "0");
    gui = MakeLandscapeGui();
    // Here the change gets further than under the lock: mode 2 is selected, the rotation is
    // refused, and mode 1 is put back. No ORIENTATION_CHANGED_EVENT may be sent for the mode taken
    // in between. The events object has been listening since the first GUI, so the restart count
    // goes from 1 to 2.
    EXPECT_FALSE(gui->SetDynamicOrientationEnabled(false));
    test_support::LOG_CAPTURE log("main");
    gui->SetPreferredOrientation(1);
    EXPECT_EQ(log.Count("GUI_IMP::SetCurrentOrientationMode(2)"), 1) << log.Dump();
    EXPECT_EQ(log.Count("Dynamic orientation is not enabled or is locked. Returning."), 1);
    EXPECT_EQ(gui->GetCurrentOrientationMode(), 1);
    EXPECT_EQ(events.needsRestart, 2);
    EXPECT_TRUE(events.changed.empty());
}

TEST_F(GuiOrientationTest, AnIgnoredPreferenceChangesNothing) {
    GUI_IMP* gui = MakeLandscapeGui();
    test_support::LOG_CAPTURE log("main");
    // 5 is not an orientation and is refused, so the stored value stays 0; setting 0 again is no
    // change. In both cases the handler must not run, which the log shows.
    gui->SetPreferredOrientation(5);
    gui->SetPreferredOrientation(0);  // the value it has
    EXPECT_EQ(gui->GetPreferredOrientation(), 0);
    EXPECT_EQ(log.Count("GUI_IMP::OnPreferredOrientationChanged("), 0) << log.Dump();
    EXPECT_TRUE(g_surface.reconfigured.empty());
}

// Landscape turned the other way keeps the layout: only the surface turns.
TEST_F(GuiOrientationTest, ThePreferenceOfTheSameShapeRotatesTheSurface) {
    GUI_IMP* gui = MakeLandscapeGui();
    DIRTY_GRID* grid = gui->GetSurface()->GetDirtyGrid();
    // Emptied first, so that the full masks checked below can only come from the rotation: after a
    // turn the whole picture has to be drawn again.
    std::memset(grid->maskA, 0, sizeof(grid->maskA));
    ORIENTATION_EVENTS events(&events_);
    test_support::LOG_CAPTURE log("main");
    gui->SetPreferredOrientation(2);
    EXPECT_EQ(log.Count("Resolution is the same as current - rotating surface"), 1) << log.Dump();
    ASSERT_EQ(g_surface.reconfigured.size(), 1u);
    const RECONFIGURE_CALL& call = g_surface.reconfigured[0];
    EXPECT_EQ(call.rotation, 180);
    EXPECT_EQ(call.width, 800);
    EXPECT_EQ(call.height, 480);
    EXPECT_EQ(call.stretchWidth, 800);
    EXPECT_EQ(call.stretchHeight, 480);
    for (uint32_t mask : grid->maskA) EXPECT_EQ(mask, 0xffffffffu);
    EXPECT_EQ(gui->GetCurrentOrientation(), 2);
    // At 180 degrees the left key (0x25) has to arrive as right (0x27), as the user now sees the
    // picture upside down relative to the device.
    EXPECT_EQ(gui->RotateKey(0x25), 0x27u) << "the input follows";
    EXPECT_EQ(events.needsRestart, 0) << "done";
    EXPECT_EQ(gui->GetCurrentOrientationMode(), 1);
}

// Portrait needs the other layout: the sister mode with its size.
TEST_F(GuiOrientationTest, ThePreferenceOfTheOtherShapeSwitchesToTheSisterMode) {
    GUI_IMP* gui = MakeLandscapeGui();
    ORIENTATION_EVENTS events(&events_);
    gui->SetPreferredOrientation(1);
    EXPECT_EQ(events.needsRestart, 0);
    ASSERT_EQ(events.changed.size(), 1u);
    EXPECT_EQ(events.changed[0], 2);
    EXPECT_EQ(gui->GetCurrentOrientationMode(), 2);
    EXPECT_EQ(gui->GetGuiWidth(), 480);
    EXPECT_EQ(gui->GetGuiHeight(), 800);
    EXPECT_EQ(gui->WidthModel().Get(), 480);
    EXPECT_EQ(gui->GetCurrentOrientation(), 1);
    ASSERT_FALSE(g_surface.reconfigured.empty());
    // Size and stretch size differ in their shape: the GUI draws 480 x 800, while the area on the
    // physical screen stays 800 x 480. The angle of 90 joins the two.
    const RECONFIGURE_CALL& call = g_surface.reconfigured.back();
    EXPECT_EQ(call.rotation, 90);
    EXPECT_EQ(call.width, 480);
    EXPECT_EQ(call.height, 800);
    EXPECT_EQ(call.stretchWidth, 800);
    EXPECT_EQ(call.stretchHeight, 480);
    EXPECT_EQ(gui->RotateKey(0x25), 0x26u) << "left arrives as up";
    // A worked point for 90 degrees: the screen's y runs against the GUI's x, 480 - 20 = 460, and
    // the screen's x becomes the GUI's y, 10.
    int32_t x = 10, y = 20;
    gui->ScreenToGui(&x, &y);
    EXPECT_EQ(x, 460);
    EXPECT_EQ(y, 10);

    // Back to landscape: the first mode again.
    gui->SetPreferredOrientation(4);
    ASSERT_EQ(events.changed.size(), 2u);
    EXPECT_EQ(events.changed[1], 1);
    EXPECT_EQ(gui->GetGuiWidth(), 800);
    EXPECT_EQ(g_surface.reconfigured.back().rotation, 0);
}

TEST_F(GuiOrientationTest, ASisterWithoutARecordEndsTheChangeUndone) {
    // Without "m2" there is no layout for portrait. The request for orientation 3 must end with
    // one restart event and with mode, width and orientation as they were, and the surface must
    // not have been touched.
    GUI_IMP* gui = MakeLandscapeGui(nullptr);
    ORIENTATION_EVENTS events(&events_);
    EXPECT_EQ(gui->OnPreferredOrientationChanged(), 0) << "auto at angle 0 is the current state";
    gui->SetPreferredOrientation(3);
    EXPECT_EQ(events.needsRestart, 1);
    EXPECT_TRUE(events.changed.empty());
    EXPECT_EQ(gui->GetCurrentOrientationMode(), 1);
    EXPECT_EQ(gui->GetGuiWidth(), 800);
    EXPECT_EQ(gui->GetCurrentOrientation(), 4);
    EXPECT_TRUE(g_surface.reconfigured.empty());
}

// The device turned while the program ran: the GUI takes the layout for the
// screen's shape.
TEST_F(GuiOrientationTest, ADeviceTurnTakesTheModeForTheNewShapeOrAsksForARestart) {
    GUI_IMP* gui = MakeLandscapeGui();
    ORIENTATION_EVENTS events(&events_);
    // This time the display itself becomes 480 x 800, unlike a changed preference, which turns the
    // picture on an unchanged display. Mode 2 is chosen as well, but the angle stays 0, because
    // screen and layout already have the same shape.
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 480, 800});
    gui->OnOrientationChange();
    ASSERT_EQ(events.changed.size(), 1u);
    EXPECT_EQ(events.changed[0], 2);
    EXPECT_EQ(gui->GetGuiWidth(), 480);
    EXPECT_EQ(gui->GetSurfaceWidth(), 480);
    EXPECT_EQ(gui->GetHwOrientation(), 1);
    EXPECT_EQ(gui->GetCurrentOrientation(), 1);
    EXPECT_EQ(gui->GetRotationAngle(), 0);

    // A square of 600 fits neither the 800 x 480 nor the 480 x 800 ranges. The GUI keeps mode 2
    // and asks for a restart.
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 600, 600});
    gui->OnOrientationChange();
    EXPECT_EQ(events.needsRestart, 1) << "no layout for 600 x 600";
    EXPECT_EQ(gui->GetCurrentOrientationMode(), 2);
}

// With "orientation_fix_1" the hardware orientation follows the angle.
TEST_F(GuiOrientationTest, TheHardwareOrientationFollowsTheAngleWithTheFix) {
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    // The rows give the requested orientation, the angle on the 800 x 480 display and the hardware
    // orientation expected. Orientation 1 needs 90 degrees with and without the fix, but the
    // hardware orientation is 1 with it and 4 without. Each row sets the key before making its own
    // GUI.
    const struct {
        bool fix;
        int32_t orientation, angle, hwOrientation;
    } cases[] = {{true, 4, 0, 2}, {true, 1, 90, 1}, {true, 3, 270, 3}, {true, 2, 180, 4}, {false, 1, 90, 4}};
    for (const auto& c : cases) {
        config_.Set("rawdisplay", "orientation_fix_1", c.fix ? "1" : "0");
        GUI_IMP* gui = MakeGui();
        gui->SetOrientationState(c.orientation, 0);
        ASSERT_NE(gui->GetSurface(), nullptr);
        EXPECT_EQ(gui->GetRotationAngle(), c.angle) << c.orientation;
        EXPECT_EQ(gui->GetHwOrientation(), c.hwOrientation) << c.orientation << " fix " << c.fix;
    }
}

// With the program director, whose close request is watched.
class GuiFocusTest : public GuiOrientationTest {
protected:
    // The base fixture comes first, as the director is built on its repository. TearDown() goes
    // the opposite way: the connection, whose callback points at this fixture, is cut first, then
    // the GUI and the director are released, and the base follows last.
    void SetUp() override {
        GuiOrientationTest::SetUp();
        director_.reset(new director_test::BARE_DIRECTOR(repository_.get()));
        ASSERT_NE(director_->Get(), nullptr);
        CALLBACK_HOLDER holder;
        SHUTDOWN_INITIATED::Connect(&events_, &holder, NewCallback(this, &GuiFocusTest::OnShutdown), &connections_,
                                    100);
    }
    void TearDown() override {
        connections_.Clear(0);
        gui_.reset();
        director_.reset();
        GuiOrientationTest::TearDown();
    }
    // Keeps a copy of the payload, so that a test can examine it after the event has been
    // delivered.
    void OnShutdown(const SHUTDOWN_INITIATED_PAYLOAD* payload) { shutdowns_.push_back(*payload); }
    // The 240 x 320 display in portrait; then the orientation becomes
    // landscape, so that the angle on return differs.
    GUI_IMP* MakeTurnedGui() {
        config_.Set("rawdisplay", "orientation_restore", "1");
        GUI_IMP* gui = MakeGui();
        gui->SetOrientationState(1, 0);
        EXPECT_NE(gui->GetSurface(), nullptr);
        EXPECT_TRUE(gui->OnLoseFocus());
        gui->SetOrientationState(4, 0);
        return gui;
    }

    std::unique_ptr<director_test::BARE_DIRECTOR> director_;
    CONNECTION_LIST connections_;
    std::vector<SHUTDOWN_INITIATED_PAYLOAD> shutdowns_;
};

// Takes the same steps as the PDA test below, with the restore flag set and the angle changed. The
// missing POCKET_PC is the one difference, so it alone has to prevent the restart.
TEST_F(GuiFocusTest, OffAPdaTheFocusNeverRestarts) {
    GUI_IMP* gui = MakeTurnedGui();
    ORIENTATION_EVENTS events(&events_);
    test_support::LOG_CAPTURE log("main");
    EXPECT_FALSE(gui->OnReceiveFocus());
    EXPECT_EQ(events.restarting, 0);
    EXPECT_EQ(events.needsRestart, 0);
    EXPECT_TRUE(shutdowns_.empty());
    EXPECT_FALSE(director_->Get()->IsClosing());
    EXPECT_EQ(log.Count("restart immediately"), 0);
}

TEST_F(GuiFocusTest, OnAPdaATurnWithoutDynamicOrientationRestartsTheProgram) {
    POCKET_PC pda;
    ASSERT_TRUE(IsPdaPlatform());
    GUI_IMP* gui = MakeTurnedGui();
    ORIENTATION_EVENTS events(&events_);
    test_support::LOG_CAPTURE log("main");
    // The result true means that a restart is under way. It must go along with one restarting
    // event and one shutdown request, and the director must already be closing when the call
    // returns.
    EXPECT_TRUE(gui->OnReceiveFocus());
    EXPECT_EQ(log.Count("main", 3, "Dynamic orientation is not supported, locked or disabled - restart immediately."),
              1)
        << log.Dump();
    EXPECT_EQ(log.Count("GUI_IMP::OnReceiveFocus: Sending GUI_ORIENTATION_CHANGE_RESTARTING_EVENT"), 1);
    EXPECT_EQ(events.restarting, 1);
    ASSERT_EQ(shutdowns_.size(), 1u);
    EXPECT_EQ(shutdowns_[0].reason, 1);
    EXPECT_EQ(shutdowns_[0].closeCode, 1);
    EXPECT_TRUE(director_->Get()->IsClosing());
}

TEST_F(GuiFocusTest, OnAPdaTheSameAngleOrNoRestoreFlagChangesNothing) {
    POCKET_PC pda;
    // Each row takes away one condition for the restart. The first returns in the orientation it
    // left, so the angle is equal although restoring is on; the second returns turned, but with
    // "orientation_restore" off.
    const struct {
        bool restore;
        int32_t orientationOnReturn;
    } cases[] = {{true, 1}, {false, 4}};
    for (const auto& c : cases) {
        config_.Set("rawdisplay", "orientation_restore", c.restore ? "1" : "0");
        GUI_IMP* gui = MakeGui();
        gui->SetOrientationState(1, 0);
        ASSERT_NE(gui->GetSurface(), nullptr);
        gui->OnLoseFocus();
        gui->SetOrientationState(c.orientationOnReturn, 0);
        EXPECT_FALSE(gui->OnReceiveFocus()) << c.restore;
    }
    EXPECT_TRUE(shutdowns_.empty());
}

// Only a PDA can be a reverse-landscape device; the configuration decides,
// else the display driver's turn, else the registry's angle.
int32_t g_displayAnswer = platform::DISP_CHANGE_BADMODE;
// The hook is a plain function without context, so the current row's answers reach it through
// these globals.
uint32_t g_supported = 0;
uint32_t g_current = 0;
// Answers test queries only; any other flag gets BADMODE, so no real change of the display mode
// can succeed here. The requested field decides whether the supported orientations or the current
// one is filled in. The return value comes from the row, whatever was filled in.
int32_t AnswerDisplaySettings(platform::DISPLAY_MODE* mode, uint32_t flags) {
    if (flags != platform::CDS_TEST) return platform::DISP_CHANGE_BADMODE;
    if (mode->fields == platform::DM_DISPLAYQUERYORIENTATION) mode->displayOrientation = g_supported;
    if (mode->fields == platform::DM_DISPLAYORIENTATION) mode->displayOrientation = g_current;
    return g_displayAnswer;
}

TEST_F(GuiOrientationTest, ReverseLandscapeComesFromTheConfigurationTheDriverOrTheRegistry) {
    testing_support::TempDir folder;
    ASSERT_EQ(OpenRegistryStore(folder.path()), platform::REGISTRY_LOAD::CREATED);
    platform::SetDisplaySettingsHook(&AnswerDisplaySettings);
    const int32_t OK = platform::DISP_CHANGE_SUCCESSFUL, BAD = platform::DISP_CHANGE_BADMODE;
    // The rows fix the precedence. Off a PDA the answer is no, even with "1" configured. On a PDA
    // a configured "0" beats a driver at 90 and a registry angle of 90. Without the key, a driver
    // at DMDO_90 means yes despite registry angle 0, and DMDO_270 means no despite 90. At DMDO_0,
    // or when the query fails, the registry decides: 90 is yes, 270 or no value is no.
    const struct {
        bool pda;
        const char* configured;
        int32_t answer;
        uint32_t supported, current;
        int32_t registryAngle;  // -1: no value
        bool reverse;
    } cases[] = {
        {false, "1", OK, 7, 1, 90, false},
        {true, "1", BAD, 0, 0, -1, true},
        {true, "0", OK, 7, 1, 90, false},
        {true, nullptr, OK, 7, platform::DMDO_90, 0, true},
        {true, nullptr, OK, 7, platform::DMDO_270, 90, false},
        {true, nullptr, OK, 7, platform::DMDO_0, 90, true},
        {true, nullptr, OK, 0, platform::DMDO_90, 0, false},
        {true, nullptr, BAD, 7, platform::DMDO_90, 90, true},
        {true, nullptr, BAD, 0, 0, 270, false},
        {true, nullptr, BAD, 0, 0, -1, false},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        const auto& c = cases[i];
        // Lives for one pass of the loop, so the platform record is back to normal before the next
        // row, which may not be a PDA.
        std::unique_ptr<POCKET_PC> pda(c.pda ? new POCKET_PC : nullptr);
        if (c.configured) {
            config_.Set("rawdisplay", "default_rlandscape", c.configured);
        } else {
            config_.Remove("rawdisplay", "default_rlandscape");
        }
        g_displayAnswer = c.answer, g_supported = c.supported, g_current = c.current;
        // Removes the angle of the previous row. Without this a row with -1, which writes nothing,
        // would still find the old value.
        GetRegistryStore()->DeleteValue(platform::HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle");
        if (c.registryAngle >= 0) {
            ASSERT_TRUE(RegWriteDword(platform::HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle",
                                      static_cast<uint32_t>(c.registryAngle)));
        }
        // Made after the platform, key, driver answers and registry are in place. Both the result
        // of a direct detection and the state the GUI keeps are checked against the row.
        GUI_IMP* gui = MakeGui();
        EXPECT_EQ(gui->DetectReverseLandscape(0, 0), c.reverse) << "case " << i;
        EXPECT_EQ(gui->IsReverseLandscape(), c.reverse) << "case " << i;
    }
    // The hook and the registry store are global, so both are taken down here; the store is closed
    // while its temporary folder still exists.
    platform::SetDisplaySettingsHook(nullptr);
    CloseRegistryStore();
}

// The display set-up on a wide 800 x 480 device whose driver reports
// the reverse landscape: landscape is drawn turned by 180.
TEST_F(GuiOrientationTest, AReverseLandscapeDeviceTurnsLandscapeByHalfATurn) {
    POCKET_PC pda;
    config_.Set("rawdisplay", "default_rlandscape", "1");
    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    // On an ordinary 800 x 480 display orientation 4 gives angle 0. Here the configured reverse
    // landscape makes it 180, with 2 as the hardware orientation.
    GUI_IMP* gui = MakeGui();
    gui->SetOrientationState(4, 0);
    ASSERT_NE(gui->GetSurface(), nullptr);
    EXPECT_TRUE(gui->IsReverseLandscape());
    EXPECT_EQ(gui->GetHwOrientation(), 2);
    EXPECT_EQ(gui->GetRotationAngle(), 180);
}

TEST_F(GuiOrientationTest, PointerPositionsAreHalvedInDoubleModeAndFlippedForTheHud) {
    GUI_IMP* gui = MakeGui();
    gui->SetOrientationState(1, 1);
    ASSERT_NE(gui->GetSurface(), nullptr);
    ASSERT_EQ(gui->GetRotationAngle(), 0);
    // Odd positions are chosen to show the rounding: integer division turns 101 into 50 and 51
    // into 25.
    int32_t x = 101, y = 51;
    gui->ScreenToGui(&x, &y);
    EXPECT_EQ(x, 50);
    EXPECT_EQ(y, 25);

    platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 320, 480});
    config_.Set("rawdisplay", "highres", "0");
    gui = MakeGui();
    gui->SetOrientationState(1, 0);
    ASSERT_NE(gui->GetSurface(), nullptr);
    ASSERT_EQ(gui->GetGuiHeight(), 480);
    // With -1 in the HUD model the picture is mirrored vertically, so the pointer must be too: y =
    // 0 becomes 480 - 1 - 0 = 479, the last row, while x stays 10. The GUI height is asserted
    // above because this result depends on it.
    gui->HudModeModel().Set(-1);
    x = 10, y = 0;
    gui->ScreenToGui(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 479);
}

}  // namespace

}  // namespace gui_orientation_test
