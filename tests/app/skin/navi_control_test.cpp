// The skin's control of the navigation program (a stand-in program that
// publishes a window) and of its own window.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "basic/implementation_registry.h"
#include "basic/wide_path.h"
#include "config/config_file.h"
#include "databind/call_model.h"
#include "databind/empty_call_args.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/iwinmain.h"
#include "platform/clock.h"
#include "platform/handle.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/published_windows.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "tests/app/skin/skin_test_fixture.h"

namespace navi_control_test {

using skin_test::LinesOf;
using skin_test::WaitForLine;

// A running stand-in of the navigation program, ended with the test.
class NAVI {
public:
    // Launches the program and waits for it to write "ready" to its record, so a test can look for
    // its window as soon as Ready() holds. The program takes the record path after the class and
    // title, unlike the parameters here. Tests pass -1 as closeDelayMs for a program that must
    // outlast the close message.
    NAVI(const std::string& folder, const std::string& record, const std::string& className, const std::string& title,
         int closeDelayMs, bool focus, const std::string& program = NAVI_STANDIN_EXE)
        : record_(record) {
        const platform::LAUNCH_RESULT launched = platform::LaunchProcess(
            program, {program, folder, className, title, record, std::to_string(closeDelayMs), focus ? "1" : "0"}, "");
        process_ = launched.process;
        pid_ = launched.processId;
        ready_ = process_ && WaitForLine(record, "ready");
    }
    ~NAVI() {
        if (process_) {
            // Ends the program even when a test stopped early at a failed assertion. The handle is
            // closed last because the termination needs it.
            platform::TerminateProcess(process_, 0);
            platform::CloseHandle(process_);
        }
    }
    NAVI(const NAVI&) = delete;
    NAVI& operator=(const NAVI&) = delete;

    bool Ready() const { return ready_; }
    uint32_t Pid() const { return pid_; }
    platform::HANDLE Process() const { return process_; }
    // A wait of 0 ms is a poll: a timeout means that the process has not ended yet.
    bool Running() const { return platform::WaitForSingleObject(process_, 0) == platform::WAIT_TIMEOUT; }
    uint32_t ExitCode() const {
        uint32_t code = 0;
        platform::GetExitCodeProcess(process_, &code);
        return code;
    }
    std::vector<std::string> Calls() const {
        std::vector<std::string> calls;
        for (const std::string& line : LinesOf(record_)) {
            // Keeps the lines that start with the five characters "call ", such as "call 5 0", and
            // drops others such as "ready" and "close". A shorter line compares unequal and is
            // dropped too.
            if (line.compare(0, 5, "call ") == 0) calls.push_back(line);
        }
        return calls;
    }

private:
    std::string record_;
    platform::HANDLE process_ = nullptr;
    uint32_t pid_ = 0;
    // True once the process was launched and its "ready" line was seen; a failed launch leaves it
    // false without waiting for the line.
    bool ready_ = false;
};

uint32_t PidOf(platform::HWND window) {
    uint32_t pid = 0;
    platform::GetWindowThreadProcessId(window, &pid);
    return pid;
}

// Adds to the skin fixture a start-up with given settings, a record file per program name, and a
// way to invoke the skin's commands by name.
class NAVI_TEST : public skin_test::SKIN_TEST {
protected:
    // The skin after its start-up with these settings.
    GENERIC_MERGEBOX_SKIN* Started(const std::string& config) {
        // The settings have to be in place before Init_ConfigReady runs.
        Configure(config);
        Skin()->Init_ConfigReady();
        return Skin();
    }
    std::string Record(const std::string& name) const { return temp_.file(name + ".txt"); }
    bool Invoke(const char* command) {
        auto* call = dynamic_cast<CALL_MODEL*>(Child(command));
        // A command that is absent or is not a call model gives false, so ASSERT_TRUE(Invoke(...))
        // catches a misspelt name before the effects are checked.
        if (!call) return false;
        EMPTY_CALL_ARGS args;
        call->Invoke(args);
        return true;
    }
};

TEST_F(NAVI_TEST, AClassMatchWinsOverATitleMatch) {
    // Each program matches "NAVI" in one way: the first by its title alone, the second by its
    // class alone. Comparing process ids shows which of the two windows the search chose.
    NAVI byTitle(WindowFolder(), Record("title"), "other.class", "NAVI", -1, false);
    NAVI byClass(WindowFolder(), Record("class"), "NAVI", "something else", -1, false);
    ASSERT_TRUE(byTitle.Ready() && byClass.Ready());
    GENERIC_MERGEBOX_SKIN* skin = Started("");
    EXPECT_EQ(PidOf(skin->FindNaviWindow()), byClass.Pid());
}

TEST_F(NAVI_TEST, ANaviThatIsNotRunningIsStoppedAtOnceAndKeepsItsPath) {
    // No program is launched here, so the search finds no window. The stop must then finish
    // without a close message, and the configured path must survive unchanged.
    GENERIC_MERGEBOX_SKIN* skin = Started("[update_media]\nnavi_path=\\navi\\navi.exe\n");
    ASSERT_TRUE(Invoke("shutdown_navi"));
    EXPECT_EQ(log_.Count("Navi not running"), 1) << log_.Dump();
    EXPECT_EQ(skin->GetNaviStopState(), GENERIC_MERGEBOX_SKIN::NAVI_STOPPED);
    EXPECT_EQ(skin_test::Ascii(skin->GetNaviExecutable()), "\\navi\\navi.exe");
    EXPECT_EQ(log_.Count("Sending close oVU message."), 0);
}

TEST_F(NAVI_TEST, ANaviThatEndsAfterTheCloseMessageIsNotKilled) {
    // The program ends 2000 ms after the close message, which lies within the 3000 ms that the
    // skin is set to wait. The skin should therefore see it end and not go on to the kill.
    NAVI navi(WindowFolder(), Record("navi"), "navi.class", "NAVI", 2000, false);
    ASSERT_TRUE(navi.Ready());
    GENERIC_MERGEBOX_SKIN* skin =
        Started("[generic_mergebox]\novu_exit_waiting_time=3000\n[update_media]\nnavi_path=\\navi\\navi.exe\n");
    const uint64_t start = platform::GetTickCount64();
    ASSERT_TRUE(Invoke("shutdown_navi"));
    const uint64_t took = platform::GetTickCount64() - start;
    EXPECT_EQ(skin->GetNaviStopState(), GENERIC_MERGEBOX_SKIN::NAVI_STOPPED);
    EXPECT_EQ(log_.Count("Sending close oVU message."), 1) << log_.Dump();
    EXPECT_EQ(log_.Count("oVU is still running. Initiating oVU kill."), 0) << log_.Dump();
    // It ended by itself, after its delay and before the waiting time.
    EXPECT_EQ(platform::WaitForSingleObject(navi.Process(), 5000), platform::WAIT_OBJECT_0);
    EXPECT_EQ(navi.ExitCode(), 0u);
    // The lower bound allows 100 ms of slack on the 2000 ms delay and proves that the skin really
    // waited. The upper bound proves that it returned when the program ended and did not sit out
    // the full 3000 ms.
    EXPECT_GE(took, 1900u);
    EXPECT_LT(took, 3000u);
    EXPECT_TRUE(WaitForLine(Record("navi"), "close"));
    // Its executable lies outside the device: the configured path stays.
    EXPECT_EQ(skin_test::Ascii(skin->GetNaviExecutable()), "\\navi\\navi.exe");
}

TEST_F(NAVI_TEST, ANaviThatNeverEndsIsKilledAloneAndItsPathIsKept) {
    // The program lies on the device: its path is read back.
    device_.Write("/bin/navi", testing_support::ReadFile(NAVI_STANDIN_EXE));
    // Writing the file's bytes does not make it executable, so the owner's execute right is added
    // or the launch below would fail.
    std::filesystem::permissions(device_.Host("/bin/navi"), std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    NAVI navi(WindowFolder(), Record("navi"), "navi.class", "NAVI", -1, false, device_.Host("/bin/navi"));
    // Neither the class nor the title of this program matches, so it must outlive the kill. It
    // shows that the skin ends one process and not every program with a published window.
    NAVI bystander(WindowFolder(), Record("bystander"), "other.class", "other", -1, false);
    ASSERT_TRUE(navi.Ready() && bystander.Ready());
    // With a close delay of -1 the program ignores the 200 ms waiting time, which forces the kill.
    // No navi_path is configured, so the path expected below can come only from the running
    // process: the host file for /bin/navi is reported as \bin\navi.
    GENERIC_MERGEBOX_SKIN* skin = Started("[generic_mergebox]\novu_exit_waiting_time=200\n");
    ASSERT_TRUE(Invoke("shutdown_navi"));
    EXPECT_EQ(skin->GetNaviStopState(), GENERIC_MERGEBOX_SKIN::NAVI_STOPPED);
    for (const char* line : {"Sending close oVU message.", "oVU is still running. Initiating oVU kill.",
                             "oVU process has been terminated.", "Navi exe path stored: \\bin\\navi"}) {
        EXPECT_EQ(log_.Count(line), 1) << line << "\n" << log_.Dump();
    }
    EXPECT_EQ(skin_test::Ascii(skin->GetNaviExecutable()), "\\bin\\navi");
    ASSERT_EQ(platform::WaitForSingleObject(navi.Process(), 5000), platform::WAIT_OBJECT_0);
    // Death by a signal is reported as 128 plus the signal number, here 137. A program that ended
    // by itself would give another code.
    EXPECT_EQ(navi.ExitCode(), 128u + 9u);  // SIGKILL
    EXPECT_TRUE(bystander.Running());
}

TEST_F(NAVI_TEST, ANaviGoneBeforeItsProcessIsOpenedCannotBeTerminated) {
    NAVI navi(WindowFolder(), Record("navi"), "navi.class", "NAVI", -1, false);
    ASSERT_TRUE(navi.Ready());
    GENERIC_MERGEBOX_SKIN* skin = Started("[generic_mergebox]\novu_exit_waiting_time=200\n");
    // The window is looked up while the program still runs. Killing it afterwards leaves a handle
    // to a window whose process is gone, the state this test needs.
    const platform::HWND window = skin->FindNaviWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(platform::KillProcess(navi.Process(), 1));
    ASSERT_EQ(platform::WaitForSingleObject(navi.Process(), 5000), platform::WAIT_OBJECT_0);
    const platform::HANDLE process = platform::OpenPublishedWindowProcess(window);
    EXPECT_EQ(process, nullptr);
    // CloseNavi is called directly with the null process, since the command would search anew and
    // find no window. It must log that termination is impossible and still reach NAVI_STOPPED, so
    // the caller is not left waiting.
    skin->CloseNavi(window, process);
    EXPECT_EQ(log_.Count("oVU is still running. Initiating oVU kill."), 1) << log_.Dump();
    EXPECT_EQ(log_.Count("oVU process can not be terminated at all"), 1) << log_.Dump();
    EXPECT_EQ(skin->GetNaviStopState(), GENERIC_MERGEBOX_SKIN::NAVI_STOPPED);
}

TEST_F(NAVI_TEST, NaviStoppedSetsTheStopState) {
    GENERIC_MERGEBOX_SKIN* skin = Started("");
    ASSERT_TRUE(Invoke("navi_stopped"));
    EXPECT_EQ(skin->GetNaviStopState(), GENERIC_MERGEBOX_SKIN::NAVI_STOPPED);
    EXPECT_EQ(log_.Count("GENERIC_MERGEBOX_SKIN::OnNaviStopped()"), 1);
}

// --- Safety ---

TEST_F(NAVI_TEST, AStaleWindowAndAnEndedProcessAreNeverFoundOrSignalled) {
    NAVI navi(WindowFolder(), Record("navi"), "navi.class", "NAVI", -1, false);
    ASSERT_TRUE(navi.Ready());
    const platform::HWND window = platform::FindWindow(nullptr, u"NAVI");
    ASSERT_NE(window, nullptr);
    // Opened before the kill, so this handle refers to the process itself. The second attempt,
    // made after the end, must give null.
    platform::HANDLE opened = platform::OpenPublishedWindowProcess(window);
    ASSERT_NE(opened, nullptr);
    // Killed, it leaves its socket behind.
    ASSERT_TRUE(platform::KillProcess(navi.Process(), 1));
    ASSERT_EQ(platform::WaitForSingleObject(navi.Process(), 5000), platform::WAIT_OBJECT_0);
    // This check has to come before the search below, because that search is what empties the
    // folder.
    EXPECT_FALSE(std::filesystem::is_empty(WindowFolder()));
    EXPECT_EQ(platform::FindWindow(nullptr, u"NAVI"), nullptr);
    // Its process has ended: the search took the abandoned socket away.
    EXPECT_TRUE(std::filesystem::is_empty(WindowFolder()));
    EXPECT_EQ(platform::OpenPublishedWindowProcess(window), nullptr);
    EXPECT_FALSE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    // A handle opened while it ran stays with it: it reports the end and
    // never signals whatever process has its id now.
    EXPECT_EQ(platform::WaitForSingleObject(opened, 5000), platform::WAIT_OBJECT_0);
    // A kill through a handle whose process has ended must report failure.
    EXPECT_FALSE(platform::KillProcess(opened, 1));
    platform::CloseHandle(opened);
}

TEST_F(NAVI_TEST, OtherProgramsMayOnlyCloseAPublishedWindow) {
    NAVI navi(WindowFolder(), Record("navi"), "navi.class", "NAVI", -1, false);
    ASSERT_TRUE(navi.Ready());
    const platform::HWND window = platform::FindWindow(u"navi.class", nullptr);
    ASSERT_NE(window, nullptr);
    // A custom message from another program is refused, while the WM_CLOSE that follows is
    // accepted. The "close" line in the record proves that it was also delivered.
    EXPECT_FALSE(platform::PostMessage(window, platform::WM_USER, 1, 2));
    EXPECT_TRUE(platform::PostMessage(window, platform::WM_CLOSE, 0, 0));
    EXPECT_TRUE(WaitForLine(Record("navi"), "close"));
}

// --- Starting the navigation program ---

class START_TEST : public NAVI_TEST {
protected:
    // The updater stand-in as the navigation program: it writes its
    // arguments to "<program>.args".
    void InstallNavi() {
        device_.Write("/navi/navi", testing_support::ReadFile(UPDATER_STANDIN_EXE));
        std::filesystem::permissions(device_.Host("/navi/navi"), std::filesystem::perms::owner_exec,
                                     std::filesystem::perm_options::add);
    }
    // This is the host path of the argument file, which lies next to the installed program.
    std::string ArgsFile() const { return device_.Host("/navi/navi") + ".args"; }
};

TEST_F(START_TEST, TheStartArgumentFollowsTheSetting) {
    struct CASE {
        const char* setting;
        std::vector<std::string> args;
    };
    // The value "1" must pass the single argument -mergebox, and "0" must pass none.
    for (const CASE& c : {CASE{"1", {"-mergebox"}}, CASE{"0", {}}}) {
        SCOPED_TRACE(c.setting);
        InstallNavi();
        // Without this, the second round would find the first round's file at once and compare the
        // wrong arguments.
        std::filesystem::remove(ArgsFile());
        Configure(std::string("[update_media]\nnavi_path=\\navi\\navi\n[debug]\nspec_navi_start=") + c.setting + "\n");
        // Each round builds its own skin, since the setting under test is given anew each time and
        // Init_ConfigReady has to run after it.
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        skin->StartNavi();
        // The stand-in renames the file into place once it is whole.
        const uint64_t deadline = platform::GetTickCount64() + 10000;
        while (!std::filesystem::exists(ArgsFile()) && platform::GetTickCount64() < deadline) platform::Sleep(20);
        EXPECT_EQ(LinesOf(ArgsFile()), c.args);
        EXPECT_EQ(log_.Count("GENERIC_MERGEBOX_SKIN::StartNavi(\\navi\\navi)"), 1) << log_.Dump();
        // The skin is destroyed before the log is cleared, so whatever it logs on its way out
        // cannot reach the next round's counts.
        skin.reset();
        log_.Clear();
        config_->RemoveLayer(1000);
    }
}

TEST_F(START_TEST, AFailedStartIsOnlyLoggedAndProgressFollowsTheSetting) {
    struct CASE {
        const char* path;
        const char* logged;
        const char* beforeOk;
        int32_t progress;
    };
    // The first two cases fail in different ways, with no path and with a path to a missing
    // program, yet both end at progress 100. The third repeats the second failure with the setting
    // at "0" and must stay at 0, so the progress depends on the setting and not on the failure.
    const CASE cases[] = {
        {"", "Couldn't find navi exe", "1", 100},
        {"\\navi\\missing", "Couldn't start navi exe, 3", "1", 100},
        {"\\navi\\missing", "Couldn't start navi exe, 3", "0", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.path) + c.beforeOk);
        Configure(std::string("[update_media]\nnavi_path=") + c.path +
                  "\n[generic_mergebox]\nstart_navi_before_ok_pressed=" + c.beforeOk + "\n");
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        // Drops the start-up messages, so the count below covers StartNavi alone.
        log_.Clear();
        skin->StartNavi();
        EXPECT_EQ(log_.Count(c.logged), 1) << log_.Dump();
        EXPECT_EQ(skin->GetProgress(), c.progress);
        skin.reset();
        config_->RemoveLayer(1000);
    }
}

// --- The program's own window ---

// The main window service, answering a window of the test.
class FAKE_WINMAIN : public IWINMAIN {
public:
    void AddHook(uint32_t, IWINMAIN_HOOK*) override {}
    void RemoveHook(uint32_t, IWINMAIN_HOOK*) override {}
    void RemoveAllHooks(uint32_t) override {}
    bool CallHooks(const WINMAIN_MESSAGE&, platform::LRESULT*) override { return false; }
    // The one answer that matters to these tests; the other methods do nothing or return a neutral
    // value.
    platform::HWND GetMainWindowHandle() override { return window; }
    int32_t NotifyPowerPolicy(uint32_t) override { return 0; }
    void NotifySystemSuspend(uint32_t) override {}
    void NotifySystemResume(uint32_t) override {}
    void FirePowerStatusChange() override {}
    void FirePowerInfoChange(POWER_INFO_CHANGE_PAYLOAD*) override {}

    // Static because the factory creates the service object and the fixture holds it just as a
    // SERVICE_OBJECT. The fixture can thus set the window before any instance exists.
    static platform::HWND window;
};
platform::HWND FAKE_WINMAIN::window = nullptr;

class FAKE_WINMAIN_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FAKE_WINMAIN(); }
};

platform::LRESULT PlainProcedure(platform::HWND window, uint32_t message, platform::WPARAM wParam,
                                 platform::LPARAM lParam) {
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// Replaces the main window service with one that answers a window of this test, and creates two
// windows of one class. Their order shows which of them the skin has raised.
class OWN_WINDOW_TEST : public NAVI_TEST {
protected:
    void SetUp() override {
        NAVI_TEST::SetUp();
        // The registered implementation is removed first, so that a request for IWINMAIN is
        // answered by the fake one.
        repository_->RemoveImplementation("IWINMAIN::NAME()", "WINDOWS_MESSAGE_HANDLER");
        const IMPL_ENTRY entry{&factory_, &IWINMAIN::NAME(), "FAKE_WINMAIN", 2};
        repository_->RegisterImplementations(&executable_, &entry, 1);
        repository_->RegisterFactories(&entry, 1);
        platform::WNDCLASS windowClass;
        windowClass.wndProc = &PlainProcedure;
        windowClass.className = u"skin.test.class";
        platform::RegisterClass(&windowClass);
        // Untitled: these stay in this program.
        own_ = platform::CreateWindowEx(0, u"skin.test.class", nullptr, platform::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr);
        other_ = platform::CreateWindowEx(0, u"skin.test.class", nullptr, platform::WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr);
        // Set before the service is requested, so the service has a valid window from its first
        // use.
        FAKE_WINMAIN::window = own_;
        // The main window service exists before anybody asks for it.
        winMain_ = repository_->GetService(IWINMAIN::NAME());
        ASSERT_NE(winMain_, nullptr);
    }
    void TearDown() override {
        // The service is released while its window still exists. The static pointer is cleared
        // afterwards, or the next test would start with a destroyed window.
        if (winMain_) repository_->ReleaseService(IWINMAIN::NAME(), winMain_);
        platform::DestroyWindow(own_);
        platform::DestroyWindow(other_);
        platform::UnregisterClass(u"skin.test.class");
        FAKE_WINMAIN::window = nullptr;
        NAVI_TEST::TearDown();
    }

    // The window at the top of this program's window order.
    platform::HWND Top() const { return platform::FindWindow(u"skin.test.class", nullptr); }

    FAKE_WINMAIN_FACTORY factory_;
    SERVICE_OBJECT* winMain_ = nullptr;
    platform::HWND own_ = nullptr;
    platform::HWND other_ = nullptr;
};

TEST_F(OWN_WINDOW_TEST, FocusMeRaisesTheOwnWindowAndKeepsItOnTop) {
    GENERIC_MERGEBOX_SKIN* skin = Started("");
    // The other window is brought forward first, so finding own_ in front later proves that the
    // command moved it.
    platform::SetForegroundWindow(other_);
    ASSERT_EQ(Top(), other_);
    ASSERT_TRUE(Invoke("focus_me"));
    EXPECT_EQ(platform::GetForegroundWindow(), own_);
    EXPECT_EQ(platform::GetFocus(), own_);
    EXPECT_EQ(log_.Count("Topmost set to 1"), 1) << log_.Dump();
    // Top-most: another window coming forward stays below it.
    platform::SetForegroundWindow(other_);
    EXPECT_EQ(Top(), own_);
    // With top-most gone, the order follows the last activation, which was other_, so that window
    // comes out on top without a further call.
    skin->SetTopmost(false);
    EXPECT_EQ(Top(), other_);
    EXPECT_EQ(log_.Count("Topmost set to 0"), 1) << log_.Dump();
}

TEST_F(OWN_WINDOW_TEST, OnExitGivesTheScreenBackToANaviThatWasInFront) {
    struct CASE {
        bool naviInFront;
        const char* beforeOk;
    };
    // The cases vary one condition at a time from the first: whether the navi was in front, and
    // whether it is started before OK is pressed. Only the setting "0" must make OnExit call
    // StartNavi.
    for (const CASE& c : {CASE{true, "1"}, CASE{false, "1"}, CASE{true, "0"}}) {
        SCOPED_TRACE(std::to_string(c.naviInFront) + c.beforeOk);
        // No window of this program is active: the one in front is the navi's when it took the focus.
        ASSERT_EQ(platform::GetForegroundWindow(), nullptr);
        // Calls and the "ready" line are read from this file, so one left from an earlier round
        // would satisfy the wait too soon and add old calls.
        std::filesystem::remove(Record("navi"));
        NAVI navi(WindowFolder(), Record("navi"), "navi.class", "NAVI", -1, c.naviInFront);
        ASSERT_TRUE(navi.Ready());
        Configure(std::string("[generic_mergebox]\nstart_navi_before_ok_pressed=") + c.beforeOk + "\n");
        auto skin = std::make_unique<GENERIC_MERGEBOX_SKIN>();
        skin->Init_ConfigReady();
        // The skin must have noted this during its start-up, because OnExit has not run yet.
        EXPECT_EQ(skin->WasNaviInFront(), c.naviInFront);
        int videoStarted = 0;
        CALLBACK_HOLDER listener;
        DEMO_VIDEO_STARTED_EVENT::Connect(events_, &listener,
                                          NewCallback(&videoStarted, +[](int* count, const EMPTY_EVENT_PAYLOAD*) {
                                              ++*count;
                                          }),
                                          nullptr, 100);
        log_.Clear();
        skin->OnExit();
        // Disconnects the listener before videoStarted, which it points to, goes out of scope.
        listener.Reset(0);
        EXPECT_EQ(videoStarted, 1);
        EXPECT_EQ(log_.Count("Topmost set to 0"), 1) << log_.Dump();
        EXPECT_EQ(log_.Count("GENERIC_MERGEBOX_SKIN::StartNavi("), std::string(c.beforeOk) == "0" ? 1 : 0);
        // A call of this test's own after the skin's: once it arrived, so
        // did every call the skin made.
        const platform::HWND window = platform::FindWindow(u"navi.class", nullptr);
        ASSERT_NE(window, nullptr);
        // Adds one "call 5 0" line to the record behind the skin's own calls.
        ASSERT_TRUE(platform::UpdateWindow(window));
        std::vector<std::string> expected;
        // With the navi in front the record must hold six lines, five from the skin and one from
        // this test; otherwise it holds just the test's own.
        if (c.naviInFront) expected = {"call 1 13", "call 2 0", "call 3 0", "call 4 0", "call 5 0"};
        expected.push_back("call 5 0");
        const uint64_t deadline = platform::GetTickCount64() + 10000;
        while (navi.Calls().size() < expected.size() && platform::GetTickCount64() < deadline) platform::Sleep(20);
        // Compares the whole list, so a missing, extra or reordered call ahead of the test's own
        // fails here.
        EXPECT_EQ(navi.Calls(), expected);
        skin.reset();
        config_->RemoveLayer(1000);
    }
}

}  // namespace navi_control_test
