// The master volume: how it reaches the platform (the volume words of the
// methods, discrete levels, the registry), mute and amplification, the
// focus save and restore with the key clicks, phone calls and the watchdog.
#include "drivers/volume/std_osvolume_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic/registry_functions.h"
#include "basic/slots.h"
#include "drivers/volume/os_volume_events.h"
#include "drivers/volume/os_volume_words.h"
#include "config/config_file.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/isysconfig.h"
#include "platform/slots.h"
#include "platform/wave_output.h"
#include "tests/kvcore/main_loop_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace osvolume_test {

using TEXTS = std::vector<std::string>;
// Both paths are relative to HKEY_CURRENT_USER, the root that Reg and the RegWriteDword calls use.
constexpr const char16_t* VOLUME_KEY = u"ControlPanel\\Volume";
constexpr const char16_t* KEYPRESS_KEY = u"ControlPanel\\Sounds\\KeyPress";

// Wave-out devices that keep a volume word each.
class VOLUME_WAVE_OUTPUT : public platform::WAVE_OUTPUT_BACKEND {
public:
    uint32_t Open(platform::HWAVEOUT* stream, uint32_t device, const platform::WAVE_FORMAT&) override {
        if (device >= count) return platform::MMSYSERR_BADDEVICEID;
        *stream = reinterpret_cast<platform::HWAVEOUT>(static_cast<uintptr_t>(device + 1));
        // The handle written above is the device number plus one, so device 0 doesn't get a null
        // handle.
        ++opens;
        return platform::MMSYSERR_NOERROR;
    }
    uint32_t Prepare(platform::HWAVEOUT, platform::WAVE_HEADER*) override { return platform::MMSYSERR_NOERROR; }
    uint32_t Unprepare(platform::HWAVEOUT, platform::WAVE_HEADER*) override { return platform::MMSYSERR_NOERROR; }
    uint32_t Write(platform::HWAVEOUT, platform::WAVE_HEADER*) override { return platform::MMSYSERR_NOERROR; }
    uint32_t Reset(platform::HWAVEOUT) override { return platform::MMSYSERR_NOERROR; }
    uint32_t Close(platform::HWAVEOUT) override { return platform::MMSYSERR_NOERROR; }
    uint32_t DeviceCount() override { return count; }
    bool HasAudioDevice() override { return true; }
    uint32_t SetVolume(platform::HWAVEOUT stream, uint32_t volume) override {
        words[Device(stream)] = volume;
        return platform::MMSYSERR_NOERROR;
    }
    // Reading a device that was never set answers 0 and also adds an entry for it to words.
    uint32_t GetVolume(platform::HWAVEOUT stream, uint32_t* volume) override {
        *volume = words[Device(stream)];
        return platform::MMSYSERR_NOERROR;
    }
    // Undoes the plus one of Open: handle 2 is device 1. A null handle wraps round to 0xFFFFFFFF,
    // which is no device the backend can open.
    static uint32_t Device(platform::HWAVEOUT stream) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stream)) - 1;
    }

    uint32_t count = 2;
    int opens = 0;
    std::map<uint32_t, uint32_t> words;
};

// The notification hook is a plain function with no context argument, so the list it fills is
// reached through this pointer. It is set before the hook is installed and cleared after the hook
// is taken out, since RecordNotice doesn't check for null.
std::vector<std::string>* g_notices = nullptr;
int32_t RecordNotice(const char16_t* text, uint32_t durationMs) {
    std::string narrow;
    // The cast keeps only the low byte of each character, which is enough for the plain ASCII
    // texts compared here. A notice is kept as text and duration, such as "Volume: 0|1000".
    for (const char16_t* p = text; *p; ++p) narrow += static_cast<char>(*p);
    g_notices->push_back(narrow + "|" + std::to_string(durationMs));
    return 0;
}

uint32_t Master() {
    uint32_t word = 0;
    platform::waveOutGetVolume(nullptr, &word);
    return word;
}

uint32_t Reg(const char16_t* key, const char16_t* name) {
    // This start value survives a failed read, so a result of 0xDEAD means that the value is
    // missing, unless the test wrote 0xDEAD itself.
    uint32_t value = 0xDEAD;
    RegReadDword(platform::HKEY_CURRENT_USER, key, name, value);
    return value;
}

// Gives each test a temporary registry, a recording wave backend and a writable configuration
// layer. The manager isn't made here, because it takes its settings at construction and each test
// has to choose them first.
class OsVolumeTest : public main_loop_test::MainLoopDirectorTest {
protected:
    void SetUp() override {
        MainLoopDirectorTest::SetUp();
        log_.reset();
        config_->Set(u"debug", u"log_1", u"test_capture:sound2:5");
        capture_.reset(new test_support::LOG_CAPTURE("sound2"));
        ASSERT_EQ(OpenRegistryStore(registry_.path()), platform::REGISTRY_LOAD::CREATED);
        previousBackend_ = platform::SetWaveOutputBackend(&wave_);
        // The master word is set to full here and again in TearDown, so a test doesn't start from
        // the volume an earlier one left behind.
        platform::waveOutSetVolume(nullptr, 0xFFFFFFFFu);
        g_notices = &notices_;
        previousNotice_ = SetNotificationHook(&RecordNotice);
        sysConfig_ = static_cast<ISYSCONFIG*>(repository_->GetService(ISYSCONFIG::NAME()));
        ASSERT_NE(sysConfig_, nullptr);
        // The new file becomes the writable layer, so the values from Set and the os_volume that
        // the manager saves start from an empty file.
        sysConfig_->AddLayer(sysConfig_->NewFile(false), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT);
        // Keeps the watchdog from reapplying the volume on its own, which would upset the counted
        // events and the master words. Its test calls Watchdog directly with times of its own.
        Set("enable_watchdog", "0");
        CALLBACK_HOLDER holder;
        OS_VOLUME_CHANGED_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(this, &OsVolumeTest::OnChanged),
                                         &connections_, 100);
    }
    void TearDown() override {
        // The manager's end restores the platform volume and the registry values, so it has to
        // come while the wave backend, the registry store and the configuration are still in
        // place.
        manager_.reset();
        connections_.Clear(2);
        // googletest runs TearDown even when an ASSERT has stopped SetUp, so the service may not
        // have been fetched.
        if (sysConfig_) repository_->ReleaseService(ISYSCONFIG::NAME(), sysConfig_);
        SetNotificationHook(previousNotice_);
        g_notices = nullptr;
        platform::SetWaveOutputBackend(previousBackend_);
        platform::waveOutSetVolume(nullptr, 0xFFFFFFFFu);
        CloseRegistryStore();
        capture_.reset();
        MainLoopDirectorTest::TearDown();
    }

    void Set(const std::string& key, const std::string& value) {
        auto wide = [](const std::string& text) {
            return WSTRING::ConstructFromNarrow(text.data(), static_cast<int32_t>(text.size()));
        };
        sysConfig_->SetString(WSTRING::ConstructCopy(u"sound"), wide(key), wide(value));
    }
    // Call Set before this. To make a second manager, reset the first one beforehand: the new one
    // is constructed before the old one is destroyed, so the old one's end would restore the
    // platform volume over what the new one has just applied.
    STD_OSVOLUME_MANAGER* Make() {
        manager_.reset(new STD_OSVOLUME_MANAGER());
        return manager_.get();
    }
    int32_t ConfigInt(const char* key) {
        // The fallback of -1 lies outside the volume range, so a setting that was never saved
        // can't pass for a volume.
        return sysConfig_->GetInt(WSTRING::ConstructCopy(u"sound"),
                                  WSTRING::ConstructFromNarrow(key, static_cast<int32_t>(strlen(key))), -1);
    }
    void Focus(bool focused) {
        // Both events are fired with a null window, so the manager has to act on the event alone.
        const APPLICATION_WINDOW_EVENT* window = nullptr;
        IEVENT_SERVER* server = GetGlobalEventServer();
        if (focused) {
            APPLICATION_FOCUSED_EVENT::Fire(APPLICATION_FOCUSED_EVENT::GetSignal(server), window);
        } else {
            APPLICATION_LOST_FOCUS_EVENT::Fire(APPLICATION_LOST_FOCUS_EVENT::GetSignal(server), window);
        }
    }
    TEXTS TakeNotices() {
        TEXTS taken;
        // The swap empties the record, so each call answers only the notices since the one before.
        taken.swap(notices_);
        return taken;
    }
    void OnChanged(const EMPTY_EVENT_PAYLOAD*) { ++changes_; }

    testing_support::TempDir registry_;
    VOLUME_WAVE_OUTPUT wave_;
    std::unique_ptr<test_support::LOG_CAPTURE> capture_;
    std::unique_ptr<STD_OSVOLUME_MANAGER> manager_;
    ISYSCONFIG* sysConfig_ = nullptr;
    CONNECTION_LIST connections_;
    TEXTS notices_;
    int changes_ = 0;

private:
    platform::WAVE_OUTPUT_BACKEND* previousBackend_ = nullptr;
    NOTIFICATION_HOOK previousNotice_ = nullptr;
};

TEST(OsVolumeWords, TheChosenBytesCarryTheVolumeAndFullVolumeFillsTheWord) {
    struct CASE {
        int32_t byteChoice;
        int32_t volume;
        uint32_t word;
    };
    // Choice 4 repeats the volume in all four bytes and 7 puts it in both halves, so 7 becomes
    // 0x00070007. The others shift it: 100 with choice 1 is 100 << 8. From 255 up the whole word
    // is filled whatever the choice, so choice 3 doesn't stop at 0xFF000000. The unlisted choice 9
    // works like 0.
    const CASE cases[] = {
        {4, 128, 0x80808080u}, {0, 255, 0xFFFFFFFFu}, {3, 255, 0xFFFFFFFFu}, {7, 255, 0xFFFFFFFFu},
        {9, 300, 0xFFFFFFFFu}, {7, 7, 7u * 0x00010001u}, {0, 100, 100u},     {1, 100, 100u << 8},
        {2, 100, 100u << 16},  {3, 100, 100u << 24},   {5, 100, 100u << 16}, {6, 100, 100u},
        {9, 100, 100u},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(VolumeToWaveWord(c.volume, c.byteChoice), c.word) << c.byteChoice << " " << c.volume;
    }
    struct BACK {
        int32_t byteChoice;
        uint32_t word;
        uint32_t volume;
    };
    // Reading isn't the exact reverse of writing. Choices 2 and 5 write the same word, but 2 reads
    // one byte, 0x34, and 5 the whole upper half, 0x1234, which is far above 255. Choice 4 reads
    // just the lowest byte.
    const BACK back[] = {{0, 0x12345678u, 0x78u}, {1, 0x12345678u, 0x56u}, {2, 0x12345678u, 0x34u},
                         {3, 0x12345678u, 0x12u}, {4, 0x12345678u, 0x78u}, {5, 0x12345678u, 0x1234u},
                         {6, 0x12345678u, 0x5678u}, {7, 0x12345678u, 0x5678u}};
    for (const BACK& b : back) EXPECT_EQ(WaveWordToVolume(b.word, b.byteChoice), b.volume) << b.byteChoice;
}

TEST_F(OsVolumeTest, EachMethodWritesItsWordWhereItBelongs) {
    struct CASE {
        const char* method;
        const char* byteChoice;
        int32_t volume;
        uint32_t master;   // handle 0
        uint32_t device1;  // device 1's own word, 0 when untouched
        uint32_t registry;
        const char* log;
    };
    // The rows tell the methods apart by what they leave alone. Method 1 changes only the master
    // and method 2 only device 1's own word, method 3 goes through the registry, and method 0
    // writes all three places.
    const CASE cases[] = {
        {"1", "4", 128, 0x80808080u, 0, 0xDEAD, "STD_OSVOLUME_MANAGER:SetSystemVolume1(80808080)"},
        {"1", "7", 7, 0x00070007u, 0, 0xDEAD, "STD_OSVOLUME_MANAGER:SetSystemVolume1(70007)"},
        {"2", "4", 16, 0xFFFFFFFFu, 0x10101010u, 0xDEAD, nullptr},
        // The registry's volume becomes the master when the platform reloads it.
        {"3", "0", 9, 9u, 0, 9u, nullptr},
        {"0", "4", 1, 0x01010101u, 0x01010101u, 0x01010101u, "SetSystemVolume1(1010101)"},
        {"5", "4", 255, 0xFFFFFFFFu, 0, 0xDEAD, "SetSystemVolume5: FFFFFFFF"},
        {"5", "4", 0, 0u, 0, 0xDEAD, "SetSystemVolume5: 00000000"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string("method ") + c.method + " volume " + std::to_string(c.volume));
        Set("use_method", c.method);
        Set("used_byte_in_method", c.byteChoice);
        Set("mute_os_key", "0");
        Make();
        // Written after Make, since the start applies a volume too. A row that still finds 0xDEAD
        // shows that its method left the registry value alone. The device words are cleared for
        // the same reason.
        RegWriteDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Volume", 0xDEAD);
        wave_.words.clear();
        manager_->ApplySystemVolume(c.volume);
        EXPECT_EQ(Master(), c.master);
        // Looks before reading, because the index operator would add an entry for a device that
        // was not touched.
        EXPECT_EQ(wave_.words.count(1) ? wave_.words[1] : 0u, c.device1);
        EXPECT_EQ(Reg(VOLUME_KEY, u"Volume"), c.registry);
        if (c.log) {
            EXPECT_EQ(capture_->Count(c.log), 1) << capture_->Dump();
        }
        // Ending the manager puts back the volume it saved at its start. The method 2 row needs
        // this: it expects a full master although the row before it left 0x00070007.
        manager_.reset();
        capture_->Clear();
    }
}

TEST_F(OsVolumeTest, DiscreteLevelsPickTheLevelBelowTheVolumeAndReadBackItsStep) {
    const char* levels[] = {"0", "40", "80", "120", "160", "200"};
    // Six levels make steps of 255 / 5 = 51: 0, 51, 102, 153, 204 and 255.
    for (int i = 0; i < 6; ++i) Set("sound_level_" + std::to_string(i), levels[i]);
    Set("sound_level_7", "250");  // after a gap: not read
    Set("use_method", "4");
    Set("used_byte_in_method", "0");
    Make();
    manager_->ApplySystemVolume(255);  // level 5
    EXPECT_EQ(Master(), 200u);
    // 130 lies between the steps 102 and 153, so level 2 is taken, which is 80.
    manager_->ApplySystemVolume(130);
    EXPECT_EQ(Master(), 80u);

    platform::waveOutSetVolume(nullptr, 100);
    // The first level above the master's 100 is 120, level 3, so the volume read back is 3 * 51 =
    // 153. The log line shows the same comparison in hexadecimal, 64 against 78.
    EXPECT_EQ(manager_->GetSystemVolume(), 153);
    EXPECT_EQ(manager_->GetVolume(), 153);
    EXPECT_EQ(capture_->Count("B. STD_OSVOLUME_MANAGER check OSVolNormalize(64) < mDiscreteLevels[ii](78)"), 1);
}

TEST_F(OsVolumeTest, OneDiscreteLevelOnlyReadsTheMasterVolumeModel) {
    Set("sound_level_0", "50");
    Set("use_method", "4");
    Set("os_volume", "77");
    Make();
    // Taken after Make, so only the call below could change it. With a single level nothing is
    // written, and the volume is read from os_volume instead of the platform.
    const uint32_t before = Master();
    manager_->ApplySystemVolume(200);
    EXPECT_EQ(Master(), before);
    EXPECT_EQ(manager_->GetSystemVolume(), 77);
    EXPECT_EQ(capture_->Count("STD_OSVOLUME_MANAGER (4)*** get OS volume 77 (0)"), 1) << capture_->Dump();
}

TEST_F(OsVolumeTest, ApplyingHonoursMaxLevelAmplificationAndMute) {
    Set("use_method", "1");
    Set("used_byte_in_method", "0");
    Set("keep_volume_on_max_level", "1");
    Set("os_volume", "40");
    platform::waveOutSetVolume(nullptr, 5);
    Make();
    EXPECT_EQ(Master(), 0xFFFFFFFFu);
    // Moved away from full again, so the next check proves that SetVolume wrote the word anew. The
    // chosen 60 goes to the manager and the configuration but not to the platform.
    platform::waveOutSetVolume(nullptr, 5);
    manager_->SetVolume(60);
    EXPECT_EQ(Master(), 0xFFFFFFFFu);
    EXPECT_EQ(manager_->GetVolume(), 60);
    EXPECT_EQ(ConfigInt("os_volume"), 60);
    // Ended before the next Make, so that its restore can't land on top of the new manager's
    // start.
    manager_.reset();

    Set("keep_volume_on_max_level", "0");
    Set("os_volume", "230");
    Make();
    EXPECT_EQ(Master(), 230u);
    manager_->SetAmplification(50);
    // Amplification lifts 230 past 255, and that fills the whole word. Byte choice 0 would
    // otherwise touch only the lowest byte.
    EXPECT_EQ(Master(), 0xFFFFFFFFu);
    EXPECT_EQ(manager_->GetAmplification(), 50);
    // A negative amplification is kept as 0, which brings the plain 230 back.
    manager_->SetAmplification(-3);
    EXPECT_EQ(manager_->GetAmplification(), 0);
    EXPECT_EQ(Master(), 230u);

    TakeNotices();
    manager_->SetMuted(true);
    EXPECT_EQ(Master(), 0u);
    // While muted, a new volume is remembered and saved, but the master stays at 0 and no notice
    // is shown. The unmute below then applies 90 rather than the earlier 230.
    manager_->SetVolume(90);
    EXPECT_EQ(Master(), 0u);
    EXPECT_EQ(manager_->GetVolume(), 90);
    EXPECT_EQ(ConfigInt("os_volume"), 90);
    EXPECT_EQ(TakeNotices(), (TEXTS{"Volume: 0|1000", "Volume muted.|1000"}));
    manager_->SetMuted(false);
    EXPECT_EQ(Master(), 90u);
    EXPECT_EQ(TakeNotices(), (TEXTS{"Volume: 90|1000", "Volume unmuted.|1000"}));
}

TEST_F(OsVolumeTest, ChangedEventFollowsMuteVolumeAndPower) {
    Set("use_method", "1");
    Make();
    EXPECT_EQ(changes_, 0);  // the start applies without hooks
    struct STEP {
        const char* what;
        std::function<void()> act;
    };
    // The order matters: the unmute has to come before the resume, because a muted resume applies
    // nothing and so fires no event.
    const STEP steps[] = {
        {"mute", [this] { manager_->SetMuted(true); }},
        {"unmute", [this] { manager_->SetMuted(false); }},
        {"volume", [this] { manager_->SetVolume(12); }},
        {"resume", [] {
             const EMPTY_EVENT_PAYLOAD payload;
             POWER_RESUME_EVENT::Fire(POWER_RESUME_EVENT::GetSignal(GetGlobalEventServer()), &payload);
         }},
        {"suspend", [] {
             const uint8_t suspend = 1;
             POWER_BEFORE_SUSPEND_EVENT::Fire(POWER_BEFORE_SUSPEND_EVENT::GetSignal(GetGlobalEventServer()), &suspend);
         }},
    };
    for (const STEP& step : steps) {
        const int before = changes_;
        step.act();
        // At least one event is asked for, not exactly one, so a step may apply the volume more
        // than once.
        EXPECT_GE(changes_, before + 1) << step.what;
    }
    const int before = changes_;
    manager_->SetMuted(true);
    const EMPTY_EVENT_PAYLOAD payload;
    POWER_RESUME_EVENT::Fire(POWER_RESUME_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    EXPECT_EQ(changes_, before + 1);  // only the mute: a muted resume applies nothing
}

TEST_F(OsVolumeTest, FocusSavesThePlatformVolumeOnceAndTheLossRestoresItWithTheKeyClicks) {
    Set("use_method", "1");
    Set("used_byte_in_method", "0");
    Set("os_volume", "50");
    // The platform, the registry and the later interference each get a byte pattern of their own,
    // so a restore from the wrong source shows up at once.
    platform::waveOutSetVolume(nullptr, 0x12121212u);
    RegWriteDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Key", 2);
    RegWriteDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Screen", 3);
    RegWriteDword(platform::HKEY_CURRENT_USER, KEYPRESS_KEY, u"BeepMode", 1);
    RegWriteDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Volume", 0x34343434u);
    Make();
    EXPECT_EQ(Master(), 50u);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Key"), 0u);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Screen"), 0u);
    EXPECT_EQ(Reg(KEYPRESS_KEY, u"BeepMode"), 0u);

    // The start has already saved 0x12121212 and silenced the key clicks. Focus therefore only
    // applies the 50 again and doesn't save the 0x56565656 set in between.
    Focus(true);
    platform::waveOutSetVolume(nullptr, 0x56565656u);
    Focus(true);  // saved already: the first saved volume stays
    EXPECT_EQ(Master(), 50u);
    Focus(false);
    EXPECT_EQ(Master(), 0x12121212u);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Volume"), 0x34343434u);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Key"), 2u);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Screen"), 3u);
    EXPECT_EQ(Reg(KEYPRESS_KEY, u"BeepMode"), 1u);

    // The loss of focus used up the saved state, so this focus saves and silences afresh. Without
    // that the end below would have nothing to restore.
    Focus(true);
    EXPECT_EQ(Master(), 50u);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Key"), 0u);
    manager_.reset();  // the end restores as a loss of focus does
    EXPECT_EQ(Master(), 0x12121212u);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Key"), 2u);
}

TEST_F(OsVolumeTest, RegistryValuesThatCouldNotBeReadAreNotWrittenBack) {
    Set("use_method", "1");
    // The registry is still empty, so the manager finds no old values to save, yet it writes 0 to
    // silence the clicks.
    Make();
    EXPECT_EQ(Reg(VOLUME_KEY, u"Key"), 0u);
    Focus(false);
    EXPECT_EQ(Reg(VOLUME_KEY, u"Key"), 0u);  // left as it is, not a made-up value
    EXPECT_EQ(Reg(VOLUME_KEY, u"Volume"), 0xDEADu);
}

TEST_F(OsVolumeTest, UsingTheOsVolumeReadsItAtStartAndFocusAndNeverRestores) {
    Set("use_method", "1");
    Set("use_os_volume", "1");
    Set("os_volume", "10");
    platform::waveOutSetVolume(nullptr, 0x00006400u);  // 100 in bits 8..15
    Make();
    // The word read from the platform wins over the configured os_volume of 10: 0x6400 holds 0x64,
    // which is 100.
    EXPECT_EQ(manager_->GetVolume(), 100);
    EXPECT_FALSE(manager_->IsMuted());
    platform::waveOutSetVolume(nullptr, 0x00000000u);
    Focus(true);
    // A platform volume of 0 is taken as muted, not merely as a quiet setting.
    EXPECT_EQ(manager_->GetVolume(), 0);
    EXPECT_TRUE(manager_->IsMuted());
    platform::waveOutSetVolume(nullptr, 0x00002000u);
    Focus(false);
    // The loss of focus leaves the word as the platform had it, without putting back the one from
    // the start.
    EXPECT_EQ(Master(), 0x00002000u);
}

TEST_F(OsVolumeTest, ACallMutesAndItsEndBringsMuteAndVolumeBack) {
    Set("use_method", "1");
    Set("used_byte_in_method", "0");
    Set("os_volume", "70");
    Make();
    TakeNotices();
    manager_->InCallPhoneStateOn(1);
    EXPECT_TRUE(manager_->IsMuted());
    EXPECT_EQ(Master(), 0u);
    EXPECT_EQ(TakeNotices(), (TEXTS{"Volume: 0|1000", "Volume muted.|1000"}));
    EXPECT_EQ(capture_->Count("STD_OSVOLUME_MANAGER::InCallPhoneStateOn(1)"), 1);
    // A repeated state is ignored before anything is logged or shown, so the mute and volume kept
    // for the end of the call aren't overwritten by the muted ones.
    manager_->InCallPhoneStateOn(1);
    EXPECT_EQ(capture_->Count("InCallPhoneStateOn"), 1);
    EXPECT_EQ(TakeNotices(), TEXTS{});
    Focus(false);  // no restore during a call
    EXPECT_EQ(Master(), 0u);

    manager_->InCallPhoneStateOn(0);
    EXPECT_FALSE(manager_->IsMuted());
    EXPECT_EQ(manager_->GetVolume(), 70);
    EXPECT_EQ(Master(), 70u);
    manager_->InCallPhoneStateOn(0);
    // One line from the start of the call and one from its end. The repeated 1 and the repeated 0
    // add none.
    EXPECT_EQ(capture_->Count("InCallPhoneStateOn"), 2);
}

TEST_F(OsVolumeTest, TheWatchdogReappliesOnItsFirstTickAndAfterAGap) {
    Set("use_method", "1");
    Set("used_byte_in_method", "0");
    Set("os_volume", "70");
    Make();
    struct TICK {
        int64_t advance;
        bool reapplies;
    };
    // The gap is measured from the last tick, not from the last time the volume was applied: the
    // third tick comes 2 after the first and still does nothing, while the fourth comes 2 after
    // the third and reapplies.
    const TICK ticks[] = {{0, true}, {1, false}, {1, false}, {2, true}, {1, false}, {5, true}};
    int64_t now = 1700000000;
    for (const TICK& tick : ticks) {
        now += tick.advance;
        // Spoils the master before each tick, so 70 afterwards proves a write and 3 proves that
        // there was none.
        platform::waveOutSetVolume(nullptr, 3);
        const int before = changes_;
        manager_->Watchdog(now);
        EXPECT_EQ(Master(), tick.reapplies ? 70u : 3u) << now;
        EXPECT_EQ(changes_, before + (tick.reapplies ? 1 : 0)) << now;
    }
}

}  // namespace osvolume_test
