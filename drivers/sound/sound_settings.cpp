/*
 * Looks each key up in the "sound" section on every call, handing the getter the setting's own
 * fallback; no value is cached here.
 */
#include "drivers/sound/sound_settings.h"

#include "config/config_getters.h"

int32_t SOUND_INT_SETTING::Read() const { return GetConfigInt(sound_settings::SECTION, key, fallback); }

uint32_t SOUND_UINT_SETTING::Read() const { return GetConfigUInt(sound_settings::SECTION, key, fallback); }

bool SOUND_BOOL_SETTING::Read() const { return GetConfigBool(sound_settings::SECTION, key, fallback); }

WSTRING SOUND_TEXT_SETTING::Read() const { return GetConfigStringOr(sound_settings::SECTION, key, fallback); }
