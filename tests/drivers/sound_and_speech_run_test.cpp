// The program's sound system and its speech engines in one run through the
// director's phases, on the null device with "log_audio": a WAV file and a
// prerecorded sentence, or a sentence a synthesising engine renders on its
// own thread through the speech bridge, reach "ovu_sound.wav" sample for
// sample, and the close waits for the device before NoMoreInput.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/sound_system.h"
#include "drivers/sound/tts_presay_queue.h"
#include "drivers/sound/waveout_device.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
#include "platform/wait.h"
#include "tests/drivers/sound/sound_system_fixture.h"
#include "tests/drivers/speech/speech_test_support.h"

namespace sound_and_speech_run_test {

using speech_test::COUNTING_FUNCTOR;
using speech_test::FAKE_VOICE;

// Distinct non-zero samples for each sound, so that each is found alone.
std::vector<int16_t> Wave(size_t count, int32_t step) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(1000 + (int32_t(i) * step) % 20000);
    return samples;
}

// What the mixer makes of a sample at full volume: (sample × 65535) >> 16.
std::vector<int16_t> AtFullVolume(const std::vector<int16_t>& samples) {
    std::vector<int16_t> gained;
    for (int16_t sample : samples) gained.push_back(static_cast<int16_t>((int64_t(sample) * 65535) >> 16));
    return gained;
}

class SoundAndSpeechRunTest : public speech_test::SpeechTest {
protected:
    bool ChooseSoundGraph() override {
        repository_->RemoveImplementation(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME().text, "FAKE_SOUND_GRAPH");
        repository_->PreferImplementation(SOUND_SYSTEM::IOVU_SOUND_GRAPH::NAME(), "OVU_SOUND_GRAPH");
        repository_->PreferImplementation(SOUND_SYSTEM::IWAVEOUT_DEVICE_CREATOR::NAME(), "WAVEOUT_DEVICE_CREATOR_NULL");
        return true;
    }
    // The program's folder as "app" and "root", "log_audio" on; the graph
    // running.
    SOUND_SYSTEM::OVU_SOUND_GRAPH* RunToRunning() {
        device_.MakeFolder("/app");
        GetStandardRootSlots().app->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\app"), false, false),
                                          100);
        static_cast<IFILESYS*>(fileSystem_)
            ->GetRoot("root")
            ->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\app"), false, false), 100);
        Setting("sound", "log_audio", "1");
        auto* system = dynamic_cast<SOUND_SYSTEM::OVU_SOUND_GRAPH*>(graphService_);
        if (system == nullptr) return nullptr;
        director_->Start();
        if (!PumpToPhase(PHASE_RUNNING) || !system->IsRunning()) return nullptr;
        return system;
    }
    void Close() {
        director_->RequestClose(0, 0);
        EXPECT_TRUE(PumpToPhase(PHASE_NO_MORE_INPUT)) << "phase " << Phase();
    }
    // Closes the run; the samples of the audio log.
    std::vector<int16_t> CloseAndReadLog() {
        Close();
        const std::string log = device_.Read("/app/ovu_sound.wav");
        EXPECT_GT(log.size(), 44u);
        std::vector<int16_t> logged(log.size() > 44 ? (log.size() - 44) / 2 : 0);
        if (!logged.empty()) std::memcpy(logged.data(), log.data() + 44, logged.size() * 2);
        return logged;
    }
};

// Renders the chunks into the controller from a thread of its own, each
// once the controller's event lets it, then ends the sentence; stops early
// once the engine was told to stop.
class ENGINE_THREAD {
public:
    ENGINE_THREAD(ITTS_CONTROLLER* controller, std::vector<std::vector<int16_t>> chunks, bool untilStopped)
        : thread_([this, controller, chunks, untilStopped] {
              speech_test::FAKE_SYNTH_ENGINE* engine = speech_test::GetFakeSynth();
              for (size_t i = 0; !untilStopped ? i < chunks.size() : true; ++i) {
                  if (engine && engine->stops.load() > 0) break;
                  // An endless sentence waits for its stop after a few
                  // chunks: once the speech plays, nothing holds it back,
                  // and a busy machine must not let it fill the heap.
                  if (untilStopped && engine && fed_.load() >= MAX_UNSTOPPED_CHUNKS) {
                      std::unique_lock<std::mutex> hold(engine->lock);
                      engine->stopped.wait_for(hold, std::chrono::milliseconds(20),
                                               [engine] { return engine->stops.load() > 0; });
                      --i;
                      if (quit_.load()) break;
                      continue;
                  }
                  if (platform::WaitForSingleObject(controller->GetEvent(), 20) != platform::WAIT_OBJECT_0) {
                      --i;
                      if (quit_.load()) break;
                      continue;
                  }
                  const std::vector<int16_t>& chunk = chunks[i % chunks.size()];
                  controller->PutSamples(chunk.data(), uint32_t(chunk.size()));
                  fed_.fetch_add(1);
              }
              controller->SayEnded();
          }) {}
    ~ENGINE_THREAD() {
        quit_.store(true);
        thread_.join();
    }
    int32_t Fed() const { return fed_.load(); }

private:
    static constexpr int32_t MAX_UNSTOPPED_CHUNKS = 64;
    std::atomic<bool> quit_{false};
    std::atomic<int32_t> fed_{0};
    std::thread thread_;
};

TEST_F(SoundAndSpeechRunTest, AWavFileAndAPrerecordedSentenceReachTheAudioLog) {
    device_.MakeFolder("/app");
    GetStandardRootSlots().app->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\app"), false, false),
                                      100);
    static_cast<IFILESYS*>(fileSystem_)
        ->GetRoot("root")
        ->Mount(new WRITABLE_OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\app"), false, false), 100);
    Setting("sound", "log_audio", "1");
    const std::vector<int16_t> chime = Wave(3000, 37), turn = Wave(2500, 53), left = Wave(1800, 71);
    device_.Write("/app/chime.wav", sound_system_test::WavBytes(chime));
    device_.Write("/voice/audio/turn.wav", sound_system_test::WavBytes(turn));
    device_.Write("/voice/audio/left.wav", sound_system_test::WavBytes(left));
    FAKE_VOICE voice("/voice");

    auto* system = dynamic_cast<SOUND_SYSTEM::OVU_SOUND_GRAPH*>(graphService_);
    ASSERT_NE(system, nullptr);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING)) << "phase " << Phase();
    ASSERT_TRUE(system->IsRunning());

    sound_system_test::DONE_LOG chimed;
    system->PlayFile(SOUND_TYPE_EFFECT, WSTRING::ConstructLiteral(u"chime.wav"),
                     CSTRING::ConstructLiteral("root"), 0, new sound_system_test::DONE(chimed, main_, sound_));
    ASSERT_TRUE(PumpUntil([&chimed] { return chimed.calls.load() == 1; }));
    EXPECT_EQ(chimed.onMain.load(), 1);

    ITTS_ENGINE* engine = Prerecorded();
    ASSERT_NE(engine, nullptr);
    ASSERT_TRUE(engine->SetLanguageAndVoice(&voice));
    TTS_CONTROLLER* controller = NewController(engine);
    const int32_t id = controller->GetId();
    std::atomic<int32_t> said{0};
    std::atomic<int32_t> functors{0};
    controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&said, &functors));
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), speech_test::Wide("_ turn left")));
    controller->Say();
    ASSERT_TRUE(WaitDestroyed(id));
    EXPECT_EQ(said.load(), 1);

    // The close waits for the device's last buffers, then the log is whole.
    director_->RequestClose(0, 0);
    ASSERT_TRUE(PumpToPhase(PHASE_NO_MORE_INPUT)) << "phase " << Phase();
    EXPECT_FALSE(system->IsRunning());
    EXPECT_EQ(WAVEOUT_DEVICE::CountReleased(sound_), 0);

    const std::string log = device_.Read("/app/ovu_sound.wav");
    ASSERT_GT(log.size(), 44u);
    uint32_t dataBytes = 0;
    std::memcpy(&dataBytes, log.data() + 40, 4);
    EXPECT_EQ(dataBytes, log.size() - 44);
    std::vector<int16_t> logged((log.size() - 44) / 2);
    std::memcpy(logged.data(), log.data() + 44, logged.size() * 2);
    // Whole device buffers of 2048 frames, each sound in order and intact.
    EXPECT_EQ(logged.size() % 2048, 0u);
    auto at = logged.begin();
    for (const std::vector<int16_t>* sound : {&chime, &turn, &left}) {
        const std::vector<int16_t> expected = AtFullVolume(*sound);
        at = std::search(at, logged.end(), expected.begin(), expected.end());
        ASSERT_NE(at, logged.end()) << "sound of " << sound->size() << " samples";
        at += long(expected.size());
    }
}

TEST_F(SoundAndSpeechRunTest, ASynthesisedSentenceFlowsThroughTheBridgeIntoTheAudioLogInOrder) {
    SOUND_SYSTEM::OVU_SOUND_GRAPH* system = RunToRunning();
    ASSERT_NE(system, nullptr);
    ITTS_ENGINE* engine = Synth();
    ASSERT_NE(engine, nullptr);
    speech_test::GetFakeSynth()->sampleRate.store(22050);
    TTS_CONTROLLER* controller = NewController(engine);
    const int32_t id = controller->GetId();
    std::atomic<int32_t> said{0};
    std::atomic<int32_t> functors{0};
    controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&said, &functors));
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), speech_test::Wide("turn left")));
    std::vector<std::vector<int16_t>> chunks;
    for (int32_t i = 0; i < 9; ++i) chunks.push_back(Wave(1700 + size_t(i) * 100, 13 + i * 6));
    {
        // The engine renders ahead while the controller has not started yet.
        ENGINE_THREAD thread(controller, chunks, false);
        ASSERT_TRUE(PumpUntil([&thread] { return thread.Fed() >= 3; }));
        controller->Say();
        ASSERT_TRUE(WaitDestroyed(id));
    }
    EXPECT_EQ(said.load(), 1);
    EXPECT_EQ(functors.load(), 1);
    EXPECT_EQ(speech_test::GetFakeSynth()->stops.load(), 0);

    const std::vector<int16_t> logged = CloseAndReadLog();
    std::vector<int16_t> expected;
    for (const auto& chunk : chunks) {
        const std::vector<int16_t> gained = AtFullVolume(chunk);
        expected.insert(expected.end(), gained.begin(), gained.end());
    }
    EXPECT_NE(std::search(logged.begin(), logged.end(), expected.begin(), expected.end()), logged.end())
        << "the sentence in order, sample for sample";
}

// The client's stop while the speech plays: the controller holds the
// graph while it stops the bridge's queue, the bridge tells it the sound
// side stopped, the engine is stopped and the sentence ends once.
TEST_F(SoundAndSpeechRunTest, AStopWhileTheSynthesisedSpeechPlaysEndsTheSentenceOnce) {
    ASSERT_NE(RunToRunning(), nullptr);
    ITTS_ENGINE* engine = Synth();
    ASSERT_NE(engine, nullptr);
    speech_test::GetFakeSynth()->sampleRate.store(16000);
    TTS_CONTROLLER* controller = NewController(engine);
    const int32_t id = controller->GetId();
    std::atomic<int32_t> said{0};
    std::atomic<int32_t> functors{0};
    controller->SetSayDoneFunctor(new COUNTING_FUNCTOR(&said, &functors));
    controller->PrepareToSay(SPEECH_REQUEST(0, CSTRING(), speech_test::Wide("a long sentence")));
    {
        ENGINE_THREAD thread(controller, {Wave(1600, 17)}, true);
        controller->Say();
        ASSERT_TRUE(PumpUntil([&thread] { return thread.Fed() >= 12; }));
        controller->Stop_ByTTSManager();
        ASSERT_TRUE(WaitDestroyed(id));
    }
    EXPECT_EQ(said.load(), 1);
    EXPECT_GE(speech_test::GetFakeSynth()->stops.load(), 1);
    EXPECT_EQ(TTS_PRESAY_QUEUE::GetLiveCount(), 0);
    Close();
}

}  // namespace sound_and_speech_run_test
