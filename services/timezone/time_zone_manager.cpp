/*
 * Decides which zone applies to a position and a time: a bias set by hand or the answer of a
 * registered source. The constructor loads the saved bias and hangs its models under "regional";
 * the change hooks then turn later edits of either model into a settings event. GetTimeZone asks
 * the sources in ascending priority and lets the manual zone id override or stand in for their
 * answer. The bias is held twice, in whole minutes for the model and in exact milliseconds for the
 * answers.
 */
#include "services/timezone/time_zone_manager.h"

#include <cstring>

#include "basic/implementation_registry.h"
#include "config/config_getters.h"
#include "databind/change_hook.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysmodel.h"
#include "services/timezone/zone_info.h"

DEFINE_INTERFACE_NAME(ITIME_ZONE_MANAGER)

namespace {

class TIME_ZONE_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TIME_ZONE_MANAGER(); }
};

TIME_ZONE_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITIME_ZONE_MANAGER::NAME(), "TIME_ZONE_MANAGER", 2);

constexpr const char* SECTION = "regional.time_zone_manager";
constexpr int64_t MS_PER_MINUTE = 60000;

MODEL_NODE* RegionalNode() {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr) return nullptr;
    IMODEL* node = registry->GetRoot()->GetMember(MODEL_KIND_NODE, "regional", 8);
    return dynamic_cast<MODEL_NODE*>(node);
}

void FireSettingChanged() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server == nullptr) return;
    const EMPTY_EVENT_PAYLOAD payload;
    TIME_ZONE_MANAGER_SETTING_CHANGED_EVENT::Fire(TIME_ZONE_MANAGER_SETTING_CHANGED_EVENT::GetSignal(server), &payload);
}

}  // namespace

TIME_ZONE_MANAGER::TIME_ZONE_MANAGER() {
    regional_ = RegionalNode();
    if (regional_ != nullptr) {
        const int32_t defaultBias = GetConfigInt(SECTION, "default_timezone_bias", 0);
        const int32_t defaultZone = GetConfigInt(SECTION, "default_timezone", ZONE_ID_MANUAL_DEFAULT);
        regional_->SetChild(&node_, "time_zone_manager");
        node_.SetChild(&manualBias_, "manual_bias");
        manualBiasMs_.Init(SECTION, "manual_bias_ms", int64_t(defaultBias) * MS_PER_MINUTE);
        manualZone_.Init(SECTION, "manual_bias_zone", defaultZone);
    } else {
        manualZone_.Set(ZONE_ID_MANUAL_DEFAULT);
    }
    // Set before the hooks exist, so start-up fires no event and writes no rounded value over the
    // saved one: 5430000 ms shows as 90 minutes and stays 5430000.
    manualBias_.Set(static_cast<int32_t>(manualBiasMs_.Get() / MS_PER_MINUTE));
    biasHook_ = manualBias_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&TIME_ZONE_MANAGER::OnManualBiasChanged, this));
    zoneHook_ = manualZone_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&TIME_ZONE_MANAGER::OnManualZoneChanged, this));
}

TIME_ZONE_MANAGER::~TIME_ZONE_MANAGER() {
    sources_.clear();
    // The hooks hold a plain pointer to this object, so they go before it does.
    manualBias_.RemoveChangeHook(biasHook_);
    manualZone_.RemoveChangeHook(zoneHook_);
    node_.RemoveChildModel(&manualBias_);
    node_.RemoveChildModel(&manualZone_);
    // Looked up again because the system model may have gone first; the kept pointer is used only
    // while it is still the current node.
    if (regional_ != nullptr && RegionalNode() == regional_) regional_->RemoveChildModel(&node_);
}

void TIME_ZONE_MANAGER::OnManualBiasChanged(void* manager, const void* value, IMODEL*, CHANGE_HOOK*) {
    const int32_t minutes = *static_cast<const int32_t*>(value);
    static_cast<TIME_ZONE_MANAGER*>(manager)->manualBiasMs_.Set(int64_t(minutes) * MS_PER_MINUTE);
    FireSettingChanged();
}

void TIME_ZONE_MANAGER::OnManualZoneChanged(void*, const void*, IMODEL*, CHANGE_HOOK*) { FireSettingChanged(); }

void TIME_ZONE_MANAGER::SetManualBias(int64_t milliseconds) {
    // Minutes go first because their hook overwrites the milliseconds: for 5430000 the hook stores
    // 90 minutes as 5400000, and the line below puts 5430000 back.
    manualBias_.Set(static_cast<int32_t>(milliseconds / MS_PER_MINUTE));
    // The exact value, also when it is not a whole number of minutes.
    manualBiasMs_.Set(milliseconds);
}

void TIME_ZONE_MANAGER::UseManualBias(int32_t zone, ZONE_INFO* out) {
    *out = ZONE_INFO();
    out->zoneId = zone;
    out->standardBias = GetManualBias();
}

bool TIME_ZONE_MANAGER::GetTimeZone(const GCOOR& position, const DATETIMETYPE& utc, ZONE_INFO* out) {
    const int32_t manualZone = GetManualBiasZone();
    if (manualZone == ZONE_ID_MANUAL) {
        UseManualBias(ZONE_ID_MANUAL, out);
        return true;
    }
    bool answered = false;
    for (auto& entry : sources_) {
        if (entry.second->GetTimeZone(position, utc, out)) {
            answered = true;
            break;
        }
    }
    // A source that names the manual zone's id has its biases replaced: with manual zone 12, an
    // answer of 12 gets the manual bias and 13 passes unchanged.
    if ((answered && out->zoneId == manualZone) || (!answered && manualZone == ZONE_ID_MANUAL_IF_UNKNOWN)) {
        UseManualBias(manualZone, out);
        return true;
    }
    return answered;
}

void TIME_ZONE_MANAGER::AddTimeZoneSource(std::unique_ptr<TIME_ZONE_SOURCE>& source) {
    if (!source) return;
    // Read before the move empties the pointer. Lower numbers are asked first.
    const int32_t priority = source->GetPriority();
    // A multimap inserts after the entries of an equal key.
    sources_.emplace(priority, std::move(source));
}
