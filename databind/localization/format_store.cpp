/*
 * Builds and owns the date, time and time-span formatters, binds the regional settings to
 * configuration models and publishes commands that run against the same store. A new time or date
 * format goes into its model, whose change hook calls back into the store to fire one shared
 * event. For reading, an id from a model picks a slot in a formatter table, while formatters for
 * coordinates, units and sizes are made anew for each request. Hooks and group nodes hold raw
 * pointers into the store, so the destructor detaches them before freeing anything.
 */
#include "databind/localization/format_store.h"

#include "basic/date_formatter.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/time_formatter.h"
#include "config/config_getters.h"
#include "databind/call_model.h"
#include "databind/change_hook.h"
#include "databind/localization/distance_formatter.h"
#include "databind/localization/timeformat_changed_event.h"
#include "databind/localization/timespan_formatter.h"
#include "databind/localization/twelve_hour_time_formatter.h"
#include "databind/model_node.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/isysmodel.h"

#include <cstring>

DEFINE_INTERFACE_NAME(IFORMAT_STORE)

namespace {

class FORMAT_STORE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new FORMAT_STORE(); }
};

// Looks the store up once, so that it exists before the first viewer.
void CreateFormatStoreEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        repository->ReleaseService(IFORMAT_STORE::NAME(), repository->GetService(IFORMAT_STORE::NAME()));
    }
}

// Statics of one source file are constructed top to bottom, so the factory is complete before the
// registration takes its address; keep this order.
FORMAT_STORE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IFORMAT_STORE::NAME(), "FORMAT_STORE", 2);
HOOK_REGISTRATION g_hook(PHASE_LANGUAGE_READY, &CreateFormatStoreEarly, nullptr, 100);

// The registry's top-level node of that name, or null.
MODEL_NODE* GroupNode(const char* name) {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr) return nullptr;
    IMODEL* node = registry->GetRoot()->GetMember(MODEL_KIND_NODE, name, static_cast<int32_t>(std::strlen(name)));
    // A missing member and a member of another type both end as null here, so callers need only
    // one test.
    return dynamic_cast<MODEL_NODE*>(node);
}

void OnTimeFormatChanged(void* store, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<FORMAT_STORE*>(store)->UpdateShortTimeFormatID();
}

void OnDateFormatChanged(void* store, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<FORMAT_STORE*>(store)->UpdateDateFormatID();
}

int32_t ClampPrecision(int32_t precision) {
    return precision < 0 ? 0 : precision > GCOOR_FORMATTER::MAX_PRECISION ? GCOOR_FORMATTER::MAX_PRECISION : precision;
}

// Shared by the time and the date hook, so a listener cannot tell from the payload which of the
// two changed. Without an event server the change passes silently.
void FireTimeFormatChanged() {
    const TIMEFORMAT_CHANGED_PAYLOAD payload{0};
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server) TIMEFORMAT_CHANGED_EVENT::Fire(TIMEFORMAT_CHANGED_EVENT::GetSignal(server), &payload);
}

// The command functor: the store, the argument types and the function.
class FORMAT_STORE_CALL : public CALL_FUNCTOR {
public:
    // Both pointers are borrowed: the spec lives in the static command table, and the store owns
    // the call model that holds this functor, so it outlives it.
    FORMAT_STORE_CALL(FORMAT_STORE* store, const FORMAT_STORE_COMMAND_SPEC* spec) : store_(store), spec_(spec) {}

    // Outputs count as arguments too, and none is optional: "format_date" with two inputs and one
    // output reports 3 and 3.
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = static_cast<int16_t>(spec_->argTypes.size());
        *requiredCount = *argCount;
    }
    int32_t Invoke(CALL_ARGS& args) override { return spec_->run(*store_, args); }
    int32_t GetArgType(int32_t index) override {
        if (index < 0 || static_cast<size_t>(index) >= spec_->argTypes.size()) return 0;
        return spec_->argTypes[static_cast<size_t>(index)];
    }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    FORMAT_STORE* store_;
    const FORMAT_STORE_COMMAND_SPEC* spec_;
};

template <typename T, size_t N>
T* Clamped(std::unique_ptr<T> (&table)[N], int32_t index) {
    // An index below the table gives the first slot and one above it the last, so an odd id from
    // the configuration still selects an entry. The table keeps ownership of the result.
    if (index < 0) index = 0;
    if (index >= static_cast<int32_t>(N)) index = static_cast<int32_t>(N) - 1;
    return table[index].get();
}

// Takes the formatter over; the one it replaces is destroyed, a formatter
// for an index outside the table at once.
template <typename T, size_t N>
void Replace(std::unique_ptr<T> (&table)[N], int32_t index, T* formatter) {
    if (index < 0 || index >= static_cast<int32_t>(N)) {
        delete formatter;
        return;
    }
    // Setting the formatter that is already there must do nothing: reset with the same pointer
    // would delete it and leave the slot pointing at freed memory.
    if (table[index].get() == formatter) return;
    table[index].reset(formatter);
}

}  // namespace

FORMAT_STORE::FORMAT_STORE() {
    // The call models and the hooks of steps 1 and 2.
    AddCommands();
    // The hook carries this store as a raw pointer; the returned handle is kept because the
    // destructor needs it to take the hook off again.
    timeHook_ = timeFormat_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnTimeFormatChanged, this));
    if (MODEL_NODE* regional = GroupNode("regional")) regional->SetChild(&shortTimeFormat_, "short_timeformat");

    timeFormat_.Init("regional", "timeformat", 0);
    dateFormat_.Init("regional", "dateformat", 0);
    dateHook_ = dateFormat_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnDateFormatChanged, this));
    gcoorFormat_.Init("regional", "geocoord_format", 0);
    units_.Init("regional", "units", 0);
    temperatureUnits_.Init("regional", "temperature_units", 0);
    speedDisplayMode_.Init("regional", "speed_display_mode", 0);
    distanceDisplayMode_.Init("regional", "distance_display_mode", 0);
    weightUnits_.Init("regional", "weight_units", 0);

    temperatureFollowsUnits_ = GetConfigBool("regional", "get_temperature_unit_from_distance_unit", false);
    // Reads units_ and writes temperatureUnits_, so both must be bound to the configuration before
    // this call. No hook is put on units_, so a later change of the units reaches the temperature
    // only when UpdateTemperatureUnit is called again.
    UpdateTemperatureUnit();

    // Kept within 0..9: the scale of a finer precision does not fit.
    precisions_[0] = ClampPrecision(GetConfigInt("regional", "geocoord_precision_ddd", 7));
    precisions_[1] = ClampPrecision(GetConfigInt("regional", "geocoord_precision_dmm", 5));
    precisions_[2] = ClampPrecision(GetConfigInt("regional", "geocoord_precision_dms", 3));

    if (MODEL_NODE* other = GroupNode("other")) {
        // The node gets a bare pointer while commands_ keeps the ownership, which is why the
        // destructor has to remove each child again.
        for (COMMAND& command : commands_) other->SetChild(command.model.get(), command.name.c_str());
    }

    // The tables are filled before the event at the end of construction, so a listener asking this
    // store for a formatter at that point finds them complete.
    MakeFormatters();

    const int32_t configured = timeFormat_.Get();
    // Only the time id is corrected in the model. A date id outside its table stays as configured
    // and is clamped at each lookup.
    if ((configured < 0 || configured >= TIME_FORMATTER_COUNT) && configured != 0) timeFormat_.Set(0);
    // Called directly, so that the short format is derived and the event fired even if no change
    // hook ran while the models were bound.
    UpdateShortTimeFormatID();
}

FORMAT_STORE::~FORMAT_STORE() {
    // The hooks go first: they call into this store, and a format change during the teardown must
    // not reach half-destroyed members.
    timeFormat_.RemoveChangeHook(timeHook_);
    dateFormat_.RemoveChangeHook(dateHook_);
    if (MODEL_NODE* other = GroupNode("other")) {
        // The models must leave the tree before commands_ frees them, or the node would keep
        // dangling pointers. If the registry or the group is already gone, there is nothing to
        // detach.
        for (COMMAND& command : commands_) other->RemoveChildModel(command.model.get());
    }
    if (MODEL_NODE* regional = GroupNode("regional")) regional->RemoveChildModel(&shortTimeFormat_);
    for (auto& formatter : dateFormatters_) formatter.reset();
    for (auto& formatter : timeFormatters_) formatter.reset();
    for (auto& formatter : timeSpanFormatters_) formatter.reset();
    while (!commands_.empty()) commands_.pop_back();
}

void FORMAT_STORE::AddCommands() {
    for (const FORMAT_STORE_COMMAND_SPEC& spec : FormatStoreCommands()) {
        // Keeps the address of the table element, not of a copy, so the loop variable has to stay
        // a reference.
        commands_.push_back({spec.name, std::make_unique<CALL_MODEL>(std::make_unique<FORMAT_STORE_CALL>(this, &spec))});
    }
}

// The slot numbers are the format ids stored in the configuration, so reordering them changes what
// existing settings mean. Time slots 2 and 3 are also the ids UpdateShortTimeFormatID writes.
void FORMAT_STORE::MakeFormatters() {
    timeFormatters_[0] = std::make_unique<TIME_FORMAT_HMS>();
    timeFormatters_[1] = std::make_unique<TIME_FORMAT_12H>(true);
    timeFormatters_[2] = std::make_unique<TIME_FORMAT_HM>();
    timeFormatters_[3] = std::make_unique<TIME_FORMAT_12H>(false);
    timeFormatters_[4] = std::make_unique<TIME_FORMAT_HMS_MS>();
    timeFormatters_[5] = std::make_unique<TIME_FORMAT_DASHED>();
    const char separators[3] = {'-', '.', '/'};
    // Date ids run in groups of three, one group per field order and one id per separator: id 7 is
    // 6 + 1, day-month-year with '.'.
    for (int i = 0; i < 3; ++i) {
        dateFormatters_[0 + i] = std::make_unique<DATE_FORMAT_YMD>(separators[i]);
        dateFormatters_[3 + i] = std::make_unique<DATE_FORMAT_YDM>(separators[i]);
        dateFormatters_[6 + i] = std::make_unique<DATE_FORMAT_DMY>(separators[i]);
        dateFormatters_[9 + i] = std::make_unique<DATE_FORMAT_MDY>(separators[i]);
    }
    dateFormatters_[12] = std::make_unique<DATE_FORMAT_WEEKDAY>();
    for (int32_t i = 0; i < TIMESPAN_FORMATTER_COUNT; ++i) {
        timeSpanFormatters_[i] = std::make_unique<TIMESPAN_FORMATTER>(i);
    }
}

void FORMAT_STORE::SetDateFormatter(int32_t index, DATE_FORMATTER* formatter) {
    // The store takes ownership even when the index is rejected, so the caller must not use or
    // delete the formatter after a refused call. A pointer fetched earlier for a replaced slot is
    // dangling.
    Replace(dateFormatters_, index, formatter);
}

DATE_FORMATTER* FORMAT_STORE::GetDateFormatter(int32_t index) { return Clamped(dateFormatters_, index); }

void FORMAT_STORE::SetTimeFormatter(int32_t index, TIME_FORMATTER* formatter) {
    Replace(timeFormatters_, index, formatter);
}

TIME_FORMATTER* FORMAT_STORE::GetTimeFormatter(int32_t index) { return Clamped(timeFormatters_, index); }

int32_t FORMAT_STORE::GetTimeFormatId(bool shortFormat) {
    return shortFormat ? shortTimeFormat_.Get() : timeFormat_.Get();
}

TIMESPAN_FORMATTER* FORMAT_STORE::GetTimeSpanFormatter(int32_t index) { return Clamped(timeSpanFormatters_, index); }

void FORMAT_STORE::SetTimeSpanFormatter(int32_t index, TIMESPAN_FORMATTER* formatter) {
    Replace(timeSpanFormatters_, index, formatter);
}

std::unique_ptr<GCOOR_FORMATTER> FORMAT_STORE::CreateGcoorFormatter(int32_t form, int32_t type, int32_t precision) {
    // The caller owns the result, unlike the table formatters. The configured precisions go along
    // with the requested one.
    return std::make_unique<GCOOR_FORMATTER>(form, type, precision, precisions_);
}

std::unique_ptr<UNIT_FORMATTER> FORMAT_STORE::CreateTemperatureFormatter(int32_t unit, int32_t mode, int32_t output) {
    return std::make_unique<TEMPERATURE_FORMATTER>(unit, mode, output);
}

std::unique_ptr<UNIT_FORMATTER> FORMAT_STORE::CreateSpeedFormatter(int32_t unitSystem, int32_t mode, int32_t output) {
    return std::make_unique<SPEED_FORMATTER>(unitSystem, mode, output);
}

std::unique_ptr<UNIT_FORMATTER> FORMAT_STORE::CreateDistanceFormatter(int32_t unitSystem, int32_t kind, int32_t output) {
    return std::make_unique<DISTANCE_FORMATTER>(unitSystem, kind, output);
}

std::unique_ptr<UNIT_FORMATTER> FORMAT_STORE::CreateWeightFormatter(int32_t weightUnit, int32_t mode, int32_t output) {
    return std::make_unique<WEIGHT_FORMATTER>(weightUnit, mode, output);
}

std::unique_ptr<SIZE_FORMATTER> FORMAT_STORE::CreateSizeFormatter(int32_t mode) {
    return std::make_unique<SIZE_FORMATTER>(mode);
}

// Clamped to the three unit systems: -1 is stored as 0 and 5 as 2.
void FORMAT_STORE::SetUnits(int32_t value) { units_.Set(value < 0 ? 0 : value > 2 ? 2 : value); }

void FORMAT_STORE::UpdateShortTimeFormatID() {
    LOG(i18n, 3, "UpdateShortTimeFormatID()...");
    // The short id is written before the event is fired, so listeners that read it in response see
    // the new value.
    shortTimeFormat_.Set(timeFormat_.Get() >= 1 ? 3 : 2);
    FireTimeFormatChanged();
}

void FORMAT_STORE::UpdateDateFormatID() {
    LOG(i18n, 3, "UpdateDateFormatID()...");
    // Nothing is derived from the date format, so the event is all that is needed; it is the same
    // one the time format uses.
    FireTimeFormatChanged();
}

void FORMAT_STORE::UpdateTemperatureUnit() {
    if (!temperatureFollowsUnits_) return;
    // Unit system 1 gives 0, the systems 0 and 2 give 1. With the setting off, the early return
    // leaves the configured or chosen unit untouched.
    temperatureUnits_.Set(units_.Get() == 1 ? 0 : 1);
}

CALL_MODEL* FORMAT_STORE::GetCommand(const char* name) const {
    // Compares the text exactly, including case, and the name must not be null. The model found
    // stays owned by the store and dies with it.
    for (const COMMAND& command : commands_) {
        if (command.name == name) return command.model.get();
    }
    return nullptr;
}
