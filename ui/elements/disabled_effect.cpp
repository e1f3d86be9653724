/*
 * Turns the disabled-effect attribute into one byte and applies such a byte to an element's
 * sprite. Parsing gathers words from a text or a list and folds them left to right into the byte.
 * Building takes the byte apart again: its kind selects a pixel filter, and bit 7 matters only
 * when the alpha level is set.
 */
#include "ui/elements/disabled_effect.h"

#include "basic/variant.h"
#include "basic/variant_list.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/pixel_filter.h"
#include "graphics/core/rgb565.h"
#include "ui/elements/common.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

void SplitWords(const char* text, std::vector<std::string>& words) {
    const char* at = text;
    while (*at != 0) {
        while (*at != 0 && IsSeparator(*at)) ++at;
        const char* start = at;
        while (*at != 0 && !IsSeparator(*at)) ++at;
        // After trailing separators both pointers stand on the terminator, so this test keeps an
        // empty word out.
        if (at > start) words.emplace_back(start, size_t(at - start));
    }
}

// A kind word keeps only bit 7 of the old byte, so the last kind wins while the opacity bit stays:
// "overlay decrease_opacity greyscale" goes 1, 0x81, 0x83.
uint8_t Apply(uint8_t effect, const std::string& word) {
    const uint8_t opacity = effect & DISABLED_EFFECT_DECREASE_OPACITY;
    if (word == "overlay") return uint8_t(opacity | DISABLED_EFFECT_OVERLAY);
    if (word == "replace") return uint8_t(opacity | DISABLED_EFFECT_REPLACE);
    if (word == "greyscale") return uint8_t(opacity | DISABLED_EFFECT_GREYSCALE);
    if (word == "decrease_opacity") return uint8_t(effect | DISABLED_EFFECT_DECREASE_OPACITY);
    return effect;
}

}  // namespace

uint8_t ParseDisabledColorEffect(const VARIANT& value) {
    std::vector<std::string> words;
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        SplitWords(value.GetText(), words);
    } else if (value.GetType() == VT_LIST && value.GetList() != nullptr) {
        const VARIANT_LIST* list = value.GetList();
        for (uint32_t i = 0; i < list->count; ++i) {
            const VARIANT& item = list->GetItems()[i];
            // List items are taken whole, so an item "overlay replace" matches no effect word,
            // though the same text outside a list gives two.
            if (item.GetType() == VT_TEXT && item.GetText() != nullptr) words.emplace_back(item.GetText());
        }
    } else {
        return DISABLED_EFFECT_NONE;
    }
    uint8_t effect = DISABLED_EFFECT_NONE;
    if (words.size() == 1 && words[0] == "none") return effect;
    for (const std::string& word : words) effect = Apply(effect, word);
    return effect;
}

void BuildElementBitmapNode(COMMON& element, LAYER_SPRITE& sprite) {
    sprite.Invalidate();
    // Without bit 7 the kind can be compared directly: 0x83 becomes 3.
    const uint8_t kind = uint8_t(element.disabledEffect & ~DISABLED_EFFECT_DECREASE_OPACITY);
    KVBITMAP* bitmap = sprite.GetBitmap();
    if (bitmap != nullptr && (kind == DISABLED_EFFECT_OVERLAY || kind == DISABLED_EFFECT_REPLACE)) {
        const uint16_t colour = element.disabledColorSet != 0 ? element.disabledColor : element.GetEffectiveColor();
        // The 5-6-5 colour channels are widened by shifts alone, so 0xFFFF gives 248, 252, 248.
        const TINT_FILTER tint(uint8_t((colour >> 11) << 3), uint8_t(((colour >> 5) & 63) << 2),
                               uint8_t((colour & 31) << 3), kind);
        bitmap->ApplyFilter(tint);
    } else if (bitmap != nullptr && kind == DISABLED_EFFECT_GREYSCALE) {
        bitmap->ApplyFilter(GRAY_FILTER());
    }
    uint32_t level = element.GetInheritedAlpha();
    // Level 32 counts as opaque below. Quartered it becomes 8, which makes the sprite translucent;
    // levels under 4 become 0.
    if (!element.IsEnabled() && (element.disabledEffect & DISABLED_EFFECT_DECREASE_OPACITY) != 0) level >>= 2;
    if (level == 32) {
        sprite.ClearFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    } else {
        sprite.SetFlags(LAYER_SPRITE::FLAG_TRANSLUCENT);
    }
    sprite.SetAlpha(uint8_t(level));
}
