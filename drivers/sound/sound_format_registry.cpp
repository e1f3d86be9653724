/*
 * Interns formats by the four description fields; lookup and creation share one lock, so equal
 * descriptions give the same pointer.
 */
#include "drivers/sound/sound_format_registry.h"

const SOUND_FORMAT* SOUND_FORMAT_REGISTRY::GetFormat(const SOUND_FORMAT_DESCRIPTION& description) {
    const KEY key(description.rate, description.channels, description.sampleType, description.framesPerBuffer);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // A miss inserts a null slot, filled by the next line.
    std::unique_ptr<SOUND_FORMAT>& format = formats_[key];
    if (!format) format = SOUND_FORMAT::Create(description);
    return format.get();
}

int32_t SOUND_FORMAT_REGISTRY::GetCount() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return static_cast<int32_t>(formats_.size());
}
