// LAYER_CACHE_ENTRY: what a drawn UI layer holds in the object cache
// between two frames. The entry stands for the memory of what the layer
// rendered (accounted as 32768 bytes) and lives on the cache's idle list
// under the UI layers' own index; when the cache frees it to make room it
// tells its layer (DropRendered). The layer deletes an entry it takes back
// itself. Main thread only.
#pragma once

#include "kvcore/implementation/cacheobj.h"

#include <cstdint>

class KVUI_LAYER;

class LAYER_CACHE_ENTRY : public CACHEOBJ {
public:
    static constexpr uint32_t ACCOUNTED_SIZE = 0x8000;

    // Borrowed: the layer outlives the entry or forgets it first.
    explicit LAYER_CACHE_ENTRY(KVUI_LAYER* layer);
    // A layer still linked is told that its entry is gone.
    ~LAYER_CACHE_ENTRY() override;

    KVUI_LAYER* GetLayer() const { return layer_; }
    // Unlinks the layer: the entry's end tells no one.
    void Forget() { layer_ = nullptr; }

    // The UI layers' index in the global cache (reserved on first use), or
    // -1 without a cache.
    static int32_t GetIndex();
    // Gives the index back: every entry still in the cache is deleted.
    static void ReleaseIndex();

private:
    KVUI_LAYER* layer_;
};
