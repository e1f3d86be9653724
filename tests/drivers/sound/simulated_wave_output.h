// A simulated wave-output driver for the device tests: installed as the
// platform's backend while it exists, it plays written headers in real
// time on the manual thread's clock (bytes ÷ average bytes per second),
// marks each done and notifies as the driver would, and can be told to
// fail: opening, preparing (invalid handle once or always), writing. It
// lists the product names it is given.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/wave_output.h"
#include "tests/drivers/sound/manual_thread.h"

namespace sound_test {

class SIMULATED_WAVE_OUTPUT : public platform::WAVE_OUTPUT_BACKEND {
public:
    explicit SIMULATED_WAVE_OUTPUT(MANUAL_THREAD* thread);
    ~SIMULATED_WAVE_OUTPUT() override;

    uint32_t Open(platform::HWAVEOUT* stream, uint32_t device, const platform::WAVE_FORMAT& format) override;
    uint32_t OpenNotifying(platform::HWAVEOUT* stream, uint32_t device, const platform::WAVE_FORMAT& format,
                           const platform::WAVE_OUT_NOTIFY& notify) override;
    uint32_t Prepare(platform::HWAVEOUT stream, platform::WAVE_HEADER* header) override;
    uint32_t Unprepare(platform::HWAVEOUT stream, platform::WAVE_HEADER* header) override;
    uint32_t Write(platform::HWAVEOUT stream, platform::WAVE_HEADER* header) override;
    uint32_t Reset(platform::HWAVEOUT stream) override;
    uint32_t Close(platform::HWAVEOUT stream) override;
    uint32_t DeviceCount() override { return uint32_t(productNames.size()); }
    uint32_t GetCaps(uint32_t device, platform::WAVE_OUT_CAPS* caps) override;
    bool HasAudioDevice() override { return realDevice; }

    struct OPENED {
        uint32_t device;
        std::vector<uint8_t> format;  // the record as passed: 18 bytes plus its extra size
        uint32_t notifyFlags;
    };

    // Faults.
    bool openFails = false;
    int32_t invalidPrepares = 0;  // answers MMSYSERR_INVALHANDLE this often; -1 always
    bool writeFails = false;
    // The devices.
    std::vector<std::u16string> productNames{u"Simulated output"};
    bool realDevice = true;

    // What happened.
    std::vector<OPENED> opens;
    int32_t closes = 0;
    int32_t resets = 0;
    int32_t unprepares = 0;
    int32_t OpenStreams() const { return int32_t(streams_.size()); }
    // Headers written and not yet played, over all streams.
    int32_t Queued() const;

private:
    struct STREAM;
    void Step(uint32_t now);
    STREAM* Find(platform::HWAVEOUT handle) const;

    MANUAL_THREAD* thread_;
    std::vector<std::unique_ptr<STREAM>> streams_;
    platform::WAVE_OUTPUT_BACKEND* previous_;
};

}  // namespace sound_test
