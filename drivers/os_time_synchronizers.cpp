/*
 * Hands a date, time and zone to one of two receivers registered under the same interface name: a
 * pair of databind models, or the operating system's zone setting and local clock. Both start from
 * the same effective bias in milliseconds, but the model receiver cuts it to whole minutes while
 * the system receiver rounds it and shifts the local time by the difference. The system calls go
 * through OS_CLOCK, so a caller can pass in another clock at construction.
 */
#include "drivers/os_time_synchronizers.h"

#include <cmath>

#include "basic/implementation_registry.h"
#include "basic/registry_functions.h"
#include "kvcore/interface/isysmodel.h"

DEFINE_INTERFACE_NAME(IOS_TIME_SYNCHRONIZER)

namespace {

template <typename T>
class SYNCHRONIZER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new T(); }
};

SYNCHRONIZER_FACTORY<EMPTY_OS_TIME_SYNCHRONIZER> g_emptyFactory;
IMPL_REGISTRATION g_empty(&g_emptyFactory, &IOS_TIME_SYNCHRONIZER::NAME(), "EMPTY_OS_TIME_SYNCHRONIZER", 1);
SYNCHRONIZER_FACTORY<WIN32_OS_TIME_SYNCHRONIZER> g_win32Factory;
IMPL_REGISTRATION g_win32(&g_win32Factory, &IOS_TIME_SYNCHRONIZER::NAME(), "WIN32_OS_TIME_SYNCHRONIZER", 2);

constexpr int64_t MS_PER_MINUTE = 60000;
constexpr int64_t UNITS_PER_MS = 10000;
const char16_t* const CLOCK_KEY = u"SOFTWARE\\Microsoft\\Clock";

// Works in milliseconds. The daylight part counts only while daylight time is active: 3600000 with
// a daylight bias of -3600000 gives 0 then, and 3600000 otherwise.
int64_t EffectiveBias(const TIME_ZONE_RECORD& zone) {
    return zone.standardBias + (zone.daylightActive ? zone.daylightBias : 0);
}

MODEL_NODE* OtherNode() {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr) return nullptr;
    return dynamic_cast<MODEL_NODE*>(registry->GetRoot()->GetMember(MODEL_KIND_NODE, "other", 5));
}

class PLATFORM_CLOCK : public OS_CLOCK {
public:
    bool SetTimeZoneInformation(const platform::TIME_ZONE_INFORMATION& zone) override {
        return platform::SetTimeZoneInformation(zone);
    }
    bool SetLocalTime(const platform::SYSTEM_TIME& local) override { return platform::SetLocalTime(local); }
};

platform::SYSTEM_TIME ToSystemTime(const DATETIMETYPE& time) {
    platform::SYSTEM_TIME out{};
    out.year = static_cast<uint16_t>(time.date.GetYear());
    out.month = static_cast<uint16_t>(time.date.GetMonth());
    out.day = static_cast<uint16_t>(time.date.GetDay());
    out.hour = static_cast<uint16_t>(time.time.GetHour());
    out.minute = static_cast<uint16_t>(time.time.GetMinute());
    out.second = static_cast<uint16_t>(time.time.GetSecond());
    out.milliseconds = static_cast<uint16_t>(time.time.GetMillisecond());
    return out;
}

}  // namespace

EMPTY_OS_TIME_SYNCHRONIZER::EMPTY_OS_TIME_SYNCHRONIZER() {
    other_ = OtherNode();
    // Without an "other" node the models stay unattached, but SyncOsTime still sets them and the
    // getters still hand them out.
    if (other_ == nullptr) return;
    other_->SetChild(&node_, "debug_os_time_timezone");
    node_.SetChild(&time_, "time");
    node_.SetChild(&bias_, "bias");
}

EMPTY_OS_TIME_SYNCHRONIZER::~EMPTY_OS_TIME_SYNCHRONIZER() {
    node_.RemoveChildModel(&time_);
    node_.RemoveChildModel(&bias_);
    // The node is looked up again and compared before it is used, because the model tree may be
    // gone or rebuilt by now and other_ would then dangle.
    if (other_ != nullptr && OtherNode() == other_) other_->RemoveChildModel(&node_);
}

bool EMPTY_OS_TIME_SYNCHRONIZER::SyncOsTime(const DATETIMETYPE& time, const TIME_ZONE_RECORD& zone) {
    time_.Set(time);
    // Integer division drops the fraction towards zero: 5430000 ms, or 90.5 minutes, is published
    // as 90.
    bias_.Set(static_cast<int32_t>(EffectiveBias(zone) / MS_PER_MINUTE));
    return true;
}

WIN32_OS_TIME_SYNCHRONIZER::WIN32_OS_TIME_SYNCHRONIZER() : clock_(std::make_unique<PLATFORM_CLOCK>()) {}

WIN32_OS_TIME_SYNCHRONIZER::WIN32_OS_TIME_SYNCHRONIZER(std::unique_ptr<OS_CLOCK> clock) : clock_(std::move(clock)) {}

int32_t WIN32_OS_TIME_SYNCHRONIZER::RoundedBiasMinutes(int64_t biasMs) {
    const float minutes = static_cast<float>(static_cast<double>(biasMs) * (1.0 / 60000.0));
    // Adding a half before the floor sends halves upwards for both signs: 90.5 becomes 91 and
    // -90.5 becomes -90.
    return static_cast<int32_t>(std::floor(minutes + 0.5f));
}

bool WIN32_OS_TIME_SYNCHRONIZER::SyncOsTime(const DATETIMETYPE& time, const TIME_ZONE_RECORD& zone) {
    platform::TIME_ZONE_INFORMATION information;
    const int64_t bias = EffectiveBias(zone);
    information.bias = RoundedBiasMinutes(bias);
    RegWriteDword(platform::HKEY_LOCAL_MACHINE, CLOCK_KEY, u"AutoDST", 0);

    // The local clock takes what the rounding of the bias left out, added
    // to the whole 64-bit file time.
    platform::SYSTEM_TIME local = ToSystemTime(time);
    uint64_t fileTime = 0;
    if (platform::SystemTimeToFileTime(local, &fileTime)) {
        const int64_t correctionMs = int64_t(information.bias) * MS_PER_MINUTE - bias;
        // A negative correction wraps when cast to unsigned, and the 64-bit addition then
        // subtracts it. Going through the file time carries the shift across minutes, days and
        // years.
        platform::FileTimeToSystemTime(fileTime + static_cast<uint64_t>(correctionMs * UNITS_PER_MS), &local);
    }

    RegWriteDword(platform::HKEY_LOCAL_MACHINE, CLOCK_KEY, u"AutoDST", 0);
    // The zone goes first because Windows converts a local time with the zone in force. If it is
    // refused, the clock is left alone.
    if (!clock_->SetTimeZoneInformation(information)) return false;
    return clock_->SetLocalTime(local);
}
