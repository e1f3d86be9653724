/*
 * Fills a sound configuration from the settings, lets the named profile supply what the keys left
 * open, and maps a volume channel name back to its sound type. The order inside Read matters:
 * sizes are turned from kilobytes into bytes before the profile is applied, and the profile
 * recognises an open value by its sentinel. Queue thresholds and compressor settings follow and do
 * not depend on the profile.
 */
#include "drivers/sound/sound_configuration.h"

#include <algorithm>
#include <string>

#include "config/config_getters.h"
#include "drivers/sound/dynamic_compressor_section.h"
#include "drivers/sound/sound_settings.h"

namespace {

struct SOUND_PROFILE {
    const char16_t* name;
    int32_t sampleRate;
    int32_t channels;
    int32_t bufferSize;
    int32_t poolSize;
    int32_t blockSize;
    int32_t resamplerQuality;
};

constexpr SOUND_PROFILE PROFILES[] = {
    {u"minimum", 22050, 1, 2048, 262144, 4096, 0},
    {u"medium", 22050, 1, 2048, 524288, 4096, 0},
    {u"maximum", 44100, 2, 4096, 2097152, 8192, 3},
    {u"custom", 44100, 1, 4096, 1048576, 8192, 3},
};

// Kilobytes as bytes, held within 32 bits.
int32_t KilobytesToBytes(int32_t kilobytes) {
    // The product is formed in 64 bits before clamping: 2097152 KB would be 2147483648 bytes, one
    // past INT32_MAX, and gives 2147483647. Zero stays zero, so ApplyProfile still sees an unset
    // size.
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t(kilobytes) * 1024, INT32_MIN, INT32_MAX));
}

// The sentinel differs by field: -1, 0 or -2. With "medium", an unset pool becomes 524288 bytes,
// while a configured 256 KB arrives as 262144 and stays. An unknown profile name leaves the
// sentinels in place.
void ApplyProfile(SOUND_CONFIGURATION& configuration) {
    for (const SOUND_PROFILE& profile : PROFILES) {
        if (configuration.profile.CompareNoCase(profile.name) != 0) continue;
        if (configuration.sampleRate == -1) configuration.sampleRate = profile.sampleRate;
        if (configuration.channels == -1) configuration.channels = profile.channels;
        if (configuration.bufferSize == 0) configuration.bufferSize = profile.bufferSize;
        if (configuration.poolSize == 0) configuration.poolSize = profile.poolSize;
        if (configuration.blockSize == 0) configuration.blockSize = profile.blockSize;
        if (configuration.resamplerQuality == -2) configuration.resamplerQuality = profile.resamplerQuality;
        return;
    }
}

}  // namespace

void SOUND_CONFIGURATION::Read() {
    using namespace sound_settings;
    profile = PROFILE.Read();
    sampleRate = DEVICE_RATE.Read();
    channels = DEVICE_CHANNELS.Read();
    bitsPerSample = DEVICE_BITS.Read();
    bufferSize = DEVICE_BUFFER_SIZE.Read();
    bufferCount = DEVICE_BUFFER_COUNT.Read();
    poolSize = KilobytesToBytes(POOL_SIZE_KB.Read());
    blockSize = KilobytesToBytes(BLOCK_SIZE_KB.Read());
    resamplerQuality = RESAMPLER_QUALITY.Read();
    working = WORKING.Read();

    ApplyProfile(*this);

    for (SOUND_QUEUE_THRESHOLDS& queue : queues) {
        const std::string group(queue.group);
        // Effect, alarm and ding share the group "fx", so "bc_pre_fx" applies to all three.
        queue.preFill = GetConfigInt(SECTION, ("bc_pre_" + group).c_str(), queue.preFill);
        queue.maximum = GetConfigInt(SECTION, ("bc_max_" + group).c_str(), queue.maximum);
    }

    compressorSwitchesOnUi = COMPRESSOR_SWITCHES_ON_UI.Read();
    const char* const compressorSections[2] = {"dynamiccompressor", "guidancecompressor"};
    for (int32_t i = 0; i < 2; ++i) {
        const DYNAMIC_COMPRESSOR_SECTION section = ReadDynamicCompressorSection(compressorSections[i]);
        compressors[i] = section.settings;
        compressorForcedOn[i] = section.forcedOn;
    }
}

int32_t SoundTypeOfVolumeChannel(const CSTRING& name) {
    // Answered before the table is searched, so that an empty name cannot match the silence type,
    // which has no volume channel.
    if (name.GetLength() <= 0) return -1;
    const std::string text(name.GetText(), size_t(name.GetLength()));
    for (int32_t type = 0; type < SOUND_TYPE_COUNT; ++type)
        if (text == SOUND_TYPE_VOLUME_CHANNELS[type]) return type;
    return -1;
}
