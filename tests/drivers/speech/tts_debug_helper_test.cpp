/*
 * Checks the log lines that the TTS debug helper writes for its two settings, distance logging and
 * profiling. A test puts its settings and model in place first, then calls Start(), which makes
 * the helper and runs the director to the running phase; a missing distance model is reported
 * along that way. The log is cleared after start-up where line counts matter, and a fake clock
 * makes the logged times exact.
 */
#include <gtest/gtest.h>

#include "databind/model_node.h"
#include "databind/value_models.h"
#include "drivers/speech/speech_request.h"
#include "drivers/speech/tts_debug_helper.h"
#include "kvcore/implementation/sysmodel.h"
#include "tests/drivers/speech/speech_test_support.h"
#include "tests/kvcore/thread_test_support.h"
#include "tests/support/log_capture.h"

namespace speech_test {
namespace {

class TtsDebugHelperTest : public SpeechTest {
protected:
    void SetUp() override {
        SpeechTest::SetUp();
        sysModel_ = repository_->GetService(ISYSMODEL::NAME());
        ASSERT_NE(sysModel_, nullptr);
    }
    // Undoes the set-up in reverse. The "navigation" node is a member of this fixture, so it must
    // leave the system model before the fixture is destroyed, and that needs sysModel_ still held.
    // Tests without AddModel() or Start() skip the matching step.
    void TearDown() override {
        if (withModel_) static_cast<ISYSMODEL*>(sysModel_)->RemoveChild("navigation");
        if (helper_) repository_->ReleaseService(ITTS_DEBUG_HELPER::NAME(), helper_);
        repository_->ReleaseService(ISYSMODEL::NAME(), sysModel_);
        SpeechTest::TearDown();
    }
    void Set(const char* key, bool value) { Setting("tts", key, value ? "1" : "0"); }
    // Call this before Start(), since the lookup of navigation.distance_to_maneuver has already
    // happened when Start() returns.
    void AddModel() {
        navigation_.SetChild(&distance_, "distance_to_maneuver");
        static_cast<ISYSMODEL*>(sysModel_)->SetChild(&navigation_, "navigation");
        withModel_ = true;
    }
    // The helper made, then the director walked past UIReady.
    TTS_DEBUG_HELPER* Start() {
        helper_ = repository_->GetService(ITTS_DEBUG_HELPER::NAME());
        EXPECT_EQ(GetTtsDebugHelper(), helper_);
        director_->Start();
        EXPECT_TRUE(PumpToPhase(PHASE_RUNNING));
        return static_cast<TTS_DEBUG_HELPER*>(helper_);
    }

    SERVICE_OBJECT* sysModel_ = nullptr;
    SERVICE_OBJECT* helper_ = nullptr;
    MODEL_NODE navigation_;
    INT_VALUE_MODEL distance_;
    bool withModel_ = false;
};

TEST_F(TtsDebugHelperTest, WithBothSettingsOffNothingIsLogged) {
    AddModel();
    test_support::LOG_CAPTURE log("vg");
    TTS_DEBUG_HELPER* helper = Start();
    // Drops the start-up lines, so the final count of 0 covers just the calls below.
    log.Clear();
    SPEECH_REQUEST request(0, CSTRING(), Wide("turn"));
    helper->SetGoalDistance(request);
    helper->BeginMemoryTime();
    helper->EndMemoryTime();
    helper->LogProfiling("label");
    helper->Checkpoint(3, &request);
    helper->Checkpoint(3, nullptr);
    EXPECT_FALSE(helper->IsProfiling());
    EXPECT_EQ(log.Lines().size(), 0u) << log.Dump();
}

TEST_F(TtsDebugHelperTest, CheckpointsLogTheDistanceAndTheTimeSinceTheLastOne) {
    Set("distance_logging", true);
    AddModel();
    distance_.Set(420);
    test_support::LOG_CAPTURE log("vg");
    TTS_DEBUG_HELPER* helper = Start();
    EXPECT_EQ(log.Count("vg", 3, "TTS_DEBUG_HELPER::Init_Startup"), 1) << log.Dump();
    EXPECT_EQ(log.Count("model not found"), 0) << log.Dump();
    log.Clear();
    thread_test::FAKE_CLOCK clock(5000);
    SPEECH_REQUEST request(0, CSTRING(), Wide("turn left"));
    request.goalDistance = 500;
    // No checkpoint came before this one, so its time counts from zero: the clock stands at 5000
    // and dT is 5000. The next comes 250 later and logs dT: 250.
    helper->Checkpoint(3, &request);
    clock.Advance(250);
    distance_.Set(380);
    helper->SetGoalDistance(request);
    // Number 12 has no checkpoint name and logs as "Unknown". Without a request the sentence is
    // "N/A", while the goal distance stays at the 500 handed over earlier.
    helper->Checkpoint(12, nullptr);
    const std::vector<std::string> texts = log.Texts();
    ASSERT_EQ(texts.size(), 2u) << log.Dump();
    EXPECT_EQ(texts[0],
              "TTS DEBUGGING - Checkpoint: EngineSayCalled  goal dist:500, dist now: 420, sentence: turn left, "
              "dT: 5000");
    EXPECT_EQ(texts[1], "TTS DEBUGGING - Checkpoint: Unknown  goal dist:500, dist now: 380, sentence: N/A, dT: 250");
}

TEST_F(TtsDebugHelperTest, MissingDistanceModelIsReportedAtUiReady) {
    Set("distance_logging", true);
    test_support::LOG_CAPTURE log("vg");
    TTS_DEBUG_HELPER* helper = Start();
    EXPECT_EQ(log.Count("vg", 1, "navigation.distance_to_maneuver model not found or has invalid type"), 1)
        << log.Dump();
    log.Clear();
    // With no model to read, a checkpoint stays silent even though distance logging is on.
    helper->Checkpoint(1, nullptr);
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(TtsDebugHelperTest, ProfilingAddsUpTimers) {
    Set("profiling", true);
    test_support::LOG_CAPTURE log("vg");
    TTS_DEBUG_HELPER* helper = Start();
    EXPECT_TRUE(helper->IsProfiling());
    thread_test::FAKE_CLOCK clock(1000);
    helper->BeginMemoryTime();
    clock.Advance(30);
    helper->EndMemoryTime();
    helper->BeginFileTime();
    clock.Advance(7);
    helper->EndFileTime();
    // A second begin and end pair adds to the file total instead of replacing it: 7 + 5 = 12.
    // Memory time is kept apart, at 30.
    helper->BeginFileTime();
    clock.Advance(5);
    helper->EndFileTime();
    log.Clear();
    helper->LogProfiling("SetLanguageAndVoice");
    helper->ResetProfiling();
    helper->LogProfiling("after reset");
    EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                               "TTS DEBUGGING - Profiling: SetLanguageAndVoice :  memoryTime:30, fileIOTime: 12",
                               "TTS DEBUGGING - Profiling: after reset :  memoryTime:0, fileIOTime: 0"}));
}

}  // namespace
}  // namespace speech_test
