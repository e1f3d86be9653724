// The look part's sprite rules on their own: tinting takes the colours
// of the element it is given, and the main sprite by name is kept while
// the name stays.
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "ui/elements/common.h"
#include "ui/elements/common/common_look.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace common_look_sprites_part_test {
namespace {

// Builds a sprite whose bitmap is a single row with one pixel per entry, so a list of colours
// describes the picture completely. The raw bitmap pointer is handed to the sprite and not
// released here.
std::unique_ptr<LAYER_SPRITE> PixelSprite(const std::vector<uint16_t>& pixels) {
    auto* bitmap = new KVBITMAP();
    bitmap->CreateColor(int16_t(pixels.size()), 1, 0);
    for (size_t i = 0; i < pixels.size(); ++i) bitmap->GetColorPlane()[i] = pixels[i];
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->SetBitmap(bitmap, false, true);
    return sprite;
}

// Copies as many pixels as the bitmap is wide from the start of the colour plane. That is the
// first row, which is the whole picture for the one-row bitmaps of PixelSprite.
std::vector<uint16_t> PixelsOf(const LAYER_SPRITE& sprite) {
    const KVBITMAP* bitmap = sprite.GetBitmap();
    return std::vector<uint16_t>(bitmap->GetColorPlane(), bitmap->GetColorPlane() + bitmap->GetWidth());
}

// Tints a two-pixel sprite, one pixel in the background colour and one in another, and compares
// both. With onlyIfNeeded the background pixel survives and the other is filled. Without it both
// are filled. The kind picks the fill colour.
TEST(CommonLookSpritesPart, TintingFillsWithTheColourOfItsKind) {
    // The colours all differ from each other and from the 0x1234 pixel, so a result shows which
    // colour was taken and whether a pixel was touched.
    constexpr uint16_t BACKGROUND = 0x8410;   // COLOR3
    constexpr uint16_t COLOR = 0x07E0;
    constexpr uint16_t COLOR2 = 0x001F;
    constexpr uint16_t DISABLED = 0xF800;
    const struct {
        const char* what;
        int32_t kind;
        bool onlyIfNeeded;
        bool disabledSet;
        // Varied per case because an own COLOR2 equal to COLOR3 turns the tinting off: the last
        // row expects the 0x1234 pixel to come through unchanged.
        uint16_t color2;
        std::vector<uint16_t> pixels;
    } cases[] = {
        {"COLOR around the background", 0, true, false, COLOR2, {BACKGROUND, COLOR}},
        {"COLOR over everything", 0, false, false, COLOR2, {COLOR, COLOR}},
        {"kind 1 fills with COLOR2", 1, true, false, COLOR2, {BACKGROUND, COLOR2}},
        {"kind 2 with a disabled colour", 2, true, true, COLOR2, {BACKGROUND, DISABLED}},
        {"kind 2 without one takes COLOR", 2, true, false, COLOR2, {BACKGROUND, COLOR}},
        {"own COLOR2 equal to COLOR3: nothing to do", 0, true, false, BACKGROUND, {BACKGROUND, 0x1234}},
    };
    for (const auto& c : cases) {
        auto* element = new COMMON(nullptr);
        element->color = COLOR;
        element->color2 = c.color2;
        element->color3 = BACKGROUND;
        element->disabledColor = DISABLED;
        // The disabled colour itself is filled in for every case. This flag decides whether kind 2
        // uses it or falls back to COLOR.
        element->disabledColorSet = c.disabledSet ? 1 : 0;
        // Marks the three colours as the element's own. The values assigned above are just stored
        // numbers, and these state bits say they were given.
        element->SetStateBits(COMMON::OWN_COLOR | COMMON::OWN_COLOR2 | COMMON::OWN_COLOR3);
        std::unique_ptr<LAYER_SPRITE> sprite = PixelSprite({BACKGROUND, 0x1234});
        // Called without a COMMON_LOOK object: tinting needs nothing but the element's colours and
        // the sprite, which it changes in place.
        COMMON_LOOK::TintSprite(*element, c.kind, *sprite, c.onlyIfNeeded);
        EXPECT_EQ(PixelsOf(*sprite), c.pixels) << c.what;
        element->Release();
    }
}

// Sets names one after another on one look and watches both the sprite and the DIRTY bit. A
// repeated name changes neither. An empty name drops the sprite and marks the element, and the
// null name after it finds no sprite left to drop, so nothing is marked.
TEST(CommonLookSpritesPart, TheMainSpriteByNameIsKeptWhileTheNameStays) {
    auto* element = new COMMON(nullptr);
    COMMON_LOOK look;
    const struct {
        const char* name;
        bool present;
        bool same;   // the sprite before is kept
    } steps[] = {
        {"first", true, false}, {"first", true, true}, {"second", true, false}, {"", false, false}, {nullptr, false, true},
    };
    const LAYER_SPRITE* before = nullptr;
    for (const auto& s : steps) {
        // Cleared before every step, so a DIRTY bit seen afterwards was set by this call and not
        // left from an earlier one.
        element->ClearStateBits(COMMON::DIRTY);
        look.SetSpriteByName(*element, s.name);
        const LAYER_SPRITE* now = look.GetMainSprite();
        EXPECT_EQ(now != nullptr, s.present) << (s.name != nullptr ? s.name : "null");
        if (now != nullptr) {
            EXPECT_EQ(now->GetName().Compare(s.name), 0);
        }
        if (s.same) {
            // Comparing addresses proves the sprite was not rebuilt under the same name. For the
            // null step both sides are null.
            EXPECT_EQ(now, before);
            EXPECT_EQ(element->GetState() & COMMON::DIRTY, 0u) << "nothing changed, nothing marked";
        } else {
            EXPECT_NE(element->GetState() & COMMON::DIRTY, 0u);
        }
        // Updated in every step, including those without a sprite, so the next step is compared
        // with its direct predecessor.
        before = now;
    }
    element->Release();
}

}  // namespace
}  // namespace common_look_sprites_part_test
