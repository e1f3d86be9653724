/*
 * Checks how the TMC configuration turns its [tmc] settings and the registry into sources, ports,
 * baud rates and timeouts. Settings are added as config layers before a TMC_CONFIGURATION is made,
 * and virtual Bluetooth ports are written to a registry store opened for each test. Later tests
 * change values through setters and check what ResetOverrides() and Reload() bring back.
 */
#include "drivers/tmc_configuration.h"

#include "basic/registry_functions.h"
#include "kvcore/interface/isysconfig.h"
#include "tests/services/support/services_fixture.h"
#include "tests/support/log_capture.h"

#include <string>
#include <vector>

namespace services_test {
namespace {

class TmcConfigurationTest : public ServicesFixture {
protected:
    // The store's file lies in the app folder of the base fixture, so it is opened after the base
    // set-up and closed before the base tear-down.
    void SetUp() override {
        ServicesFixture::SetUp();
        OpenRegistryStore(app_.file("userdata"));
    }
    void TearDown() override {
        CloseRegistryStore();
        ServicesFixture::TearDown();
    }
    // The Bluetooth stack's service holding the port.
    void AddVirtualPort(const char16_t* service, uint32_t port) {
        const std::u16string path = std::u16string(u"Software\\Widcomm\\BtConfig\\Services\\") + service;
        ASSERT_TRUE(RegWriteDword(platform::HKEY_LOCAL_MACHINE, path.c_str(), u"ComPortNumber", port));
    }
    static std::vector<std::string> Sources(TMC_CONFIGURATION& config) {
        std::vector<std::string> out;
        for (const CSTRING& kind : config.GetSources()) out.push_back(Narrow(kind));
        return out;
    }
    // Joins the ports into one string with a space after each, so expected values end in a space,
    // as in "COM3 GPS7 ".
    static std::string Ports(const std::vector<TMC_PORT>& ports) {
        std::string out;
        for (const TMC_PORT& port : ports) out += Narrow(port.name.ToNarrow()) + std::to_string(port.number) + " ";
        return out;
    }
};

TEST_F(TmcConfigurationTest, SourcesByKind) {
    struct CASE {
        const char* source;
        std::vector<std::string> kinds;
        int32_t index;
    };
    // The index is the place of RDS_ZEPHAL_SOURCE in the list, or -1 without one. An unknown name
    // such as "xyz" keeps its place as an empty kind, while an empty name ends the list, so
    // "rdslog" is not reached. Names are case-sensitive: "Zephal" counts as unknown. With no
    // setting, the list holds the zephal source alone.
    const CASE cases[] = {
        {nullptr, {"RDS_ZEPHAL_SOURCE"}, 0},
        {"opentmc1,zephal", {"NMEA_GPSTMC_V1", "RDS_ZEPHAL_SOURCE"}, 1},
        {"xyz,opentmc1", {"", "NMEA_GPSTMC_V1"}, -1},
        {"opentmc1,,rdslog", {"NMEA_GPSTMC_V1"}, -1},
        {"static_rds,http_rds,Zephal", {"STATIC_GPSTMC_SOURCE", "RDS_OVER_HTTP_GPSTMC_SOURCE", ""}, -1},
    };
    for (const CASE& c : cases) {
        // Each case's text in a layer of its own, removed afterwards.
        if (c.source) AddConfig(std::string("[tmc]\nsource=") + c.source + "\n");
        // Made anew for each case, after its layer is added, so that it reads that case's text.
        TMC_CONFIGURATION config;
        EXPECT_EQ(Sources(config), c.kinds) << (c.source ? c.source : "<none>");
        EXPECT_EQ(config.GetDeviceLibrarySourceIndex(), c.index) << (c.source ? c.source : "<none>");
        if (c.source) config_->RemoveLayer(nextLayer_ - 1);
    }
}

TEST_F(TmcConfigurationTest, ConfiguredPortsSkipBadNumbersAndVirtualPorts) {
    AddVirtualPort(u"Serial0", 5);
    AddConfig("[tmc]\nport=COM,3,COM,x,COM,5,GPS,7\n");
    test_support::LOG_CAPTURE log("tmc");
    TMC_CONFIGURATION config;
    // The setting is a list of name and number pairs. COM,3 and GPS,7 stay, "x" is not a number,
    // and port 5 is dropped because a Bluetooth service holds it.
    EXPECT_EQ(Ports(config.GetPorts()), "COM3 GPS7 ");
    EXPECT_EQ(log.Count("tmc", 3, "TMC port is read only, skip from config:COM {5}"), 1) << log.Dump();
}

TEST_F(TmcConfigurationTest, WithoutPortsTheFirstTenComPortsLessTheVirtualOnes) {
    AddVirtualPort(u"Serial0", 8);
    // A value of another type is no port.
    ASSERT_TRUE(RegWriteString(platform::HKEY_LOCAL_MACHINE, u"Software\\Widcomm\\BtConfig\\Services\\Text",
                               u"ComPortNumber", u"4"));
    test_support::LOG_CAPTURE log("tmc");
    TMC_CONFIGURATION config;
    // Numbers 1 to 10 without 8, which leaves nine ports. COM4 stays, since its registry value is
    // a string and not a number.
    EXPECT_EQ(Ports(config.GetPorts()), "COM1 COM2 COM3 COM4 COM5 COM6 COM7 COM9 COM10 ");
    EXPECT_EQ(log.Count("tmc", 3, "WIDCOMM port 8 detected read-only (W)"), 1) << log.Dump();
}

TEST_F(TmcConfigurationTest, PortAndBaudRateOverrides) {
    AddConfig("[tmc]\nport=COM,3\n");
    TMC_CONFIGURATION config;
    EXPECT_EQ(config.GetBaudRates(), (std::vector<int32_t>{38400, 9600}));
    config.SetPort(WideFromNarrow("COM"), 4);
    // The override replaces the configured list instead of adding to it, so COM3 is gone until the
    // reset.
    EXPECT_EQ(Ports(config.GetPorts()), "COM4 ");
    config.AddBaudRate(115200);
    // The first added rate likewise takes the place of the two default rates.
    EXPECT_EQ(config.GetBaudRates(), (std::vector<int32_t>{115200}));
    config.ResetOverrides();
    EXPECT_EQ(Ports(config.GetPorts()), "COM3 ");
    EXPECT_EQ(config.GetBaudRates(), (std::vector<int32_t>{38400, 9600}));

    test_support::LOG_CAPTURE log("tmc");
    // Replaces the whole list at once and, as the check below shows, logs the switch.
    config.SwitchPorts({{WideFromNarrow("USB"), 1}, {WideFromNarrow("USB"), 2}});
    EXPECT_EQ(Ports(config.GetPorts()), "USB1 USB2 ");
    EXPECT_EQ(log.Count("tmc", 3, "Switched ports!"), 1);
}

TEST_F(TmcConfigurationTest, TimeoutsByKindAndTheirReload) {
    AddConfig("[tmc]\ntuneralg_rds_packet_timeout=2600\n");
    TMC_CONFIGURATION config;
    // Indexed by kind, 0 to 12. Kind 0 has its value from the setting above; the others are
    // built-in values.
    const int32_t defaults[] = {2600, 4500, 8500, 30000, 1000, 1000, 2000, 5500, 0, 5500, 10500, 30000, 0};
    for (int32_t kind = 0; kind < 13; ++kind) EXPECT_EQ(config.GetTunerTimeout(kind), defaults[kind]) << kind;

    test_support::LOG_CAPTURE log("tmc");
    // 13 is one past the last kind. Reading it logs an error and falls back to 30000; setting it
    // logs an error of its own.
    EXPECT_EQ(config.GetTunerTimeout(13), 30000);
    EXPECT_EQ(log.Count("tmc", 1, "Wrong tuner timeout parameter reguest from tmc config"), 1);
    config.SetTunerTimeout(13, 7);
    EXPECT_EQ(log.Count("tmc", 1, "Wrong tuner timeout parameter set in tmc config"), 1);
    config.SetTunerTimeout(8, 77);
    EXPECT_EQ(config.GetTunerTimeout(8), 77);

    config.SetAreaSize(5);
    // A reload does not simply restore the first state. Kind 0 is read from the settings again and
    // the area size returns to its default of 100, but kind 3 is now 4500 instead of 30000, and
    // kind 8 keeps the 77 set by hand.
    config.Reload();
    EXPECT_EQ(config.GetTunerTimeout(3), 4500);
    EXPECT_EQ(config.GetTunerTimeout(0), 2600);
    EXPECT_EQ(config.GetAreaSize(), 100);
    EXPECT_EQ(config.GetTunerTimeout(8), 77);
}

TEST_F(TmcConfigurationTest, SettingsAndPlainReads) {
    AddConfig("[tmc]\narea_size=7\ntuneralg_rds_repeat_check=0\nuse_country_codes_only=D,A\nname=x\n");
    TMC_CONFIGURATION config;
    EXPECT_EQ(config.GetAreaSize(), 7);
    EXPECT_FALSE(config.GetRdsRepeatCheck());
    // The values from here to the reply timeout are not in the layer above, so these are the
    // defaults.
    EXPECT_EQ(config.GetSimpleProviderModel(), 1);
    EXPECT_EQ(config.GetPreferredProviderCheckInterval(), 600);
    EXPECT_EQ(config.GetNearProviderDistance(), 100);
    EXPECT_EQ(config.GetBreakScanTimeout(), 180);
    EXPECT_EQ(config.GetMaxFreezeTimeout(), 60);
    EXPECT_EQ(config.GetWaitReplyNewFrequencyTimeout(), 5000);
    WSTRING codes;
    config.GetCountryCodesOnly(&codes);
    // The list comes back as the raw text of the setting, not split at the comma.
    EXPECT_EQ(Narrow(codes.ToNarrow()), "D,A");
    WSTRING text;
    // The plain reads return the caller's default when the key is missing, and the configured
    // value when it exists.
    config.GetString(&text, "missing", WideFromNarrow("fallback"));
    EXPECT_EQ(Narrow(text.ToNarrow()), "fallback");
    config.GetString(&text, "name", WideFromNarrow("fallback"));
    EXPECT_EQ(Narrow(text.ToNarrow()), "x");
    EXPECT_EQ(config.GetInt("missing", 9), 9);
    EXPECT_TRUE(config.GetBool("missing", true));
}

TEST_F(TmcConfigurationTest, TheServiceIsRegistered) {
    SERVICE_OBJECT* service = repository_->GetService(ITMC_CONFIGURATION::NAME());
    // The cast also gives null for a null service, so this one check covers both a missing service
    // and one of another type.
    EXPECT_NE(dynamic_cast<TMC_CONFIGURATION*>(service), nullptr);
    repository_->ReleaseService(ITMC_CONFIGURATION::NAME(), service);
}

}  // namespace
}  // namespace services_test
