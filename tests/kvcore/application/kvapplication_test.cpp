/*
 * Tests the application object itself: focus handling, published screen models, key remapping,
 * rendering, start and cleanup, and the restart-mode file and Unix time functions. The fixture
 * installs a display surface double and a key translator and counts the four window events in
 * fired_. Key tests enter a keymap layer, call LoadKeyMap, fire a keyboard event and look at the
 * record the listeners leave behind, as well as at the calls noted by the service doubles.
 * Surface, renderer and translator are set outside the application object, so TearDown has to
 * clear them.
 */
#include "kvcore/implementation/application/kvapplication.h"

#include <gtest/gtest.h>

#include "basic/variant_array.h"
#include "databind/model_node.h"
#include "filesys/os_files.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/interface/display_surface.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "platform/input.h"
#include "platform/messages.h"
#include "platform/virtual_keys.h"
#include "platform/window.h"
#include "tests/kvcore/application/app_test_support.h"
#include "tests/support/test_support.h"

namespace app_test {
namespace {

class SURFACE_DOUBLE : public IDISPLAY_SURFACE {
public:
    void Suspend() override { ++suspends; }
    bool Resume() override {
        ++resumes;
        return true;
    }
    // The four values differ so that a mix-up shows; the renderer is expected to see the width,
    // 30.
    RENDER_REQUEST GetRenderArea() override { return {1, 2, 30, 40}; }
    // The double's own address stands in for an image. It is only compared, never dereferenced.
    DISPLAY_FRAME_IMAGE* GetFrameImage() override { return reinterpret_cast<DISPLAY_FRAME_IMAGE*>(this); }
    int suspends = 0;
    int resumes = 0;
};

// Adds one letter per call to a single string, so the order of the calls can be checked and not
// just their number.
class RENDERER_DOUBLE : public ISCENE_RENDERER {
public:
    void Lock() override { calls += "L"; }
    void Unlock() override { calls += "U"; }
    void Render(const RENDER_REQUEST& request) override {
        calls += "R";
        width = request.width;
    }
    std::string calls;
    int32_t width = 0;
};

class KvApplicationTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        SetCurrentDisplaySurface(&surface_);
        // An offset of 1000 shows whether the code was made from the original or the mapped key:
        // 65 mapped to 66 must give 1066, not 1065.
        SetVirtualKeyTranslator([](uint32_t key) { return key + 1000; });
        Count<APPLICATION_FOCUSED_EVENT>(0);
        Count<APPLICATION_RESTORED_EVENT>(1);
        Count<APPLICATION_LOST_FOCUS_EVENT>(2);
        Count<APPLICATION_MINIMIZED_EVENT>(3);
    }
    void TearDown() override {
        // Disconnects the counters while the event server still exists.
        for (CALLBACK_HOLDER& holder : holders_) holder.Reset(0);
        // The surface is a member of this fixture, so the pointer must not stay behind when the
        // fixture is destroyed.
        SetCurrentDisplaySurface(nullptr);
        SetSceneRenderer(nullptr);
        SetVirtualKeyTranslator(nullptr);
        AppTest::TearDown();
    }
    // Connects one event type to one slot. The callback keeps the address of the counter, which is
    // why the counters are members and not locals.
    template <typename EVENT>
    void Count(int index) {
        counters_[index].target = &fired_[index];
        EVENT::Connect(events_, &holders_[index], NewCallback(&counters_[index], &COUNTER_BASE::On), nullptr, 100);
    }
    struct COUNTER_BASE {
        int* target = nullptr;
        void On(const APPLICATION_WINDOW_EVENT*) { ++*target; }
    };

    // Returns a copy of the record after the listeners have run, so tests see key, code and
    // handled flag together.
    KEYDOWN_EVENT_RECORD KeyDown(uint32_t key) {
        KEYDOWN_EVENT_RECORD record;
        record.virtualKey = key;
        KEYDOWN_EVENT_RECORD* pointer = &record;
        OS_KEYBOARD_KEYDOWN_EVENT::Fire(OS_KEYBOARD_KEYDOWN_EVENT::GetSignal(events_), &pointer);
        return record;
    }
    KEYUP_EVENT_RECORD KeyUp(uint32_t key) {
        KEYUP_EVENT_RECORD record;
        record.virtualKey = key;
        KEYUP_EVENT_RECORD* pointer = &record;
        OS_KEYBOARD_KEYUP_EVENT::Fire(OS_KEYBOARD_KEYUP_EVENT::GetSignal(events_), &pointer);
        return record;
    }

    SURFACE_DOUBLE surface_;
    CALLBACK_HOLDER holders_[4];
    COUNTER_BASE counters_[4];
    // The indexes must match the Count calls in SetUp.
    int fired_[4] = {0, 0, 0, 0};  // focused, restored, lost focus, minimised
};

TEST_F(KvApplicationTest, GainingFocusTwiceFiresFocusedOnceAndRestoredTwice) {
    app_->SetFocus(false);
    EXPECT_EQ(fired_[2], 1);
    EXPECT_EQ(fired_[3], 1);
    EXPECT_EQ(surface_.suspends, 1);
    EXPECT_FALSE(app_->GetFocusedModel()->Get());
    EXPECT_TRUE(IsApplicationMinimized());
    EXPECT_EQ(app_->focusLost, 1);

    app_->SetFocus(true);
    app_->SetFocus(true);
    // The focused event marks a change from unfocused to focused, so the second SetFocus(true)
    // adds none. Restored events, surface resumes and the OnFocusGained hook follow every call.
    EXPECT_EQ(fired_[0], 1);
    EXPECT_EQ(fired_[1], 2);
    EXPECT_EQ(surface_.resumes, 2);
    EXPECT_TRUE(app_->GetFocusedModel()->Get());
    EXPECT_FALSE(IsApplicationMinimized());
    EXPECT_TRUE(IsApplicationFocused());
    EXPECT_EQ(app_->focusGained, 2);
}

TEST_F(KvApplicationTest, TheScreenModelsArePublishedAndCallTheApplication) {
    // FindChild takes the name together with its length, so the number has to be kept in step with
    // the text.
    MODEL_NODE* screen = dynamic_cast<MODEL_NODE*>(sysModel_->GetRoot()->FindChild("screen", 6));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->FindChild("focused", 7), app_->GetFocusedModel());
    EXPECT_EQ(screen->FindChild("render_enabled", 14), app_->GetRenderEnabledModel());
    EXPECT_TRUE(app_->GetRenderEnabledModel()->Get());
    ASSERT_EQ(screen->FindChild("set_focus", 9), app_->GetSetFocusModel());
    ASSERT_EQ(screen->FindChild("set_resume", 10), app_->GetSetResumeModel());

    VARIANT_ARRAY stack;
    stack.PushInt(0);
    CALL_ARGS zero(&stack, 0, 1, -1);
    // Invoking the model with 0 does what SetFocus(false) does.
    app_->GetSetFocusModel()->Invoke(zero);
    EXPECT_EQ(fired_[2], 1);
    EXPECT_FALSE(app_->GetFocusedModel()->Get());
    app_->GetSetResumeModel()->Invoke(zero);
    // One suspend comes from set_focus and the second from set_resume, which acts although the
    // focus is already gone.
    EXPECT_EQ(surface_.suspends, 2);

    delete app_;
    // Null, so that TearDown does not delete the application twice.
    app_ = nullptr;
    EXPECT_EQ(screen->FindChild("focused", 7), nullptr) << "a destroyed application leaves no model behind";
}

TEST_F(KvApplicationTest, KeyMapLinesNeedFourIntegersAndTheLastOfOneKeyWins) {
    struct CASE {
        const char* lines;
        uint32_t key;
        uint32_t mapped;
    };
    // The third number is the key and the fourth its replacement. Four integers exactly are
    // needed: three, five, or a malformed one such as "6x" leave 65 unmapped. Spaces are allowed,
    // and "-0" reads as 0. For key 70 both lines are valid, and the later name, b, gives 72.
    const CASE cases[] = {
        {"k=1,2,65,66\n", 65, 66},
        {"k=1,x,65,66\n", 65, 65},
        {"k=1,2,65\n", 65, 65},
        {"k=1,2,65,66,67\n", 65, 65},
        {"k=1,2,65,6x\n", 65, 65},
        {"a=1,2,70,71\nb=1,2,70,72\n", 70, 72},
        {"k= 3 , 4 , 80 , -0\n", 80, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.lines);
        AddLayer(std::string("[keymap]\n") + c.lines, ISYSCONFIG::LAYER_SYS_TXT);
        // Loading must start afresh: the second case expects 65 to stay 65 although the first
        // mapped it to 66.
        app_->LoadKeyMap();
        EXPECT_EQ(app_->MapVirtualKey(c.key), c.mapped);
    }
}

TEST_F(KvApplicationTest, RemappedKeysGetTheirCodeAndReachTheScheduleController) {
    AddLayer("[keymap]\nk=1,2,65,66\nz=1,2,67,0\n", ISYSCONFIG::LAYER_SYS_TXT);
    app_->LoadKeyMap();

    KEYDOWN_EVENT_RECORD down = KeyDown(65);
    EXPECT_EQ(down.virtualKey, 66u);
    EXPECT_EQ(down.keyCode, 1066u);
    EXPECT_EQ(down.handled, 0);
    KEYUP_EVENT_RECORD up = KeyUp(65);
    EXPECT_EQ(up.virtualKey, 66u);
    EXPECT_EQ(up.keyCode, 1066u);
    EXPECT_EQ(Doubles().keyDowns, 1);
    EXPECT_EQ(Doubles().keyUps, 1);

    // Unmapped keys keep their key and get their code.
    EXPECT_EQ(KeyDown(90).keyCode, 1090u);

    // A key mapped to 0 never reaches the controller; without a modifier it
    // is consumed all the same.
    down = KeyDown(67);
    EXPECT_EQ(down.virtualKey, 0u);
    EXPECT_EQ(down.handled, 1);
    // The key-up of the same key is not consumed, yet it does not reach the controller either.
    EXPECT_EQ(KeyUp(67).handled, 0);
    // The two key-downs are those of 65 and 90; the one key-up is that of 65.
    EXPECT_EQ(Doubles().keyDowns, 2);
    EXPECT_EQ(Doubles().keyUps, 1);
    EXPECT_TRUE(Doubles().softKeyModes.empty());
}

TEST_F(KvApplicationTest, AZeroKeyWithShiftOrAltHeldSwitchesTheSoftKeyboard) {
    AddLayer("[keymap]\nz=1,2,67,0\n", ISYSCONFIG::LAYER_SYS_TXT);
    app_->LoadKeyMap();
    platform::WNDCLASS windowClass;
    windowClass.wndProc = platform::DefWindowProc;
    windowClass.className = u"kvapp.test";
    ASSERT_NE(platform::RegisterClass(&windowClass), 0);
    // The modifier state comes from the platform's keyboard, so a focused window is needed to
    // inject Shift and Alt.
    platform::HWND window = platform::CreateWindowEx(0, u"kvapp.test", u"t", platform::WS_POPUP | platform::WS_VISIBLE,
                                                     0, 0, 10, 10, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    platform::SetFocus(window);
    auto press = [](uint32_t key, bool down) {
        ASSERT_TRUE(platform::InjectKey(key, down));
        platform::MSG msg;
        // Takes the injected key messages off the queue without dispatching them, so none is left
        // for the next press.
        while (platform::PeekMessage(&msg, nullptr, platform::WM_KEYDOWN, platform::WM_KEYUP, platform::PM_REMOVE)) {
        }
    };

    press(platform::VK_SHIFT, true);
    EXPECT_EQ(KeyDown(67).handled, 1);
    press(platform::VK_SHIFT, false);
    press(platform::VK_MENU, true);
    EXPECT_EQ(KeyDown(67).handled, 1);
    press(platform::VK_MENU, false);
    // One entry per key-down of 67, in the order of the presses. Switching the keyboard consumes
    // the key, so the controller is not told.
    EXPECT_EQ(Doubles().softKeyModes, (std::vector<std::string>{"shift", "alt"}));
    EXPECT_EQ(Doubles().keyDowns, 0);

    // An event already handled is left alone.
    KEYDOWN_EVENT_RECORD record;
    record.virtualKey = 70;
    record.handled = 1;
    KEYDOWN_EVENT_RECORD* pointer = &record;
    OS_KEYBOARD_KEYDOWN_EVENT::Fire(OS_KEYBOARD_KEYDOWN_EVENT::GetSignal(events_), &pointer);
    EXPECT_EQ(Doubles().keyDowns, 0);

    // The window goes first: a class cannot be unregistered while a window of it exists.
    platform::DestroyWindow(window);
    platform::UnregisterClass(u"kvapp.test");
}

TEST_F(KvApplicationTest, IsStateSetReadsTheSecondWordWhenTheThirdIsSetElseTheFirst) {
    struct CASE {
        int32_t first, second, third;
        bool expected;
    };
    // Example: {1, 0, 1} has its third word set, so the second word, 0, decides and the first is
    // ignored. Any non-zero value counts as set, as 5 and -1 show.
    const CASE cases[] = {
        {0, 0, 0, false}, {1, 0, 0, true}, {0, 1, 0, false}, {1, 0, 1, false}, {0, 1, 1, true}, {0, 5, -1, true},
    };
    EXPECT_FALSE(app_->IsStateSet()) << "all words start at 0";
    for (const CASE& c : cases) {
        app_->SetStateWords(c.first, c.second, c.third);
        EXPECT_EQ(app_->IsStateSet(), c.expected) << c.first << "," << c.second << "," << c.third;
    }
}

TEST_F(KvApplicationTest, RenderFrameRendersOntoTheSurfaceUnderTheRenderersLock) {
    // Starts as a non-null dummy, so the null seen afterwards must have been written by
    // RenderFrame.
    DISPLAY_FRAME_IMAGE* image = reinterpret_cast<DISPLAY_FRAME_IMAGE*>(1);
    app_->RenderFrame(&image);
    EXPECT_EQ(image, nullptr) << "no renderer";

    RENDERER_DOUBLE renderer;
    SetSceneRenderer(&renderer);
    app_->canRender = false;
    app_->RenderFrame(&image);
    EXPECT_EQ(image, nullptr);
    // When rendering is refused, the renderer is not even locked.
    EXPECT_EQ(renderer.calls, "");

    app_->canRender = true;
    app_->RenderFrame(&image);
    EXPECT_EQ(image, reinterpret_cast<DISPLAY_FRAME_IMAGE*>(&surface_));
    EXPECT_EQ(renderer.calls, "LRU");
    // The width proves that the request is the surface's render area.
    EXPECT_EQ(renderer.width, 30);
}

TEST_F(KvApplicationTest, PreInitStoresTheProgramFolderAndCleanupFreesTheCommandLines) {
    app_->OnPreInit();
    EXPECT_EQ(AutoValue("folders", "exe"), Narrow(OS::GetSpecialFolder(0)));
    EXPECT_NE(GetReceivedCommandLines(), nullptr);
    // TearDown still deletes the application afterwards, so its destructor has to cope with
    // Cleanup having run.
    app_->Cleanup();
    EXPECT_EQ(GetReceivedCommandLines(), nullptr);
    EXPECT_EQ(Narrow(app_->GetName()), "Mergebox");
    EXPECT_EQ(Narrow(app_->GetWindowClassName()), "mergebox.class");
}

TEST_F(KvApplicationTest, TheRestartModeFileHoldsFourBytesAndIsReadOnce) {
    const std::string path = writable_.path() + "/restart_mode.dat";
    ASSERT_TRUE(WriteRestartModeFile(0x01020305));
    // The lowest byte comes first: 0x01020305 is stored as 05 03 02 01.
    EXPECT_EQ(testing_support::ReadFile(path), std::string("\x05\x03\x02\x01", 4));
    int32_t mode = 0;
    ASSERT_TRUE(ReadRestartModeFile(&mode));
    EXPECT_EQ(mode, 0x01020305);
    EXPECT_FALSE(ReadRestartModeFile(&mode)) << "the file is gone";

    testing_support::WriteFile(path, std::string("\x05\x03\x02", 3));
    // A failed read must leave the caller's value alone, so it is preset to something the file
    // does not contain.
    mode = 9;
    EXPECT_FALSE(ReadRestartModeFile(&mode));
    EXPECT_EQ(mode, 9);
    EXPECT_FALSE(ReadRestartModeFile(&mode)) << "the short file was deleted";
}

TEST_F(KvApplicationTest, UnixTimeComesFromTheTimeManager) {
    uint32_t out = 0;
    // 1 January 2020, 00:00 UTC is 18262 days after 1 January 1970, and 18262 * 86400 =
    // 1577836800.
    EXPECT_EQ(GetCurrentUnixTime(&out), 1577836800u);
    EXPECT_EQ(out, 1577836800u);
    const UNIX_TM* tm = UnixTimeToTm(out);
    // Years count from 1900 and months from 0, as in the C library's tm.
    EXPECT_EQ(tm->year, 120);
    EXPECT_EQ(tm->month, 0);
    EXPECT_EQ(tm->day, 1);
    EXPECT_EQ(tm->hour, 0);
    // Takes no argument, so it depends on the conversion done before it. Sunday is 0.
    EXPECT_EQ(GetLastUnixTimeWeekday(), 3);  // a Wednesday

    Doubles().year = 2038;
    Doubles().month = 1;
    Doubles().day = 19;
    Doubles().hour = 3;
    Doubles().minute = 14;
    Doubles().second = 7;
    // This moment is 2^31 - 1 seconds, the largest signed 32-bit value. The output pointer may be
    // left out.
    EXPECT_EQ(GetCurrentUnixTime(), 2147483647u);
    tm = UnixTimeToTm(2147483647u);
    EXPECT_EQ(tm->year, 138);
    EXPECT_EQ(tm->minute, 14);
    EXPECT_EQ(tm->second, 7);
}

}  // namespace
}  // namespace app_test
