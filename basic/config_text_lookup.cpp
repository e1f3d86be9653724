#include "basic/config_text_lookup.h"

#include <atomic>

#include "basic/settings_store.h"

namespace {
std::atomic<CONFIG_TEXT_LOOKUP*> g_configTextLookup{nullptr};
}  // namespace

CONFIG_TEXT_LOOKUP* SetConfigTextLookup(CONFIG_TEXT_LOOKUP* lookup) { return g_configTextLookup.exchange(lookup); }

CONFIG_TEXT_LOOKUP* GetConfigTextLookup() { return g_configTextLookup.load(); }

bool ReadConfigText(const char16_t* section, const char16_t* key, WSTRING* value) {
    CONFIG_TEXT_LOOKUP* lookup = GetConfigTextLookup();
    return lookup != nullptr && lookup->GetText(WSTRING::ConstructLiteral(section), WSTRING::ConstructLiteral(key), value);
}

int32_t ReadConfigInt(const char16_t* section, const char16_t* key, int32_t fallback) {
    WSTRING text;
    int32_t number = 0;
    if (!ReadConfigText(section, key, &text) || !ParseHexOrDecimal(text.GetText(), number)) return fallback;
    return number;
}

bool ReadConfigBool(const char16_t* section, const char16_t* key, bool fallback) {
    WSTRING text;
    int32_t number = 0;
    if (!ReadConfigText(section, key, &text) || !ParseHexOrDecimal(text.GetText(), number)) return fallback;
    return number != 0;
}
