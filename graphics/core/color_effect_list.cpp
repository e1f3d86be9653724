#include "graphics/core/color_effect_list.h"

#include <cstring>

#include "config/ini_store.h"
#include "config/ini_types.h"

namespace {

// The integer of item index `item` of the key in the group, else fallback.
int32_t ReadInt(const INI_SECTION& section, uint32_t group, const char* key, int32_t item, int32_t fallback) {
    INI_KEY* found = section.FindKey(group, key);
    INI_VALUE* value = found ? found->FindItem(item) : nullptr;
    return (value && value->IsInt()) ? value->integer : fallback;
}

// A read value in 1/256 units (wrapping, never overflowing).
int32_t Scaled(int32_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value) * 256u); }

bool BeginsWith(const char* name, const char* prefix) {
    return name != nullptr && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

void COLOR_EFFECT_LIST::LoadEffects(INI_STORE& store, const char* prefix) {
    ClearEffects();
    const char* wanted = prefix ? prefix : "";
    for (int32_t i = 0; i < store.GetSectionCount(); ++i) {
        const INI_SECTION& section = *store.GetSection(i);
        if (!BeginsWith(section.name, wanted)) continue;
        COLOR_EFFECT effect;
        for (int item = 0; item < 3; ++item) {
            effect.colour[item] = static_cast<uint16_t>(ReadInt(section, 0, "color", item, 0));
        }
        effect.alpha = static_cast<uint16_t>(ReadInt(section, 0, "alpha", 0, 32));
        // Each "p" line is a group of its own in repeat mode; a store read
        // without it holds the first line in group 0.
        for (const auto& group : section.groups) {
            if (group->FindKey("p") == nullptr) continue;
            effect.points.push_back(COLOR_EFFECT_POINT{Scaled(ReadInt(section, group->index, "p", 0, 0)),
                                                       Scaled(ReadInt(section, group->index, "p", 1, 0)),
                                                       Scaled(ReadInt(section, group->index, "p", 2, 0))});
        }
        effect.intensityAngleOffset = static_cast<uint16_t>(ReadInt(section, 0, "intensity_angle_offset", 0, 0));
        effect.intensityBase = static_cast<uint16_t>(ReadInt(section, 0, "intensity_base", 0, 255));
        effects_.push_back(effect);
    }
    const int64_t tilt = store.GetInt(100, "tilt", nullptr);
    tilt_ = static_cast<int32_t>(static_cast<int64_t>(static_cast<uint64_t>(tilt) << 32) / (100 * 65536));
}
