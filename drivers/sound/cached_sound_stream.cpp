#include "drivers/sound/cached_sound_stream.h"

#include "drivers/sound/sound_file_cache.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/cache_imp.h"

CACHED_SOUND_STREAM::CACHED_SOUND_STREAM(SOUND_CACHE_ENTRY* entry)
    : MEMORY_IMAGE_STREAM(BORROWED_BUFFER{entry->GetData(), entry->GetImageSize()}), entry_(entry) {}

CACHED_SOUND_STREAM::~CACHED_SOUND_STREAM() {
    if (CACHE_IMP* cache = GetGlobalCache()) cache->Release(entry_);
}
