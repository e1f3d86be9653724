// Test tools for speech: a recording sound graph whose "soundsystem" is the
// thread server's real framework thread (queued files and bridges finish by
// their done callbacks on it), a synthesising engine driven by the test, a
// voice package over a device folder with external-content archives, a
// say-done functor that counts, and a fixture with the file system, the
// configuration server and the preload store.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/config_file.h"
#include "config/sysconfig.h"
#include "drivers/speech/speech_request.h"
#include "drivers/speech/tts_controller.h"
#include "kvcore/interface/iovu_sound_graph.h"
#include "kvcore/interface/itts_controller.h"
#include "kvcore/interface/itts_engine.h"
#include "kvcore/interface/voice_package.h"
#include "tests/filesys/gated_roots_test_support.h"

namespace speech_test {

using gated_roots_test::Narrow;
using gated_roots_test::Wide;

class FAKE_BRIDGE;

// Registered as the sound graph of the test program.
class FAKE_SOUND_GRAPH : public SOUND_SYSTEM::IOVU_SOUND_GRAPH {
public:
    struct PLAYED {
        int32_t kind;
        std::string content;
        uint32_t flags;
    };

    FAKE_SOUND_GRAPH();
    ~FAKE_SOUND_GRAPH() override;

    SOUND_SYSTEM::SOUND_BRIDGE* CreateBridge(ITTS_CONTROLLER* controller) override;
    bool Play(int32_t queue, int32_t kind, FILE_STREAM* stream, uint32_t flags,
              SOUND_SYSTEM::SOUND_DONE_CALLBACK* done) override;
    void Stop(int32_t queue) override;
    void StopQueue(SOUND_SYSTEM::SOUND_QUEUE* queue, int32_t flags, int32_t reason) override;
    void SetCompressorSettings(int32_t, const DYNAMIC_COMPRESSOR_SETTINGS&) override {}
    void SetCompressorEnabled(int32_t, bool) override {}

    // Finishes everything queued and every started bridge: their callbacks
    // run on the sound thread.
    void FinishAll();
    std::vector<PLAYED> Played();
    // What happened to bridges and queues, in order ("end input", "start",
    // "release", "stop queue 0 4", "stop 1").
    std::vector<std::string> Events();
    void Record(const std::string& event);
    int32_t BridgesMade() const { return bridgesMade_.load(); }

    // Queued files finish by themselves (on the sound thread) unless held.
    std::atomic<bool> holdFiles{false};
    // CreateBridge answers null.
    std::atomic<bool> refuseBridges{false};

private:
    void Finish(SOUND_SYSTEM::SOUND_DONE_CALLBACK* done);

    std::mutex lock_;
    std::vector<PLAYED> played_;
    std::vector<std::string> events_;
    std::vector<SOUND_SYSTEM::SOUND_DONE_CALLBACK*> held_;
    std::vector<std::unique_ptr<FAKE_BRIDGE>> bridges_;
    std::atomic<int32_t> bridgesMade_{0};
};

// The graph made by the repository, or null.
FAKE_SOUND_GRAPH* GetFakeGraph();

// Registered as ITTS_ENGINE "TEST_SYNTH_ENGINE" (destroyed at its last
// release): records what the controller asks; the test ends sentences.
class FAKE_SYNTH_ENGINE : public ITTS_ENGINE {
public:
    FAKE_SYNTH_ENGINE();
    ~FAKE_SYNTH_ENGINE() override;

    int32_t SetParameter(int32_t a, int32_t b) override { return a + b; }
    bool SetLanguageAndVoice(VOICE_PACKAGE*) override { return true; }
    bool Say(ITTS_CONTROLLER* controller, const SPEECH_REQUEST& request) override;
    bool IsSayable(const WSTRING&) override { return true; }
    void Stop() override {
        {
            std::lock_guard<std::mutex> guard(lock);
            stops.fetch_add(1);
        }
        stopped.notify_all();
    }
    bool SetRaisedPriority(bool raised) override;
    int32_t IsPrerecorded() override { return 0; }
    int32_t GetSampleRate() override { return sampleRate.load(); }
    int32_t SetOption(int32_t value) override { return value; }
    void GetVoiceInfo(WSTRING* out) override { *out = WSTRING(); }
    void GetEngineName(WSTRING* out) override { *out = WSTRING::ConstructLiteral(u"synth"); }
    void GetEngineNames(std::map<uint32_t, WSTRING>*) override {}
    bool ApplyVoiceSetting0(int32_t) override { return true; }
    bool ApplyVoiceSetting1(int32_t) override { return true; }
    int32_t ReplaceRandomWords(WSTRING*) override { return 0; }
    bool LoadVariants(VOICE_PACKAGE*) override { return true; }

    std::atomic<ITTS_CONTROLLER*> controller{nullptr};
    std::atomic<int32_t> sampleRate{16000};
    std::atomic<int32_t> says{0};
    std::atomic<int32_t> stops{0};
    std::mutex lock;
    // Told of each stop, under `lock`.
    std::condition_variable stopped;
    std::vector<bool> raised;
};

// The synthesising engine while it exists, or null.
FAKE_SYNTH_ENGINE* GetFakeSynth();
int32_t SynthEnginesAlive();

// A voice package over a device folder: "audio/" and "config/" below it,
// external content for the marker "#" in "<folder>/external" (archives
// "NN.zip" opened as "NN.zip/<phrase>.<ext>").
class FAKE_VOICE : public VOICE_PACKAGE {
public:
    explicit FAKE_VOICE(const std::string& deviceFolder);
    ~FAKE_VOICE() override;

    bool Load() override {
        loads.fetch_add(1);
        return true;
    }
    WSTRING GetIdText() override { return Wide(id); }
    WSTRING GetDescription() override { return Wide(description); }
    int32_t GetNumericId() override { return numericId; }
    ROOTDIR* GetContentRoot() override { return content_.get(); }
    ROOTDIR* GetExternalContent(char16_t marker) override;
    WSTRING GetMarkerCharacters() override { return Wide(markers); }
    bool HasRandomVariants() override { return variants; }
    int32_t GetEngineSetting(int32_t index) override { return index; }

    std::string id = "eng-kate";
    std::string description = "English - Kate";
    int32_t numericId = 7;
    std::string markers = "#";
    bool variants = false;
    bool hasExternal = true;
    std::atomic<int32_t> loads{0};

private:
    std::unique_ptr<ROOTDIR> content_;
    std::unique_ptr<ROOTDIR> external_;
};

// A say-done functor that counts its calls and its destruction.
class COUNTING_FUNCTOR : public SAY_DONE_FUNCTOR {
public:
    COUNTING_FUNCTOR(std::atomic<int32_t>* calls, std::atomic<int32_t>* destroyed)
        : calls_(calls), destroyed_(destroyed) {}
    ~COUNTING_FUNCTOR() override { destroyed_->fetch_add(1); }
    void Invoke() override { calls_->fetch_add(1); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::atomic<int32_t>* calls_;
    std::atomic<int32_t>* destroyed_;
};

// The states of every controller destroyed while a DESTROY_RECORD exists,
// by id, with how often each was destroyed.
class DESTROY_RECORD {
public:
    DESTROY_RECORD();
    ~DESTROY_RECORD();
    int32_t Count(int32_t id) const;
    int32_t Total() const;
    TTS_CONTROLLER::STATES States(int32_t id) const;
    // The name of the framework thread it was destroyed on ("?" for none).
    std::string Thread(int32_t id) const;
};

class SpeechTest : public gated_roots_test::GatedRootsTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new controller of the server for the engine.
    TTS_CONTROLLER* NewController(ITTS_ENGINE* engine);
    // The prerecorded engine through the factory (one reference, released
    // at TearDown).
    ITTS_ENGINE* Prerecorded();
    ITTS_ENGINE* Synth();
    // Pumps the main thread until the controller of that id is destroyed.
    bool WaitDestroyed(int32_t id) {
        return PumpUntil([&]() { return destroyed_.Count(id) > 0; });
    }

    // Called by SetUp before the sound graph is made: a fixture that prefers
    // another implementation (the program's own) answers true.
    virtual bool ChooseSoundGraph() { return false; }

    // Sets a key of the configuration's settings layer.
    void Setting(const std::string& section, const std::string& key, const std::string& value);

    std::unique_ptr<SYSCONFIG> sysconfig_;
    CONFIG_FILE* settings_ = nullptr;  // owned by the server
    WORKER_THREAD* sound_ = nullptr;
    FAKE_SOUND_GRAPH* graph_ = nullptr;  // null when ChooseSoundGraph picks another
    DESTROY_RECORD destroyed_;
    std::vector<ITTS_ENGINE*> engines_;
    SERVICE_OBJECT* controllerServer_ = nullptr;
    SERVICE_OBJECT* engineFactory_ = nullptr;
    SERVICE_OBJECT* graphService_ = nullptr;
    SERVICE_OBJECT* rootDirFactory_ = nullptr;
    SERVICE_OBJECT* cache_ = nullptr;
};

}  // namespace speech_test
