/*
 * Tests the external muting device in its two modes. When the library reports flag 0x40, Mute and
 * Unmute call the library and the state follows its done events; otherwise the device sends window
 * messages and sets the state itself, after an optional delay. In both modes the recording owner
 * counts the changes reported. Settings, library flags and the player's window must be in place
 * before Make, as the device picks its mode, messages and target when it is created.
 */
#include "drivers/muting/std_external_muting_device.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drivers/zephal/zephal.h"
#include "platform/messages.h"
#include "tests/drivers/muting/muting_test_support.h"
#include "tests/drivers/phone/phone_test_support.h"
#include "tests/drivers/zephal/zephal_test_support.h"

namespace {

using muting_test::RECORDING_OWNER;
using muting_test::RECORDING_WINDOW;
using phone_test::RECORDING_VOLUME_MANAGER;
using STRINGS = std::vector<std::string>;

// Holds the parts that the devices of a test share: one test library, loaded on first use, and one
// recording owner.
class ExternalMutingTest : public phone_test::PhoneTest {
protected:
    // The device over the test library reporting `flags`.
    std::unique_ptr<STD_EXTERNAL_MUTING_DEVICE> Make(uint32_t flags) {
        if (!library_) library_.reset(new TEST_ZEPHAL_LIBRARY("v15"));
        // Set before the device is constructed, which chooses between library and message mode by
        // these flags.
        library_->Control().flags = flags;
        auto device = std::make_unique<STD_EXTERNAL_MUTING_DEVICE>();
        owner_.AddMutingDevice(device.get());
        return device;
    }
    void TearDown() override {
        PhoneTest::TearDown();
        // Unloaded last, since the base teardown may still run code that uses the library.
        library_.reset();
    }
    // Fires an event by name as the library does, from its own thread.
    void FireFromLibrary(const char* name) {
        // Entry 2 of the first function block handed to the library is the callback for firing
        // events; at() throws if no block was handed over.
        auto fire = reinterpret_cast<zephal::FIRE_EVENT>(library_->Control().blocks.at(0).functions[2]);
        std::thread worker([fire, name] { EXPECT_EQ(fire(name), 0); });
        // Joining shows only that the event was accepted. It is handled in later rounds on the
        // test's thread, so callers wait with RoundsUntil.
        worker.join();
    }

    std::unique_ptr<TEST_ZEPHAL_LIBRARY> library_;
    RECORDING_OWNER owner_;
};

TEST_F(ExternalMutingTest, TheLibraryMutesAndItsDoneEventsSetTheState) {
    auto device = Make(0x40);
    ASSERT_TRUE(device->IsLibraryMode());
    device->Mute();
    EXPECT_EQ(capture_->Count("sound_bgp", 3, "ZEPHAL->SetExternalPlaybackMuted(true)"), 1) << capture_->Dump();
    EXPECT_EQ(library_->Control().Last("ZEP_SetExternalPlaybackMuted"), std::vector<intptr_t>{1});
    EXPECT_EQ(device->GetMuted(), 0) << "not before the library says so";

    FireFromLibrary("MUTE_DONE_EVENT");
    ASSERT_TRUE(RoundsUntil([&device] { return device->GetMuted() == 1; }));
    EXPECT_EQ(owner_.changes, 1);
    EXPECT_EQ(capture_->Count("Handling MUTE_DONE_EVENT"), 1);
    EXPECT_EQ(capture_->Count("Handled MUTE_DONE_EVENT"), 1);
    FireFromLibrary("MUTE_DONE_EVENT");
    // The state is 1 already and can't show that the second event arrived, so the test waits for
    // its log line.
    ASSERT_TRUE(RoundsUntil([this] { return capture_->Count("Handled MUTE_DONE_EVENT") == 2; }));
    EXPECT_EQ(owner_.changes, 1) << "told once";

    device->Unmute();
    EXPECT_EQ(capture_->Count("ZEPHAL->SetExternalPlaybackMuted(false)"), 1);
    EXPECT_EQ(library_->Control().Last("ZEP_SetExternalPlaybackMuted"), std::vector<intptr_t>{0});
    // The request alone changes nothing; the state stays 1 until UNMUTE_DONE_EVENT has been
    // handled.
    EXPECT_EQ(device->GetMuted(), 1);
    FireFromLibrary("UNMUTE_DONE_EVENT");
    ASSERT_TRUE(RoundsUntil([&device] { return device->GetMuted() == 0; }));
    EXPECT_EQ(owner_.changes, 2);
}

TEST_F(ExternalMutingTest, AFailingLibraryCallKeepsTheStateAndForcedVolumeIsSet) {
    RECORDING_VOLUME_MANAGER::Enable(true);
    config_->Set(u"sound", u"force_volume_on_bg_pause", u"1");
    config_->Set(u"sound", u"os_volume", u"77");
    auto device = Make(0x40);
    // A status other than 0 makes the library call fail, so no done event follows and the state
    // stays 0.
    library_->Control().statuses["ZEP_SetExternalPlaybackMuted"] = 1;
    device->Mute();
    EXPECT_EQ(capture_->Count("ZEPHAL External Playback Muting failed!"), 1) << capture_->Dump();
    // The configured volume is set on Mute even though the library call failed.
    EXPECT_EQ(RECORDING_VOLUME_MANAGER::Calls(), STRINGS{"SetVolume(77)"});
    device->Unmute();
    EXPECT_EQ(capture_->Count("ZEPHAL External Playback Unmuting failed!"), 1);
    // The condition is never true: this just lets 20 rounds pass, in which a wrongly reported
    // change would appear.
    RoundsUntil([] { return false; }, 20);
    EXPECT_EQ(device->GetMuted(), 0);
    EXPECT_EQ(owner_.changes, 0);
}

TEST_F(ExternalMutingTest, MessageNumbersAreNumericTextsOrRegisteredNames) {
    struct CASE {
        const char16_t* start;
        const char16_t* stop;
        uint32_t startMessage;
        uint32_t stopMessage;
    };
    // Numbers are used only if both texts are numeric. In the second case "PLAYER_PAUSE" is not,
    // so "1235" is registered as a name too. Null removes the settings and leaves the default
    // names. Registering the same name twice gives the same number, so the expected values can be
    // computed here.
    const CASE cases[] = {
        {u"1234", u"1235", 1234, 1235},
        {u"PLAYER_PAUSE", u"1235", platform::RegisterWindowMessage(u"PLAYER_PAUSE"),
         platform::RegisterWindowMessage(u"1235")},
        {nullptr, nullptr, platform::RegisterWindowMessage(u"NAVI_START_GUIDENCE"),
         platform::RegisterWindowMessage(u"NAVI_STOP_GUIDENCE")},
    };
    for (const CASE& c : cases) {
        if (c.start != nullptr) {
            config_->Set(u"sound", u"app_message_start", c.start);
            config_->Set(u"sound", u"app_message_stop", c.stop);
        } else {
            config_->Remove("sound", "app_message_start");
            config_->Remove("sound", "app_message_stop");
        }
        // 0x3F sets all bits below 0x40, which shows that none of them turns on library mode.
        auto device = Make(0x3F);
        EXPECT_FALSE(device->IsLibraryMode());
        EXPECT_EQ(device->GetStartMessage(), c.startMessage);
        EXPECT_EQ(device->GetStopMessage(), c.stopMessage);
        EXPECT_EQ(device->GetTargetWindow(), platform::HWND_BROADCAST) << "no player window";
    }
    // One line for each of the three devices made in the loop.
    EXPECT_EQ(capture_->Count("ZEPHAL muting device not valid: valid1 initted:1 supported flag:0 "), 3)
        << capture_->Dump();
    EXPECT_EQ(capture_->Count("Using STD_EXTERNAL_MUTING_DEVICE"), 3);
}

TEST_F(ExternalMutingTest, MessagesReachThePlayersWindow) {
    RECORDING_WINDOW player(u"MP3 Player");
    // Differs from the window's title in case only, and must still find it.
    config_->Set(u"interface", u"external_mp3_player_window_name", u"mp3 player");
    config_->Set(u"sound", u"app_message_start", u"1234");
    config_->Set(u"sound", u"app_message_stop", u"1235");
    config_->Set(u"sound", u"app_wparam_start", u"5");
    config_->Set(u"sound", u"app_lparam_start", u"6");
    config_->Set(u"sound", u"app_wparam_stop", u"7");
    config_->Set(u"sound", u"app_lparam_stop", u"8");
    // Sending runs the window procedure before Mute returns, so the message can be checked without
    // running rounds.
    config_->Set(u"sound", u"use_postmessage", u"0");
    auto device = Make(0);
    EXPECT_EQ(device->GetTargetWindow(), player.Handle());
    device->Mute();
    EXPECT_EQ(RECORDING_WINDOW::Messages(), STRINGS{"1234,5,6"}) << "sent at once";
    EXPECT_EQ(device->GetMuted(), 1) << "no delay";
    EXPECT_EQ(capture_->Count("SendMute (1234,5,6) executed"), 1) << capture_->Dump();
    device->Unmute();
    EXPECT_EQ(RECORDING_WINDOW::Messages(), (STRINGS{"1234,5,6", "1235,7,8"}));
    EXPECT_EQ(capture_->Count("Unmute (1235,7,8) executed"), 1);
    EXPECT_EQ(device->GetMuted(), 0);
    EXPECT_EQ(owner_.changes, 2);

    // Posted by default: the message waits in the window's queue.
    config_->Remove("sound", "use_postmessage");
    // This title is used in preference to the window name still configured above. As no window has
    // it, the device falls back to broadcasting.
    config_->Set(u"sound", u"app_wnd_handle", u"nobody");
    auto posting = Make(0);
    EXPECT_EQ(posting->GetTargetWindow(), platform::HWND_BROADCAST) << "the configured title is not found";
    RECORDING_WINDOW::Messages().clear();
    posting->Mute();
    // A posted message is not recorded until it is dispatched.
    EXPECT_TRUE(RECORDING_WINDOW::Messages().empty());
    platform::MSG message;
    // The broadcast reached the player as a top-level window. Taking the message straight from its
    // queue gives access to its parameters.
    ASSERT_TRUE(platform::PeekMessage(&message, player.Handle(), 1234, 1234, platform::PM_REMOVE));
    EXPECT_EQ(message.wParam, 5u);
}

TEST_F(ExternalMutingTest, ThePauseDelayPostponesTheMutedState) {
    struct CASE {
        const char16_t* setting;
        uint64_t delayMs;
    };
    // Values below 50 are seconds and those from 50 up milliseconds: "49" gives 49000, but "50"
    // gives just 50.
    for (const CASE& c : {CASE{u"3", 3000}, CASE{u"30", 30000}, CASE{u"49", 49000}, CASE{u"50", 50}, CASE{u"500", 500}}) {
        SCOPED_TRACE(c.delayMs);
        config_->Set(u"sound", u"pause_mp3_sooner", c.setting);
        auto device = Make(0);
        EXPECT_EQ(device->GetPauseDelayMs(), c.delayMs);
        const uint64_t start = clock_->Now();
        device->Mute();
        EXPECT_EQ(device->GetMuted(), 0);
        ASSERT_TRUE(RoundsUntil([&device] { return device->GetMuted() == 1; }));
        EXPECT_GE(clock_->Now() - start, c.delayMs);
        // The upper bound catches a wrong unit as well as a late report; 100 ms are left for the
        // steps of the clock.
        EXPECT_LT(clock_->Now() - start, c.delayMs + 100);
        device->Unmute();
    }
}

TEST_F(ExternalMutingTest, UnmuteBeforeTheDelayCancelsIt) {
    RECORDING_WINDOW player(u"player");
    config_->Set(u"sound", u"app_wnd_handle", u"player");
    config_->Set(u"sound", u"app_message_start", u"1234");
    config_->Set(u"sound", u"app_message_stop", u"1235");
    config_->Set(u"sound", u"use_postmessage", u"0");
    config_->Set(u"sound", u"pause_mp3_sooner", u"3");
    auto device = Make(0);
    device->Mute();
    // A few rounds let the delay begin without completing, so Unmute meets a pending report.
    RoundsUntil([this] { return false; }, 5);
    device->Unmute();
    // Cancelling concerns only the reported state: both messages still went out, with 0 for the
    // parameters that are not configured.
    EXPECT_EQ(RECORDING_WINDOW::Messages(), (STRINGS{"1234,0,0", "1235,0,0"}));
    // Moves well past the 3000 ms delay, so a timer still pending would fire in the rounds that
    // follow.
    clock_->Advance(5000);
    RoundsUntil([] { return false; }, 20);
    EXPECT_EQ(device->GetMuted(), 0);
    EXPECT_EQ(owner_.changes, 0) << "0 is reported only after a 1";
}

}  // namespace
