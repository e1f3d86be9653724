/*
 * Supplies the power tests with fake drivers and a fixture around them. The fakes are registered
 * as implementations of the driver interfaces before the tests run, so the manager creates them
 * through the repository like real ones. They share one global device record, which holds what
 * they answer and collects the calls they receive as short texts. The manager's events take a
 * second path, through callbacks into the fixture's list. SetUp resets the record and connects the
 * callbacks before a manager exists; the Take methods return what was collected and empty the
 * lists.
 */
#include "tests/services/power/power_test_support.h"

#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "config/config_file.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace power_test {
namespace {

// The repository creates the fakes, so tests hold no pointer to them and reach their state through
// this object. It outlives a single test, which is why SetUp has to reset it.
FAKE_DEVICE g_device;

class FAKE_BATTERY : public IBATTERY {
public:
    bool GetStatus(BATTERY_INFO* status) override {
        // Attempts are counted even when the read is set to fail, and a failed read leaves the
        // caller's status untouched.
        ++g_device.batteryReadCount;
        if (!g_device.batteryReads) return false;
        *status = g_device.battery;
        return true;
    }
    bool IsBatteryPresent() override { return true; }
    void SetOption(int32_t) override {}
};

class FAKE_BACKLIGHT : public IBACKLIGHT_DRIVER {
public:
    bool HasPowerSave() override { return g_device.ownIdleTimer; }
    bool IsSupported() override { return true; }
    // Keeps the value for GetBacklightPercent and records the call with its fade time, as in "set
    // 40 10000".
    void SetBacklight(int32_t percentage, uint32_t fadeMs) override {
        g_device.brightness = percentage;
        Add("set " + std::to_string(percentage) + " " + std::to_string(fadeMs));
    }
    void SetDim(bool dim) override {
        g_device.dimmed = dim;
        Add(std::string("dim ") + (dim ? "1" : "0"));
    }
    void SetSensor(int32_t setting) override { Add("sensor " + std::to_string(setting)); }
    void Refresh() override {}
    int32_t GetBacklightPercent() override { return g_device.brightness; }
    bool IsDimmed() override { return g_device.dimmed; }
    int32_t GetSensorState() override { return 0; }
    void OnActivity(int32_t flag, uint32_t) override { Add("timeout " + std::to_string(flag)); }
    void RefreshPowerSave() override { Add("reset idle"); }
    void HandBack(bool restore) override { Add(std::string("hand back ") + (restore ? "1" : "0")); }
    void StartSession(int32_t) override { Add("take over"); }
    bool IsSlowInterface() override { return g_device.slow; }
    void PowerOff(uint32_t, uint32_t) override { Add("power off"); }
    void Reserved18() override {}
    void Reserved19() override {}

private:
    static void Add(const std::string& call) { g_device.backlight.push_back(call); }
};

class FAKE_POWER_DRIVER : public IPOWER_DRIVER {
public:
    bool IsReady() override { return true; }
    bool Start() override {
        g_device.power.push_back("start");
        return true;
    }
    bool Stop() override {
        g_device.power.push_back("stop");
        return true;
    }
    // Recorded as "suspend" with both values; PassPowerEvent below is recorded as "resume" in the
    // same form.
    void PassRequest(uint32_t a, uint32_t b) override {
        g_device.power.push_back("suspend " + std::to_string(a) + " " + std::to_string(b));
    }
    void PassPowerEvent(uint32_t a, uint32_t b) override {
        g_device.power.push_back("resume " + std::to_string(a) + " " + std::to_string(b));
    }
    void Run() override {}
    // Claims success without doing anything, so a shutdown shows up as a number in powerStates and
    // the test process runs on.
    bool RequestPowerState(int32_t state) override {
        g_device.powerStates.push_back(state);
        return true;
    }
    bool GetValue(int32_t* value) override {
        *value = 1;
        return true;
    }
    bool IsPending() override { return false; }
};

template <typename T>
class FAKE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new T(); }
};

// The factory is defined before its registration because the registration keeps to that address;
// objects of one source file are constructed in the order they are defined.
FAKE_FACTORY<FAKE_BATTERY> g_batteryFactory;
IMPL_REGISTRATION g_battery(&g_batteryFactory, &IBATTERY::NAME(), "FAKE_BATTERY", 0);
FAKE_FACTORY<FAKE_BACKLIGHT> g_backlightFactory;
IMPL_REGISTRATION g_backlight(&g_backlightFactory, &IBACKLIGHT_DRIVER::NAME(), "FAKE_BACKLIGHT", 0);
FAKE_FACTORY<FAKE_POWER_DRIVER> g_powerFactory;
IMPL_REGISTRATION g_power(&g_powerFactory, &IPOWER_DRIVER::NAME(), "FAKE_POWER_DRIVER", 0);

}  // namespace

FAKE_DEVICE& Device() { return g_device; }

void PowerTest::ConnectEvents() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    ASSERT_NE(server, nullptr);
    CALLBACK_HOLDER holder;
    struct RECORDERS {
        std::vector<std::string>* events;
        void Ac(const EMPTY_EVENT_PAYLOAD*) { events->push_back("AC"); }
        void OnBattery(const EMPTY_EVENT_PAYLOAD*) { events->push_back("ON_BATTERY"); }
        void Normal(const EMPTY_EVENT_PAYLOAD*) { events->push_back("NORMAL"); }
        void Full(const EMPTY_EVENT_PAYLOAD*) { events->push_back("FULL"); }
        void Low(const EMPTY_EVENT_PAYLOAD*) { events->push_back("LOW"); }
        void Critical(const EMPTY_EVENT_PAYLOAD*) { events->push_back("CRITICAL"); }
        void ShutdownByBattery(const EMPTY_EVENT_PAYLOAD*) { events->push_back("SHUTDOWN_BY_BATTERY"); }
        void BeforeSuspend(const uint8_t* suspend) { events->push_back("BEFORE_SUSPEND " + std::to_string(*suspend)); }
        void Resume(const EMPTY_EVENT_PAYLOAD*) { events->push_back("RESUME"); }
    };
    // Static, because the callbacks keep its address after this function has returned. Its pointer
    // is aimed at the current fixture's list each time, since every test gets a new fixture
    // object.
    static RECORDERS recorders;
    recorders.events = &events_;
    POWER_ON_AC_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::Ac), &connections_, 100);
    POWER_ON_BATTERY_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::OnBattery), &connections_,
                                    100);
    BATTERY_NORMAL_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::Normal), &connections_, 100);
    BATTERY_FULL_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::Full), &connections_, 100);
    BATTERY_LOW_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::Low), &connections_, 100);
    BATTERY_CRITICAL_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::Critical), &connections_,
                                    100);
    SHUTDOWN_BY_CRITICAL_BATTERY_EVENT::Connect(server, &holder,
                                                NewCallback(&recorders, &RECORDERS::ShutdownByBattery),
                                                &connections_, 100);
    // This event carries a byte, which the recorder adds to the text: "BEFORE_SUSPEND 1".
    POWER_BEFORE_SUSPEND_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::BeforeSuspend),
                                        &connections_, 100);
    POWER_RESUME_EVENT::Connect(server, &holder, NewCallback(&recorders, &RECORDERS::Resume), &connections_, 100);
}

void PowerTest::SetUp() {
    MainLoopDirectorTest::SetUp();
    log_.reset();
    config_->Set(u"debug", u"log_1", u"test_capture:power,main,scheduler:5");
    capture_.reset(new test_support::LOG_CAPTURE("power"));
    // Clears the values and recorded calls of the previous test, such as a slow driver or an old
    // power state.
    g_device = FAKE_DEVICE();
    sysConfig_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
    ASSERT_NE(sysConfig_, nullptr);
    // Gives the configuration a writable layer for the values that Set stores.
    sysConfig_->AddLayer(sysConfig_->NewFile(false), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
    // Connected before a manager can exist, so events fired during its creation are recorded as
    // well; tests that do not want them drain the list first.
    ConnectEvents();
}

void PowerTest::TearDown() {
    // The manager goes first, while the configuration and the event connections it may still use
    // are in place.
    if (manager_) repository_->ReleaseService(IPOWER_MANAGER::NAME(), manager_);
    manager_ = nullptr;
    if (sysConfig_) repository_->ReleaseService(ISYSCONFIG::NAME(), sysConfig_);
    sysConfig_ = nullptr;
    // The recorders write into this fixture's list, so they are disconnected before it is
    // destroyed.
    connections_.Clear(2);
    capture_.reset();
    MainLoopDirectorTest::TearDown();
}

void PowerTest::Set(const std::string& key, const std::string& value, const std::string& section) {
    auto wide = [](const std::string& text) {
        return WSTRING::ConstructFromNarrow(text.data(), static_cast<int32_t>(text.size()));
    };
    // The configuration takes the section first, while Set takes it last.
    sysConfig_->SetString(wide(section), wide(key), wide(value));
}

POWER_MANAGER* PowerTest::Manager() {
    // Created on the first call, so a test can write settings and choose the battery state
    // beforehand.
    if (manager_ == nullptr) manager_ = repository_->GetService(IPOWER_MANAGER::NAME());
    return static_cast<POWER_MANAGER*>(static_cast<IPOWER_MANAGER*>(manager_));
}

void PowerTest::Battery(int32_t level, bool ac, bool charging) {
    // On external power the first field is -1 and the second has the level; on battery both have
    // it. Battery(25, true) gives {-1, 25, 0, 1} and Battery(25, false) gives {25, 25, 0, 0}.
    g_device.battery = ac ? BATTERY_INFO{-1, level, charging ? 1 : 0, 1} : BATTERY_INFO{level, level, charging ? 1 : 0, 0};
}

void PowerTest::Refresh(int32_t level, bool ac, bool charging) {
    // The fake has to hold the new values before the manager is told to read them.
    Battery(level, ac, charging);
    Manager()->RefreshBattery(true);
}

void PowerTest::Tick(uint64_t advanceMs) {
    // The clock moves before the timer call, which therefore sees the new time. However large the
    // step, the manager gets one call: Tick(29000) is a single late tick, not a series.
    clock_->Advance(advanceMs);
    Manager()->OnPowerTimer(clock_->Now());
}

std::vector<std::string> PowerTest::TakeBacklight(const std::string& prefix) {
    std::vector<std::string> calls;
    for (const std::string& call : g_device.backlight) {
        // Compares the start of the text, so "dim" matches "dim 0" and "dim 1" alike.
        if (call.compare(0, prefix.size(), prefix) == 0) calls.push_back(call);
    }
    // Calls that did not match are dropped too, so a second call with another prefix finds nothing
    // from before.
    g_device.backlight.clear();
    return calls;
}

std::vector<std::string> PowerTest::TakeEvents() {
    std::vector<std::string> taken;
    // The swap hands over the recorded events and leaves the list empty for the next step.
    taken.swap(events_);
    return taken;
}

void PowerTest::Touch(uint8_t kind) {
    TOUCH_INPUT touch;
    touch.kind = kind;
    TOUCH_EVENT::Fire(TOUCH_EVENT::GetSignal(GetGlobalEventServer()), &touch);
}

IMODEL* PowerTest::Model(int32_t kind, const char* path) {
    return GetSysModelLookup()->TryGetModel(kind, path, int32_t(std::string(path).size()), false, 0);
}

int32_t PowerTest::IntModel(const char* path) {
    IMODEL* model = Model(MODEL_KIND_INT, path);
    EXPECT_NE(model, nullptr) << path;
    // A missing model gives -999, which cannot be confused with the -1 of a stopped shutdown
    // timer.
    return model ? static_cast<INT_MODEL*>(model)->Get() : -999;
}

void PowerTest::Invoke(const char* path, int32_t argument) {
    IMODEL* model = Model(MODEL_KIND_CALL, path);
    ASSERT_NE(model, nullptr) << path;
    VARIANT_ARRAY stack;
    // The number is always passed on, -1 included, which commands such as power.set_shutdown_timer
    // give a meaning of its own. Calls without an argument therefore have their own overload.
    stack.AddEmpty()->SetInt(argument);
    CALL_ARGS args(&stack, 0, 1, -1);
    static_cast<CALL_MODEL*>(model)->Invoke(args);
}

void PowerTest::Invoke(const char* path) {
    IMODEL* model = Model(MODEL_KIND_CALL, path);
    ASSERT_NE(model, nullptr) << path;
    VARIANT_ARRAY stack;
    // The stack stays empty and the argument count is 0.
    CALL_ARGS args(&stack, 0, 0, -1);
    static_cast<CALL_MODEL*>(model)->Invoke(args);
}

}  // namespace power_test
