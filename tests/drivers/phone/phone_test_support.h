// The phone tests' fixture: the main loop with the director and the test
// configuration, a capture of the "phone" and "sound_bgp" channels, and
// two doubles: a phone provider that records what it is asked (driver
// "recording") and an OS volume manager that records the call states (only
// while a test switches it on; otherwise the lookup finds none: it is
// preferred to the program's own).
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "drivers/phone/phone_events.h"
#include "kvcore/interface/iosvolume_manager.h"
#include "kvcore/interface/iphone_provider.h"
#include "tests/kvcore/main_loop_test_support.h"
#include "tests/support/log_capture.h"

class IMODEL;
class IPHONE_MANAGER;

namespace phone_test {

class RECORDING_PHONE_PROVIDER : public IPHONE_PROVIDER {
public:
    RECORDING_PHONE_PROVIDER();
    ~RECORDING_PHONE_PROVIDER() override;
    // The instance while it exists.
    static RECORDING_PHONE_PROVIDER* Instance();

    bool Init(IPHONE_MANAGER*) override {
        Record("Init");
        return initResult;
    }
    void Done() override { Record("Done"); }
    bool IsPhoneAvailable() override { return phoneAvailable; }
    bool IsBluetoothAvailable() override { return bluetoothAvailable; }
    int32_t GetPhoneStatus() override { return phoneStatus; }
    bool GetPhoneStatusMessage(CSTRING*) override { return false; }
    bool ShowDialer() override { return Record("ShowDialer"), true; }
    bool Call(const WSTRING& number) override { return Record("Call", number), true; }
    bool HangUp() override { return Record("HangUp"), true; }
    bool AcceptCall() override { return Record("AcceptCall"), true; }
    bool RejectCall() override { return Record("RejectCall"), true; }
    bool SendSMS(const WSTRING&, const WSTRING&) override { return false; }
    int32_t GetFirstExtraValue() override { return 0; }
    int32_t GetSecondExtraValue() override { return 0; }
    int32_t GetBluetoothStatus() override { return bluetoothStatus; }
    void SwitchBluetooth(bool on) override { Record(on ? "SwitchBluetooth(1)" : "SwitchBluetooth(0)"); }
    bool ShowBTManager() override { return Record("ShowBTManager"), true; }
    bool SimulateIncomingMessage(const WSTRING& sender, const WSTRING& text) override;
    bool SimulateIncomingCall(const WSTRING& sender) override { return Record("SimulateIncomingCall", sender), true; }
    bool IsSupportedHere() override { return supportedHere; }

    bool initResult = true;
    bool supportedHere = true;
    bool phoneAvailable = true;
    bool bluetoothAvailable = true;
    int32_t phoneStatus = 2;
    int32_t bluetoothStatus = 1;
    // "Name" or "Name:argument" per call, in order.
    std::vector<std::string> calls;

private:
    void Record(const char* name) { calls.push_back(name); }
    void Record(const char* name, const WSTRING& argument);
};

class RECORDING_VOLUME_MANAGER : public IOSVOLUME_MANAGER {
public:
    // While off, the repository finds no OS volume manager.
    static void Enable(bool on);
    static std::vector<std::string>& Calls();

    void InCallPhoneStateOn(int32_t state) override;
    void SetVolume(int32_t volume) override;
    // What IsMuted and GetVolume answer (shared by every instance).
    static std::atomic<int32_t> muted;
    static std::atomic<int32_t> volume;
    int32_t IsMuted() override { return muted.load(); }
    int32_t GetVolume() override { return volume.load(); }
    void SetMuted(bool) override {}
    int32_t GetMaxVolume() override { return 255; }
    void SetAmplification(int32_t) override {}
    int32_t GetAmplification() override { return 0; }
    void SaveSystemVolume() override {}
    void RestoreSystemVolume() override {}
    IOSVOLUME_MANAGER* Self() override { return this; }
    void SyncFromSystem() override {}
    void ApplyMute() override {}
    uint32_t ToWaveVolume(int32_t) override { return 0; }
    int32_t GetSystemVolume() override { return 0; }
    void ApplySystemVolume(int32_t) override {}
};

std::string Narrow(const WSTRING& text);

class PhoneTest : public main_loop_test::MainLoopDirectorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The manager through the repository (made on the first call).
    IPHONE_MANAGER* Manager();
    // Fires PHONE_PROVIDER_EVENT as a provider would.
    void Notify(int32_t id, const char* message = "", std::vector<int32_t> values = {},
                std::vector<std::u16string> texts = {});
    IMODEL* Model(int32_t kind, const char* path);
    bool Bool(const char* path);
    int32_t Int(const char* path);
    std::string WideText(const char* path);
    std::string NarrowText(const char* path);
    // Invokes a command model with text arguments; its result.
    int32_t Invoke(const char* path, std::vector<std::u16string> arguments = {});

    std::unique_ptr<test_support::LOG_CAPTURE> capture_;
    SERVICE_OBJECT* manager_ = nullptr;
};

}  // namespace phone_test
