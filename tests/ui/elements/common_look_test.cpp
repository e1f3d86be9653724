// An element's look: tinting a private copy of its bitmap, the focus
// highlight and what dropping and rebuilding do to it.
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "tests/ui/elements/element_test_support.h"
#include "tests/ui/elements/sprite/sprite_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace common_look_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;
using element_test::RECORDING_SCREEN;

// Returns a copy, so a snapshot does not change when the sprite is tinted later. The sprite must
// have a bitmap with a colour plane, and the rows are read as one run of width x height pixels.
std::vector<uint16_t> PixelsOf(const LAYER_SPRITE& sprite) {
    const KVBITMAP* bitmap = sprite.GetBitmap();
    const uint16_t* plane = bitmap->GetColorPlane();
    return std::vector<uint16_t>(plane, plane + bitmap->GetWidth() * bitmap->GetHeight());
}

// A sprite over a 4 x 1 bitmap of the pixels given.
std::unique_ptr<LAYER_SPRITE> MakePixelSprite(const std::vector<uint16_t>& pixels) {
    // The width follows the number of pixels given, and the bitmap is one row high, so the index
    // in the vector is also the x position.
    auto* bitmap = new KVBITMAP();
    bitmap->CreateColor(int16_t(pixels.size()), 1, 0);
    for (size_t i = 0; i < pixels.size(); ++i) bitmap->GetColorPlane()[i] = pixels[i];
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->SetBitmap(bitmap, false, true);
    return sprite;
}

// Tinting writes into the sprite's own bitmap, so it has to work on a private copy; the original
// may be in use by others and must keep its pixels.
TEST(CommonLook, TintingAPrivateCopyKeepsTheBackgroundAndTheOriginal) {
    const std::vector<uint16_t> pixels = {0x8410, 0x1234, 0x8410, 0xFFFF};
    std::unique_ptr<LAYER_SPRITE> original = MakePixelSprite(pixels);
    auto* element = new COMMON(nullptr);
    element->color = 0x07E0;
    // Only the bit for COLOR3 is set here; the colour itself is left as the constructor set it.
    // Pixels equal to it count as background.
    element->SetStateBits(COMMON::OWN_COLOR | COMMON::OWN_COLOR3);   // COLOR3 0x8410 given

    std::unique_ptr<LAYER_SPRITE> copy = COMMON::MakePrivateSpriteCopy(*original);
    // If both sprites shared a bitmap, the tint below would change the original too, so nothing
    // after this would mean anything.
    ASSERT_NE(copy->GetBitmap(), original->GetBitmap());
    // With only-if-needed, the two 0x8410 pixels are kept and the other two, 0x1234 and 0xFFFF,
    // become the element's colour 0x07E0.
    element->TintSprite(0, *copy, true);
    EXPECT_EQ(PixelsOf(*copy), (std::vector<uint16_t>{0x8410, 0x07E0, 0x8410, 0x07E0}));
    EXPECT_EQ(PixelsOf(*original), pixels);

    // Without only-if-needed every pixel takes the fill.
    element->TintSprite(0, *copy, false);
    EXPECT_EQ(PixelsOf(*copy), (std::vector<uint16_t>(4, 0x07E0)));

    // Own COLOR2 and COLOR3 of one colour: nothing to do when only needed.
    std::unique_ptr<LAYER_SPRITE> second = COMMON::MakePrivateSpriteCopy(*original);
    // No pixel of the bitmap is 0x1111, so a tint that did run would repaint all four. Finding
    // them unchanged shows that the call stopped early.
    element->color2 = 0x1111;
    element->color3 = 0x1111;
    element->SetStateBits(COMMON::OWN_COLOR2 | COMMON::OWN_COLOR3);
    element->TintSprite(0, *second, true);
    EXPECT_EQ(PixelsOf(*second), pixels);
    element->Release();
}

// A colour counts only when its "given" bit is set, whatever its field holds. The element is asked
// first, then the layer's font record, and with neither the result is 0.
TEST(CommonLook, EffectiveColoursComeFromTheElementOrTheLayer) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    LAYER_FONT_RECORD& style = layer->GetOrMakeFontRecord();
    style.setBits = LAYER_FONT_RECORD::HAS_COLOR2;
    style.color2 = 0x00AA;
    COMMON* element = AddElement(*layer);
    element->color = 0x1000;
    element->SetStateBits(COMMON::OWN_COLOR);
    // The field is filled without setting OWN_COLOR2. If the bit were ignored, 0x2000 would turn
    // up in phases 1 and 2.
    element->color2 = 0x2000;   // not given: the layer's counts
    const struct {
        bool defPhaseUsesDefColor;
        int16_t phase;
        uint16_t expected;
    } cases[] = {{false, 0, 0x1000}, {false, 1, 0x00AA}, {false, 2, 0x00AA},
                 {true, 0, 0x1000},  {true, 1, 0x00AA},  {true, 2, 0x1000}};
    // Phase 0 uses COLOR, which the element gives as 0x1000. Phase 1 uses COLOR2, which comes from
    // the layer as 0x00AA. Phase 2 also uses COLOR2, unless DEFPHASEUSEDEFCOLOR sends it back to
    // COLOR.
    for (const auto& c : cases) {
        // The element is shared by all cases, so the bit from the previous one has to be cleared
        // first.
        element->ClearStateBits(COMMON::DEFPHASEUSEDEFCOLOR);
        if (c.defPhaseUsesDefColor) element->SetStateBits(COMMON::DEFPHASEUSEDEFCOLOR);
        element->phase = c.phase;
        EXPECT_EQ(element->GetEffectiveColor(), c.expected) << c.defPhaseUsesDefColor << " " << c.phase;
    }
    EXPECT_EQ(element->GetColor(3), 0);   // neither the element's nor the layer's
    layer->Release();
}

// The focus colour is laid out as red, green, blue, alpha, one byte each. The colour bytes become
// a 16-bit 5-6-5 pixel, and the alpha byte divided by 8 becomes the level: 0xFF gives 31 and 0x80
// gives 16. A level of 0 is replaced by 16, as the third case shows.
TEST(CommonLook, ColourHighlightsTakeTheFocusColour) {
    const struct {
        uint32_t color;
        uint16_t pixel;
        uint8_t alpha;
    } cases[] = {{0x00FF00FF, 0x07E0, 31}, {0xFF000080, 0xF800, 16}, {0x0000FF00, 0x001F, 16}};
    for (const auto& c : cases) {
        // Not handed to the layer or the element, yet its focus settings reach them, so it must
        // exist before they are used. Declared first, it also outlives them.
        RECORDING_SCREEN screen;
        screen.focus.visible = true;
        screen.focus.type = FOCUS_SETTINGS::TYPE_COLOR;
        screen.focus.color = c.color;
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        auto sprite = std::make_unique<LAYER_SPRITE>(true);
        sprite->CreateRectangle(20, 10, true, 0x1234, false, 0);
        element->SetMainSprite(std::move(sprite));
        element->w = 20;
        element->h = 10;
        // Called before Rebuild on purpose: a new element is in the dropped state, and no
        // highlight is built for it.
        element->BuildFocusHighlight();
        EXPECT_EQ(element->GetFocusSprite(), nullptr);   // dropped: nothing is built
        ASSERT_TRUE(element->Rebuild());
        element->BuildFocusHighlight();
        const LAYER_SPRITE* highlight = element->GetFocusSprite();
        ASSERT_NE(highlight, nullptr);
        EXPECT_EQ(highlight->GetAlpha(), c.alpha);
        // 20 x 10 = 200 pixels, all in the focus colour; nothing of the element sprite's 0x1234 is
        // carried over.
        EXPECT_EQ(PixelsOf(*highlight), std::vector<uint16_t>(200, c.pixel));
        layer->Release();
    }
}

// Drawn over black at level L of 32, a highlight colour channel c shows
// c * L / 32 (rounded down).
TEST(CommonLook, AColourHighlightIsDrawnAtItsAlphaLevel) {
    const struct {
        uint32_t color;
        uint16_t drawn;
    } cases[] = {
        {0x00FF00FF, 0x07A0},   // green 63 at 31: 61
        {0xFF000080, 0x7800},   // red 31 at 16: 15
        {0xFF000005, 0x7800},   // an alpha byte below 8: level 16
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.color));
        RECORDING_SCREEN screen;
        screen.focus.visible = true;
        screen.focus.type = FOCUS_SETTINGS::TYPE_COLOR;
        screen.focus.color = c.color;
        // The canvas supplies the layer, so this test does not release one.
        sprite_test::LAYER_CANVAS canvas(40, 20);
        COMMON* element = AddElement(canvas.Layer());
        auto sprite = std::make_unique<LAYER_SPRITE>(true);
        sprite->CreateRectangle(8, 4, true, 0x1234, false, 0);
        element->SetMainSprite(std::move(sprite));
        element->SetPosition(10, 5);
        element->SizeToSprite(*element->GetMainSprite(), 0);
        ASSERT_TRUE(element->Rebuild());
        // Set before building, because a highlight built while this bit is on goes straight into
        // the layer. Without it the highlight would exist but nothing would be drawn.
        element->SetStateBits(COMMON::FOCUS_PLACED);
        element->BuildFocusHighlight();
        ASSERT_NE(element->GetFocusSprite(), nullptr);
        canvas.Draw(0);
        // The box covers x 10 to 17 and y 5 to 8, so these are its first and last pixels. The
        // expected values assume black underneath, so they also show that the element's own 0x1234
        // sprite is not on the canvas.
        EXPECT_EQ(canvas.At(10, 5), c.drawn);
        EXPECT_EQ(canvas.At(17, 8), c.drawn);
        EXPECT_EQ(canvas.At(18, 8), 0);   // outside the element's box
        // Counts the whole canvas, so a stray pixel anywhere outside the 8 x 4 box would be
        // caught.
        EXPECT_EQ(canvas.CountNot(0), 8 * 4);
        element->HideFocus();
    }
}

// An element sprite with an alpha plane lends the highlight its current
// frame's alpha: the highlight takes the element's shape, and each pixel
// is weighed by the shape's alpha and the level.
TEST(CommonLook, AColourHighlightTakesTheAlphaPlaneOfTheElementSpritesFrame) {
    RECORDING_SCREEN screen;
    screen.focus.visible = true;
    screen.focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    screen.focus.color = 0xFF000080;   // red at level 16
    sprite_test::LAYER_CANVAS canvas(40, 20);
    COMMON* element = AddElement(canvas.Layer());
    // Two 4 x 1 frames; the second's alphas are 32, 0, 16, 32.
    auto* bitmap = new KVBITMAP();
    // Filled with an alpha value so that the bitmap gets an alpha plane, whose contents are then
    // replaced below.
    bitmap->CreateFilled(4, 2, 0x1234, 32);
    // The first frame is fully transparent. If the highlight took its alpha from frame 0 instead
    // of the current frame, nothing of it would show.
    const uint8_t alphas[8] = {0, 0, 0, 0, 32, 0, 16, 32};
    std::copy(alphas, alphas + 8, bitmap->GetAlphaPlane());
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->SetBitmap(bitmap, false, true);
    // A frame height of 1 splits the two rows into two frames; frame 1 is the second row, alpha
    // entries 4 to 7.
    sprite->SetFrameHeight(1);
    sprite->SetFrame(1);
    element->SetMainSprite(std::move(sprite));
    element->SizeToSprite(*element->GetMainSprite(), 2);   // a box 2 wider than the frame
    ASSERT_TRUE(element->Rebuild());
    element->SetStateBits(COMMON::FOCUS_PLACED);
    element->BuildFocusHighlight();
    const LAYER_SPRITE* highlight = element->GetFocusSprite();
    ASSERT_NE(highlight, nullptr);
    ASSERT_EQ(highlight->GetBitmap()->GetWidth(), 6);
    ASSERT_NE(highlight->GetBitmap()->GetAlphaPlane(), nullptr);
    const uint8_t* plane = highlight->GetBitmap()->GetAlphaPlane();
    // The first four entries are the frame's alphas. The box is 6 wide, and the two columns beyond
    // the frame get alpha 0, so the highlight does not spill past the element's shape.
    EXPECT_EQ(std::vector<uint8_t>(plane, plane + 6), (std::vector<uint8_t>{32, 0, 16, 32, 0, 0}));
    // The plane alone is not enough; the flag must be set on the highlight sprite as well.
    EXPECT_NE(highlight->GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);

    canvas.Draw(0);
    const std::vector<uint16_t> drawn = {canvas.At(0, 0), canvas.At(1, 0), canvas.At(2, 0),
                                         canvas.At(3, 0), canvas.At(4, 0), canvas.At(5, 0)};
    // Red 31 at 16 of 32 gives 15; at 16 x 16 / 32 = 8 of 32 it gives 7.
    EXPECT_EQ(drawn, (std::vector<uint16_t>{0x7800, 0, 0x3800, 0x7800, 0, 0}));
    element->HideFocus();

    // Without an alpha plane the highlight gets none and covers its box.
    auto plain = std::make_unique<LAYER_SPRITE>(true);
    plain->CreateRectangle(4, 1, true, 0x1234, false, 0);
    // The box keeps its width of 6, because SizeToSprite is not called again for this sprite,
    // which is 4 wide. That is why column 5 is covered below.
    element->SetMainSprite(std::move(plain));
    // Needed again, since HideFocus above cleared the bit along with the old highlight.
    element->SetStateBits(COMMON::FOCUS_PLACED);
    element->BuildFocusHighlight();
    ASSERT_NE(element->GetFocusSprite(), nullptr);
    EXPECT_EQ(element->GetFocusSprite()->GetBitmap()->GetAlphaPlane(), nullptr);
    EXPECT_EQ(element->GetFocusSprite()->GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE, 0u);
    canvas.Draw(0);
    EXPECT_EQ(canvas.At(1, 0), 0x7800);
    EXPECT_EQ(canvas.At(5, 0), 0x7800);
    element->HideFocus();
}

// An icon highlight is a bitmap of the element sprite's size with the icon copied into it.
// Centring puts the icon's top left corner at half the size, 8 / 2 = 4 and 4 / 2 = 2, without
// taking off the icon's own size. The two directions are independent, and with END in both no part
// of the icon lands inside.
TEST(CommonLook, IconHighlightsPlaceTheFocusSpriteByTheAlignment) {
    // An 8 x 4 element sprite; the icon is 2 x 2 of colour 31 at its own
    // top left (0, 0), moved by the alignment.
    const struct {
        int32_t halign;
        int32_t valign;
        int32_t iconX;   // -1: outside the highlight
        int32_t iconY;
    } cases[] = {
        {FOCUS_SETTINGS::ALIGN_START, FOCUS_SETTINGS::ALIGN_START, 0, 0},
        {FOCUS_SETTINGS::ALIGN_CENTRE, FOCUS_SETTINGS::ALIGN_CENTRE, 4, 2},
        {FOCUS_SETTINGS::ALIGN_CENTRE, FOCUS_SETTINGS::ALIGN_START, 4, 0},
        {FOCUS_SETTINGS::ALIGN_END, FOCUS_SETTINGS::ALIGN_END, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.halign) + "," + std::to_string(c.valign));
        RECORDING_SCREEN screen;
        screen.focus.visible = true;
        screen.focus.type = FOCUS_SETTINGS::TYPE_ICON;
        screen.focus.sprite = CSTRING::ConstructCopy("?|2|2|31");
        screen.focus.halign = c.halign;
        screen.focus.valign = c.valign;
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        auto sprite = std::make_unique<LAYER_SPRITE>(true);
        sprite->CreateRectangle(8, 4, true, 0x1234, false, 0);
        element->SetMainSprite(std::move(sprite));
        // The element's width and height are not set in this test, so the 8 x 4 highlight checked
        // below gets its size from the sprite.
        ASSERT_TRUE(element->Rebuild());
        element->BuildFocusHighlight();
        const LAYER_SPRITE* highlight = element->GetFocusSprite();
        ASSERT_NE(highlight, nullptr);
        EXPECT_EQ(highlight->GetAlpha(), 31);
        ASSERT_EQ(highlight->GetBitmap()->GetWidth(), 8);
        ASSERT_EQ(highlight->GetBitmap()->GetHeight(), 4);
        const std::vector<uint16_t> pixels = PixelsOf(*highlight);
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                // True for the 2 x 2 square at the expected place. A negative iconX makes it false
                // everywhere, so that case demands that no pixel has colour 31.
                const bool icon = c.iconX >= 0 && x >= c.iconX && x < c.iconX + 2 && y >= c.iconY && y < c.iconY + 2;
                EXPECT_EQ(pixels[size_t(y * 8 + x)] == 31, icon) << x << "," << y;
            }
        }
        layer->Release();
    }
}

// Each row breaks one condition and leaves the others as in a build that succeeds, so a null
// highlight can be put down to that condition.
TEST(CommonLook, NoHighlightIsBuiltWithoutAVisibleColourOrIconFocus) {
    const struct {
        const char* what;
        bool visible;
        int32_t type;
        bool dropped;
    } cases[] = {
        {"focus_visible off", false, FOCUS_SETTINGS::TYPE_COLOR, false},
        {"focus type bmp", true, FOCUS_SETTINGS::TYPE_BMP, false},
        {"focus type off", true, FOCUS_SETTINGS::TYPE_OFF, false},
        {"released graphics", true, FOCUS_SETTINGS::TYPE_COLOR, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RECORDING_SCREEN screen;
        screen.focus.visible = c.visible;
        screen.focus.type = c.type;
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        auto sprite = std::make_unique<LAYER_SPRITE>(true);
        sprite->CreateRectangle(8, 4, true, 0x1234, false, 0);
        element->SetMainSprite(std::move(sprite));
        // Skipping Rebuild leaves the element in the dropped state it starts in.
        if (!c.dropped) {
            ASSERT_TRUE(element->Rebuild());
        }
        element->BuildFocusHighlight();
        EXPECT_EQ(element->GetFocusSprite(), nullptr);
        layer->Release();
    }
}

// Covers the element whose focus look is already placed when its highlight is built. The highlight
// then joins the layer during the build, at the element's position and not hidden, with no
// ShowFocus call.
TEST(CommonLook, AHighlightBuiltWhileTheFocusLookShowsIsPlacedAtZ10000) {
    RECORDING_SCREEN screen;
    screen.focus.visible = true;
    screen.focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    screen.focus.color = 0x00FF0005;   // an alpha byte below 8 gives level 16
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->CreateRectangle(20, 10, true, 0x1234, false, 0);
    element->SetMainSprite(std::move(sprite));
    element->SetPosition(10, 20);
    element->w = 20;
    element->h = 10;
    ASSERT_TRUE(element->Rebuild());
    element->SetStateBits(COMMON::FOCUS_PLACED);
    element->BuildFocusHighlight();
    const LAYER_SPRITE* highlight = element->GetFocusSprite();
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->GetAlpha(), 16);
    EXPECT_EQ(highlight->GetLayer(), layer->GetSpriteLayer());
    EXPECT_EQ(highlight->GetX(), 10);
    EXPECT_EQ(highlight->GetY(), 20);
    EXPECT_EQ(highlight->GetZ(), 10000);
    EXPECT_FALSE(highlight->IsHidden());
    element->HideFocus();
    layer->Release();
}

// The other order from the test above: the highlight is built first and ShowFocus places it. It
// then gets z 1000 and the draw position, instead of z 10000.
TEST(CommonLook, FocusHighlightIsPlacedMovedAndDeleted) {
    RECORDING_SCREEN screen;
    screen.focus.visible = true;
    screen.focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    SPRITE_LAYER* sprites = layer->GetSpriteLayer();
    COMMON* element = AddElement(*layer);
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->CreateRectangle(20, 10, true, 0x1234, false, 0);
    element->SetMainSprite(std::move(sprite));
    element->SetPosition(10, 20);
    element->w = 20;
    element->h = 10;
    ASSERT_TRUE(element->Rebuild());
    // Differs from the position 10, 20 on purpose, so the checks can tell which of the two the
    // highlight was placed by.
    element->SetDrawPosition(12, 24, 10);
    element->BuildFocusHighlight();
    // This pointer is good only until HideFocus, which deletes the highlight; after that the test
    // asks the element again.
    LAYER_SPRITE* highlight = element->GetFocusSprite();
    ASSERT_NE(highlight, nullptr);
    EXPECT_EQ(highlight->GetLayer(), nullptr);   // built, not placed yet

    element->ShowFocus();
    EXPECT_NE(element->GetState() & COMMON::FOCUSED, 0u);
    EXPECT_EQ(highlight->GetLayer(), sprites);
    EXPECT_EQ(highlight->GetX(), 12);
    EXPECT_EQ(highlight->GetY(), 24);
    EXPECT_EQ(highlight->GetZ(), 1000);
    // The recording is cumulative: showing the focus adds one entry, and hiding it below adds a
    // second.
    EXPECT_EQ(screen.sessions, (std::vector<uint32_t>{4}));

    // Moves the highlight from the draw position to the element's own position, 10, 20, and gives
    // it a new z of 20.
    element->SyncGraphicNode();
    EXPECT_EQ(highlight->GetX(), 10);
    EXPECT_EQ(highlight->GetY(), 20);
    EXPECT_EQ(highlight->GetZ(), 20);

    // Taken while the highlight is still listed, so the drop by exactly one shows that hiding
    // removed it from the layer and touched no other sprite.
    const int32_t listed = sprites->GetSpriteCount();
    element->HideFocus();
    EXPECT_EQ(element->GetFocusSprite(), nullptr);
    EXPECT_EQ(sprites->GetSpriteCount(), listed - 1);
    EXPECT_EQ(element->GetState() & (COMMON::FOCUSED | COMMON::FOCUS_PLACED), 0u);
    EXPECT_EQ(screen.sessions, (std::vector<uint32_t>{4, 12}));
    layer->Release();
}

// Hiding must also tell the screen, not just clear the element's bit, or the screen would go on
// treating a hidden element as focused. No sprite or highlight is needed for this.
TEST(CommonLook, AHiddenFocusedElementLosesTheFocus) {
    RECORDING_SCREEN screen;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    // The atom identifies the element in the screen's log, where losing the focus appears as
    // "unfocus 3".
    element->SetNameAtom(3);
    element->ShowFocus();
    // Checked first, since the check after Hide would otherwise pass for an element that had never
    // been focused.
    ASSERT_NE(element->GetState() & COMMON::FOCUSED, 0u);
    element->Hide();
    EXPECT_EQ(element->GetState() & COMMON::FOCUSED, 0u);
    EXPECT_NE(std::find(screen.log.begin(), screen.log.end(), "unfocus 3"), screen.log.end());
    layer->Release();
}

// Follows one element through its states: focused, dropped, refused a rebuild while not shown,
// rebuilt, and released. The steps build on each other, so their order cannot be changed.
TEST(CommonLook, DroppingAndRebuildingFollowVisibility) {
    RECORDING_SCREEN screen;
    screen.focus.visible = true;
    screen.focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->CreateRectangle(8, 8, true, 0x1234, false, 0);
    element->SetMainSprite(std::move(sprite));
    ASSERT_TRUE(element->Rebuild());
    // Focused without a highlight: one is built, and placed at z 10000
    // when the focus look is brought up to date.
    element->ShowFocus();
    ASSERT_NE(element->GetFocusSprite(), nullptr);
    // ShowFocus builds the highlight but does not put it in the layer; that waits for
    // UpdateFocusHighlight.
    EXPECT_EQ(element->GetFocusSprite()->GetLayer(), nullptr);
    screen.focus.highlightMode = 1;
    element->UpdateFocusHighlight();
    // The sprite is fetched again after each step instead of being held in a pointer, so the
    // checks do not depend on the same object surviving the update.
    ASSERT_NE(element->GetFocusSprite(), nullptr);
    ASSERT_EQ(element->GetFocusSprite()->GetLayer(), layer->GetSpriteLayer());
    EXPECT_EQ(element->GetFocusSprite()->GetZ(), 10000);

    // Dropping takes the highlight out of the layer but keeps the object, unlike HideFocus and
    // ReleaseResources, which leave the element without one.
    element->DropRendered();
    EXPECT_NE(element->GetState() & COMMON::DROPPED, 0u);
    ASSERT_NE(element->GetFocusSprite(), nullptr);   // kept, out of the layer
    EXPECT_EQ(element->GetFocusSprite()->GetLayer(), nullptr);

    // Rebuild refuses an element that is not shown and leaves DROPPED set, so a later call can
    // still succeed once SHOWN is back.
    element->ClearStateBits(COMMON::SHOWN);
    EXPECT_FALSE(element->Rebuild());
    EXPECT_NE(element->GetState() & COMMON::DROPPED, 0u);
    element->SetStateBits(COMMON::SHOWN);
    EXPECT_TRUE(element->Rebuild());
    EXPECT_EQ(element->GetState() & COMMON::DROPPED, 0u);

    // Goes further than dropping: both the main sprite and the highlight are gone afterwards, and
    // the element reports itself as released.
    element->ReleaseResources();
    EXPECT_TRUE(element->IsReleased());
    EXPECT_EQ(element->GetMainSprite(), nullptr);
    EXPECT_EQ(element->GetFocusSprite(), nullptr);
    layer->Release();
}

}  // namespace
}  // namespace common_look_test

namespace common_look_test {
namespace {

// While the element is dropped, setting a name only creates a sprite that remembers it; nothing is
// loaded, so the bitmap need not exist here.
TEST(CommonLook, TheMainSpriteByName) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);   // dropped: sprites wait for the rebuild
    element->SetSpriteByName("arrow.bmp");
    LAYER_SPRITE* sprite = element->GetMainSprite();
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->GetName().Compare("arrow.bmp"), 0);
    EXPECT_FALSE(sprite->IsLoaded());
    element->SetSpriteByName("arrow.bmp");
    // Compares pointers: setting the name again must keep the sprite object, not swap in an equal
    // one.
    EXPECT_EQ(element->GetMainSprite(), sprite);   // the same name changes nothing
    element->SetSpriteByName("");
    EXPECT_EQ(element->GetMainSprite(), nullptr);
    layer->Release();
}

// A sprite's align flags say which point of it sits at the position, so the offsets are zero or
// negative: the full size for right and bottom, half of it for centre.
TEST(CommonLook, SpritesAlignAndSizeTheContent) {
    // The sizes 21 and 11 are odd to fix the rounding: the halves 10.5 and 5.5 become -10 and -5,
    // not -11 and -6.
    const struct {
        uint32_t flags;
        int32_t x;
        int32_t y;
    } cases[] = {
        {0, 0, 0},
        {LAYER_SPRITE::FLAG_ALIGN_RIGHT | LAYER_SPRITE::FLAG_ALIGN_BOTTOM, -21, -11},
        {LAYER_SPRITE::FLAG_ALIGN_CENTRE_X | LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y, -10, -5},
    };
    for (const auto& c : cases) {
        LAYER_SPRITE sprite(true);
        sprite.CreateRectangle(21, 11, true, 0x1234, false, 0);
        sprite.SetFlags(c.flags);
        // Starts at 99 so that the case without flags passes only if the function really writes 0.
        int32_t x = 99;
        int32_t y = 99;
        COMMON::SpriteAlignOffset(sprite, &x, &y);
        EXPECT_EQ(x, c.x) << c.flags;
        EXPECT_EQ(y, c.y) << c.flags;
    }
    auto* element = new COMMON(nullptr);
    LAYER_SPRITE sprite(true);
    sprite.CreateRectangle(21, 11, true, 0x1234, false, 0);
    // The extra 4 is added to the width alone: 21 + 4 = 25, while the height stays 11.
    element->SizeToSprite(sprite, 4);
    EXPECT_EQ(element->contentW, 25);
    EXPECT_EQ(element->contentH, 11);
    element->Release();
}

// Both conditions must hold together. The type alone is not enough while the focus is invisible,
// and the colour and icon types, which build a highlight sprite instead, do not count as a bitmap
// focus.
TEST(FocusSettings, BitmapFocusNeedsTheFocusVisibleAndTheBmpType) {
    const struct {
        bool visible;
        int32_t type;
        bool bitmap;
    } cases[] = {
        {true, FOCUS_SETTINGS::TYPE_BMP, true},    {false, FOCUS_SETTINGS::TYPE_BMP, false},
        {true, FOCUS_SETTINGS::TYPE_COLOR, false}, {true, FOCUS_SETTINGS::TYPE_ICON, false},
        {true, FOCUS_SETTINGS::TYPE_OFF, false},
    };
    for (const auto& c : cases) {
        FOCUS_SETTINGS settings;
        settings.visible = c.visible;
        settings.type = c.type;
        EXPECT_EQ(settings.UsesBitmapFocus(), c.bitmap) << c.visible << " " << c.type;
    }
}

}  // namespace
}  // namespace common_look_test
