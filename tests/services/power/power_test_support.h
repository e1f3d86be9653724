// The power manager's fixture: the main loop on the fake clock with the
// director, fake battery, backlight and power drivers (registered ahead of
// any other) that record what they are asked, a record of the power
// events in order and a capture of the "power" channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/ibattery.h"
#include "services/power/power_manager.h"
#include "tests/kvcore/main_loop_test_support.h"
#include "tests/support/log_capture.h"

class ISYSCONFIG;

namespace power_test {

// What the fake drivers read and what they were asked, shared by the three.
struct FAKE_DEVICE {
    BATTERY_INFO battery{50, 50, 0, 0};
    bool batteryReads = true;
    int batteryReadCount = 0;
    int32_t brightness = 100;  // the driver's present brightness
    bool slow = false;
    bool ownIdleTimer = false;
    bool dimmed = false;
    // "set 90 0", "dim 1", "timeout 0", "reset idle", "take over",
    // "hand back 1", "power off", "sensor 1"
    std::vector<std::string> backlight;
    std::vector<int32_t> powerStates;
    std::vector<std::string> power;  // "start", "stop", "suspend 1 2", "resume 1 2"
};
FAKE_DEVICE& Device();

class PowerTest : public main_loop_test::MainLoopDirectorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // "power" settings before the manager is made.
    void Set(const std::string& key, const std::string& value, const std::string& section = "power");
    POWER_MANAGER* Manager();
    // On battery: {level, level, 0, 0}; on AC: {-1, level, charging, 1}.
    void Battery(int32_t level, bool ac, bool charging = false);
    // Battery, then a refresh with re-apply.
    void Refresh(int32_t level, bool ac, bool charging = false);
    void Tick(uint64_t advanceMs);
    // The backlight calls that begin with `prefix`, and forgets all.
    std::vector<std::string> TakeBacklight(const std::string& prefix = "set");
    std::vector<std::string> TakeEvents();
    void Touch(uint8_t kind);
    IMODEL* Model(int32_t kind, const char* path);
    int32_t IntModel(const char* path);
    void Invoke(const char* path, int32_t argument);
    void Invoke(const char* path);

    std::unique_ptr<test_support::LOG_CAPTURE> capture_;
    std::vector<std::string> events_;

private:
    void ConnectEvents();
    SERVICE_OBJECT* manager_ = nullptr;
    ISYSCONFIG* sysConfig_ = nullptr;
    CONNECTION_LIST connections_;
};

}  // namespace power_test
