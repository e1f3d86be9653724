// Tools of the muting device tests: an external playback manager that only
// records how often its devices report a change, a wave output that
// records the stream and fails on demand, and a window that records the
// messages the external device sends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kvcore/interface/iexternal_playback_manager.h"
#include "platform/wave_output.h"
#include "platform/window_types.h"

namespace muting_test {

class RECORDING_OWNER : public IEXTERNAL_PLAYBACK_MANAGER {
public:
    void RegisterChannel(EBP_CLIENT_HANDLE*, const CSTRING&, bool) override {}
    void SetMuteRequest(const EBP_CLIENT_HANDLE&, bool) override {}
    void MuteFor(int32_t) override {}
    bool IsMuted(const EBP_CLIENT_HANDLE*) override { return false; }
    void SetMuteListener(const EBP_CLIENT_HANDLE&, std::unique_ptr<EBP_MUTE_LISTENER>) override {}
    int32_t GetMutingDelay() override { return 0; }
    void AddMutingDevice(MUTING_DEVICE* device) override { device->AttachManager(this); }
    void RemoveMutingDevice(MUTING_DEVICE* device) override { device->DetachManager(); }
    void MuteStateChanged() override { ++changes; }

    int changes = 0;
};

// Installed while it exists.
class RECORDING_WAVE_OUTPUT : public platform::WAVE_OUTPUT_BACKEND {
public:
    RECORDING_WAVE_OUTPUT();
    ~RECORDING_WAVE_OUTPUT() override;

    uint32_t Open(platform::HWAVEOUT* stream, uint32_t device, const platform::WAVE_FORMAT& format) override;
    uint32_t Prepare(platform::HWAVEOUT stream, platform::WAVE_HEADER* header) override;
    uint32_t Unprepare(platform::HWAVEOUT stream, platform::WAVE_HEADER* header) override;
    uint32_t Write(platform::HWAVEOUT stream, platform::WAVE_HEADER* header) override;
    uint32_t Reset(platform::HWAVEOUT stream) override;
    uint32_t Close(platform::HWAVEOUT stream) override;

    // The operation ("Open", "Prepare", "Write") that fails, if any.
    std::string failing;
    std::vector<std::string> calls;
    platform::WAVE_FORMAT format = {};
    platform::WAVE_HEADER written = {};
    std::vector<int16_t> samples;  // the written buffer, copied
    int open = 0;                  // streams open now

private:
    platform::WAVE_OUTPUT_BACKEND* previous_;
    int32_t handles_[4] = {};
};

// A top-level window with the given title whose messages are recorded.
class RECORDING_WINDOW {
public:
    explicit RECORDING_WINDOW(const char16_t* title);
    ~RECORDING_WINDOW();
    platform::HWND Handle() const { return window_; }
    // "message,wParam,lParam" of the messages from 0x400 up.
    static std::vector<std::string>& Messages();

private:
    platform::HWND window_ = nullptr;
};

}  // namespace muting_test
