/*
 * Builds configuration layers from short lists of lines and reads single values back as plain
 * strings. Both builders return a new layer that they do not keep, so the caller has to pass it on
 * or delete it.
 */
#include "tests/config/config_layer_support.h"

#include "config/autoconfig_store.h"
#include "config/config_file.h"

namespace config_layers {

WSTRING W(const char16_t* text) { return WSTRING::ConstructCopy(text); }

std::u16string S(const WSTRING& text) { return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength())); }

CONFIG_FILE* FileLayer(std::initializer_list<LINE> lines) {
    CONFIG_FILE* file = new CONFIG_FILE(false);
    for (const LINE& line : lines) file->GetSubSection(W(line.section), true)->SetString(W(line.key), W(line.value));
    return file;
}

AUTOCONFIG_STORE* ReadOnlyLayer(std::initializer_list<LINE> lines) {
    AUTOCONFIG_STORE* layer = new AUTOCONFIG_STORE();
    for (const LINE& line : lines) layer->SetValue(W(line.section), W(line.key), W(line.value));
    return layer;
}

std::u16string LayerText(SETTINGS_STORE* layer, const char16_t* section, const char16_t* key) {
    if (layer == nullptr) return u"<no layer>";
    // Asks without create, so that looking for a value never adds the section to the layer being
    // checked.
    SETTINGS_STORE* part = layer->GetSubSection(W(section), false);
    WSTRING text;
    if (part == nullptr || !part->GetString(W(key), text)) return u"<none>";
    return S(text);
}

}  // namespace config_layers
