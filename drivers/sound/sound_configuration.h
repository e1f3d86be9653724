// SOUND_CONFIGURATION: the device format, the buffer pool and the queue
// thresholds of the sound graph, as the sound system reads them from
// section "sound" when it builds the graph (Read). A profile ("config":
// "minimum", "medium", "maximum" or "custom", any case) fills what the keys
// left unset.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "drivers/sound/dynamic_compressor_settings.h"

// The playback groups; every play request, volume and mute names one.
enum SOUND_TYPE : int32_t {
    SOUND_TYPE_EFFECT = 0,
    SOUND_TYPE_SPEECH = 1,
    SOUND_TYPE_GUIDANCE = 2,
    SOUND_TYPE_ALARM = 3,
    SOUND_TYPE_DING = 4,
    SOUND_TYPE_SILENCE = 5,
};
constexpr int32_t SOUND_TYPE_COUNT = 6;

// The mixer channels each sound type plays on, in the order a type's
// requests take them.
struct SOUND_CHANNEL_OF_TYPE {
    int32_t channel;
    SOUND_TYPE type;
};
constexpr SOUND_CHANNEL_OF_TYPE SOUND_CHANNEL_TYPES[] = {
    {0, SOUND_TYPE_EFFECT}, {1, SOUND_TYPE_EFFECT}, {2, SOUND_TYPE_EFFECT}, {5, SOUND_TYPE_ALARM},
    {6, SOUND_TYPE_DING},   {4, SOUND_TYPE_GUIDANCE}, {3, SOUND_TYPE_SPEECH}, {7, SOUND_TYPE_SILENCE}};
// The one channel of the silence type.
constexpr int32_t SOUND_SILENCE_CHANNEL = 7;

// The volume channel of each sound type; the silence type has none.
constexpr const char* SOUND_TYPE_VOLUME_CHANNELS[SOUND_TYPE_COUNT] = {"vmc_effect", "vmc_voice", "vmc_voice",
                                                                      "vmc_alarmeffect", "vmc_ding", ""};
// The first sound type whose volume channel is `name` ("vmc_voice" gives
// the speech type); -1 for none.
int32_t SoundTypeOfVolumeChannel(const CSTRING& name);

// The queue group of a sound type ("fx", "tts", "guidance", "silence";
// keys "bc_pre_<group>" and "bc_max_<group>") and its buffer counts.
struct SOUND_QUEUE_THRESHOLDS {
    const char* group;
    int32_t preFill;
    int32_t maximum;
};

struct SOUND_CONFIGURATION {
    WSTRING profile;
    int32_t sampleRate = -1;        // -1: the profile's
    int32_t channels = -1;          // -1: the profile's
    int32_t bitsPerSample = 16;     // as configured; the graph plays 16 bits whatever it says
    int32_t bufferSize = 0;         // frames of a device buffer and of a reslicer's slice; 0: the profile's
    int32_t bufferCount = 3;        // kept; the device's slots are "speaker_number_of_buffers"
    int32_t poolSize = 0;           // arena bytes; 0: the profile's
    int32_t blockSize = 0;          // bytes of a raw file-data block; 0: the profile's
    int32_t resamplerQuality = -2;  // -2: the profile's
    bool working = true;            // false: no graph, nothing plays
    SOUND_QUEUE_THRESHOLDS queues[SOUND_TYPE_COUNT] = {
        {"fx", 2, 8}, {"tts", 4, 12}, {"guidance", 2, 8}, {"fx", 2, 8}, {"fx", 2, 8}, {"silence", 2, 8},
    };

    // "compressor_switches_on_ui": the UI switches the compressors instead
    // of the voice.
    bool compressorSwitchesOnUi = false;
    // Compressor 0 (speech, "dynamiccompressor") and 1 (guidance,
    // "guidancecompressor"): their settings and sections' on switches.
    DYNAMIC_COMPRESSOR_SETTINGS compressors[2];
    bool compressorForcedOn[2] = {false, false};

    // Reads the device keys, "pool_size" and "bin_block_size" (in KB),
    // "resampler_quality" and "working"; applies the profile to what is
    // still unset; reads the queue thresholds of the six types in order.
    void Read();
};
