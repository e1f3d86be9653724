// Test tools for the sound graph's ground: a format registry and a pool of
// their own, buffers made from sample values, a play request that records
// its completions, and the configuration server with a layer the test
// fills for section "sound".
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drivers/sound/sound_buffer.h"
#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_format.h"
#include "drivers/sound/sound_format_registry.h"
#include "drivers/sound/sound_request.h"

class CONFIG_FILE;
class SYSCONFIG;

namespace sound_test {

class SOUND_KIT {
public:
    const SOUND_FORMAT* Format(int32_t rate, uint16_t channels, int32_t type, int32_t framesPerBuffer = 0) {
        SOUND_FORMAT_DESCRIPTION description;
        description.rate = rate;
        description.channels = channels;
        description.sampleType = type;
        description.framesPerBuffer = framesPerBuffer;
        return registry.GetFormat(description);
    }
    const SOUND_FORMAT* S16(uint16_t channels) { return Format(22050, channels, SAMPLE_S16); }

    template <typename T>
    SOUND_BUFFER_OWNER Make(const SOUND_FORMAT* format, const std::vector<T>& values) {
        return pool.AllocData(format, values.data(), static_cast<int32_t>(values.size() * sizeof(T)));
    }
    SOUND_BUFFER_OWNER Control(int32_t kind, SOUND_REQUEST* payload = nullptr) {
        SOUND_BUFFER_OWNER message = pool.AllocControl(kind);
        message->payload = payload;
        return message;
    }

    SOUND_FORMAT_REGISTRY registry;
    SOUND_BUFFER_POOL pool;
};

template <typename T>
std::vector<T> Values(const SOUND_BUFFER& buffer) {
    std::vector<T> values(static_cast<size_t>(buffer.size) / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), buffer.data, values.size() * sizeof(T));
    return values;
}

class RECORDING_REQUEST : public SOUND_REQUEST {
public:
    ~RECORDING_REQUEST() override = default;
    void Complete(int32_t tag) override { tags.push_back(tag); }
    std::vector<int32_t> tags;
};

// The configuration server, with one layer for the test's settings.
class SOUND_SETTINGS {
public:
    SOUND_SETTINGS();
    ~SOUND_SETTINGS();
    void Set(const std::string& key, const std::string& value);

private:
    std::unique_ptr<SYSCONFIG> config_;
    CONFIG_FILE* layer_;  // owned by the server
};

}  // namespace sound_test
