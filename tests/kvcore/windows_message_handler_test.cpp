/*
 * Checks the chains of window-message hooks, the port to the main window, the power events and the
 * suspend state. Test doubles write down what reaches them, and the tests compare these traces
 * whole, so that order and destruction are checked together with the values. Hooks added to a
 * handler belong to it: they are destroyed when removed or when the service ends, and a test must
 * not delete them. The global event server, the window port and MAIN_LOOP_SUSPEND_FLAG outlast a
 * single test, so the fixtures put them back.
 */
#include "kvcore/implementation/windows_message_handler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/system_suspend_state.h"
#include "tests/support/log_capture.h"

namespace {

// A hook answering a fixed result; records its calls and its end.
class TEST_HOOK : public IWINMAIN_HOOK {
public:
    TEST_HOOK(platform::LRESULT answer, std::vector<std::string>* trace, std::string name)
        : answer_(answer), trace_(trace), name_(std::move(name)) {}
    // Records the moment of destruction as "~a". The trace belongs to the fixture, so even a hook
    // on the test's stack can still write to it here.
    ~TEST_HOOK() override { trace_->push_back("~" + name_); }
    platform::LRESULT Handle(const WINMAIN_MESSAGE& message) override {
        trace_->push_back(name_ + ":" + std::to_string(message.message) + "," + std::to_string(message.wParam) + "," +
                          std::to_string(message.lParam));
        return answer_;
    }

private:
    platform::LRESULT answer_;
    std::vector<std::string>* trace_;
    std::string name_;
};

class TEST_PORT : public MAIN_WINDOW_PORT {
public:
    platform::HWND GetWindowHandle() override { return window; }
    void SetPaintGuard(bool on) override { trace.push_back(on ? "guard on" : "guard off"); }
    void SystemSuspend(uint32_t value) override { trace.push_back("suspend " + std::to_string(value)); }
    void SystemResume(uint32_t value) override { trace.push_back("resume " + std::to_string(value)); }

    // A made-up handle that the tests compare but do not use as a window.
    platform::HWND window = reinterpret_cast<platform::HWND>(0x1234);
    std::vector<std::string> trace;
};

class WindowsMessageHandlerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = new EVENT_SERVER();
        EVENT_SERVER::SetGlobal(server_);
    }
    void TearDown() override {
        // The port is a local of the test body and is gone by now, so the global pointer to it
        // must be cleared first. The server is likewise unset as the global one before it is
        // deleted.
        SetMainWindowPort(nullptr);
        EVENT_SERVER::SetGlobal(nullptr);
        delete server_;
    }

    EVENT_SERVER* server_ = nullptr;
    std::vector<std::string> trace_;
};

TEST_F(WindowsMessageHandlerTest, HooksRunInOrderAndTheLastResultIsAnswered) {
    WINDOWS_MESSAGE_HANDLER handler;
    IWINMAIN& service = handler;
    // An odd starting value shows that a call without hooks leaves the result untouched.
    platform::LRESULT result = -7;
    EXPECT_FALSE(service.CallHooks({0x400, 1, 2}, &result));
    EXPECT_EQ(result, -7);

    service.AddHook(0x400, new TEST_HOOK(11, &trace_, "a"));
    service.AddHook(0x400, new TEST_HOOK(22, &trace_, "b"));
    service.AddHook(0x401, new TEST_HOOK(33, &trace_, "c"));
    // Both hooks of 0x400 (1024 in the trace) run in the order they were added. The 11 of the
    // first is replaced by the 22 of the second, and the hook of 0x401 is not called.
    EXPECT_TRUE(service.CallHooks({0x400, 5, -6}, &result));
    EXPECT_EQ(result, 22);
    EXPECT_EQ(trace_, (std::vector<std::string>{"a:1024,5,-6", "b:1024,5,-6"}));
    EXPECT_FALSE(service.CallHooks({0x402, 0, 0}, &result));

    // An emptied chain counts as none.
    trace_.clear();
    service.RemoveAllHooks(0x400);
    EXPECT_EQ(trace_, (std::vector<std::string>{"~a", "~b"}));
    result = 5;
    EXPECT_FALSE(service.CallHooks({0x400, 0, 0}, &result));
    EXPECT_EQ(result, 5);
}

TEST_F(WindowsMessageHandlerTest, RemoveHookDestroysOnlyAHookOfTheChain) {
    // Made with new because Destroy ends it below; no delete may follow.
    auto* handler = new WINDOWS_MESSAGE_HANDLER();
    auto* a = new TEST_HOOK(1, &trace_, "a");
    auto* b = new TEST_HOOK(2, &trace_, "b");
    // Lives on the stack, so a RemoveHook that deleted its argument without finding it in the
    // chain would destroy a local object. Its own "~outsider" comes after the last check.
    TEST_HOOK outsider(3, &trace_, "outsider");
    handler->AddHook(7, a);
    handler->AddHook(8, b);

    // Not in that chain (b belongs to 8), or in no chain at all: nothing.
    handler->RemoveHook(7, b);
    handler->RemoveHook(7, &outsider);
    handler->RemoveHook(9, a);
    EXPECT_TRUE(trace_.empty());
    platform::LRESULT result = 0;
    EXPECT_TRUE(handler->CallHooks({7, 0, 0}, &result));
    EXPECT_EQ(result, 1);

    handler->RemoveHook(7, a);
    EXPECT_EQ(trace_, (std::vector<std::string>{"a:7,0,0", "~a"}));
    EXPECT_FALSE(handler->CallHooks({7, 0, 0}, &result));

    // The service's end destroys the hooks still held.
    trace_.clear();
    handler->Destroy();
    EXPECT_EQ(trace_, (std::vector<std::string>{"~b"}));
}

TEST_F(WindowsMessageHandlerTest, TheMainWindowIsReachedThroughItsPort) {
    WINDOWS_MESSAGE_HANDLER handler;
    // Without a main window object: no window, and the notifications go
    // nowhere.
    EXPECT_EQ(handler.GetMainWindowHandle(), nullptr);
    EXPECT_EQ(handler.NotifyPowerPolicy(3), 0);
    handler.NotifySystemSuspend(1);

    TEST_PORT port;
    SetMainWindowPort(&port);
    EXPECT_EQ(handler.GetMainWindowHandle(), port.window);
    // The answer is 0 with or without a port, so the trace is what shows the difference: the guard
    // goes on and off again within this one call.
    EXPECT_EQ(handler.NotifyPowerPolicy(3), 0);
    handler.NotifySystemSuspend(4);
    handler.NotifySystemResume(5);
    EXPECT_EQ(port.trace, (std::vector<std::string>{"guard on", "guard off", "suspend 4", "resume 5"}));
}

struct POWER_LISTENER {
    // Stores the record by value, since the pointer is of no use once the handler has freed the
    // record.
    void OnInfo(const POWER_INFO_CHANGE_PAYLOAD* payload) { infos.push_back(*payload); }
    void OnStatus(const EMPTY_EVENT_PAYLOAD* payload) { statuses.push_back(payload->zero); }
    std::vector<POWER_INFO_CHANGE_PAYLOAD> infos;
    std::vector<int> statuses;
};

TEST_F(WindowsMessageHandlerTest, PowerEventsCarryACopyOfTheHandedOverRecord) {
    POWER_LISTENER listener;
    // Declared after the listener and therefore destroyed before it.
    CALLBACK_HOLDER info, status;
    POWER_INFO_CHANGE_EVENT::Connect(server_, &info, NewCallback(&listener, &POWER_LISTENER::OnInfo), nullptr, 200);
    POWER_STATUS_CHANGE_EVENT::Connect(server_, &status, NewCallback(&listener, &POWER_LISTENER::OnStatus), nullptr,
                                       100);
    WINDOWS_MESSAGE_HANDLER handler;
    // The record is the caller's allocation; the handler frees it (the
    // sanitizer build reports a leak or a double free otherwise).
    auto* record = new POWER_INFO_CHANGE_PAYLOAD{{1, 2, 3, 4, 5, 0xFFFFFFFFu}};
    handler.FirePowerInfoChange(record);
    // A null record fires no event: after both calls the listener holds one entry.
    handler.FirePowerInfoChange(nullptr);
    handler.FirePowerStatusChange();
    ASSERT_EQ(listener.infos.size(), 1u);
    const uint32_t expected[6] = {1, 2, 3, 4, 5, 0xFFFFFFFFu};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(listener.infos[0].words[i], expected[i]) << i;
    EXPECT_EQ(listener.statuses, (std::vector<int>{0}));
    // Both connections are reset while the server still exists; TearDown deletes it later.
    info.Reset(0);
    status.Reset(0);
}

class SystemSuspendTest : public ::testing::Test {
protected:
    // The flag is shared by the whole process, so it is zeroed on both sides of each test.
    void SetUp() override { MAIN_LOOP_SUSPEND_FLAG.store(0); }
    void TearDown() override { MAIN_LOOP_SUSPEND_FLAG.store(0); }
};

TEST_F(SystemSuspendTest, ARepeatedSuspendIsIgnoredAndResumeRestoresTheFlag) {
    test_support::LOG_CAPTURE log("main");
    SYSTEM_SUSPEND_STATE state;
    MAIN_LOOP_SUSPEND_FLAG.store(0);
    state.Suspend(0);
    EXPECT_TRUE(state.IsSuspended());
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 1);
    // The first suspend kept 0 and set the flag to 1. If this one saved the flag again it would
    // keep 1, and the resume would leave the main loop halted.
    state.Suspend(0);
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 1);
    state.Resume(0);
    EXPECT_FALSE(state.IsSuspended());
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 0);

    EXPECT_EQ(log.Count("main", 2, "EventSystemSuspend received. Already suspended, ignoring event"), 1) << log.Dump();
    EXPECT_EQ(log.Count("main", 3, "EventSystemSuspend received. Suspending... StopTimer: 0"), 1) << log.Dump();
    EXPECT_EQ(log.Count("main", 3, "EventSystemResume received. Restoring StopTimer to 0"), 1) << log.Dump();
    EXPECT_EQ(log.Count("Not suspended"), 0);
}

TEST_F(SystemSuspendTest, AResumeWithoutSuspendOnlyWarns) {
    test_support::LOG_CAPTURE log("main");
    SYSTEM_SUSPEND_STATE state;
    // A flag already set by someone else stays as it is.
    MAIN_LOOP_SUSPEND_FLAG.store(1);
    // With no suspend before it there is no saved value to restore, so the flag keeps its 1 and a
    // single warning is logged.
    state.Resume(0);
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 1);
    EXPECT_EQ(log.Count("main", 2, "EventSystemResume received. Not suspended, ignoring event"), 1) << log.Dump();
    EXPECT_EQ(log.Lines().size(), 1u) << log.Dump();

    // A suspend while the flag is set keeps that value for the resume.
    state.Suspend(0);
    // The flag is 1 at the suspend and is changed to 5 in between. The resume writes back the
    // saved 1, neither keeping the 5 nor clearing the flag to 0.
    MAIN_LOOP_SUSPEND_FLAG.store(5);
    state.Resume(0);
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 1);
}

}  // namespace
