// Rendering a text element over a font of fixed advances: its size, the
// text width model, glow and text places, right-to-left alignment,
// measuring for containers and the marquee on a clock of the test.
#include "tests/ui/elements/text/text_test_support.h"
#include "tests/ui/elements/sprite/sprite_test_support.h"

#include "basic/ptr_array.h"
#include "basic/some_model.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/sprite_layer.h"
#include "graphics/gui.h"
#include "kvcore/slots.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/text/text_atoms.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace text_render_test {
namespace {

using text_test::AddText;
using text_test::Wide;
using ui_test::Int;
using ui_test::Narrow;
using ui_test::Set;

// The clock source is a plain function without context, so the time it reports has to live at
// namespace scope; a test moves time by assigning to it.
uint64_t g_now = 0;
uint64_t TestClock() { return g_now; }

// The base set-up has to run first, as AddText needs its layer. text_ is borrowed from that layer
// and must not be used once the base tear-down has released it. The clock is global to the
// process, so it is taken back after each test.
class TextRenderTest : public text_test::TEXT_LAYER_TEST {
protected:
    explicit TextRenderTest(bool rightToLeft = false) : TEXT_LAYER_TEST(rightToLeft) {}
    void SetUp() override {
        TEXT_LAYER_TEST::SetUp();
        text_ = AddText(*layer_);
        // Size 10: ink 10 pixels a character, 8 above and 2 below the
        // baseline, the baseline 10 below the line's top.
        Set(*text_, ATOM_EL_FONTSIZE, Int(10));
        SetKernelClockSource(&TestClock);
        g_now = 1000;
    }
    void TearDown() override {
        TEXT_LAYER_TEST::TearDown();
        SetKernelClockSource(nullptr);
    }
    // Rebuilding makes the sprites and syncing then carries the element's position, phase and
    // visibility over to them; a test that changes one of these has to call it again before it
    // looks at a sprite.
    void Render() {
        text_->RebuildText();
        text_->SyncGraphicNode();
    }
    bool Dirty() const { return (text_->GetState() & COMMON::DIRTY) != 0; }
    // Called just before the step under test, so that a later Dirty() can only come from that step
    // and not from the set-up or an earlier rendering.
    void ClearMarks() { text_->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY); }

    TEXT* text_ = nullptr;
};

TEST_F(TextRenderTest, AnAutomaticElementTakesItsTextsSizeAndAnEmptyOneNone) {
    Set(*text_, ATOM_TX_PADDINGLEFT, Int(3));
    Set(*text_, ATOM_TX_PADDINGRIGHT, Int(4));
    text_->SetText(Wide(u"Hello"));
    Render();
    ASSERT_NE(text_->GetTextSprite(), nullptr);
    EXPECT_EQ(text_->GetTextSprite()->GetDrawnWidth(), 50);
    // Ink from 2 below the line's top down to 2 below the baseline.
    EXPECT_EQ(text_->GetTextSprite()->GetDrawnHeight(), 10);
    // The paddings widen the element and not the sprite: 50 + 3 + 4 = 57.
    EXPECT_EQ(text_->contentW, 50 + 3 + 4);
    // The height is counted from the line's top, so the 2 rows above the ink come on top of the
    // sprite's 10.
    EXPECT_EQ(text_->contentH, 2 + 10);

    // The model is fetched while the text is still there and read after it is gone, which shows
    // that the rendering writes to the model already handed out.
    VARIANT width;
    ASSERT_TRUE(text_->GetProperty(TextWidthAtom(), width));
    auto* model = static_cast<INT_MODEL*>(width.GetModel());
    text_->SetText(WSTRING());
    Render();
    EXPECT_EQ(text_->GetTextSprite(), nullptr);
    // Not 7: without a text the paddings do not count either.
    EXPECT_EQ(text_->contentW, 0);
    EXPECT_EQ(text_->contentH, 0);
    EXPECT_EQ(model->Get(), 0);
    EXPECT_EQ(layer_->GetSpriteLayer()->GetSpriteCount(), 0);
}

// Glow and background each add a sprite to that of the text, hence a count of three. Dropping
// takes all of them out of the sprite layer, marks the element as dropped and makes it dirty so
// that it is rendered again.
TEST_F(TextRenderTest, DroppingReturnsToTheUnrenderedStateUntilTheNextRebuild) {
    Set(*text_, ATOM_TX_GLOWSIZE, Int(1));
    Set(*text_, ATOM_EL_COLOR3, Int(0x001F));
    Set(*text_, ATOM_TX_USECOLOR3ASBACKGROUND, Int(1));
    text_->SetText(Wide(u"Hi"));
    Render();
    EXPECT_EQ(layer_->GetSpriteLayer()->GetSpriteCount(), 3);
    PTRARRAY nodes;
    text_->CollectGraphicNodes(nodes);
    ASSERT_EQ(nodes.GetCount(), 3);
    EXPECT_EQ(nodes.GetAt(0), text_->GetTextSprite());
    EXPECT_EQ(nodes.GetAt(1), text_->GetGlowSprite());
    EXPECT_EQ(nodes.GetAt(2), text_->GetBackgroundSprite());

    // The earlier marks have to go first, or the dirty check below would pass without DropRendered
    // doing anything.
    ClearMarks();
    text_->DropRendered();
    EXPECT_EQ(text_->GetTextSprite(), nullptr);
    EXPECT_EQ(text_->GetGlowSprite(), nullptr);
    EXPECT_EQ(text_->GetBackgroundSprite(), nullptr);
    EXPECT_EQ(layer_->GetSpriteLayer()->GetSpriteCount(), 0);
    EXPECT_NE(text_->GetState() & COMMON::DROPPED, 0u);
    EXPECT_TRUE(Dirty());

    // A focus update on a dropped element renders it again by itself, with no call of Render, and
    // takes the dropped mark off.
    text_->UpdateFocusHighlight();
    EXPECT_NE(text_->GetTextSprite(), nullptr);
    EXPECT_EQ(text_->GetState() & COMMON::DROPPED, 0u);

    text_->Hide();
    // Hiding reaches the sprites with the sync; no rebuild is needed for it.
    text_->SyncGraphicNode();
    EXPECT_TRUE(text_->GetTextSprite()->IsHidden());
    EXPECT_TRUE(text_->GetGlowSprite()->IsHidden());
}

TEST_F(TextRenderTest, TheTextWidthModelHoldsTheRenderedWidth) {
    VARIANT first;
    ASSERT_TRUE(text_->GetProperty(TextWidthAtom(), first));
    auto* model = static_cast<INT_MODEL*>(first.GetModel());
    text_->SetText(Wide(u"abcd"));
    Render();
    EXPECT_EQ(model->Get(), 40);

    // With the doubled UI the model holds half the drawn width: six characters draw 60 pixels and
    // it reads 30. The base tear-down undoes the doubling, so a failed check here does not leak
    // into the next test.
    SetUiDoubleSize(true);
    text_->SetText(Wide(u"abcdef"));
    Render();
    EXPECT_EQ(model->Get(), 30);
    VARIANT second;
    ASSERT_TRUE(text_->GetProperty(TextWidthAtom(), second));
    // Asking again yields the same model, so whoever holds the first one keeps seeing new widths.
    EXPECT_EQ(second.GetModel(), model);
}

// The glow reaches 2 pixels beyond the text on each side, so it starts 2 further left and higher
// and is 4 wider. With the element at z 40 the text lies at 43 and the glow at 42, directly
// beneath it.
TEST_F(TextRenderTest, GlowLiesAroundTheTextBelowIt) {
    text_->SetPosition(10, 20);
    text_->z = 40;
    Set(*text_, ATOM_TX_GLOWSIZE, Int(2));
    text_->SetText(Wide(u"Hi"));
    Render();
    const LAYER_SPRITE* glyphs = text_->GetTextSprite();
    const LAYER_SPRITE* glow = text_->GetGlowSprite();
    ASSERT_NE(glyphs, nullptr);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glyphs->GetX(), 10 + text_->GetTextX());
    EXPECT_EQ(glyphs->GetY(), 20 + text_->GetTextY());
    EXPECT_EQ(glyphs->GetZ(), 43);
    EXPECT_EQ(glow->GetX(), glyphs->GetX() - 2);
    EXPECT_EQ(glow->GetY(), glyphs->GetY() - 2);
    EXPECT_EQ(glow->GetZ(), 42);
    EXPECT_EQ(glow->GetDrawnWidth(), glyphs->GetDrawnWidth() + 4);
}

// Of the four phases tried, 1 and 4 shift the text by the clicked offsets, while 0 and 2 leave it
// in place. One element runs through them all, so the return from 1 to 2 also shows that the shift
// does not add up.
TEST_F(TextRenderTest, APressedPhaseShiftsTheText) {
    text_->SetPosition(10, 20);
    Set(*text_, ATOM_TX_CLICKED_DX, Int(2));
    Set(*text_, ATOM_TX_CLICKED_DY, Int(1));
    text_->SetText(Wide(u"Hi"));
    const struct {
        int16_t phase;
        int32_t dx;
        int32_t dy;
    } cases[] = {{0, 0, 0}, {1, 2, 1}, {2, 0, 0}, {4, 2, 1}};
    for (const auto& c : cases) {
        text_->phase = c.phase;
        Render();
        ASSERT_NE(text_->GetTextSprite(), nullptr);
        EXPECT_EQ(text_->GetTextSprite()->GetX(), 10 + text_->GetTextX() + c.dx) << c.phase;
        EXPECT_EQ(text_->GetTextSprite()->GetY(), 20 + text_->GetTextY() + c.dy) << c.phase;
    }
}

// The ink covers rows 2 to 11 of the line. A box that ended at the baseline, row 10, would keep
// only 8 of these 10 rows.
TEST_F(TextRenderTest, AnAutomaticHeightKeepsTheInkBelowTheBaseline) {
    text_->SetText(Wide(u"gy"));
    Render();
    ASSERT_NE(text_->GetTextSprite(), nullptr);
    const KVBITMAP* bitmap = text_->GetTextSprite()->GetBitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetHeight(), 10);
}

// The text is 50 wide in 200, which leaves 150: none of it to the left of the text for left, half
// for center, all for right. A number after the word indents a left-aligned text by 6 but does not
// move a right-aligned one.
TEST_F(TextRenderTest, AlignmentPlacesTheTextInsideADeclaredWidth) {
    text_->w = 200;
    text_->SetText(Wide(u"Hello"));
    const struct {
        const char* align;
        int32_t x;
    } cases[] = {{"left", 0}, {"center", 75}, {"right", 150}, {"left 6", 6}, {"right 6", 150}};
    for (const auto& c : cases) {
        Set(*text_, ATOM_EL_ALIGN, Narrow(c.align));
        Render();
        EXPECT_EQ(text_->GetTextX(), c.x) << c.align;
    }
}

// The direction goes through the constructor because the services, a member of the base fixture,
// take it when they are built, ahead of SetUp.
class RightToLeftRenderTest : public TextRenderTest {
protected:
    RightToLeftRenderTest() : TextRenderTest(true) {}
};

// Mirrored, left becomes right, and the text starts at 200 - 50 = 150; with L2R set to 1 it stays
// at 0 even though the language reads from right to left.
TEST_F(RightToLeftRenderTest, ALeftAlignedTextIsMirroredUnlessL2RFixesTheDirection) {
    text_->w = 200;
    text_->SetText(Wide(u"Hello"));
    Set(*text_, ATOM_EL_ALIGN, Narrow("left"));
    const struct {
        int32_t l2r;
        int32_t x;
    } cases[] = {{0, 150}, {1, 0}};
    for (const auto& c : cases) {
        Set(*text_, ATOM_TX_L2R, Int(c.l2r));
        Render();
        EXPECT_EQ(text_->GetTextX(), c.x) << c.l2r;
    }
}

// The five answers are width, height, line height, baseline and text height. The expected baseline
// is the text height plus half of the height left over: 10 + (12 - 10) / 2 = 11 and, at a height
// of 40, 10 + 30 / 2 = 25. A height of 8 leaves nothing over, so it stays at 10. Only the
// preferred width breaks the text: at 60 it takes two lines, 10 + 12 = 22 high, whereas the
// available width of 50 just caps the answer.
TEST_F(TextRenderTest, MeasureAnswersSizeLineHeightBaselineAndTextHeight) {
    text_->SetText(Wide(u"Hello world"));
    constexpr int32_t NONE = -0x8000;
    const struct {
        const char* name;
        int32_t availableW;
        int32_t availableH;
        int32_t preferredW;
        int32_t preferredH;
        int16_t expected[5];
    } cases[] = {
        {"unbounded, one line", -1, -1, NONE, NONE, {110, 12, 12, 11, 10}},
        {"capped by the available width, still one line", 50, -1, NONE, NONE, {50, 12, 12, 11, 10}},
        {"a preferred height wins", -1, -1, NONE, 40, {110, 40, 12, 25, 10}},
        {"a preferred width wraps", -1, -1, 60, NONE, {60, 22, 12, 22, 22}},
        {"capped by the available height", -1, 8, NONE, NONE, {110, 8, 12, 10, 10}},
    };
    for (const auto& c : cases) {
        int16_t result[5] = {};
        text_->Measure(result, c.availableW, c.availableH, c.preferredW, c.preferredH);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(result[i], c.expected[i]) << c.name << " field " << i;
    }
}

// The gate opens only when more than 100 ms have passed since the last step taken: 1100 is still
// refused and 1101 moves. The count then starts anew at 1101, so 1201 is refused and 1202 moves.
TEST_F(TextRenderTest, AMarqueeStepsAtMostEvery100Milliseconds) {
    text_->w = 50;
    Set(*text_, ATOM_TX_ANIMATE, Int(1));
    // No break opportunity: one line of 110 pixels.
    text_->SetText(Wide(u"Helloworld!"));
    Render();
    const SCROLL_STATE* scroll = text_->GetScrollState();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->IsActive());
    EXPECT_GE(scroll->step, 1.0f);
    ASSERT_NE(text_->GetTextSprite(), nullptr);
    // The sprite shows a window as wide as the element, not the whole 110 pixels.
    EXPECT_EQ(text_->GetTextSprite()->GetDrawnWidth(), 50);

    ClearMarks();
    text_->Animate(1);
    EXPECT_TRUE(Dirty());
    EXPECT_EQ(scroll->position, 1);
    // The first step came at 1000.
    const struct {
        uint64_t now;
        bool moves;
    } steps[] = {{1050, false}, {1100, false}, {1101, true}, {1131, false}, {1201, false}, {1202, true}};
    for (const auto& s : steps) {
        // Position and dirty mark have to agree: a refused step must not cause a rendering, and a
        // step taken must.
        const int16_t before = scroll->position;
        g_now = s.now;
        ClearMarks();
        text_->Animate(1);
        EXPECT_EQ(Dirty(), s.moves) << s.now;
        EXPECT_EQ(scroll->position != before, s.moves) << s.now;
    }
}

TEST_F(TextRenderTest, ANarrowTextIsNotScrolled) {
    text_->w = 50;
    Set(*text_, ATOM_TX_ANIMATE, Int(1));
    text_->SetText(Wide(u"Hi"));
    Render();
    ASSERT_NE(text_->GetScrollState(), nullptr);
    EXPECT_FALSE(text_->GetScrollState()->IsActive());
    ClearMarks();
    // Far past the 100 ms gate, so the text can only stand still because its 20 pixels fit into
    // 50.
    g_now += 1000;
    text_->Animate(1);
    EXPECT_FALSE(Dirty());
    EXPECT_EQ(text_->GetScrollState()->position, 0);
}

std::unique_ptr<LAYER_SPRITE> SpriteOfWidth(int32_t width) {
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->CreateSolid(width, 4, 0xFFFF, false);
    return sprite;
}

// A text of 110 in a window of 50 can travel 60 pixels. Fit turns the direction at 0 and at 60 and
// sets the step by the position: 1 at both ends and close to 10 halfway at 30. At 3 a plain
// proportion, 3 / 30 of 10, would give 1, so the bounds of 1.5 and 1.6 ask for a quicker rise.
TEST(ScrollState, BackAndForthTurnsAtBothEndsAndSlowsThere) {
    const struct {
        int16_t position;
        uint8_t directionBefore;
        bool back;
        float minStep;
        float maxStep;
    } cases[] = {
        {0, SCROLL_STATE::MOVING_BACK, false, 1.0f, 1.0f},
        {60, 0, true, 1.0f, 1.0f},
        {30, 0, false, 9.99f, 10.0f},
        {30, SCROLL_STATE::MOVING_BACK, true, 9.99f, 10.0f},
        {3, 0, false, 1.5f, 1.6f},
    };
    for (const auto& c : cases) {
        SCROLL_STATE state;
        state.mode = SCROLL_STATE::BACK_AND_FORTH | c.directionBefore;
        state.position = c.position;
        auto sprite = SpriteOfWidth(110);
        EXPECT_TRUE(state.Fit(*sprite, 50)) << c.position;
        EXPECT_EQ((state.mode & SCROLL_STATE::MOVING_BACK) != 0, c.back) << c.position;
        EXPECT_GE(state.step, c.minStep) << c.position;
        EXPECT_LE(state.step, c.maxStep) << c.position;
        EXPECT_EQ(sprite->GetDrawnWidth(), 50);
        // Puts the last step 1000 ms into the past, so the gate is open and the move shows the
        // direction that Fit chose.
        state.lastStep = 0;
        ASSERT_TRUE(state.Step(1000));
        EXPECT_EQ(state.position < c.position, c.back) << c.position;
    }
}

// The loop is 160 long, the text's 110 and 50 more: 159 is still inside, while 160 and the
// negative -3 go back to 0. The step is the speed as set, wherever the position is.
TEST(ScrollState, TheEndlessLoopResetsAfterTheTextAndItsGap) {
    const struct {
        int16_t position;
        int16_t after;
    } cases[] = {{159, 159}, {160, 0}, {-3, 0}, {20, 20}};
    for (const auto& c : cases) {
        SCROLL_STATE state;
        state.mode = SCROLL_STATE::ENDLESS_LOOP;
        state.speed = 7;
        state.position = c.position;
        auto sprite = SpriteOfWidth(110);
        EXPECT_TRUE(state.Fit(*sprite, 50));
        EXPECT_EQ(state.position, c.after) << c.position;
        EXPECT_EQ(state.step, 7.0f);
        EXPECT_EQ(sprite->GetDrawnWidth(), 50);
    }
    SCROLL_STATE fits;
    // ACTIVE is set beforehand to show that Fit takes it off when the text fits, here 40 in 50,
    // and leaves the sprite uncropped.
    fits.mode = SCROLL_STATE::ENDLESS_LOOP | SCROLL_STATE::ACTIVE;
    auto narrow = SpriteOfWidth(40);
    EXPECT_FALSE(fits.Fit(*narrow, 50));
    EXPECT_FALSE(fits.IsActive());
    EXPECT_EQ(narrow->GetDrawnWidth(), 40);
}

// FONTTEXTURE names an image loaded by name as sprites load theirs: the
// glyphs take its pixels and keep their own coverage.
TEST_F(TextRenderTest, ATextureByNameFillsTheGlyphs) {
    sprite_test::STRIP_OPENER opener;
    // One colour over the whole strip, so the expected pixel does not depend on how the texture is
    // laid over the glyphs. It has to be in place before the property is set, since setting it
    // already opens the strip.
    opener.strips["stripes"] = sprite_test::STRIP{200, 40, {0xF800}};
    text_->SetText(Wide(u"Hi"));
    text_->SetColor(0xFFFF);
    Render();
    const KVBITMAP* plain = text_->GetTextSprite()->GetBitmap();
    ASSERT_NE(plain, nullptr);
    const int32_t count = int32_t(plain->GetPitch()) * plain->GetHeight();
    // A copy, because the next rendering may replace the bitmap that plain points into.
    const std::vector<uint8_t> coverage(plain->GetAlphaPlane(), plain->GetAlphaPlane() + count);

    Set(*text_, ATOM_TX_FONTTEXTURE, Narrow("stripes"));
    EXPECT_EQ(opener.opened, 1);
    Render();
    const KVBITMAP* textured = text_->GetTextSprite()->GetBitmap();
    // With equal pixel counts, index i can be compared in both bitmaps; a mismatch has to stop the
    // test before the loop reads out of range.
    ASSERT_EQ(int32_t(textured->GetPitch()) * textured->GetHeight(), count);
    int32_t inked = 0;
    int32_t anInkPixel = -1;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(textured->GetAlphaPlane()[i], coverage[size_t(i)]) << i;
        // Pixels without coverage do not show, so their colour is left open.
        if (coverage[size_t(i)] == 0) continue;
        EXPECT_EQ(textured->GetColorPlane()[i], 0xF800) << i;
        anInkPixel = i;
        ++inked;
    }
    // Without this a bitmap with no ink at all would skip each colour check and pass.
    EXPECT_GT(inked, 20);

    // Dropped with the text, loaded again with the next rendering.
    text_->DropRendered();
    Render();
    EXPECT_EQ(opener.opened, 2);
    ASSERT_GE(anInkPixel, 0);
    EXPECT_EQ(text_->GetTextSprite()->GetBitmap()->GetColorPlane()[anInkPixel], 0xF800);
}

// The time since the last step is taken modulo 2^32: from 0xFFFFFFC0 it is 64 ms to the wrap, and
// 0x10 adds 16 to make 80. Refused calls must not move the last step, or 0x25 would come only 1 ms
// after 0x24 and be refused too.
TEST(ScrollState, TheGateHoldsAcrossATickWrap) {
    SCROLL_STATE state;
    state.step = 2.0f;
    state.lastStep = 0xFFFFFFC0u;
    EXPECT_FALSE(state.Step(0x10));   // 80 ms later
    EXPECT_FALSE(state.Step(0x24));   // 100 ms
    EXPECT_TRUE(state.Step(0x25));    // 101 ms
    EXPECT_EQ(state.position, 2);
    EXPECT_FALSE(state.Step(0x25 + 100));
}

}  // namespace
}  // namespace text_render_test
