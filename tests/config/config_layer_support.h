// Layers for the configuration server tests: in-memory file layers and
// layers that, like read-only files, only hand out the sections they hold
// and ignore writes.
#pragma once

#include "basic/kvstring.h"

#include <initializer_list>
#include <string>

class AUTOCONFIG_STORE;
class CONFIG_FILE;
class SETTINGS_STORE;

namespace config_layers {

struct LINE {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
};

WSTRING W(const char16_t* text);
std::u16string S(const WSTRING& text);

// A new CONFIG_FILE (not case-sensitive) holding the lines.
CONFIG_FILE* FileLayer(std::initializer_list<LINE> lines);
// A new layer that holds the lines, hands out only the sections it holds
// and ignores every write.
AUTOCONFIG_STORE* ReadOnlyLayer(std::initializer_list<LINE> lines);
// The text of the key in the layer's section, or "<none>".
std::u16string LayerText(SETTINGS_STORE* layer, const char16_t* section, const char16_t* key);

}  // namespace config_layers
