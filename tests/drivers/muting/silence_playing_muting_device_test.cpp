/*
 * Checks when the silence device reports itself muted, without any sound being played. The
 * `pause_mp3_sooner` setting, read when a device is made, gives the delay between Mute and the
 * report; Unmute cancels a pending report or takes back one already made. The recording owner
 * counts the reports, and the fixture's clock, advanced by running rounds, measures the delay.
 */
#include "drivers/muting/silence_playing_muting_device.h"

#include <gtest/gtest.h>

#include <memory>

#include "drivers/sound/play_requests.h"
#include "drivers/sound/sound_system.h"
#include "tests/drivers/muting/muting_test_support.h"
#include "tests/drivers/phone/phone_test_support.h"

namespace {

using muting_test::RECORDING_OWNER;

// The reports of the muted state; the sound system is not running here,
// so every silence request ends at once.
class SilenceMutingTest : public phone_test::PhoneTest {
protected:
    void TearDown() override {
        // The refused silence requests are destroyed on the main thread.
        EXPECT_TRUE(RoundsUntil([] { return PLAY_REQUEST::ListedCount() == 0; }));
        PhoneTest::TearDown();
    }
    // The caller owns the device and the owner keeps only a pointer. The setting must be in place
    // before this call.
    std::unique_ptr<SILENCE_PLAYING_MUTING_DEVICE> Make() {
        auto device = std::make_unique<SILENCE_PLAYING_MUTING_DEVICE>(&system_);
        owner_.AddMutingDevice(device.get());
        return device;
    }
    SOUND_SYSTEM::OVU_SOUND_GRAPH system_;
    RECORDING_OWNER owner_;
};

TEST_F(SilenceMutingTest, TheReportWaitsForPauseMp3Sooner) {
    const struct {
        const char16_t* setting;
        // Small values are seconds and larger ones milliseconds: "2" gives 2000, while "1500"
        // stays 1500. "0" means no delay at all.
        uint32_t delayMs;
    } cases[] = {{u"2", 2000}, {u"1500", 1500}, {u"0", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delayMs);
        config_->Set(u"sound", u"pause_mp3_sooner", c.setting);
        owner_.changes = 0;
        auto device = Make();
        EXPECT_EQ(device->GetReportDelayMs(), c.delayMs);
        const uint64_t start = clock_->Now();
        device->Mute();
        if (c.delayMs == 0) {
            // Without a delay the state changes inside Mute, before any round has run.
            EXPECT_EQ(device->GetMuted(), 1);
        } else {
            EXPECT_EQ(device->GetMuted(), 0);
            ASSERT_TRUE(RoundsUntil([&device] { return device->GetMuted() == 1; }));
            EXPECT_GE(clock_->Now() - start, c.delayMs);
            // The 100 ms of slack allow for the clock moving on between two rounds.
            EXPECT_LT(clock_->Now() - start, c.delayMs + 100);
        }
        EXPECT_EQ(owner_.changes, 1);
        device->Unmute();
        EXPECT_EQ(device->GetMuted(), 0);
        EXPECT_EQ(owner_.changes, 2);
    }
}

TEST_F(SilenceMutingTest, UnmuteBeforeTheDelayReportsNothing) {
    config_->Set(u"sound", u"pause_mp3_sooner", u"1500");
    auto device = Make();
    const uint64_t start = clock_->Now();
    device->Mute();
    device->Unmute();
    // Waits twice the 1500 ms delay, so a report that had not been cancelled would have arrived.
    ASSERT_TRUE(RoundsUntil([&] { return clock_->Now() - start > 3000; }));
    EXPECT_EQ(device->GetMuted(), 0);
    EXPECT_EQ(owner_.changes, 0);
}

TEST_F(SilenceMutingTest, TwoMutesReportOnce) {
    // Covers both ways of reporting: directly from Mute and after a delay of 2000 ms.
    for (const char16_t* delay : {u"0", u"2"}) {
        config_->Set(u"sound", u"pause_mp3_sooner", delay);
        owner_.changes = 0;
        auto device = Make();
        device->Mute();
        device->Mute();
        ASSERT_TRUE(RoundsUntil([&device] { return device->GetMuted() == 1; }));
        const uint64_t start = clock_->Now();
        // Runs on for 3000 ms after the first report, long enough for a second one caused by the
        // second Mute to show up.
        ASSERT_TRUE(RoundsUntil([&] { return clock_->Now() - start > 3000; }));
        EXPECT_EQ(owner_.changes, 1);
        device->Unmute();
    }
}

}  // namespace
