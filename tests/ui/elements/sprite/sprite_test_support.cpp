/*
 * Paints bitmaps on demand for sprite tests and reads element state back as text. While a
 * STRIP_OPENER lives it is the global image opener: a name found in its map becomes a freshly
 * painted bitmap of 16-bit pixels, handed to the sprite together with its frame height. The free
 * functions turn a property into a comparable string and run a placement by hand.
 */
#include "tests/ui/elements/sprite/sprite_test_support.h"

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/slots.h"
#include "graphics/core/sprite_image.h"

namespace sprite_test {

STRIP_OPENER::STRIP_OPENER() : previous_(GetSpriteImageOpener()) { SetSpriteImageOpener(this); }

// Puts back the opener found at construction, so nested openers must end in reverse order.
STRIP_OPENER::~STRIP_OPENER() { SetSpriteImageOpener(previous_); }

bool STRIP_OPENER::OpenNamedImage(LAYER_SPRITE* sprite, const WSTRING& name) {
    const CSTRING narrow = name.ToNarrow();
    auto found = strips.find(narrow.GetText() != nullptr ? narrow.GetText() : "");
    if (found == strips.end()) return false;
    ++opened;
    const STRIP& strip = found->second;
    const int32_t frames = int32_t(strip.frames.size());
    auto* bitmap = new KVBITMAP();
    bitmap->CreateColor(int16_t(strip.width), int16_t(strip.frameHeight * frames), 0);
    uint16_t* pixels = bitmap->GetColorPlane();
    for (int32_t row = 0; row < strip.frameHeight * frames; ++row) {
        for (int32_t column = 0; column < strip.width; ++column) {
            // Rows are stepped by the bitmap's pitch, which need not equal the width. With a frame
            // height of 4, row 9 takes the colour of frame 2.
            pixels[row * bitmap->GetPitch() + column] =
                strip.ramp ? uint16_t(column + 1) : strip.frames[size_t(row / strip.frameHeight)];
        }
    }
    sprite->SetBitmap(bitmap, false, true);
    sprite->SetFrameHeight(uint16_t(strip.frameHeight));
    if (!strip.sequence.empty()) {
        SPRITE_ANIMATION sequence;
        sequence.name = CSTRING::ConstructCopy(strip.sequence.c_str());
        sequence.speed = 0;
        sequence.texts[0] = CSTRING::ConstructCopy(strip.intro.c_str());
        sprite->GetImage()->animations.push_back(std::move(sequence));
    }
    return true;
}

std::string Get(COMMON& element, uint32_t atom) {
    VARIANT value;
    element.GetProperty(atom, value);
    std::string text;
    switch (value.GetType()) {
    case VT_NIL: text = "nil"; break;
    case VT_INT: text = "int " + std::to_string(value.AsInt()); break;
    case VT_TEXT: text = std::string("text ") + value.GetText(); break;
    default: text = "type " + std::to_string(value.GetType()); break;
    }
    value.Clear();
    return text;
}

void Place(COMMON& element) {
    element.UpdateFocusHighlight();
    element.SyncGraphicNode();
}

}  // namespace sprite_test
