#include "drivers/null_drivers.h"

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"

namespace {

constexpr int32_t NULL_DRIVER_CLASS = 3;

template <typename T>
class NULL_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new T(); }
};

// Defined ahead of its registration, which takes its address.
NULL_FACTORY<NULL_BATTERY> g_batteryFactory;
IMPL_REGISTRATION g_battery(&g_batteryFactory, &IBATTERY::NAME(), "NULL_BATTERY", NULL_DRIVER_CLASS);
NULL_FACTORY<NULL_POWER_DRIVER> g_powerFactory;
IMPL_REGISTRATION g_power(&g_powerFactory, &IPOWER_DRIVER::NAME(), "NULL_POWER_DRIVER", NULL_DRIVER_CLASS);

}  // namespace

// Writes through the pointer without a check, so the caller must pass a valid one; the result is
// always true.
bool NULL_BATTERY::GetStatus(BATTERY_INFO* status) {
    *status = BATTERY_INFO{35, 35, 0, 0};
    return true;
}

bool NULL_POWER_DRIVER::Start() {
    LOG(zephal, 3, "Starting NULL_POWER_DRIVER...");
    return true;
}

bool NULL_POWER_DRIVER::GetValue(int32_t* value) {
    *value = 1;
    return true;
}
