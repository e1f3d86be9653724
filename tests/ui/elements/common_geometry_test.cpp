// Element geometry: pixel and fractional constraints of an axis, following
// the parent, the drawn content's alignment, screen rectangles, hit tests,
// measuring and right-to-left mirroring.
#include "basic/variant.h"
#include "graphics/core/sprite_layer.h"
#include "graphics/gui.h"
#include "tests/ui/elements/element_test_support.h"
#include "ui/elements/anchor_math.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <vector>

namespace common_geometry_test {
namespace {

using element_test::AddElement;
using element_test::LANGUAGE_DIRECTION;
using element_test::MakeLayer;

// Codes for the horizontal axis, passed as the mode of SetAxisGeometry. X and LEFT both place the
// start edge, but an integer LEFT follows the parent and an integer X does not, so they are not
// interchangeable.
constexpr uint32_t X = COMMON::MODE_START;
constexpr uint32_t W = COMMON::MODE_SIZE;
constexpr uint32_t LEFT = COMMON::MODE_NEAR_ANCHOR;
constexpr uint32_t RIGHT = COMMON::MODE_FAR_ANCHOR;

// One geometry assignment. Tables list these in the order they are applied, and the order matters,
// because a later write can displace an earlier constraint.
struct Write {
    uint32_t mode;
    char kind;   // 'i' int, 'd' double, 'n' nil
    double value;
};

// For kind 'n' neither setter runs, so the variant stays as constructed and stands for nil; the
// number in the entry is then ignored.
VARIANT ValueOf(const Write& write) {
    VARIANT value;
    if (write.kind == 'i') value.SetInt(int32_t(write.value));
    if (write.kind == 'd') value.SetDouble(write.value);
    return value;
}

// Sends the writes through SetAxisGeometry one by one, so each write sees the constraints left by
// those before it.
void Apply(COMMON& element, const std::vector<Write>& writes) {
    for (const Write& write : writes) {
        VARIANT value = ValueOf(write);
        element.SetAxisGeometry(value, write.mode);
        value.Clear();
    }
}

// An axis holds at most two of start, size and far edge. The third one given pushes one out, and
// the other values are worked out from the parent, here the 200 wide layer.
TEST(CommonGeometry, ConstraintsOfAnAxisInALayer) {
    struct Case {
        const char* name;
        std::vector<Write> writes;
        int32_t x;
        int32_t w;
        uint32_t flags;   // horizontal axis flags afterwards
    };
    // Right 10 and width 50 give x = 200 - 10 - 50 = 140; width 60 then moves x to 130, as the
    // right edge stays. With x 20 and width 50, a right edge of 10 wins over the width: 200 - 10 -
    // 20 = 170, and flag 0x02, present while a width is held, is gone. A fraction is taken of the
    // parent's width: right 0.25 gives 200 - 50 = 150. In the last case nil goes to a right edge
    // that was not set, and x 30 and flags 0x01 stay.
    const Case cases[] = {
        {"right then width", {{RIGHT, 'i', 10}, {W, 'i', 50}}, 140, 50, 0x26},
        {"a new width keeps the right edge", {{RIGHT, 'i', 10}, {W, 'i', 50}, {W, 'i', 60}}, 130, 60, 0x26},
        {"a right edge alone sits in X", {{RIGHT, 'i', 10}}, 190, -1, 0x24},
        {"x, width and right drop the width", {{X, 'i', 20}, {W, 'i', 50}, {RIGHT, 'i', 10}}, 20, 170, 0x25},
        {"no width with a right edge", {{RIGHT, 'i', 10}, {W, 'i', 50}, {W, 'n', 0}}, 190, -1, 0x24},
        {"a fractional right edge", {{RIGHT, 'd', 0.25}}, 150, -1, 0x2C},
        {"a fractional x", {{X, 'd', 0.5}}, 100, -1, 0x29},
        {"a fractional left", {{LEFT, 'd', 0.5}}, 100, -1, 0x29},
        {"an integer x does not follow", {{X, 'i', 30}}, 30, -1, 0x01},
        {"removing a left edge that was never given", {{X, 'i', 30}, {RIGHT, 'n', 0}}, 30, -1, 0x01},
    };
    for (const Case& c : cases) {
        // A new layer for each case, so no constraint carries over from the one before.
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        Apply(*element, c.writes);
        EXPECT_EQ(element->x, c.x) << c.name;
        EXPECT_EQ(element->w, c.w) << c.name;
        EXPECT_EQ(element->GetAxisFlags(false), c.flags) << c.name;
        layer->Release();
    }
}

// Four children with different constraints share one parent, which is then widened and moved.
// Nothing is written to the children after their setup, so each later change in them comes from
// the parent.
TEST(CommonGeometry, ChildrenFollowTheirParentsMovesAndSize) {
    KVUI_LAYER* layer = MakeLayer(300, 100);
    COMMON* parent = AddElement(*layer);
    Apply(*parent, {{X, 'i', 0}, {W, 'i', 100}});
    COMMON* right = AddElement(*layer, parent);
    Apply(*right, {{RIGHT, 'i', 10}, {W, 'i', 20}});
    COMMON* left = AddElement(*layer, parent);
    Apply(*left, {{LEFT, 'i', 5}});
    COMMON* fixed = AddElement(*layer, parent);
    Apply(*fixed, {{X, 'i', 30}});
    COMMON* stretched = AddElement(*layer, parent);
    // With a quarter kept free on each side of a parent 100 wide, the child starts at 25 and is 50
    // wide. No width is written; it follows from the two edges.
    Apply(*stretched, {{LEFT, 'd', 0.25}, {RIGHT, 'd', 0.25}});
    EXPECT_EQ(right->x, 70);
    EXPECT_EQ(stretched->x, 25);
    EXPECT_EQ(stretched->w, 50);

    // Right edge: 150 - 10 - 20 = 120 with the width still 20. The stretched child grows instead,
    // since both its edges are tied to the parent.
    Apply(*parent, {{W, 'i', 150}});
    EXPECT_EQ(right->x, 120);
    EXPECT_EQ(right->w, 20);
    EXPECT_EQ(stretched->x, 38);   // a quarter of 150, rounded
    EXPECT_EQ(stretched->w, 75);

    // Positions are not relative to the parent: the left child goes from 5 to 10 + 5 = 15, and the
    // right one to 10 + 150 - 10 - 20 = 130. The child placed by an integer X stays at 30.
    Apply(*parent, {{X, 'i', 10}});
    EXPECT_EQ(left->x, 15);
    EXPECT_EQ(fixed->x, 30);
    EXPECT_EQ(right->x, 130);
    layer->Release();
}

// Calls ApplyAxisAnchor directly, without elements, so the flag combinations can be checked on
// plain numbers. Position and size are both inputs and outputs.
TEST(CommonGeometry, AnchorsOfAnAxisWhenTheParentGrows) {
    struct Case {
        const char* name;
        uint32_t flags;
        // Fixed-point fractions with 0x10000 as one: 0x8000 is a half and 0x4000 a quarter. With a
        // parent of 400 they give a start of 200 and a far gap of 100, which leaves a size of 400
        // - 200 - 100 = 100.
        int32_t ratios[2];
        int32_t position;
        int32_t size;
    };
    // The parent at 0, 400 wide after growing by 100; the child at 20, 50.
    const Case cases[] = {
        {"start and far stretch", 0x1 | 0x4, {0, 0}, 20, 150},
        {"far alone moves", 0x4, {0, 0}, 120, 50},
        {"both fractions", 0x8 | 0x10, {0x8000, 0x4000}, 200, 100},
        {"not anchored keeps its place", 0x1 | 0x2, {0, 0}, 20, 50},
    };
    for (const Case& c : cases) {
        // Set again for each case, because the call overwrites both. Anchored at both ends, the
        // size takes the growth, 50 + 100 = 150; anchored at the far end alone, the position takes
        // it, 20 + 100 = 120.
        int32_t position = 20;
        int32_t size = 50;
        ApplyAxisAnchor(c.ratios, c.flags, &position, &size, 0, 400, 100);
        EXPECT_EQ(position, c.position) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
}

// Alignment moves the drawn content, not the box. Mirroring swaps left and right only when the
// element has R2L_INVERT and the language runs right to left; either one alone changes nothing.
TEST(CommonGeometry, ContentIsAlignedInsideTheBox) {
    struct Case {
        const char* name;
        uint32_t align;
        int16_t content;
        bool mirrored;
        bool rightToLeft;
        int32_t offset;
    };
    // In a box of 100, content 40 wide leaves 60 free: centring uses half, 30, and right alignment
    // all of it. Content of width 0 or as wide as the box gets no offset.
    const Case cases[] = {
        {"centre", 1, 40, false, false, 30},
        {"centre without content", 1, 0, false, false, 0},
        {"centre with content as wide as the box", 1, 100, false, false, 0},
        {"right", 2, 40, false, false, 60},
        {"left mirrored in a right-to-left language", 0, 40, true, true, 60},
        {"left mirrored in a left-to-right language", 0, 40, true, false, 0},
        {"right mirrored in a right-to-left language", 2, 40, true, true, 0},
    };
    for (const Case& c : cases) {
        // Declared before the layer and kept for the whole iteration, so the direction holds while
        // the element is set up and its draw position computed.
        LANGUAGE_DIRECTION direction(c.rightToLeft);
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        // The fields are written directly, past the constraint code, so the draw position is not
        // current until UpdateDrawPosition runs below.
        element->x = 7;
        element->y = 3;
        element->w = 100;
        element->contentW = c.content;
        // The alignment is a small number inside the state bits, so the old value has to be
        // cleared first; otherwise the new bits would merge with it.
        element->ClearStateBits(COMMON::ALIGN_MASK);
        element->SetStateBits(c.align << COMMON::ALIGN_SHIFT);
        if (c.mirrored) element->SetDisplayBits(COMMON::R2L_INVERT);
        element->UpdateDrawPosition();
        EXPECT_EQ(element->drawX, 7 + c.offset) << c.name;
        EXPECT_EQ(element->drawY, 3) << c.name;
        layer->Release();
    }
}

// A screen rectangle adds the layer's place and subtracts its scroll offset, while a hit test
// takes points in the layer's own coordinates.
TEST(CommonGeometry, ScreenRectanglesAndHitTests) {
    KVUI_LAYER* layer = MakeLayer(200, 100, 50, 20);
    layer->GetGraphicLayer()->SetOffset(0, 30);
    COMMON* element = AddElement(*layer);
    element->SetPosition(10, 40);
    element->w = 20;
    element->h = 10;
    int32_t rect[4];
    // Left is 50 + 10 = 60. Top is 20 + 40 - 30 = 30, with the 30 coming from the offset of the
    // graphic layer. Entries 2 and 3 are the right and bottom edges, not a width and height.
    element->GetScreenRect(rect);
    EXPECT_EQ(rect[0], 60);
    EXPECT_EQ(rect[1], 30);
    EXPECT_EQ(rect[2], 80);   // no content: the box's size
    EXPECT_EQ(rect[3], 40);
    EXPECT_TRUE(element->IsOnScreen());

    element->contentW = 20;
    element->contentH = 10;
    // Shifts the area that can be hit to x 15 to 34 and y 40 to 49. The far edges are exclusive:
    // 34 hits and 35 misses.
    element->imageOffsetX = 5;
    const struct {
        int32_t x;
        int32_t y;
        bool hit;
    } points[] = {{15, 40, true}, {14, 40, false}, {34, 49, true}, {35, 40, false}, {20, 50, false}, {20, 39, false}};
    for (const auto& point : points) {
        EXPECT_EQ(element->HitTest(point.x, point.y), point.hit) << point.x << "," << point.y;
    }

    // The layer is 200 wide, so an element at 300 lies wholly beyond it.
    element->SetPosition(300, 40);
    EXPECT_FALSE(element->IsOnScreen());
    layer->Release();
}

// Each direction is settled separately. A negative maximum means no maximum and gives 0; a
// negative available size means no limit, so the maximum is taken; otherwise the smaller of the
// two counts.
TEST(CommonGeometry, MeasureWithinTheMaxima) {
    struct Case {
        int32_t availableW;
        int32_t availableH;
        int32_t maxW;
        int32_t maxH;
        int16_t width;
        int16_t height;
    };
    const Case cases[] = {
        {100, 100, -1, -1, 0, 0},
        {100, 50, -5, 80, 0, 50},
        {-1, -1, 150, 60, 150, 60},
        {40, 200, 150, 60, 40, 60},
    };
    // Belongs to no layer, so the test releases it itself; elsewhere releasing the layer is
    // enough.
    auto* element = new COMMON(nullptr);
    for (const Case& c : cases) {
        // Filled with 9, a value no case expects, so an entry that Measure fails to write is
        // noticed.
        int16_t result[5] = {9, 9, 9, 9, 9};
        element->Measure(result, c.availableW, c.availableH, c.maxW, c.maxH);
        EXPECT_EQ(result[0], c.width);
        EXPECT_EQ(result[1], c.height);
        EXPECT_EQ(result[2], -1);
        EXPECT_EQ(result[3], c.height);
        EXPECT_EQ(result[4], -1);
    }
    element->Release();
}

// Turning on mirroring converts constraints that are already set: a left edge of 10 becomes a
// right edge of 10, so x is 200 - 10 - 50 = 140 and the flags change from 0x23 to 0x26. In a
// left-to-right language the call leaves both alone.
TEST(CommonGeometry, MirroringInARightToLeftLanguage) {
    struct Case {
        const char* name;
        bool rightToLeft;
        int32_t x;
        uint32_t flags;
    };
    const Case cases[] = {
        {"right-to-left", true, 140, 0x26},
        {"left-to-right", false, 10, 0x23},
    };
    for (const Case& c : cases) {
        LANGUAGE_DIRECTION direction(c.rightToLeft);
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        Apply(*element, {{LEFT, 'i', 10}, {W, 'i', 50}});
        element->SetR2LInvert(true);
        EXPECT_EQ(element->x, c.x) << c.name;
        EXPECT_EQ(element->GetAxisFlags(false), c.flags) << c.name;
        layer->Release();
    }
}

}  // namespace
}  // namespace common_geometry_test

namespace common_geometry_test {
namespace {

// Integers written as geometry are doubled, but the layer's width of 200 is not, so a right edge
// of 10 and a width of 30 give x = 200 - 20 - 60 = 120. A fraction already scales with the parent:
// 0.25 of 200 is 50.
TEST(CommonGeometry, PixelValuesDoubleOnADoubleSizeDisplay) {
    struct Case {
        const char* name;
        std::vector<Write> writes;
        int32_t x;
        int32_t w;
    };
    const Case cases[] = {
        {"x and width", {{X, 'i', 10}, {W, 'i', 30}}, 20, 60},
        {"a right edge in pixels", {{RIGHT, 'i', 10}, {W, 'i', 30}}, 120, 60},
        {"fractions are not doubled", {{LEFT, 'd', 0.25}}, 50, -1},
    };
    for (const Case& c : cases) {
        SetUiDoubleSize(true);
        KVUI_LAYER* layer = MakeLayer(200, 100);
        COMMON* element = AddElement(*layer);
        Apply(*element, c.writes);
        // The switch is not tied to the layer or element, so it is turned off before the checks
        // and cannot reach other tests. The values stored on the element stay doubled.
        SetUiDoubleSize(false);
        EXPECT_EQ(element->x, c.x) << c.name;
        EXPECT_EQ(element->w, c.w) << c.name;
        layer->Release();
    }
}

}  // namespace
}  // namespace common_geometry_test
