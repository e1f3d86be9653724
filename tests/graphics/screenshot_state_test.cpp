/*
 * Sends screenshot requests through the event server and looks at the files that appear in a
 * temporary device folder. A request only marks the SCREENSHOT_STATE; the next Render takes the
 * picture, writes it with a camera file beside it and calls the listeners of the capture notifier
 * with the time stamp as id. The fixture builds a repository whose clock and GUI service come from
 * the factories below, steered by g_utc and g_failCapture. Some tests make a state of their own
 * instead, to check a failing surface and how the notifier is published in the model tree.
 */
#include "graphics/screenshot_state.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic/date_time.h"
#include "basic/event_object.h"
#include "basic/variant_array.h"
#include "databind/model_node.h"
#include "databind/object_model.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "graphics/core/surface_gdi.h"
#include "graphics/gui.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/itime_manager.h"
#include "platform/device_root.h"
#include "platform/display.h"
#include "platform/screen_memory.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"
#include "tests/support/test_support.h"

namespace {

// A time manager whose UTC the test sets.
DATETIMETYPE g_utc;
// Answers with g_utc on every call and ignores providers and SetUtc, so the time moves only when a
// test changes it.
class CLOCK_DOUBLE : public ITIME_MANAGER {
public:
    void GetUtc(DATETIMETYPE* out) override { *out = g_utc; }
    uint32_t GetTicks() override { return 0; }
    bool HasReliableUtc() override { return true; }
    void AddTimeProvider(TIME_PROVIDER*) override {}
    void RemoveTimeProvider(TIME_PROVIDER*) override {}
    void SetUtc(TIME_PROVIDER*, const DATETIMETYPE&) override {}
    int RequestUtc(TIME_PROVIDER*, int32_t) override { return 1; }
    void SortTimeProviders() override {}
};
class CLOCK_MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new CLOCK_DOUBLE; }
};
// The entries registered in SetUp hold the address of this factory, so it has to outlive every
// repository made from them.
CLOCK_MAKER g_clockMaker;

// The GUI service, with a capture that fails when asked.
bool g_failCapture = false;
class TEST_GUI : public GUI_IMP {
public:
    // Fails before anything is written to the stream; otherwise the ordinary capture of GUI_IMP
    // runs.
    bool CaptureScreenshot(STREAM_SINK* stream, bool asJpeg, int32_t quality) override {
        if (g_failCapture) return false;
        return GUI_IMP::CaptureScreenshot(stream, asJpeg, quality);
    }
};
class GUI_MAKER : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TEST_GUI; }
};
GUI_MAKER g_guiMaker;

// A surface without either picture.
class BLIND_SURFACE : public SURFACE_GDI {
public:
    // Both ways to the pixels fail, the direct buffer as well as the RGBA copy, so a state has
    // nothing to fall back on.
    uint16_t* GetBuffer() override { return nullptr; }
    bool GetRGBABuffer(uint32_t*) override { return false; }
};

// A script listener of the capture notifier: keeps the id it is called
// with (argument 1, after the event object).
class ID_RECORDER : public DYNAMIC_OBJECT {
public:
    ID_RECORDER() : DYNAMIC_OBJECT(6) {}
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        CSTRING id;
        // A call without an id, or with one that cannot be turned into text, is accepted but
        // leaves no entry in ids.
        if (frame.count > 1 && frame.GetArg(1).ToString(id)) ids.push_back(id.GetText());
        return 0;
    }
    // Has to agree with CallMethod: being called is the one thing this object declares and the one
    // member it answers.
    uint32_t QueryCapability(uint32_t member) override { return member == MEMBER_CALL ? CAN_CALL : NOT_DECLARED; }
    std::vector<std::string> ids;
};

void SetUtc(int month, int day, int hour, int minute, int second) {
    // The year and the milliseconds are fixed, as the stamps in the file names run from the month
    // to the second only.
    g_utc = DATETIMETYPE(DATETYPE(2026, month, day), TIMETYPE(hour, minute, second, 0));
}

class ScreenshotStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Picture names carry the local time, so a TZ taken from the environment could shift the
        // hour that the tests expect.
        unsetenv("TZ");
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 240, 320});
        platform::SetDeviceRoot(dir_.path());
        // Made global before the repository and the GUI exist. Request fires on this same server,
        // which is how a state that listens there hears of it.
        EVENT_SERVER::SetGlobal(&events_);
        executable_.library = nullptr;
        executable_.fileName = WSTRING::ConstructLiteral(u"NA");
        executable_.configuration = WSTRING::ConstructLiteral(u"Executable");
        repository_ = std::make_unique<REPOSITORY>(&executable_);
        const IMPL_ENTRY entries[] = {{&g_clockMaker, &ITIME_MANAGER::NAME(), "TEST_CLOCK", 0},
                                      {&g_guiMaker, &IGUI::NAME(), "TEST_GUI", 0}};
        repository_->RegisterImplementations(&executable_, entries, 2);
        repository_->RegisterFactories(entries, 2);
        fileSystem_ = repository_->GetService(IFILESYS::NAME());
        std::filesystem::create_directory(dir_.file("app"));
        // Maps the root "app" to the folder created just above, so a file written under %app% is
        // the one that Has and Bytes look at.
        static_cast<IFILESYS*>(fileSystem_)
            ->GetRoot("app")
            ->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\app"), false, false), 0);
        config_.Set("rawdisplay", "driver", "gdi");
        g_failCapture = false;
        SetUtc(4, 12, 15, 30, 7);
    }
    // Goes backwards through the set-up: the services are given back while the repository still
    // exists, and the global event server is cleared before the member events_ is destroyed. The
    // display returns to 800 x 480 for the tests that follow.
    void TearDown() override {
        if (gui_) repository_->ReleaseService(IGUI::NAME(), gui_);
        repository_->ReleaseService(IFILESYS::NAME(), fileSystem_);
        repository_.reset();
        EVENT_SERVER::SetGlobal(nullptr);
        platform::SetDeviceRoot("");
        platform::StartDisplay(platform::DISPLAY_OPTIONS{true, 800, 480});
    }
    // The GUI service from the repository, its display set up.
    GUI_IMP* Gui() {
        // Made on first use, so a test can change the configuration before the GUI exists, and a
        // test with a state of its own has no second one beside it.
        if (!gui_) gui_ = static_cast<GUI_IMP*>(repository_->GetService(IGUI::NAME()));
        EXPECT_NE(gui_->GetSurface(), nullptr);
        return gui_;
    }
    void Request(const std::u16string& name = u"") {
        // The request lives only until this function returns, so a listener has to take what it
        // needs from it during Fire.
        SCREENSHOT_REQUEST request;
        request.fileName = WSTRING::ConstructFromChars(name.data(), static_cast<int32_t>(name.size()));
        SCREENSHOT_REQUEST_EVENT::Fire(SCREENSHOT_REQUEST_EVENT::GetSignal(&events_), &request);
    }
    // The "app" root is the folder "app" of the device.
    bool Has(const std::string& name) const { return std::filesystem::exists(dir_.file("app/" + name)); }
    std::string Bytes(const std::string& name) const { return testing_support::ReadFile(dir_.file("app/" + name)); }

    testing_support::TempDir dir_;
    test_support::TEST_CONFIG config_;
    EVENT_SERVER events_;
    MODULE_RECORD executable_;
    std::unique_ptr<REPOSITORY> repository_;
    SERVICE_OBJECT* fileSystem_ = nullptr;
    GUI_IMP* gui_ = nullptr;
};

TEST_F(ScreenshotStateTest, PicturesAreStampedWithTheLocalTimeAndMoveOnWhenTheSecondIsTaken) {
    test_support::LOG_CAPTURE log("main");
    GUI_IMP* gui = Gui();
    SCREENSHOT_STATE& state = gui->Screenshots();
    state.ReadScreenshotSettings();
    ID_RECORDER* recorder = new ID_RECORDER;
    ASSERT_NE(state.GetCaptureNotifier()->Register(recorder), 0);
    Request();
    EXPECT_TRUE(state.IsRequested());
    gui->Render(nullptr, true);
    EXPECT_FALSE(state.IsRequested());
    EXPECT_TRUE(Has("kvscreen_0412153007.bmp")) << log.Dump();
    EXPECT_TRUE(Has("camera_0412153007.ini"));
    EXPECT_EQ(Bytes("kvscreen_0412153007.bmp").substr(0, 2), "BM");
    // A BMP has 54 bytes of headers, and a row of 240 pixels at 3 bytes is 720 bytes, a multiple
    // of 4 that needs no padding: 54 + 720 x 320 = 230454.
    EXPECT_EQ(Bytes("kvscreen_0412153007.bmp").size(), 54u + 240u * 3u * 320u);

    SetUtc(4, 12, 15, 30, 8);
    Request();
    gui->Render(nullptr, true);
    EXPECT_TRUE(Has("kvscreen_0412153008.bmp"));
    EXPECT_TRUE(Has("camera_0412153008.ini"));
    EXPECT_EQ(recorder->ids, (std::vector<std::string>{"0412153007", "0412153008"})) << "the notifier's listeners";
    // Comes after the comparison, since giving up this reference may destroy the recorder and its
    // ids.
    recorder->Release();
}

TEST_F(ScreenshotStateTest, AnUnresolvableFolderNumbersThePicturesSkippingTakenNumbers) {
    // Has to be set before ReadScreenshotSettings is called, which picks up the folder.
    config_.Set("folders", "screenshot_dir", "nowhere/");
    // Only the camera file of number 1 exists, not its picture. The number still counts as taken,
    // so the first request gets 2 and the second 3.
    testing_support::WriteFile(dir_.file("app/camera_00001.ini"), "x");
    GUI_IMP* gui = Gui();
    gui->Screenshots().ReadScreenshotSettings();
    Request();
    gui->Render(nullptr, true);
    Request();
    gui->Render(nullptr, true);
    EXPECT_FALSE(Has("kvscreen_00001.bmp"));
    EXPECT_TRUE(Has("kvscreen_00002.bmp"));
    EXPECT_TRUE(Has("kvscreen_00003.bmp"));
}

TEST_F(ScreenshotStateTest, ARequestedNameGivesThePictureAndItsCameraFile) {
    GUI_IMP* gui = Gui();
    gui->Screenshots().ReadScreenshotSettings();
    // A name without an extension gets .bmp, one with an extension keeps it, and the camera file
    // puts .ini in its place: other.png goes with other.ini.
    const struct {
        std::u16string requested;
        std::string picture;
        std::string camera;
    } cases[] = {{u"shot", "shot.bmp", "shot.ini"}, {u"other.png", "other.png", "other.ini"}};
    for (const auto& c : cases) {
        Request(c.requested);
        gui->Render(nullptr, true);
        EXPECT_TRUE(Has(c.picture)) << c.picture;
        EXPECT_TRUE(Has(c.camera)) << c.camera;
        EXPECT_EQ(Bytes(c.picture).substr(0, 2), "BM") << "written as BMP";
    }
}

TEST_F(ScreenshotStateTest, WithoutEitherPictureTheFailureIsLogged) {
    test_support::LOG_CAPTURE log("main");
    SCREENSHOT_STATE state;
    state.ReadScreenshotSettings();
    Request(u"blind");
    BLIND_SURFACE surface;
    // No GUI is made in this test, so the surface is handed over directly instead of through
    // Render.
    state.TakeScreenshotIfRequested(&surface);
    EXPECT_EQ(log.Count("Surface->GetRGBABuffer returned false"), 1) << log.Dump();
    // The request is dropped although it failed, so the next frame does not try it again.
    EXPECT_FALSE(state.IsRequested());
}

// The UI reaches the notifier as "ui"."__screenshot_captured" once its node
// exists; the entry goes with the state.
TEST_F(ScreenshotStateTest, TheNotifierIsPublishedUnderTheUisNode) {
    SYSMODEL models;
    // Searches the tree afresh on each call because the nodes come and go during the test. Null
    // means that either "ui" or the entry below it is missing; 2 and 21 are the lengths of the two
    // names.
    auto findHook = [&]() -> IMODEL* {
        MODEL_NODE* ui = static_cast<MODEL_NODE*>(models.GetRoot()->FindChild("ui", 2));
        return ui ? ui->FindChild("__screenshot_captured", 21) : nullptr;
    };
    {
        test_support::LOG_CAPTURE log("main");
        SCREENSHOT_STATE state;
        state.RegisterScreenshotCapturedHook();  // no "ui" node yet: nothing
        EXPECT_EQ(log.Count("Model not Found"), 0) << "a run without a UI has no such node";
    }
    MODEL_NODE* ui = new MODEL_NODE;
    models.GetRoot()->SetOwnedChild(ui, "ui");
    {
        SCREENSHOT_STATE state;
        state.RegisterScreenshotCapturedHook();
        IMODEL* hook = findHook();
        ASSERT_NE(hook, nullptr);
        // The entry has to lead to the notifier of this very state, or listeners added from the UI
        // would never be called.
        EXPECT_EQ(static_cast<OBJECT_MODEL*>(hook)->GetObject(), state.GetCaptureNotifier());
    }
    EXPECT_EQ(findHook(), nullptr);
}

// The UI's node goes first when the program ends (the screen before the
// GUI): the state then has nothing to withdraw and looks for no "ui".
TEST_F(ScreenshotStateTest, TheUisNodeMayGoBeforeTheState) {
    SYSMODEL models;
    test_support::LOG_CAPTURE log("main");
    {
        SCREENSHOT_STATE state;
        models.GetRoot()->SetOwnedChild(new MODEL_NODE, "ui");
        state.RegisterScreenshotCapturedHook();
        ASSERT_NE(static_cast<MODEL_NODE*>(models.GetRoot()->FindChild("ui", 2))->FindChild("__screenshot_captured", 21),
                  nullptr);
        // Removes the node while the state is still alive. The state is destroyed at the end of
        // this block, with the log still capturing, so a search for "ui" at that point would be
        // counted below.
        models.GetRoot()->RemoveChild("ui");
    }
    EXPECT_EQ(log.Count("Model not Found"), 0) << log.Dump();
}

TEST_F(ScreenshotStateTest, TemporaryScreenshotsAreNumberedFailuresLeaveNoFileAndOnlyTheyCanBeDeleted) {
    SCREENSHOT_STATE& state = Gui()->Screenshots();
    // The first argument chooses between JPEG and BMP, and with it the extension; the number
    // starts at 01 and goes up with each picture.
    EXPECT_EQ(state.TakeTmpScreenshot(false, 80), u"%app%/tmp_screenshot/tmp_screenshot01.bmp");
    EXPECT_EQ(state.TakeTmpScreenshot(false, 80), u"%app%/tmp_screenshot/tmp_screenshot02.bmp");
    EXPECT_TRUE(Has("tmp_screenshot/tmp_screenshot01.bmp"));
    EXPECT_EQ(Bytes("tmp_screenshot/tmp_screenshot02.bmp").substr(0, 2), "BM");

    g_failCapture = true;
    // The empty name reports the failure. The next number would have been 03, and no file of that
    // name may stay behind.
    EXPECT_EQ(state.TakeTmpScreenshot(true, 80), u"");
    EXPECT_FALSE(Has("tmp_screenshot/tmp_screenshot03.jpg"));

    EXPECT_TRUE(state.DeleteTmpScreenshot(u"%app%/tmp_screenshot/tmp_screenshot01.bmp"));
    EXPECT_FALSE(Has("tmp_screenshot/tmp_screenshot01.bmp"));
    // The file really exists, so the refusals below are not just failures to find it.
    testing_support::WriteFile(dir_.file("app/config.ini"), "keep");
    // The three names are a file outside the folder, a path that starts in the folder but leaves
    // it through "..", and a path that goes on below a picture.
    for (const char16_t* refused : {u"%app%/config.ini", u"%app%/tmp_screenshot/../config.ini",
                                    u"%app%/tmp_screenshot/tmp_screenshot02.bmp/x"}) {
        EXPECT_FALSE(state.DeleteTmpScreenshot(refused));
    }
    EXPECT_TRUE(Has("config.ini"));
    EXPECT_TRUE(Has("tmp_screenshot/tmp_screenshot02.bmp"));
}

}  // namespace
