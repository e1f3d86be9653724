// The debug layer's hook-up for UI states: with "debug"/"show_dbglayer" on
// (read once per run), every new state has the debug layer set up for it:
// at once while the program director is before LanguageReady, else at
// UIReady (priority 100; the director runs it at once when UIReady has
// passed). The set-up itself belongs to the screen, which installs it.
// Main thread only.
#pragma once

#include <functional>

class IPROGRAM_DIRECTOR;
class KVUI_STATE;

typedef std::function<void(KVUI_STATE&)> STATE_DEBUG_LAYER_SETUP;

// Installs the set-up the states call (an empty one: none); answers the
// one it replaces.
STATE_DEBUG_LAYER_SETUP SetStateDebugLayerSetUp(STATE_DEBUG_LAYER_SETUP setUp);

// The program-run setting "debug"/"show_dbglayer", read on first use.
bool IsStateDebugLayerOn();
// Tests: forgets the setting read, so that the next use reads it again.
void ForgetStateDebugLayerSetting();

// What a new state does: nothing with the setting off; otherwise the
// set-up now, or through the director's UIReady callback (the callback
// holds the state). Without a director, the set-up runs at once.
void ArrangeStateDebugLayer(KVUI_STATE& state, IPROGRAM_DIRECTOR* director, bool settingOn);
// The same with the program's director and setting.
void ArrangeStateDebugLayer(KVUI_STATE& state);
