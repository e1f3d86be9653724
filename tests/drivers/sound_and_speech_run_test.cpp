// The program's sound system and its prerecorded speech engine in one run
// through the director's phases, on the null device with "log_audio": a
// WAV file and a spoken sentence reach "ovu_sound.wav" sample for sample,
// and the close waits for the device before NoMoreInput.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/sound/iwaveout_device_creator.h"
#include "drivers/sound/sound_system.h"
#include "drivers/sound/waveout_device.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "kvcore/interface/ifilesys.h"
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

}  // namespace sound_and_speech_run_test
