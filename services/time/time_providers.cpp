/*
 * Implements the sources of UTC and the moments at which they push it. Some push from their
 * constructor or from a call queued there, others from a timer, an event or a UI command, and they
 * hand the time to the Push of their base class. A date and time count as known when both halves
 * are set, and the sources check this before pushing stored, configured or GPS values. Timers and
 * event connections hold callbacks into the provider, so the destructors drop them before the base
 * class unregisters it.
 */
#include "services/time/time_providers.h"

#include <string>

#include "basic/debug_logger.h"
#include "basic/settings_store.h"
#include "basic/variant_array.h"
#include "config/config_getters.h"
#include "config/config_tree_node.h"
#include "config/sysconfig.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/icurrent_time_zone.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/itime_manager.h"
#include "platform/system_time.h"

namespace {

constexpr int TIMER_REMOVE = 2;
// Repeating, also while minimized or unfocused.
constexpr uint32_t REPEAT_FLAGS = 3;
// The description code of a date-time argument.
constexpr int32_t CALL_ARG_TYPE_DATETIME = 0x010A;

// A packed date of 0 and a time of -1 mean unset. Midnight is time 0 and therefore known.
bool IsKnown(const DATETIMETYPE& t) { return t.date.GetPacked() != 0 && t.time.value != -1; }

// The time of -1 alone makes IsKnown reject the result, whatever the date holds.
DATETIMETYPE NoTime() {
    DATETIMETYPE none;
    none.time.value = -1;
    return none;
}

WORKER_THREAD* MainThread() {
    THREAD_SERVER* server = GetThreadServer();
    return server ? server->GetMainThread() : nullptr;
}

// Takes over the callback. Without a main thread it is deleted here and the caller gets an empty
// holder, which StopTimer accepts.
CALLBACK_HOLDER StartTimer(uint32_t period, TIMER_CALLBACK* callback) {
    WORKER_THREAD* main = MainThread();
    if (main == nullptr) {
        delete callback;
        return CALLBACK_HOLDER();
    }
    TIMER_SPEC spec{period, REPEAT_FLAGS, nullptr};
    return main->AddTimer(callback, &spec, 0, nullptr);
}

void StopTimer(CALLBACK_HOLDER& timer) {
    if (timer.IsEmpty()) return;
    timer.Reset(TIMER_REMOVE);
    // Leaves an empty holder behind, so a second StopTimer does nothing.
    timer = CALLBACK_HOLDER();
}

// Connections are cleared while the event server exists. Once it is gone there is nothing to
// disconnect from, so the list just forgets them.
void DropConnections(CONNECTION_LIST& connections) {
    if (GetGlobalEventServer()) {
        connections.Clear(0);
    } else {
        connections.Forget();
    }
}

std::string Text(const DATETIMETYPE& t) {
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.date.GetYear(), t.date.GetMonth(),
                  t.date.GetDay(), t.time.GetHour(), t.time.GetMinute(), t.time.GetSecond(),
                  t.time.GetMillisecond());
    return text;
}

// Whether any layer still holds keys in the section.
bool SectionHasKeys(const char* section) {
    SYSCONFIG* config = GetSysConfig();
    if (config == nullptr) return false;
    // The guard keeps the tree locked until the function returns, which covers the use of node
    // below.
    CONFIG_TREE_GUARD view = config->LockTree();
    SETTINGS_STORE* node =
        view.GetRoot()->GetSubSection(WSTRING::ConstructFromNarrow(section, static_cast<int32_t>(strlen(section))), true);
    if (node == nullptr) return false;
    WSTRING_SET names;
    node->ListValueNames(names);
    // A section that exists but has no value names counts as absent.
    return !names.empty();
}

// A command of the UI provider: "set" with one date-time, "reset" without.
class UI_UTC_CALL : public CALL_FUNCTOR {
public:
    UI_UTC_CALL(UI_UTC_TIME_PROVIDER* provider, bool set) : provider_(provider), set_(set) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = set_ ? 1 : 0;
        *requiredCount = *argCount;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        if (!set_) {
            provider_->Reset();
            return 0;
        }
        DATETIMETYPE utc = NoTime();
        // If the argument cannot be read as a date-time, the provider is left as it was; the
        // command returns 0 either way.
        if (args.GetDateTime(0, utc)) provider_->Set(utc);
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return set_ && index == 0 ? CALL_ARG_TYPE_DATETIME : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    // Not owned. The provider owns the call model that owns this functor, so the pointer stays
    // valid for the functor's life.
    UI_UTC_TIME_PROVIDER* provider_;
    bool set_;
};

}  // namespace

// --- SYS_CONFIG_TIME_PROVIDER ---

SYS_CONFIG_TIME_PROVIDER::SYS_CONFIG_TIME_PROVIDER() : SECTION_TIME_PROVIDER("sys_config", 0, false) {
    // Queues nothing when no complete moment can be formed now.
    if (!IsKnown(ConfiguredUtc())) return;
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* thread = server ? server->CurrentThread() : nullptr;
    if (thread == nullptr) {
        // Without a worker thread there is no queue to post to, so the push happens at once.
        PushConfigured();
        return;
    }
    // After construction, from this thread's queue.
    WORKER_THREAD::CallOnThread(thread, WORKER_THREAD::CALL_ALWAYS_POST, [this, alive = std::weak_ptr<int>(alive_)] {
        // The queued call can run after the provider is destroyed. Its alive_ member is then gone
        // and the weak pointer has expired, so "this" is not touched.
        if (!alive.expired()) PushConfigured();
    });
}

DATETIMETYPE SYS_CONFIG_TIME_PROVIDER::ConfiguredUtc() {
    const DATETYPE date = GetConfigDate(GetSection(), "utc_start_date", DATETYPE());
    TIMETYPE noTime;
    noTime.value = -1;
    const TIMETYPE time = GetConfigTime(GetSection(), "utc_start_time", noTime);
    const bool hasDate = date.GetPacked() != 0;
    const bool hasTime = time.value != -1;
    if (!hasDate && !hasTime) return NoTime();
    // The current UTC fills the half that is not configured. With only the date 2024-06-01 set and
    // a clock at 2023-03-05 14:30, the result is 2024-06-01 14:30. If the clock is unknown too,
    // that half stays unset and IsKnown rejects the moment.
    DATETIMETYPE utc = CurrentUtc();
    if (hasDate) utc.date = date;
    if (hasTime) utc.time = time;
    return utc;
}

void SYS_CONFIG_TIME_PROVIDER::PushConfigured() {
    // Computed again instead of kept from the constructor, so a half taken from the clock is that
    // of the push.
    const DATETIMETYPE utc = ConfiguredUtc();
    if (IsKnown(utc)) Push(utc);
}

// --- LOCAL_TIME_PROVIDER ---

LOCAL_TIME_PROVIDER::LOCAL_TIME_PROVIDER() : SECTION_TIME_PROVIDER("local_time_provider", -1, false) {
    // The default priority is -1, so the timer runs only when the configuration gives another
    // value.
    if (GetPriority() != -1) timer_ = StartTimer(PERIOD_MS, NewCallback(this, &LOCAL_TIME_PROVIDER::OnTimer));
}

LOCAL_TIME_PROVIDER::~LOCAL_TIME_PROVIDER() { StopTimer(timer_); }

bool LOCAL_TIME_PROVIDER::GetUtc(DATETIMETYPE* out, int32_t) {
    platform::SYSTEM_TIME now{};
    platform::GetSystemTime(&now);
    DATETIMETYPE utc;
    // A date that cannot be set ends the call before the caller's output is written.
    if (!utc.date.Set(now.year, now.month, now.day)) return false;
    utc.time = TIMETYPE(now.hour, now.minute, now.second, now.milliseconds);
    *out = utc;
    return true;
}

void LOCAL_TIME_PROVIDER::OnTimer(const TIMER_PAYLOAD*) {
    DATETIMETYPE utc;
    if (GetUtc(&utc, 0)) Push(utc);
}

// --- GPS_TIME_PROVIDER ---

GPS_TIME_PROVIDER::GPS_TIME_PROVIDER() : SECTION_TIME_PROVIDER("gps_time_provider", 100, true) {
    // Without an event server there is no connection, and the provider stays registered but
    // receives no GPS time.
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        TIME_CHANGED_EVENT::Connect(server, &holder, NewCallback(this, &GPS_TIME_PROVIDER::OnTimeChanged),
                                    &connections_, 100);
    }
}

GPS_TIME_PROVIDER::~GPS_TIME_PROVIDER() { DropConnections(connections_); }

void GPS_TIME_PROVIDER::OnTimeChanged(const POSITION_PAYLOAD* payload) {
    if (payload == nullptr || !IsKnown(payload->gpsUtc)) return;
    Push(payload->gpsUtc);
}

// --- SAVED_TIME_PROVIDER ---

SAVED_TIME_PROVIDER::SAVED_TIME_PROVIDER() : SECTION_TIME_PROVIDER("saved_time", 0, false) {
    // The old section is checked just for this warning; the settings are read from the new one.
    if (SectionHasKeys("saved_time_provider")) {
        LOG(time_providers, 2,
            "[saved_time_provider] was renamed to [time_provider.saved_time] but [saved_time_provider] is present in "
            "one of the sysconfig layer");
    }
    // The default is an unknown time, so a first run with nothing saved stops at the IsKnown check
    // below.
    saved_.Init(GetSection(), "utc", NoTime());
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        APPLICATION_CLOSE::Connect(server, &holder, NewCallback(this, &SAVED_TIME_PROVIDER::OnClose), &connections_,
                                   100);
    }
    // Started before the early return below, so periodic saving goes on even when there is nothing
    // to restore.
    timer_ = StartTimer(SAVE_PERIOD_MS, NewCallback(this, &SAVED_TIME_PROVIDER::OnTimer));
    const bool restoreOlder = GetConfigBool(GetSection(), "restore_older_save", false);
    const DATETIMETYPE saved = saved_.Get();
    if (!IsKnown(saved) || saved.date.GetYear() < 2011) return;
    // A save is normally restored only when it is ahead of the current UTC. With the clock at
    // 12:00, a save of 11:50 is skipped unless restore_older_save is set, while one of 12:10 is
    // pushed.
    if (restoreOlder || DATETIMETYPE::Less(CurrentUtc(), saved)) Push(saved);
}

SAVED_TIME_PROVIDER::~SAVED_TIME_PROVIDER() {
    StopTimer(timer_);
    DropConnections(connections_);
}

void SAVED_TIME_PROVIDER::SaveNow() {
    const DATETIMETYPE now = CurrentUtc();
    // An unknown time is not written, so the previous save survives.
    if (IsKnown(now)) saved_.Set(now);
}

// --- FIXED_TZ_DEVICE_TIME_PROVIDER ---

FIXED_TZ_DEVICE_TIME_PROVIDER::FIXED_TZ_DEVICE_TIME_PROVIDER(SAVED_TIME_PROVIDER* saved)
    : SECTION_TIME_PROVIDER("fixed_tz_device", -1, false) {
    // A priority of -1 counts as disabled. When both providers are enabled this one gives way: it
    // stays registered but pushes nothing.
    if (saved != nullptr && saved->GetPriority() != -1 && GetPriority() != -1) {
        LOG(time_providers, 2,
            "FIXED_TZ_DEVICE_TIME_PROVIDER and SAVED_TIME_PROVIDER is enabled at the same time. "
            "FIXED_TZ_DEVICE_TIME_PROVIDER has disabled itself");
        return;
    }
    platform::SYSTEM_TIME local{};
    platform::GetLocalTime(&local);
    DATETIMETYPE utc;
    if (!utc.date.Set(local.year, local.month, local.day)) return;
    utc.time = TIMETYPE(local.hour, local.minute, local.second, local.milliseconds);
    // Held in 64 bits, so the conversion to milliseconds below is a 64-bit product.
    int64_t minutes = GetConfigInt(GetSection(), "system_time_bias_mins", 0);
    if (GetConfigBool(GetSection(), "add_local_time_bias", true)) {
        if (REPOSITORY* repository = GetRepository()) {
            SERVICE_OBJECT* service = repository->GetService(ICURRENT_TIME_ZONE::NAME());
            if (service) {
                // The bias is what has to be added to local time to get UTC. With a device clock
                // at 14:00, a configured bias of 0 and a zone bias of -60, the sum is -60 minutes
                // and the pushed UTC is 13:00.
                minutes += static_cast<ICURRENT_TIME_ZONE*>(service)->GetBiasMinutes();
                repository->ReleaseService(ICURRENT_TIME_ZONE::NAME(), service);
            }
        }
    }
    utc.AddMilliseconds(TIMESPAN(minutes * 60000));
    if (Push(utc)) {
        LOG(time_providers, 3, "The following time was pushed by FIXED_TZ_DEVICE_TIME_PROVIDER:%s", Text(utc).c_str());
    }
}

// --- UI_UTC_TIME_PROVIDER ---

UI_UTC_TIME_PROVIDER::UI_UTC_TIME_PROVIDER()
    : SECTION_TIME_PROVIDER("model_time", 0, false),
      set_(std::make_unique<CALL_MODEL>(std::make_unique<UI_UTC_CALL>(this, true))),
      reset_(std::make_unique<CALL_MODEL>(std::make_unique<UI_UTC_CALL>(this, false))),
      realUtc_(NoTime()),
      setUtc_(NoTime()) {
    if (ISYSMODEL* registry = GetSysModel()) {
        other_ = dynamic_cast<MODEL_NODE*>(registry->GetRoot()->GetMember(MODEL_KIND_NODE, "other", 5));
        // When the "other" node is not found the commands are not published in the model, but Set
        // and Reset can still be called directly.
        if (other_) {
            other_->SetChild(&node_, "ui_utc");
            node_.SetChild(set_.get(), "set");
            node_.SetChild(reset_.get(), "reset");
        }
    }
    // Registered under the section's priority; its own is -1 until set.
    if (timeManager_) timeManager_->SortTimeProviders();
}

UI_UTC_TIME_PROVIDER::~UI_UTC_TIME_PROVIDER() {
    // The commands are detached first because set_ and reset_ are declared after node_ and so are
    // destroyed before it.
    node_.RemoveChildModel(set_.get());
    node_.RemoveChildModel(reset_.get());
    // other_ belongs to the system model, so it is used only while that model still exists.
    if (other_ != nullptr && GetSysModel() != nullptr) other_->RemoveChildModel(&node_);
}

void UI_UTC_TIME_PROVIDER::Set(const DATETIMETYPE& utc) {
    // Has to be read before the push below, which hands the manager a different time.
    realUtc_ = CurrentUtc();
    setUtc_ = utc;
    // GetPriority depends on this flag, so it changes before the manager sorts. Push then finds
    // the provider active and skips its activation request.
    SetActive(true);
    if (timeManager_) timeManager_->SortTimeProviders();
    Push(utc);
}

// Goes back to the real time plus the time that has passed since Set. If Set replaced 10:00 by
// 15:00 and the clock now shows 15:20, 20 minutes have passed and 10:20 is pushed.
void UI_UTC_TIME_PROVIDER::Reset() {
    if (!IsActive()) return;
    const int64_t passed = DATETIMETYPE::Subtract(CurrentUtc(), setUtc_).value;
    // Pushed while the provider still has its high priority; the lines below then drop it to -1
    // and sort again.
    Push(DATETIMETYPE::Plus(realUtc_, TIMESPAN(passed)));
    SetActive(false);
    if (timeManager_) timeManager_->SortTimeProviders();
    realUtc_ = NoTime();
    setUtc_ = NoTime();
}
