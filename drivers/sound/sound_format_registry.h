// SOUND_FORMAT_REGISTRY: the one SOUND_FORMAT per description, ordered by
// rate, channels, sample type and frames per buffer. Formats live as long
// as the registry, so nodes compare them by identity. Safe to use from any
// thread.
#pragma once

#include <map>
#include <memory>
#include <tuple>

#include "drivers/sound/sound_format.h"
#include "platform/critical_section.h"

class SOUND_FORMAT_REGISTRY {
public:
    SOUND_FORMAT_REGISTRY() = default;
    SOUND_FORMAT_REGISTRY(const SOUND_FORMAT_REGISTRY&) = delete;
    SOUND_FORMAT_REGISTRY& operator=(const SOUND_FORMAT_REGISTRY&) = delete;

    // The format of the description, made on first request.
    const SOUND_FORMAT* GetFormat(const SOUND_FORMAT_DESCRIPTION& description);
    int32_t GetCount();

private:
    using KEY = std::tuple<int32_t, uint16_t, int32_t, int32_t>;

    platform::CRITICAL_SECTION lock_;
    std::map<KEY, std::unique_ptr<SOUND_FORMAT>> formats_;
};
