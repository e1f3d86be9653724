// The settings of section "sound" with their defaults. Each is read with
// the configuration server's typed getters when its reader runs (graph
// build, device or node construction), so a change counts from the next
// construction. Settings whose default depends on the device, and the
// numbered level table, are read where they are used.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

// Pairs a key with its fallback as a plain aggregate. The constants below fill it by position, key
// first, so a field added or moved here changes the meaning of every initializer. It is signed
// because several fallbacks are negative.
struct SOUND_INT_SETTING {
    const char* key;
    int32_t fallback;
    // Has to stay const, since the constants it is called on are constexpr and therefore const
    // objects.
    int32_t Read() const;
};

// For values read as unsigned: a negative fallback such as -1 would not fit here and is a compile
// error inside braces.
struct SOUND_UINT_SETTING {
    const char* key;
    uint32_t fallback;
    uint32_t Read() const;
};

// Holds on/off settings. The fallback is what a reader gets without a configured value, so
// flipping it changes every installation that leaves the key out.
struct SOUND_BOOL_SETTING {
    const char* key;
    bool fallback;
    bool Read() const;
};

struct SOUND_TEXT_SETTING {
    const char* key;
    // A raw pointer to a literal keeps the struct usable for constexpr constants, and the literal
    // lives as long as the program. Read hands back a WSTRING of its own.
    const char16_t* fallback;
    WSTRING Read() const;
};

namespace sound_settings {

// Shared by all four Read methods, so changing it moves every setting below to another section at
// once.
constexpr char SECTION[] = "sound";

// The device format and the buffer pool.
constexpr SOUND_TEXT_SETTING PROFILE{"config", u"medium"};
// The configuration is searched by the key text, not by the constant's name, and the two often
// differ, as here. A constant can be renamed freely, but a changed key no longer finds values
// already configured.
constexpr SOUND_INT_SETTING DEVICE_RATE{"dev_smp_rate", -1};
constexpr SOUND_INT_SETTING DEVICE_CHANNELS{"dev_channels", -1};
constexpr SOUND_INT_SETTING DEVICE_BITS{"dev_bits", 16};
constexpr SOUND_INT_SETTING DEVICE_BUFFER_SIZE{"dev_buffer_size", 0};
constexpr SOUND_INT_SETTING DEVICE_BUFFER_COUNT{"dev_buffer_count", 3};
// The unit shows only in the constant's name; the key that stands in a configuration is plain
// "pool_size". The block size below is named the same way.
constexpr SOUND_INT_SETTING POOL_SIZE_KB{"pool_size", 0};
constexpr SOUND_INT_SETTING BLOCK_SIZE_KB{"bin_block_size", 0};
constexpr SOUND_INT_SETTING RESAMPLER_QUALITY{"resampler_quality", -2};
// One of two switches here that are on by default, the other being ENABLE_WATCHDOG; the remaining
// ones have to be turned on.
constexpr SOUND_BOOL_SETTING WORKING{"working", true};

// The graph, its channels and nodes.
constexpr SOUND_BOOL_SETTING COMPRESSOR_SWITCHES_ON_UI{"compressor_switches_on_ui", false};
constexpr SOUND_BOOL_SETTING LOG_AUDIO{"log_audio", false};
constexpr SOUND_TEXT_SETTING DIAGNOSTIC{"diagnostic", u""};
// Each node reads this when it is made, so a change leaves the nodes of an existing graph as they
// are.
constexpr SOUND_BOOL_SETTING FILTERS_LOG_TO_WAV{"filters_log_to_wav", false};
constexpr SOUND_BOOL_SETTING DISCARD_BUFFERS_ON_MUTE{"discard_buffers_on_mute", false};
constexpr SOUND_BOOL_SETTING ALLOW_NO_BUFFER_RETURN_ON_ZERO_VOLUME{"allow_no_buffer_return_on_zero_volume", false};

// Volumes and their curve.
constexpr SOUND_INT_SETTING EFFECT_VOLUME{"effect_volume", 255};
// Each volume has its own key, so setting one leaves the others at their fallback of 255.
constexpr SOUND_INT_SETTING TTS_VOLUME{"tts_volume", 255};
constexpr SOUND_INT_SETTING GUIDANCE_VOLUME{"guidance_volume", 255};
constexpr SOUND_INT_SETTING ALARM_VOLUME{"alarm_volume", 255};
constexpr SOUND_INT_SETTING DING_VOLUME{"ding_volume", 255};
constexpr SOUND_BOOL_SETTING TTS_COMPRESSOR{"tts_compressor", false};
constexpr SOUND_BOOL_SETTING GUIDANCE_COMPRESSOR{"guidance_compressor", false};
constexpr SOUND_BOOL_SETTING MANEUVER_CHIMES{"maneuver_chimes", false};
constexpr SOUND_INT_SETTING LOGARITHMIC_VOLUME{"logarithmic_volume", 0};
constexpr SOUND_TEXT_SETTING ORIGINAL_VOLUMES{"original_volumes", u""};
constexpr SOUND_TEXT_SETTING EFFECTIVE_VOLUMES{"effective_volumes", u""};

// The speaker and the wave-out devices.
constexpr SOUND_BOOL_SETTING KEEP_ALIVE_SPEAKER{"keep_alive_speaker", false};
// This key carries its unit, while "speaker_timeout" and "speaker_retry_play" carry none; check
// their readers before changing those numbers.
constexpr SOUND_INT_SETTING SPEAKER_RESUME_SEC{"speaker_resume_sec", 3};
constexpr SOUND_INT_SETTING SPEAKER_TIMEOUT{"speaker_timeout", 50000};
constexpr SOUND_INT_SETTING SPEAKER_NUMBER_OF_BUFFERS{"speaker_number_of_buffers", 3};
constexpr SOUND_TEXT_SETTING WAVEOUT_CALLBACK_METHOD{"waveout_callback_method", u"event"};
constexpr SOUND_INT_SETTING DEVICE_FORMAT{"device_format", 0};
constexpr SOUND_INT_SETTING DEVICE_INDEX{"device", -1};
constexpr SOUND_TEXT_SETTING DEVICE_NAME{"device_name", u""};
constexpr SOUND_INT_SETTING SPEAKER_RETRY_PLAY{"speaker_retry_play", 20000};

// Muting.
constexpr SOUND_BOOL_SETTING ENABLE_SILENCE_PLAYING_MUTING_DEVICE{"enable_silence_playing_muting_device", false};
// Read as a number, not as a switch, although the name sounds like one.
constexpr SOUND_UINT_SETTING PAUSE_MP3_SOONER{"pause_mp3_sooner", 0};
constexpr SOUND_UINT_SETTING SILENCE_PLAYING_MUTING_FILL_VALUE{"silence_playing_muting_fill_value", 0};
constexpr SOUND_BOOL_SETTING SILENCE_PLAYING_MUTING_DEBUG_SAW{"silence_playing_muting_debug_saw", false};
constexpr SOUND_BOOL_SETTING LOG_SOUND_EFFECT_MUTING{"log_sound_effect_muting", false};
constexpr SOUND_INT_SETTING SOUND_EFFECT_UNMUTE_DELAY{"sound_effect_unmute_delay", 0};

// The operating system's volume.
constexpr SOUND_BOOL_SETTING NATIVE_OSVOLUME_LINEAR{"native_osvolume_linear", false};
constexpr SOUND_UINT_SETTING METHOD5_MAXVOLUME{"method5_maxvolume", 65535};
constexpr SOUND_BOOL_SETTING KEEP_VOLUME_ON_MAX_LEVEL{"keep_volume_on_max_level", false};
constexpr SOUND_UINT_SETTING USE_METHOD{"use_method", 0};
constexpr SOUND_INT_SETTING USED_BYTE_IN_METHOD{"used_byte_in_method", 4};
constexpr SOUND_BOOL_SETTING USE_OS_VOLUME{"use_os_volume", false};
constexpr SOUND_BOOL_SETTING AUTO_MUTE{"auto_mute", false};
// A different key from "device" above, with a different fallback (-2 against -1), so the two must
// not be swapped.
constexpr SOUND_INT_SETTING DEVICE_ID{"device_id", -2};
constexpr SOUND_INT_SETTING OS_VOLUME{"os_volume", 127};
constexpr SOUND_BOOL_SETTING OS_MUTED{"os_muted", false};
constexpr SOUND_BOOL_SETTING ENABLE_WATCHDOG{"enable_watchdog", true};

}  // namespace sound_settings
