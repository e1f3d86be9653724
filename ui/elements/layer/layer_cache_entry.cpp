/*
 * Ties a layer's rendered memory to the object cache through one index shared by the layer
 * entries. The index is reserved on demand and remembered together with its cache, so a replaced
 * global cache gets a fresh reservation.
 */
#include "ui/elements/layer/layer_cache_entry.h"

#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"
#include "ui/elements/layer/kvui_layer.h"

namespace {

// The cache the index was reserved in, and the index.
CACHE_IMP* g_indexCache = nullptr;
int32_t g_index = -1;

}  // namespace

LAYER_CACHE_ENTRY::LAYER_CACHE_ENTRY(KVUI_LAYER* layer) : CACHEOBJ(ACCOUNTED_SIZE), layer_(layer) {}

LAYER_CACHE_ENTRY::~LAYER_CACHE_ENTRY() {
    if (layer_ != nullptr) layer_->DropRendered();
}

int32_t LAYER_CACHE_ENTRY::GetIndex() {
    CACHE_IMP* cache = GetGlobalCache();
    if (cache == nullptr) return -1;
    if (cache != g_indexCache || g_index < 0) {
        g_indexCache = cache;
        g_index = cache->ReserveIndex();
    }
    return g_index;
}

void LAYER_CACHE_ENTRY::ReleaseIndex() {
    CACHE_IMP* cache = GetGlobalCache();
    // In a cache other than the remembered one, the same number may belong to someone else.
    if (cache != nullptr && cache == g_indexCache && g_index >= 0) cache->ReleaseIndex(g_index);
    g_indexCache = nullptr;
    g_index = -1;
}
