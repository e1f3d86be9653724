#include "basic/config_text_lookup.h"

#include <atomic>

namespace {

std::atomic<CONFIG_TEXT_LOOKUP*> g_lookup{nullptr};

}  // namespace

void SetConfigTextLookup(CONFIG_TEXT_LOOKUP* lookup) {
    g_lookup.store(lookup, std::memory_order_release);
}

CONFIG_TEXT_LOOKUP* GetConfigTextLookup() {
    return g_lookup.load(std::memory_order_acquire);
}
