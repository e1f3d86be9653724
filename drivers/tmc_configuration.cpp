/*
 * Reads the traffic receiver settings of section "tmc" into members when the object is created,
 * and serves them from there. The source and port lists are parsed from comma-separated texts, and
 * ports found in the Bluetooth registry key are dropped. Timeouts come from a table indexed by
 * kind. Ports and baud rates each have a second list that replaces the configured one while its
 * flag is set; ResetOverrides returns to the configured lists. Reload reads part of the settings
 * again and leaves the lists alone.
 */
#include "drivers/tmc_configuration.h"

#include <string>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/registry_functions.h"
#include "basic/text_types.h"
#include "config/config_getters.h"

DEFINE_INTERFACE_NAME(ITMC_CONFIGURATION)

namespace {

class TMC_CONFIGURATION_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new TMC_CONFIGURATION(); }
};

TMC_CONFIGURATION_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ITMC_CONFIGURATION::NAME(), "TMC_CONFIGURATION", 2);

constexpr const char* SECTION = "tmc";
const char16_t* const BLUETOOTH_SERVICES = u"Software\\Widcomm\\BtConfig\\Services";
// Row of TIMEOUT_KEYS whose value GetTunerTimeout answers for a kind out of range.
constexpr int32_t LAST_8A_KIND = 3;

struct SOURCE_KIND {
    const char* value;
    const char* kind;
};

// The generic receivers; the rows named after hardware makers are not part
// of this system.
const SOURCE_KIND SOURCE_KINDS[] = {
    {"zephal", "RDS_ZEPHAL_SOURCE"},
    {"opentmc1", "NMEA_GPSTMC_V1"},
    {"opentmc2", "NMEA_GPSTMC_V2"},
    {"rdslog", "RAW_RDSLOG_GPSTMC_SOURCE"},
    {"hdtmclog", "HDTMCLOG_GPSTMC_SOURCE"},
    {"rdsgpsplayer", "RDS_GPS_PLAYER_SOURCE"},
    {"http_rds", "RDS_OVER_HTTP_GPSTMC_SOURCE"},
    {"static_rds", "STATIC_GPSTMC_SOURCE"},
};

struct TIMEOUT_KEY {
    const char* key;  // null: set only through the setter
    int32_t fallback;
};

// The row number is the timeout kind that callers pass, and Reload addresses the first five rows
// by number, so rows must not be moved. Rows 8 and 12 have no key and stay 0 until SetTunerTimeout
// gives them a value.
const TIMEOUT_KEY TIMEOUT_KEYS[TMC_CONFIGURATION::TIMEOUT_KINDS] = {
    {"tuneralg_rds_packet_timeout", 2500},     {"tuneralg_8a_packet_timeout", 4500},
    {"tuneralg_3a_packet_timeout", 8500},      {"tuneralg_last_8a_packet_timeout", 30000},
    {"tuneralg_status_packet_timeout", 1000},  {"tuneralg_rds_packet_timeout_min", 1000},
    {"tuneralg_8a_packet_timeout_min", 2000},  {"tuneralg_3a_packet_timeout_min", 5500},
    {nullptr, 0},                              {"tuneralg_rds_packet_timeout_max", 5500},
    {"tuneralg_8a_packet_timeout_max", 10500}, {"tuneralg_3a_packet_timeout_max", 30000},
    {nullptr, 0},
};

// The elements of a comma-separated text up to the first empty one.
std::vector<std::u16string> Elements(const WSTRING& text) {
    std::vector<std::u16string> out;
    const std::u16string all = ToStd(text);
    size_t start = 0;
    for (;;) {
        const size_t comma = all.find(u',', start);
        std::u16string element = all.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start);
        // An empty element ends the list instead of being skipped: "a,b,,c" gives "a" and "b". A
        // trailing comma does no harm, and an empty text gives no elements.
        if (element.empty()) break;
        out.push_back(element);
        if (comma == std::u16string::npos) break;
        start = comma + 1;
    }
    return out;
}

// A whole decimal number.
bool ParseNumber(const std::u16string& text, int32_t& out) {
    // Nine digits reach at most 999999999, which fits int32_t, so the sum below cannot overflow.
    // Signs and spaces are refused by the digit test.
    if (text.empty() || text.size() > 9) return false;
    int32_t value = 0;
    for (char16_t ch : text) {
        if (ch < u'0' || ch > u'9') return false;
        value = value * 10 + (ch - u'0');
    }
    out = value;
    return true;
}

}  // namespace

TMC_CONFIGURATION::TMC_CONFIGURATION() {
    ReadSources();
    ReadPorts();
    baudRates_ = {38400, 9600};
    ReadSettings();
}

CSTRING TMC_CONFIGURATION::KindOfSource(const CSTRING& value) {
    for (const SOURCE_KIND& row : SOURCE_KINDS) {
        // The match is exact, so "Zephal" with a capital is an unknown source.
        if (ToStd(value) == row.value) {
            return CSTRING::ConstructCopy(row.kind);
        }
    }
    return CSTRING();
}

bool TMC_CONFIGURATION::IsBluetoothVirtualPort(int32_t number) {
    platform::REGISTRY_STORE* store = GetRegistryStore();
    std::vector<std::u16string> services;
    // Without a registry store or the services key no port counts as virtual.
    if (store == nullptr || !store->GetSubKeyNames(platform::HKEY_LOCAL_MACHINE, BLUETOOTH_SERVICES, &services)) {
        return false;
    }
    for (const std::u16string& service : services) {
        const std::u16string path = std::u16string(BLUETOOTH_SERVICES) + u"\\" + service;
        uint32_t port = 0;
        // Each service subkey may name its port. A service with ComPortNumber 7 makes this true
        // for 7; a subkey without the value is passed over.
        if (RegReadDword(platform::HKEY_LOCAL_MACHINE, path.c_str(), u"ComPortNumber", port) &&
            port == static_cast<uint32_t>(number)) {
            LOG(tmc, 3, "WIDCOMM port %d detected read-only (W)", number);
            return true;
        }
    }
    return false;
}

void TMC_CONFIGURATION::ReadSources() {
    const std::vector<std::u16string> elements = Elements(GetConfigString(SECTION, "source"));
    for (const std::u16string& element : elements) {
        const CSTRING value = FromStd(WideToLatin1(element));
        // The size before push_back is the index this element will get: "opentmc1,zephal" gives 1.
        // If "zephal" stands there twice, the later position is kept.
        if (element == u"zephal") deviceLibrarySource_ = static_cast<int32_t>(sources_.size());
        // An unknown element is kept as an empty kind, so the positions in sources_ stay those of
        // the configured text.
        sources_.push_back(KindOfSource(value));
    }
    // Applies only when the text gave no elements at all. A list of unknown names is not empty and
    // gets no default.
    if (sources_.empty()) {
        sources_.push_back(CSTRING::ConstructCopy("RDS_ZEPHAL_SOURCE"));
        deviceLibrarySource_ = 0;
    }
}

void TMC_CONFIGURATION::ReadPorts() {
    const std::vector<std::u16string> elements = Elements(GetConfigString(SECTION, "port"));
    // The elements are pairs of name and number: "COM,3,COM,4" gives two ports. The step is always
    // two, so a bad number drops its own pair without shifting the next ones, and a name left
    // without a number is dropped.
    for (size_t i = 0; i < elements.size(); i += 2) {
        int32_t number = 0;
        if (i + 1 >= elements.size() || !ParseNumber(elements[i + 1], number)) continue;
        const WSTRING name = FromStd(elements[i]);
        if (IsBluetoothVirtualPort(number)) {
            const CSTRING narrow = name.ToNarrow();
            LOG(tmc, 3, "TMC port is read only, skip from config:%s {%i}", narrow.GetText(), number);
            continue;
        }
        ports_.push_back({name, number});
    }
    // The default ports are used when nothing is left, which includes the case that all configured
    // ports belong to the Bluetooth stack. They are COM 1 to 10, passed through the same test, so
    // the list may still come out shorter or empty.
    if (!ports_.empty()) return;
    for (int32_t number = 1; number <= 10; ++number) {
        if (!IsBluetoothVirtualPort(number)) ports_.push_back({WSTRING::ConstructLiteral(u"COM"), number});
    }
}

void TMC_CONFIGURATION::ReadSettings() {
    for (int32_t kind = 0; kind < TIMEOUT_KINDS; ++kind) {
        // Kinds without a key are left as they are, so their value does not come from the
        // configuration.
        if (TIMEOUT_KEYS[kind].key) timeouts_[kind] = GetInt(TIMEOUT_KEYS[kind].key, TIMEOUT_KEYS[kind].fallback);
    }
    rdsRepeatCheck_ = GetBool("tuneralg_rds_repeat_check", true);
    registeredOnly_ = GetBool("cc_ltn_filter_allow_registered_only", false);
    dynamicTimeouts_ = GetBool("tuneralg_use_dinamic_timeouts", false);
    simpleProviderModel_ = GetInt("tmcprovider_simple_model_use", 1);
    preferredCheckInterval_ = GetInt("last_pref_time_check_interval", 600);
    stayOnFirstFree_ = GetBool("tmcprovider_allow_stay_on_first_free", false);
    nearProviderDistance_ = GetInt("near_provider_distance_km", 100);
    predefinedOnly_ = GetBool("only_predefined_freq_use", false);
    countryCodesOnly_ = GetConfigString(SECTION, "use_country_codes_only");
    eventMaxDistance_ = GetInt("event_max_distance", 0);
    areaSize_ = GetInt("area_size", 100);
    checkLtnSupport_ = GetInt("check_ltn_support", 1);
    tunerScanLevel_ = GetInt("tmcprovider_tuner_scanlevel", 1);
    breakScanTimeout_ = GetInt("tmcprovider_break_scan_timeout", 180);
    maxFreezeTimeout_ = GetInt("tmcprovider_max_freeze_timeout", 60);
    waitReplyTimeout_ = GetInt("tuner_alg_wait_reply_newfreq_timeout", 5000);
    usePiCode_ = GetBool("use_picode_for_country_code", false);
}

const std::vector<TMC_PORT>& TMC_CONFIGURATION::GetPorts() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // The flag decides, not the contents: switching to an empty list does give an empty list. The
    // caller gets a reference to the member, so a later change of that list shows through it.
    return portsSwitched_ ? switchedPorts_ : ports_;
}

const std::vector<int32_t>& TMC_CONFIGURATION::GetBaudRates() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // Added rates replace the default ones instead of joining them: after a first
    // AddBaudRate(4800) the list is 4800 alone.
    return baudRatesAdded_ ? addedBaudRates_ : baudRates_;
}

void TMC_CONFIGURATION::SetPort(const WSTRING& name, int32_t number) {
    // Replaces any earlier switched list by this one port. The port is taken as given, without the
    // Bluetooth test of ReadPorts.
    switchedPorts_.clear();
    switchedPorts_.push_back({WSTRING::CloneText(name), number});
    portsSwitched_ = true;
}

void TMC_CONFIGURATION::SwitchPorts(const std::vector<TMC_PORT>& ports) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    LOG(tmc, 3, "Switched ports!");
    switchedPorts_ = ports;
    portsSwitched_ = true;
}

void TMC_CONFIGURATION::AddBaudRate(int32_t rate) {
    addedBaudRates_.push_back(rate);
    baudRatesAdded_ = true;
}

void TMC_CONFIGURATION::ResetOverrides() {
    // Clearing the flags is enough, because the overrides never touched ports_ and baudRates_.
    portsSwitched_ = false;
    baudRatesAdded_ = false;
}

int32_t TMC_CONFIGURATION::GetTunerTimeout(int32_t kind) {
    // A kind out of range is logged and answered with a usable timeout, while SetTunerTimeout
    // ignores such a kind.
    if (kind < 0 || kind >= TIMEOUT_KINDS) {
        LOG(tmc, 1, "Wrong tuner timeout parameter reguest from tmc config");
        return timeouts_[LAST_8A_KIND];
    }
    return timeouts_[kind];
}

void TMC_CONFIGURATION::SetTunerTimeout(int32_t kind, int32_t value) {
    if (kind < 0 || kind >= TIMEOUT_KINDS) {
        LOG(tmc, 1, "Wrong tuner timeout parameter set in tmc config");
        return;
    }
    timeouts_[kind] = value;
}

// Values given through setters are lost for the settings read here. The others, among them timeout
// kinds 5 to 12 and the dynamic timeouts switch, keep what they have, as do the sources, the ports
// and all overrides.
void TMC_CONFIGURATION::Reload() {
    simpleProviderModel_ = GetInt("tmcprovider_simple_model_use", 1);
    predefinedOnly_ = GetBool("only_predefined_freq_use", false);
    nearProviderDistance_ = GetInt("near_provider_distance_km", 100);
    registeredOnly_ = GetBool("cc_ltn_filter_allow_registered_only", false);
    timeouts_[0] = GetInt("tuneralg_rds_packet_timeout", 2500);
    timeouts_[1] = GetInt("tuneralg_8a_packet_timeout", 4500);
    timeouts_[2] = GetInt("tuneralg_3a_packet_timeout", 8500);
    timeouts_[LAST_8A_KIND] = GetInt("tuneralg_last_8a_packet_timeout", 4500);
    timeouts_[4] = GetInt("tuneralg_status_packet_timeout", 1000);
    stayOnFirstFree_ = GetBool("tmcprovider_allow_stay_on_first_free", false);
    areaSize_ = GetInt("area_size", 100);
    eventMaxDistance_ = GetInt("event_max_distance", 0);
    checkLtnSupport_ = GetInt("check_ltn_support", 1);
}

// These three ask the configuration at each call, so they do not see values changed through the
// setters.
bool TMC_CONFIGURATION::GetBool(const char* key, bool fallback) { return GetConfigBool(SECTION, key, fallback); }

int32_t TMC_CONFIGURATION::GetInt(const char* key, int32_t fallback) { return GetConfigInt(SECTION, key, fallback); }

void TMC_CONFIGURATION::GetString(WSTRING* out, const char* key, const WSTRING& fallback) {
    *out = GetConfigStringOrValue(SECTION, key, fallback);
}
