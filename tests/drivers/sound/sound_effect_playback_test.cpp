// Named effects through the program's sound system on the null device:
// an accepted effect's callback comes once, on the main thread, after its
// sound has left the channel, also when its file is missing; a refused
// effect's callback is posted and called once.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/ihierarchical_config_server.h"
#include "kvcore/interface/service_ref.h"
#include "tests/drivers/sound/sound_effect_test_support.h"
#include "tests/drivers/sound/sound_system_fixture.h"

namespace sound_system_test {
namespace {

using sound_effect_test::JOURNAL;
using LINES = std::vector<std::string>;

class SoundEffectPlaybackTest : public SoundSystemTest {
protected:
    void SetUp() override {
        SoundSystemTest::SetUp();
        // The fake has to be preferred before Start brings up the sound system.
        repository_->PreferImplementation(IEXTERNAL_PLAYBACK_MANAGER::NAME(), "FAKE_EFFECT_PLAYBACK_MANAGER");
        ASSERT_TRUE(media_.Acquire());
        // "click" has a file, "missing" names one that is never written, and "muted" names the
        // same file as "click", so only its muted flag can be the reason for a refusal.
        sound_effect_test::LoadMedia(
            media_.Get(),
            "<layer name=\"effects\">"
            "<layer name=\"click\"><group name=\"sound\" channel=\"vmc_effect\" filename=\"click\"/></layer>"
            "<layer name=\"missing\"><group name=\"sound\" channel=\"vmc_effect\" filename=\"nothere\"/></layer>"
            "<layer name=\"muted\"><group name=\"sound\" muted=\"1\" channel=\"vmc_effect\" filename=\"click\"/>"
            "</layer></layer>");
        device_.MakeFolder("/app/audio");
        // The media entry says "click", but the server puts "!" in front of a name that lacks it,
        // so the file on disk needs the mark.
        Write("audio/!click.wav", WavBytes(Ramp(6000)));
        ASSERT_NE(Start(), nullptr);
        // An effect server refuses every effect until its startup phase has run.
        system_->GetEffectServer().OnStartup();
        recorder_ = std::make_unique<sound_effect_test::STATE_RECORDER>(journal_);
    }
    void TearDown() override {
        // The system stops first, while the recorder and the journal it writes to still exist.
        Stop();
        recorder_.reset();
        media_.Release();
        SoundSystemTest::TearDown();
    }

    JOURNAL journal_;
    std::unique_ptr<sound_effect_test::STATE_RECORDER> recorder_;
    SERVICE_REF<IHIERARCHICAL_CONFIG_SERVER> media_;
};

TEST_F(SoundEffectPlaybackTest, AnAcceptedEffectCallsBackOnceAfterItsSoundEnded) {
    struct CASE {
        const char* effect;
        const char* why;
    };
    for (const CASE& c : {CASE{"effects.click", "played"}, CASE{"effects.missing", "its file is missing"}}) {
        SCOPED_TRACE(c.why);
        DONE_LOG done;
        bool idleAtCall = false;
        // The answer is 1 for the missing file as well: acceptance does not depend on the file, so
        // the callback is still owed. The lambda runs at the moment of the callback and notes
        // whether both channels are free by then.
        EXPECT_EQ(system_->PlayEffect(0, c.effect, Done(done, nullptr, [&]() {
                                          THREAD_PAUSE_GUARD graph(sound_);
                                          idleAtCall = system_->Channel(0)->GetCurrentRequest() == nullptr &&
                                                       system_->Channel(1)->GetCurrentRequest() == nullptr;
                                      })),
                  1);
        EXPECT_EQ(done.calls.load(), 0);
        ASSERT_TRUE(Eventually([&] { return done.calls.load() == 1; }));
        EXPECT_EQ(done.onMain.load(), 1);
        EXPECT_TRUE(idleAtCall) << "called when the sound has left its channel";
        // Pumping on after the first call gives a wrong second one the chance to arrive.
        PumpFor(20);
        EXPECT_EQ(done.calls.load(), 1);
        EXPECT_EQ(system_->GetEffectServer().GetPlayingCount(), 0);
    }
    // One start and one stop for each case. The effect without a file reports both as well.
    EXPECT_EQ(journal_.lines, (LINES{"state 1 vmc_effect", "state 0 vmc_effect", "state 1 vmc_effect",
                                     "state 0 vmc_effect"}));
}

TEST_F(SoundEffectPlaybackTest, ARefusedEffectsCallbackIsPostedAndCalledOnce) {
    for (const char* effect : {"effects.muted", "effects.unknown"}) {
        SCOPED_TRACE(effect);
        DONE_LOG done;
        // The effect server leaves a refused callback with its caller; here the sound system is
        // that caller and posts it, so the count is still 0 on return.
        EXPECT_EQ(system_->PlayEffect(0, effect, Done(done)), 0);
        EXPECT_EQ(done.calls.load(), 0) << "posted, not called inside";
        ASSERT_TRUE(Eventually([&] { return done.calls.load() == 1; }));
        EXPECT_EQ(done.onMain.load(), 1);
        PumpFor(20);
        EXPECT_EQ(done.calls.load(), 1);
    }
    // The elements' entry, without a callback.
    EXPECT_TRUE(system_->PlayEffect(0, "effects.click"));
    EXPECT_FALSE(system_->PlayEffect(0, "effects.muted"));
    // Only the accepted effect adds lines. Exactly two therefore also shows that none of the
    // refused effects, in the loop or after it, reported a state.
    ASSERT_TRUE(Eventually([&] { return journal_.lines.size() == 2; }));
    EXPECT_EQ(journal_.lines, (LINES{"state 1 vmc_effect", "state 0 vmc_effect"}));
}

}  // namespace
}  // namespace sound_system_test
