#include "basic/config_text_lookup.h"

#include <atomic>

namespace {
std::atomic<CONFIG_TEXT_LOOKUP*> g_configTextLookup{nullptr};
}  // namespace

CONFIG_TEXT_LOOKUP* SetConfigTextLookup(CONFIG_TEXT_LOOKUP* lookup) { return g_configTextLookup.exchange(lookup); }

CONFIG_TEXT_LOOKUP* GetConfigTextLookup() { return g_configTextLookup.load(); }
