// COMPRESSOR_SWITCH: the sound system's two dynamic compressors (0 on the
// speech channel, 1 on the guidance channel) with what decides their
// settings and whether they are on: the voice's settings record, the
// section's forced-on switch, the voice's enable, the UI's switch and
// "compressor_switches_on_ui".
#pragma once

#include <cstdint>

#include "drivers/sound/dynamic_compressor_settings.h"

class DYNAMIC_COMPRESSOR;

class COMPRESSOR_SWITCH {
public:
    static constexpr int32_t COUNT = 2;

    // Whether a compressor is on, by its four-bit index: 8 forced on by
    // its section, 4 enabled by the voice, 2 "compressor_switches_on_ui",
    // 1 the UI's switch.
    static bool IsOnFor(int32_t index);

    // The nodes (borrowed; null while no graph exists).
    void SetNode(int32_t index, DYNAMIC_COMPRESSOR* node);
    // Out-of-range indexes are ignored by the setters.
    void SetSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings);
    void SetForcedOn(int32_t index, bool forced);
    void SetVoiceEnabled(int32_t index, bool enabled);
    void SetUiSwitch(int32_t index, bool on);
    void SetSwitchesOnUi(bool switches) { switchesOnUi_ = switches; }

    // For each compressor with a node: disabled, given its settings (which
    // starts it over), then switched by IsOnFor; one that ends up on has
    // its window and high-pass state cleared.
    void Apply();

    const DYNAMIC_COMPRESSOR_SETTINGS& GetSettings(int32_t index) const { return slots_[Clamp(index)].settings; }
    bool IsVoiceEnabled(int32_t index) const { return slots_[Clamp(index)].voiceEnabled; }
    int32_t IndexOf(int32_t index) const;

private:
    struct SLOT {
        DYNAMIC_COMPRESSOR_SETTINGS settings;
        DYNAMIC_COMPRESSOR* node = nullptr;
        bool forcedOn = false;
        bool voiceEnabled = false;
        bool uiSwitch = false;
    };
    static int32_t Clamp(int32_t index) { return index == 1 ? 1 : 0; }
    static bool Valid(int32_t index) { return index >= 0 && index < COUNT; }

    SLOT slots_[COUNT];
    bool switchesOnUi_ = false;
};
