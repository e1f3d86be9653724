/*
 * Collects the settings and switches of each compressor and turns them into an on/off decision.
 * The setters merely store values; a change reaches the audio node when Apply next runs.
 */
#include "drivers/sound/compressor_switch.h"

#include "drivers/sound/dynamic_compressor.h"

bool COMPRESSOR_SWITCH::IsOnFor(int32_t index) {
    // Forced on wins. Otherwise the UI's switch decides if bit 2 is set, and the voice's enable
    // decides if it is not. Index 6 (4 + 2) is therefore off, while 3 (2 + 1) is on without the
    // voice's enable.
    static constexpr bool ON[16] = {false, false, false, true, true, true, false, true,
                                    true,  true,  true,  true, true, true, true,  true};
    return index >= 0 && index < 16 && ON[index];
}

void COMPRESSOR_SWITCH::SetNode(int32_t index, DYNAMIC_COMPRESSOR* node) {
    if (Valid(index)) slots_[index].node = node;
}

void COMPRESSOR_SWITCH::SetSettings(int32_t index, const DYNAMIC_COMPRESSOR_SETTINGS& settings) {
    if (Valid(index)) slots_[index].settings = settings;
}

void COMPRESSOR_SWITCH::SetForcedOn(int32_t index, bool forced) {
    if (Valid(index)) slots_[index].forcedOn = forced;
}

void COMPRESSOR_SWITCH::SetVoiceEnabled(int32_t index, bool enabled) {
    if (Valid(index)) slots_[index].voiceEnabled = enabled;
}

void COMPRESSOR_SWITCH::SetUiSwitch(int32_t index, bool on) {
    if (Valid(index)) slots_[index].uiSwitch = on;
}

int32_t COMPRESSOR_SWITCH::IndexOf(int32_t index) const {
    const SLOT& slot = slots_[Clamp(index)];
    return (slot.forcedOn ? 8 : 0) + (slot.voiceEnabled ? 4 : 0) + (switchesOnUi_ ? 2 : 0) + (slot.uiSwitch ? 1 : 0);
}

void COMPRESSOR_SWITCH::Apply() {
    for (int32_t i = 0; i < COUNT; ++i) {
        DYNAMIC_COMPRESSOR* node = slots_[i].node;
        if (node == nullptr) continue;
        node->SetEnabled(false);
        node->ApplySettings(slots_[i].settings);
        const bool on = IsOnFor(IndexOf(i));
        if (on) node->ClearState();
        node->SetEnabled(on);
    }
}
