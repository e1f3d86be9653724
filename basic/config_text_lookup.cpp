/*
 * Keeps one process-wide pointer to the object that answers configuration reads, and offers typed
 * reads through it. Each Read function loads the pointer once, so its null test and its call use
 * the same object. Without an installed lookup the text read fails and the others return their
 * fallback.
 */
#include "basic/config_text_lookup.h"

#include <atomic>

#include "basic/settings_store.h"

namespace {
std::atomic<CONFIG_TEXT_LOOKUP*> g_configTextLookup{nullptr};
}  // namespace

bool CONFIG_TEXT_LOOKUP::GetInt(const WSTRING& section, const WSTRING& key, int32_t* value) {
    WSTRING text;
    int32_t number = 0;
    // Parsing into a local keeps *value as it was when the text does not convert.
    if (!GetText(section, key, &text) || !ParseHexOrDecimal(text.GetText(), number)) return false;
    *value = number;
    return true;
}

// Returns the lookup installed before; nothing here deletes it.
CONFIG_TEXT_LOOKUP* SetConfigTextLookup(CONFIG_TEXT_LOOKUP* lookup) { return g_configTextLookup.exchange(lookup); }

CONFIG_TEXT_LOOKUP* GetConfigTextLookup() { return g_configTextLookup.load(); }

bool ReadConfigText(const char16_t* section, const char16_t* key, WSTRING* value) {
    CONFIG_TEXT_LOOKUP* lookup = GetConfigTextLookup();
    return lookup != nullptr && lookup->GetText(WSTRING::ConstructLiteral(section), WSTRING::ConstructLiteral(key), value);
}

int32_t ReadConfigInt(const char16_t* section, const char16_t* key, int32_t fallback) {
    CONFIG_TEXT_LOOKUP* lookup = GetConfigTextLookup();
    int32_t number = fallback;
    // The result can be ignored: on failure number still holds the fallback.
    if (lookup != nullptr) lookup->GetInt(WSTRING::ConstructLiteral(section), WSTRING::ConstructLiteral(key), &number);
    return number;
}

bool ReadConfigBool(const char16_t* section, const char16_t* key, bool fallback) {
    CONFIG_TEXT_LOOKUP* lookup = GetConfigTextLookup();
    int32_t number = 0;
    if (lookup == nullptr ||
        !lookup->GetInt(WSTRING::ConstructLiteral(section), WSTRING::ConstructLiteral(key), &number)) {
        return fallback;
    }
    return number != 0;
}
