// The playback manager's fixture: the main loop with the director, the
// system models of the sound node that the manager watches, recording
// muting devices and a capture of the "timedomain" channel.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "databind/value_models.h"
#include "services/playback/external_playback_manager.h"
#include "tests/kvcore/main_loop_test_support.h"
#include "tests/support/log_capture.h"

namespace playback_test {

// Records "Mute" and "Unmute"; with `autoReport` it reports the new state
// at once, as a device whose work is done immediately.
class RECORDING_DEVICE : public MUTING_DEVICE {
public:
    explicit RECORDING_DEVICE(int32_t delay = 0, bool autoReport = false) : delay_(delay), autoReport_(autoReport) {}
    void Mute() override {
        calls.push_back("Mute");
        if (autoReport_) SetMuted(1);
    }
    void Unmute() override {
        calls.push_back("Unmute");
        if (autoReport_) SetMuted(0);
    }
    int32_t GetMutingDelay() override { return delay_; }

    std::vector<std::string> calls;

private:
    int32_t delay_;
    bool autoReport_;
};

class PlaybackTest : public main_loop_test::MainLoopDirectorTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The manager through the repository (made on the first call).
    EXTERNAL_PLAYBACK_MANAGER* Manager();
    // "sound.os_muted", "sound.os_volume" (5) and "sound.effects_muted".
    void PublishSoundModels();
    // Lets the director walk to Running: the settings are read at Startup
    // and the sound models looked up at UIReady.
    void StartToRunning();
    EBP_CLIENT_HANDLE Register(const char* channel, bool voice = true);
    // A model of the system's model tree.
    IMODEL* Model(int32_t kind, const char* path);
    void Invoke(const char* path, const char16_t* argument = nullptr);

    std::unique_ptr<test_support::LOG_CAPTURE> capture_;
    SERVICE_OBJECT* manager_ = nullptr;
    BOOL_VALUE_MODEL osMuted_;
    INT_VALUE_MODEL osVolume_;
    BOOL_VALUE_MODEL effectsMuted_;
    bool published_ = false;
};

}  // namespace playback_test
