// The sound effect server and its muting handler on the main loop with the
// fake clock, over a recording sound system and external playback
// manager: which effects play, on which type and file, the sound-state
// events around them, the queue while external playback is being muted,
// and the release of the mute.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "drivers/sound/sound_effect_server.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/service_ref.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/drivers/sound/sound_effect_test_support.h"
#include "tests/drivers/sound/sound_test_support.h"
#include "tests/kvcore/main_loop_test_support.h"
#include "tests/support/log_capture.h"

namespace sound_effect_test {
namespace {

using SOUND_SYSTEM::EFFECT_REFERENCE;
using SOUND_SYSTEM::SOUND_DONE_CALLBACK;
using SOUND_SYSTEM::SOUND_EFFECT_HOOK;
using SOUND_SYSTEM::SOUND_EFFECT_SERVER;
using LINES = std::vector<std::string>;

// Each layer under "effects" is one case. The channel name picks the sound type: vmc_effect plays
// on type 0, vmc_voice on 1, vmc_alarmeffect on 3 and vmc_ding on 4. "b" already carries the "!"
// that the server otherwise adds, "default" has no channel, and the two epb entries must wait
// until external playback is muted.
const char MEDIA[] =
    "<layer name=\"effects\">"
    "<layer name=\"a\"><group name=\"sound\" channel=\"vmc_effect\" filename=\"click\"/></layer>"
    "<layer name=\"b\"><group name=\"sound\" channel=\"vmc_effect\" filename=\"!x\"/></layer>"
    "<layer name=\"voice\"><group name=\"sound\" channel=\"vmc_voice\" filename=\"v\"/></layer>"
    "<layer name=\"muted\"><group name=\"sound\" muted=\"1\" channel=\"vmc_effect\" filename=\"click\"/></layer>"
    "<layer name=\"empty\"><group name=\"sound\" channel=\"vmc_effect\"/></layer>"
    "<layer name=\"default\"><group name=\"sound\" filename=\"click\"/></layer>"
    "<layer name=\"alarm\"><group name=\"sound\" channel=\"vmc_alarmeffect\" filename=\"alarm\"/></layer>"
    "<layer name=\"epb1\"><group name=\"sound\" channel=\"vmc_effect\" filename=\"one\" epb_muting_needed=\"1\"/>"
    "</layer>"
    "<layer name=\"epb2\"><group name=\"sound\" channel=\"vmc_ding\" filename=\"two\" epb_muting_needed=\"1\"/>"
    "</layer>"
    "</layer>";

// A hook that journals its turn and answers as set; taking an effect, it
// keeps the done callback.
class ANSWERING_HOOK : public SOUND_EFFECT_HOOK {
public:
    ANSWERING_HOOK(JOURNAL& journal, std::string name, int32_t answer)
        : journal_(journal), name_(std::move(name)), answer_(answer) {}
    // The callback comes by reference, so a hook that passes or refuses leaves it untouched and
    // the caller still owns it afterwards.
    int32_t OnEffect(const EFFECT_REFERENCE& effect, std::unique_ptr<SOUND_DONE_CALLBACK>& done) override {
        journal_.Add("hook " + name_ + " " + effect.name.GetText());
        if (answer_ == EFFECT_TAKEN) taken = std::move(done);
        return answer_;
    }
    std::unique_ptr<SOUND_DONE_CALLBACK> taken;

private:
    JOURNAL& journal_;
    std::string name_;
    int32_t answer_;
};

// One journal collects the lines of hooks, player, playback manager, state recorder and done
// callbacks, so a test can check the order of events across all of them. The server is made on
// first use, which lets a test change settings before it exists.
class SoundEffectServerTest : public main_loop_test::MainLoopDirectorTest {
protected:
    void SetUp() override {
        MainLoopDirectorTest::SetUp();
        config_->Set(u"debug", u"log_1", u"test_capture:ttsmanager:5");
        settings_ = std::make_unique<sound_test::SOUND_SETTINGS>();
        settings_->Set("log_sound_effect_muting", "1");
        capture_ = std::make_unique<test_support::LOG_CAPTURE>("ttsmanager");
        repository_->PreferImplementation(IEXTERNAL_PLAYBACK_MANAGER::NAME(), "FAKE_EFFECT_PLAYBACK_MANAGER");
        FAKE_PLAYBACK_MANAGER::SetJournal(&journal_);
        ASSERT_TRUE(media_.Acquire());
        LoadMedia(media_.Get(), MEDIA);
        recorder_ = std::make_unique<STATE_RECORDER>(journal_);
    }
    void TearDown() override {
        // The server goes first, while the player, the manager's journal and the recorder it may
        // still reach are in place.
        server_.reset();
        registrations_.clear();
        recorder_.reset();
        media_.Release();
        // The fake keeps only a pointer to this fixture's journal, so it is cleared before the
        // journal dies.
        FAKE_PLAYBACK_MANAGER::SetJournal(nullptr);
        capture_.reset();
        settings_.reset();
        MainLoopDirectorTest::TearDown();
    }

    // The server past its Startup phase.
    SOUND_EFFECT_SERVER& Server() {
        // After server_.reset() the next call builds a new server, which then picks up settings
        // changed in between.
        if (!server_) {
            server_ = std::make_unique<SOUND_EFFECT_SERVER>(player_);
            server_->OnStartup();
        }
        return *server_;
    }
    FAKE_PLAYBACK_MANAGER& Manager() { return *FAKE_PLAYBACK_MANAGER::Get(); }
    // Plays the effect with a done callback named after it; the answer.
    int32_t Play(const char* name, bool* kept = nullptr) {
        std::unique_ptr<SOUND_DONE_CALLBACK> done(NewDone(journal_, name));
        EFFECT_REFERENCE effect;
        effect.name = CSTRING::ConstructCopy(name);
        const int32_t answer = Server().PlayEffect(effect, done);
        // A pointer that is still set means the server did not take the callback. It is then
        // destroyed uncalled when this method returns.
        if (kept) *kept = done != nullptr;
        return answer;
    }
    // Empties the journal as it reads it, so each check sees only the lines added since the one
    // before.
    LINES Take() { return std::exchange(journal_.lines, {}); }

    JOURNAL journal_;
    FAKE_EFFECT_PLAYER player_{journal_};
    // Declared after player_, whose hook list they belong to, so they are destroyed before it.
    std::vector<SOUND_SYSTEM::EFFECT_HOOK_REGISTRATION> registrations_;
    SERVICE_REF<IHIERARCHICAL_CONFIG_SERVER> media_;
    std::unique_ptr<sound_test::SOUND_SETTINGS> settings_;
    std::unique_ptr<test_support::LOG_CAPTURE> capture_;
    std::unique_ptr<STATE_RECORDER> recorder_;
    std::unique_ptr<SOUND_EFFECT_SERVER> server_;
};

TEST_F(SoundEffectServerTest, RefusedEffectsPlayNothingAndLeaveTheCallbackWithTheCaller) {
    struct CASE {
        const char* effect;
        const char* why;
    };
    const CASE cases[] = {
        {"effects.muted", "muted"},
        {"effects.empty", "no file name"},
        {"effects.default", "the channel \"effect\" is no sound type's"},
        {"effects.alarm", "the alarm type is not audible"},
        {"effects.unknown", "the entry's ancestors give no file"},
    };
    // 3 is the type of vmc_alarmeffect; "effects.alarm" is complete otherwise and is refused for
    // this alone.
    player_.inaudible.insert(3);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.why);
        bool kept = false;
        EXPECT_EQ(Play(c.effect, &kept), 0);
        EXPECT_TRUE(kept);
    }
    // effects.a would play in a running system, so the refusal can only come from this flag.
    player_.running = false;
    bool kept = false;
    EXPECT_EQ(Play("effects.a", &kept), 0) << "the sound system is not running";
    EXPECT_TRUE(kept);
    // An empty journal also shows that no refused callback was called and that no state event went
    // out.
    EXPECT_EQ(Take(), LINES{});
    EXPECT_EQ(player_.PlayedCount(), 0u);
    EXPECT_EQ(capture_->Count("SOUND_EFFECT_SERVER::PlayEffect effects.muted"), 1) << capture_->Dump();
}

TEST_F(SoundEffectServerTest, BeforeStartupNothingPlaysAndNothingIsLogged) {
    // Built without Server(), which would run OnStartup. The same kind of refusal does log a line
    // once startup is over.
    SOUND_EFFECT_SERVER early(player_);
    std::unique_ptr<SOUND_DONE_CALLBACK> done(NewDone(journal_, "early"));
    EFFECT_REFERENCE effect;
    effect.name = CSTRING::ConstructLiteral("effects.a");
    EXPECT_EQ(early.PlayEffect(effect, done), 0);
    EXPECT_NE(done, nullptr);
    EXPECT_EQ(player_.PlayedCount(), 0u);
    EXPECT_EQ(capture_->Count("SOUND_EFFECT_SERVER"), 0) << capture_->Dump();
}

TEST_F(SoundEffectServerTest, HooksAreAskedByPriorityUntilOneTakesOrRefuses) {
    auto add = [this](int32_t priority, const char* name, int32_t answer) {
        auto hook = std::make_unique<ANSWERING_HOOK>(journal_, name, answer);
        // The registry owns the hook after Add, so this pointer is good only until the
        // registrations are cleared.
        ANSWERING_HOOK* raw = hook.get();
        registrations_.push_back(player_.hooks.Add(priority, std::move(hook)));
        return raw;
    };
    // Added as 20, 5, 10 but asked from the lowest number up. The hook at 10 takes the effect, so
    // the one at 20 is never asked.
    add(20, "late", SOUND_EFFECT_HOOK::EFFECT_PASSED);
    add(5, "early", SOUND_EFFECT_HOOK::EFFECT_PASSED);
    ANSWERING_HOOK* taker = add(10, "taker", SOUND_EFFECT_HOOK::EFFECT_TAKEN);
    bool kept = true;
    // A taken effect answers 1 like a played one, although the player gets nothing.
    EXPECT_EQ(Play("effects.a", &kept), 1);
    EXPECT_FALSE(kept);
    EXPECT_NE(taker->taken, nullptr) << "the taking hook owns the callback";
    EXPECT_EQ(Take(), (LINES{"hook early effects.a", "hook taker effects.a"}));
    EXPECT_EQ(player_.PlayedCount(), 0u);

    registrations_.clear();
    add(10, "refuser", SOUND_EFFECT_HOOK::EFFECT_REFUSED);
    // The same priority as the refuser: hooks of equal priority are asked in the order they were
    // added, so this one is not reached.
    add(10, "after", SOUND_EFFECT_HOOK::EFFECT_TAKEN);
    kept = false;
    EXPECT_EQ(Play("effects.a", &kept), 0);
    EXPECT_TRUE(kept);
    EXPECT_EQ(Take(), (LINES{"hook refuser effects.a"}));

    registrations_.clear();
    EXPECT_EQ(player_.hooks.GetCount(), 0u);
    EXPECT_EQ(Play("effects.a"), 1) << "no hook left: played";
    EXPECT_EQ(player_.PlayedCount(), 1u);
    player_.End(0);
}

TEST_F(SoundEffectServerTest, TwoEffectsTogetherGiveOneStartAndOneStopAndTheirOwnFiles) {
    EXPECT_EQ(Play("effects.a"), 1);
    EXPECT_EQ(Play("effects.b"), 1);
    EXPECT_EQ(Play("effects.voice"), 1);
    // The state event belongs to the playing count, not to a channel. Only the step from 0 to 1
    // raises "state 1", with the channel of that first effect, so the voice effect adds no line of
    // its own.
    EXPECT_EQ(Take(), (LINES{"state 1 vmc_effect", "play 0 fx/!click app 32", "play 0 fx/!x app 32",
                             "play 1 fx/!v app 32"}));
    EXPECT_EQ(Server().GetPlayingCount(), 3);
    // End takes the index of a play in the order the player received them, so 1 is effects.b and 2
    // is effects.voice. With effects.a still playing, neither gives a stop.
    player_.End(1);
    player_.End(2);
    EXPECT_EQ(Take(), (LINES{"done effects.b", "done effects.voice"}));
    capture_->Clear();
    player_.End(0);
    EXPECT_EQ(Take(), (LINES{"state 0 vmc_effect", "done effects.a"}));
    // The handler is asked to release the mute whenever the last effect ends. No mute was
    // requested here, so the manager gets no "unmute".
    EXPECT_EQ(capture_->Count("SOUND_EFFECT_MUTING_HANDLER::RequestUnmute"), 1) << capture_->Dump();
    EXPECT_EQ(Server().GetPlayingCount(), 0);
}

TEST_F(SoundEffectServerTest, ThePlayEffectCommandPlaysWithoutACallback) {
    // The command's model is looked up after this phase, and it is gone again once the server is
    // destroyed.
    Server().OnPrepareForUI();
    IMODEL* model = GetSysModelLookup()->TryGetModel(MODEL_KIND_CALL, "sound.play_effect", 17, false, 0);
    ASSERT_NE(model, nullptr);
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetWString(u"effects.b");
    CALL_ARGS args(&stack, 0, 1, -1);
    static_cast<CALL_MODEL*>(model)->Invoke(args);
    EXPECT_EQ(Take(), (LINES{"state 1 vmc_effect", "play 0 fx/!x app 32"}));
    player_.End(0);
    EXPECT_EQ(Take(), (LINES{"state 0 vmc_effect"}));
    server_.reset();
    EXPECT_EQ(GetSysModelLookup()->TryGetModel(MODEL_KIND_CALL, "sound.play_effect", 17, false, 0), nullptr)
        << "withdrawn with the server";
}

TEST_F(SoundEffectServerTest, TheChannelTestStopsItsTypeAndReportsAroundItsFile) {
    SOUND_EFFECT_SERVER& server = Server();
    server.PlayChannelTest(CSTRING::ConstructLiteral("ding"), WSTRING::ConstructLiteral(u"chime"));
    server.PlayChannelTest(CSTRING::ConstructLiteral("ding"), WSTRING::ConstructLiteral(u"chime"));
    // Unlike effects, channel tests are not counted together: each stops its type and reports its
    // own start, even while the first still plays. The file name is used as given, so "chime" gets
    // no "!".
    EXPECT_EQ(Take(), (LINES{"stop 4", "state 1 vmc_ding", "play 4 fx/chime app 32", "stop 4", "state 1 vmc_ding",
                             "play 4 fx/chime app 32"}));
    player_.End(0);
    player_.End(1);
    EXPECT_EQ(Take(), (LINES{"state 0 vmc_ding", "state 0 vmc_ding"}));

    server.PlayChannelTest(CSTRING::ConstructLiteral("alarmeffect"), WSTRING::ConstructLiteral(u"!bell"));
    // "effect" names no sound type, so this call adds nothing, not even a stop.
    server.PlayChannelTest(CSTRING::ConstructLiteral("effect"), WSTRING::ConstructLiteral(u"chime"));
    EXPECT_EQ(Take(), (LINES{"stop 3", "state 1 vmc_alarmeffect", "play 3 fx/!bell app 32"}));
    player_.inaudible.insert(4);
    server.PlayChannelTest(CSTRING::ConstructLiteral("ding"), WSTRING::ConstructLiteral(u"chime"));
    EXPECT_EQ(Take(), LINES{}) << "an inaudible type";
    player_.End(2);
}

TEST_F(SoundEffectServerTest, EffectsWaitForTheMuteAndPlayInTheOrderTheyCame) {
    Server();
    // Creating the server is enough to set these on the manager; no effect has been played yet.
    EXPECT_EQ(Manager().channel, "effects");
    EXPECT_TRUE(Manager().voice);
    EXPECT_EQ(Play("effects.epb1"), 1);
    EXPECT_EQ(Play("effects.a"), 1) << "needs no mute: plays at once";
    EXPECT_EQ(Play("effects.epb2"), 1);
    EXPECT_EQ(Server().GetQueuedCount(), 2u);
    // The state is 0 with no mute, 1 while a request waits for its confirmation and 2 once muted.
    EXPECT_EQ(Server().GetMutingHandler()->GetState(), 1);
    // Two effects wait, but the manager was asked only once: the second joins the queue of the
    // running request.
    EXPECT_EQ(Take(), (LINES{"mute", "listen", "state 1 vmc_effect", "play 0 fx/!click app 32"}));

    // The confirmation ends the listening and plays the queue, oldest first. No "state 1" appears
    // because effects.a is still playing and the count never left zero behind.
    Manager().Report(true);
    EXPECT_EQ(Server().GetMutingHandler()->GetState(), 2);
    EXPECT_EQ(Server().GetQueuedCount(), 0u);
    EXPECT_EQ(Take(), (LINES{"unlisten", "play 0 fx/!one app 32", "play 4 fx/!two app 32"}));
    player_.End(0);
    player_.End(1);
    player_.End(2);
    // The stop carries the channel of the effect that ended last, here vmc_ding, although the
    // start was reported for vmc_effect. The release of the mute follows the stop and comes before
    // the last callback.
    EXPECT_EQ(Take(), (LINES{"done effects.a", "done effects.epb1", "state 0 vmc_ding", "unmute", "done effects.epb2"}));
    EXPECT_EQ(Server().GetMutingHandler()->GetState(), 0);

    // Already muted: confirmed inside the request, played at once.
    Manager().muted = true;
    EXPECT_EQ(Play("effects.epb1"), 1);
    EXPECT_EQ(Take(), (LINES{"mute", "listen", "unlisten", "state 1 vmc_effect", "play 0 fx/!one app 32"}));
    player_.End(3);
}

TEST_F(SoundEffectServerTest, AManagerThatNeverConfirmsKeepsTheEffectsQueued) {
    EXPECT_EQ(Play("effects.epb1"), 1);
    EXPECT_EQ(Play("effects.a"), 1);
    // A report that is not a confirmation changes nothing: the handler goes on listening and the
    // effect stays queued.
    Manager().Report(false);
    // The queued effect does not count as playing, so the end of effects.a reports the stop. No
    // "unmute" follows, since the mute was never confirmed.
    player_.End(0);
    EXPECT_EQ(Take(), (LINES{"mute", "listen", "state 1 vmc_effect", "play 0 fx/!click app 32", "state 0 vmc_effect",
                             "done effects.a"}))
        << "the end of the last playing effect releases nothing";
    EXPECT_EQ(Server().GetMutingHandler()->GetState(), 1);
    EXPECT_EQ(Server().GetQueuedCount(), 1u);

    // Destroyed while queued: the record goes uncalled.
    int32_t destroyed = 0;
    // The counter goes up when the callback is destroyed, which tells a dropped callback from one
    // that leaked.
    std::unique_ptr<SOUND_DONE_CALLBACK> done(NewDone(journal_, "queued", &destroyed));
    EFFECT_REFERENCE effect;
    effect.name = CSTRING::ConstructLiteral("effects.epb2");
    EXPECT_EQ(Server().PlayEffect(effect, done), 1);
    server_.reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(journal_.Count("done queued"), 0);
    EXPECT_EQ(journal_.Count("done effects.epb1"), 0);
}

TEST_F(SoundEffectServerTest, TheMuteIsReleasedAtOnceOrAfterTheDelay) {
    // Delay 0: in the call that ends the last effect.
    Server();
    Manager().muted = true;
    EXPECT_EQ(Play("effects.epb1"), 1);
    Take();
    player_.End(0);
    EXPECT_EQ(Take(), (LINES{"state 0 vmc_effect", "unmute", "done effects.epb1"}));
    // The delay is set for a new server, so the old one has to go first.
    server_.reset();

    settings_->Set("sound_effect_unmute_delay", "2000");
    Server();
    Manager().muted = true;
    EXPECT_EQ(Play("effects.epb1"), 1);
    Take();
    // Index 1, because the player belongs to the fixture and keeps counting across servers.
    player_.End(1);
    const uint64_t firstEnd = clock_->Now();
    EXPECT_EQ(Take(), (LINES{"state 0 vmc_effect", "done effects.epb1"}));
    EXPECT_TRUE(Server().GetMutingHandler()->HasPendingUnmute());
    // Half of the delay of 2000 has passed, so nothing may be released yet.
    ASSERT_TRUE(RoundsUntil([&]() { return clock_->Now() >= firstEnd + 1000; }));
    EXPECT_EQ(Take(), LINES{});

    // The mute still holds while its release is pending, so the effect plays at once instead of
    // queuing, and the pending release is dropped.
    EXPECT_EQ(Play("effects.epb2"), 1);
    EXPECT_EQ(Take(), (LINES{"state 1 vmc_ding", "play 4 fx/!two app 32"})) << "no new mute request";
    EXPECT_FALSE(Server().GetMutingHandler()->HasPendingUnmute());
    // The first release was due at firstEnd + 2000. Waiting to 2500 shows that it does not come
    // while the second effect plays.
    ASSERT_TRUE(RoundsUntil([&]() { return clock_->Now() >= firstEnd + 2500; }));
    EXPECT_EQ(Take(), LINES{}) << "the pending release was cancelled";
    player_.End(2);
    const uint64_t secondEnd = clock_->Now();
    Take();
    ASSERT_TRUE(RoundsUntil([&]() { return journal_.Count("unmute") == 1; }));
    // The delay starts again at the second end: the release comes no earlier than 2000 after it
    // and less than 100 late.
    EXPECT_GE(clock_->Now() - secondEnd, 2000u);
    EXPECT_LT(clock_->Now() - secondEnd, 2100u);
    EXPECT_EQ(Server().GetMutingHandler()->GetState(), 0);
    // One timer call in all, so the cancelled release never fired.
    EXPECT_EQ(capture_->Count("SOUND_EFFECT_MUTING_HANDLER::OnUnmuteDelayTimer"), 1) << capture_->Dump();
}

}  // namespace
}  // namespace sound_effect_test
