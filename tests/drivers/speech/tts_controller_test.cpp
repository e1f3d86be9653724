/*
 * Takes TTS_CONTROLLERs through the life of a sentence and compares their engine, client, bridge
 * and sound states along the way. The test plays the partners: it calls SayEnded in place of the
 * engine and lets the fake graph finish playback. A controller goes away once its sentence has
 * ended on all sides, so tests note the id early and read the outcome from destroyed_ instead of
 * the pointer. SayEnded may arrive on another thread, but its second half needs the main thread to
 * be pumped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "drivers/speech/tts_controller.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/wait.h"
#include "tests/drivers/speech/speech_test_support.h"
#include "tests/support/log_capture.h"

namespace speech_test {
namespace {

class TtsControllerTest : public SpeechTest {
protected:
    // A controller of the synthesising engine with a counting functor.
    TTS_CONTROLLER* Synthesising() {
        ITTS_ENGINE* engine = Synth();
        EXPECT_NE(engine, nullptr);
        TTS_CONTROLLER* controller = NewController(engine);
        // The controller takes ownership of the functor, which is destroyed when replaced or
        // together with the controller.
        controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&calls_, &functorsDestroyed_));
        return controller;
    }
    TTS_CONTROLLER::STATES States(TTS_CONTROLLER* controller) { return controller->GetStates(); }
    // Runs the function on the sound thread and waits for it.
    void OnSoundThread(const std::function<void()>& function) {
        WORKER_THREAD::CallOnThread(sound_, WORKER_THREAD::CALL_WAIT, function);
    }

    // The functors hold plain pointers to these counters, and the sound thread may change them,
    // hence the atomics.
    std::atomic<int32_t> calls_{0};
    std::atomic<int32_t> functorsDestroyed_{0};
};

// The order is engine, client, bridge, sound. A controller that went through PrepareToSay is
// expected to show 5, 6, 7, 4 at its destruction, however the sentence ended.
void ExpectStates(const TTS_CONTROLLER::STATES& states, int32_t e, int32_t k, int32_t b, int32_t s) {
    EXPECT_EQ(states.engine, e);
    EXPECT_EQ(states.client, k);
    EXPECT_EQ(states.bridge, b);
    EXPECT_EQ(states.sound, s);
}

TEST_F(TtsControllerTest, SynthesisingSentenceRunsThroughBridgeAndEndsOnceHeard) {
    TTS_CONTROLLER* controller = Synthesising();
    const int32_t id = controller->GetId();
    EXPECT_FALSE(controller->IsPrerecorded());
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("turn left")));
    ExpectStates(States(controller), 1, 2, 1, 1);
    EXPECT_EQ(GetFakeSynth()->controller.load(), controller);
    // Null samples are fine here, as the fake bridge only returns the count.
    EXPECT_EQ(controller->PutSamples(nullptr, 12), 12);

    controller->Say();
    ExpectStates(States(controller), 1, 3, 3, 1);
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"start"}));
    {
        std::lock_guard<std::mutex> guard(GetFakeSynth()->lock);
        // By the end of Say the controller has asked for raised priority exactly twice, both times
        // with true.
        EXPECT_EQ(GetFakeSynth()->raised, (std::vector<bool>{true, true}));
    }

    // The engine ends on a thread of its own: the bridge's input ends and it
    // is dropped; the second half runs on the main thread.
    std::thread([controller]() { controller->SayEnded(); }).join();
    // After the join these events are certain to be recorded, so they can be compared at once. The
    // engine state changes only when the main thread is pumped, which is why the next step waits.
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"start", "end input", "release"}));
    ASSERT_TRUE(PumpUntil([&]() { return States(controller).engine == 5; }));
    EXPECT_EQ(calls_.load(), 0);
    // The engine is done but playback is not, so the controller must stay and the functor must not
    // have been called.
    EXPECT_EQ(destroyed_.Count(id), 0);

    // Playback ends on the sound thread: the functor is called and the
    // controller goes.
    graph_->FinishAll();
    ASSERT_TRUE(WaitDestroyed(id));
    EXPECT_EQ(calls_.load(), 1);
    EXPECT_EQ(functorsDestroyed_.load(), 1);
    ExpectStates(destroyed_.States(id), 5, 6, 7, 4);
    // Playback was the last side to end, so the destruction happens on the thread that delivered
    // its callback.
    EXPECT_EQ(destroyed_.Thread(id), SOUND_SYSTEM_THREAD_NAME);
}

TEST_F(TtsControllerTest, SynthesisEndingBeforeSayStartsAndDropsTheBridgeAtOnce) {
    TTS_CONTROLLER* controller = Synthesising();
    const int32_t id = controller->GetId();
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("left")));
    controller->SayEnded();  // on the main thread: the second half runs at once
    // Bridge state 2: its input has ended but it was never started, so it is kept for Say and no
    // "release" is recorded yet.
    ExpectStates(States(controller), 5, 2, 2, 1);
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"end input"}));

    controller->Say();
    // Nothing more can be fed to the bridge, so Say starts it and drops it in the same call,
    // taking the bridge state from 2 to 7.
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"end input", "start", "release"}));
    ExpectStates(States(controller), 5, 3, 7, 1);
    graph_->FinishAll();
    ASSERT_TRUE(WaitDestroyed(id));
    EXPECT_EQ(calls_.load(), 1);
    ExpectStates(destroyed_.States(id), 5, 6, 7, 4);
}

TEST_F(TtsControllerTest, StopWhileSynthesisingDropsTheBridgeInsteadOfEndingItsInput) {
    TTS_CONTROLLER* controller = Synthesising();
    const int32_t id = controller->GetId();
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("left")));
    controller->Stop_ByTTSManager();
    // The engine has been told to stop but has not confirmed it (2), and the bridge is untouched
    // (1). The sound side is already finished (4), because nothing was started.
    ExpectStates(States(controller), 2, 4, 1, 4);
    EXPECT_EQ(GetFakeSynth()->stops.load(), 1);
    EXPECT_EQ(calls_.load(), 0);

    std::thread([controller]() { controller->SayEnded(); }).join();
    ASSERT_TRUE(WaitDestroyed(id));
    // Neither "start" nor "end input" appears: the prepared bridge is simply released. FinishAll
    // is not needed, since no playback callback exists.
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"release"}));
    EXPECT_EQ(calls_.load(), 1);
    ExpectStates(destroyed_.States(id), 5, 6, 7, 4);
}

TEST_F(TtsControllerTest, StopWhileSayingStopsTheQueueAndTheEngine) {
    TTS_CONTROLLER* controller = Synthesising();
    const int32_t id = controller->GetId();
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("left")));
    controller->Say();
    controller->Stop_ByTTSManager();
    // Flags 0 and reason 4. Stopping the queue also makes the fake graph run the bridge's
    // callback, so this test ends without FinishAll.
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"start", "stop queue 0 4"}));
    EXPECT_EQ(GetFakeSynth()->stops.load(), 1);
    std::thread([controller]() { controller->SayEnded(); }).join();
    ASSERT_TRUE(WaitDestroyed(id));
    EXPECT_EQ(calls_.load(), 1);
    ExpectStates(destroyed_.States(id), 5, 6, 7, 4);
}

TEST_F(TtsControllerTest, BridgeStoppingByItselfStopsTheEngine) {
    TTS_CONTROLLER* controller = Synthesising();
    const int32_t id = controller->GetId();
    // The fake engine returns the sum, so 5 shows that both arguments reached it.
    EXPECT_EQ(controller->SetEngineParameter(2, 3), 5);
    ASSERT_NE(controller->GetEvent(), nullptr);
    // A zero timeout only looks at the event: it is not signalled before a sentence is prepared.
    EXPECT_EQ(platform::WaitForSingleObject(controller->GetEvent(), 0), platform::WAIT_TIMEOUT);
    EXPECT_EQ(controller->GetLock(), sound_);
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("left")));
    controller->Say();
    controller->Stop_ByBridge();
    // Only the engine (1 to 2) and the bridge (3 to 4) change. The client is still saying (3) and
    // the sound is still open (1), so FinishAll is needed further down.
    ExpectStates(States(controller), 2, 3, 4, 1);
    EXPECT_EQ(GetFakeSynth()->stops.load(), 1);
    std::thread([controller]() { controller->SayEnded(); }).join();
    // No "end input": a bridge that stopped by itself is only released.
    EXPECT_EQ(graph_->Events(), (std::vector<std::string>{"start", "release"}));
    graph_->FinishAll();
    ASSERT_TRUE(WaitDestroyed(id));
    EXPECT_EQ(calls_.load(), 1);
    ExpectStates(destroyed_.States(id), 5, 6, 7, 4);
}

TEST_F(TtsControllerTest, WithoutABridgeTheSentenceEndsWithTheEngine) {
    // Must be set before PrepareToSay, which asks the graph for the bridge.
    graph_->refuseBridges = true;
    TTS_CONTROLLER* controller = Synthesising();
    const int32_t id = controller->GetId();
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("left")));
    controller->Say();
    controller->SayEnded();
    ASSERT_TRUE(WaitDestroyed(id));
    EXPECT_EQ(calls_.load(), 1);
}

TEST_F(TtsControllerTest, FunctorSetTwiceDestroysTheFirstUnlessItIsTheSame) {
    ITTS_ENGINE* engine = Synth();
    TTS_CONTROLLER* controller = NewController(engine);
    const int32_t id = controller->GetId();
    auto* first = new COUNTING_FUNCTOR(&calls_, &functorsDestroyed_);
    controller->SetSayDoneFunctor(first);
    // Setting the same functor again must not free it, or the controller would be left with a
    // dangling pointer.
    controller->SetSayDoneFunctor(first);
    EXPECT_EQ(functorsDestroyed_.load(), 0);
    controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&calls_, &functorsDestroyed_));
    EXPECT_EQ(functorsDestroyed_.load(), 1);
    EXPECT_EQ(States(controller).client, 1);
    // A stop before anything was prepared ends the controller at once.
    controller->Stop_ByTTSManager();
    // Checked without pumping, because the destruction takes place inside the stop call.
    EXPECT_EQ(destroyed_.Count(id), 1);
    EXPECT_EQ(calls_.load(), 1);
    // The first functor went when it was replaced, the second with its controller.
    EXPECT_EQ(functorsDestroyed_.load(), 2);
}

TEST_F(TtsControllerTest, StepsAreLoggedOnlyWithControllerLogging) {
    for (bool logging : {false, true}) {
        // Written before the controller is made, so the whole sentence runs under the chosen
        // setting.
        Setting("tts", "controller_logging", logging ? "1" : "0");
        test_support::LOG_CAPTURE log("sound2");
        TTS_CONTROLLER* controller = Synthesising();
        const int32_t id = controller->GetId();
        controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("left")));
        controller->Say();
        controller->SayEnded();
        graph_->FinishAll();
        ASSERT_TRUE(WaitDestroyed(id));
        if (!logging) {
            EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
            continue;
        }
        const std::string prefix = "TTS_CONTROLLER(" + std::to_string(id) + ")::";
        for (const char* step : {"PrepareToSay", "CreateBridge", "ToEngine_Say", "Say", "ToBridge_Start",
                                 "SayEnded", "ToBridge_SayEnded", "DropBridge", "SayEnded_MT",
                                 "FromSoundSystem_Finished", "ToTTSManager_Finished", "~TTS_CONTROLLER"}) {
            const std::vector<std::string> texts = log.Texts();
            // Compares whole texts, so "Say" does not also count "SayEnded". Each step must appear
            // once; their order is not checked.
            EXPECT_EQ(std::count(texts.begin(), texts.end(), prefix + step), 1) << step << "\n" << log.Dump();
        }
        EXPECT_EQ(log.Count("sound2", 3, "TTS_CONTROLLER(" + std::to_string(id) + ") calling say done functor"), 1);
        // Synthesising did set a functor in this round, yet that call leaves no line even with
        // logging on.
        EXPECT_EQ(log.Count("SetSayDoneFunctor"), 0);
    }
}

// SayEnded from an engine thread, the end of playback on the sound thread
// and a stop from the main thread, in every order the threads happen to
// take: every controller is destroyed exactly once and says done once.
TEST_F(TtsControllerTest, RacingEndsDestroyEveryControllerOnce) {
    constexpr int ROUNDS = 150;
    // The ids are kept beyond their rounds, so that the final check also catches a second
    // destruction that came late.
    std::vector<int32_t> ids;
    for (int round = 0; round < ROUNDS; ++round) {
        TTS_CONTROLLER* controller = Synthesising();
        ids.push_back(controller->GetId());
        controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), Wide("left")));
        controller->Say();
        // Holds the engine thread back until the main thread is ready to finish and stop, so that
        // their calls overlap.
        std::atomic<bool> go{false};
        std::thread engineThread([&]() {
            while (!go.load()) std::this_thread::yield();
            controller->SayEnded();
        });
        go = true;
        // The two remainders vary the order over six rounds: rounds 2 and 4 stop first, while 0,
        // 1, 3 and 5 finish first. In 150 rounds that makes 50 and 100.
        if (round % 3 == 0) graph_->FinishAll();
        // The pointer is still good here even if playback has ended: the engine side completes
        // only on the main thread, which is not pumped until WaitDestroyed.
        if (round % 2 == 0) controller->Stop_ByTTSManager();
        if (round % 3 != 0) graph_->FinishAll();
        if (round % 2 != 0) controller->Stop_ByTTSManager();
        // The thread refers to this round's locals, so it is joined before the assertion below can
        // leave the test.
        engineThread.join();
        ASSERT_TRUE(WaitDestroyed(ids.back())) << "round " << round;
    }
    // Gives work that is still pending a chance to run before the totals are compared.
    PumpFor(20);
    for (int32_t id : ids) EXPECT_EQ(destroyed_.Count(id), 1) << id;
    EXPECT_EQ(calls_.load(), ROUNDS);
    EXPECT_EQ(functorsDestroyed_.load(), ROUNDS);
}

}  // namespace
}  // namespace speech_test
