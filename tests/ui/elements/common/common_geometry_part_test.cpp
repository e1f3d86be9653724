// The geometry part on its own: it writes the element's box and answers
// through the element, so a kind's own answers to moves and resizes and a
// container's cells for its children take part in what the part does.
#include "basic/variant.h"
#include "tests/ui/elements/element_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/common.h"
#include "ui/elements/common/common_geometry.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace common_geometry_part_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;
using ui_test::Double;
using ui_test::Int;

// A kind that notes every move and resize it hears.
class NOTING_ELEMENT : public COMMON {
public:
    using COMMON::COMMON;
    // The move is noted first and then handed to the base class, so the element still behaves as a
    // plain one. The noFollow flag is not recorded.
    void OnMoved(int32_t dx, int32_t dy, bool noFollow) override {
        moves.push_back({dx, dy});
        COMMON::OnMoved(dx, dy, noFollow);
    }
    void OnResized(int32_t dw, int32_t dh) override {
        resizes.push_back({dw, dh});
        COMMON::OnResized(dw, dh);
    }
    std::vector<std::vector<int32_t>> moves;
    std::vector<std::vector<int32_t>> resizes;
};

// A container that gives each child the same cell.
class CELL_PARENT : public COMMON {
public:
    using COMMON::COMMON;
    // The rectangle is start x, start y, width and height, so this cell ends at x 140 and y 30.
    void GetChildLayoutRect(const COMMON& /*child*/, int32_t rect[4]) override {
        rect[0] = 100;
        rect[1] = 10;
        rect[2] = 40;
        rect[3] = 20;
    }
};


TEST(CommonGeometryPart, MovesAndResizesAreAnsweredByTheKind) {
    using MOVES = std::vector<std::vector<int32_t>>;
    // Each case runs on a fresh element at (0, 0) with depth 10 and both sizes at -1, meaning
    // unset. The two lists hold the expected calls in order, and the numbers after them are the
    // box that must result.
    struct CASE {
        const char* what;
        std::function<void(COMMON_GEOMETRY&, COMMON&)> run;
        MOVES moves, resizes;
        int32_t x, y, z, w, h;
    };
    // Resizes are reported as plain differences from the old value, and the unset -1 counts as a
    // number: going to 50 by 20 is heard as (51, 21), and a height of 10 as 11.
    const CASE cases[] = {
        {"a new place", [](COMMON_GEOMETRY& g, COMMON&) { g.SetPosition(30, 40); }, {{30, 40}}, {}, 30, 40, 10, -1, -1},
        {"the same place is still a move of nothing",
         [](COMMON_GEOMETRY& g, COMMON&) { g.SetPosition(0, 0); }, {{0, 0}}, {}, 0, 0, 10, -1, -1},
        {"a size from unset", [](COMMON_GEOMETRY& g, COMMON&) { g.SetSize(50, 20); }, {}, {{51, 21}}, 0, 0, 10, 50,
         20},
        {"a move with depth", [](COMMON_GEOMETRY& g, COMMON&) { g.MoveBy(5, -3, 2, false); }, {{5, -3}}, {}, 5, -3,
         12, -1, -1},
        {"an axis write of the start",
         [](COMMON_GEOMETRY& g, COMMON&) {
             VARIANT v = Int(25);
             g.SetAxisGeometry(v, COMMON::MODE_START);
             v.Clear();
         },
         {{25, 0}}, {}, 25, 0, 10, -1, -1},
        {"an axis write of the height",
         [](COMMON_GEOMETRY& g, COMMON&) {
             VARIANT v = Int(10);
             // Without the vertical bit the same write would go to the width; only the height may
             // change here, so the width stays -1.
             g.SetAxisGeometry(v, COMMON::MODE_SIZE | COMMON::MODE_VERTICAL);
             v.Clear();
         },
         {}, {{0, 11}}, 0, 0, 10, -1, 10},
        {"a far edge anchored to a parent that grew",
         [](COMMON_GEOMETRY& g, COMMON& e) {
             // Writing the fields directly calls no handler, so the list holds only the move made
             // by the anchors.
             e.x = 70;
             e.w = 20;
             e.SetAxisFlags(false, COMMON::AXIS_FAR | COMMON::AXIS_SIZE);
             // The parent is now 150 wide after growing by 50, so it was 100 wide and the
             // element's far edge at 70 + 20 = 90 left a gap of 10. Moving x to 120 puts that edge
             // at 140 and keeps the gap.
             g.ApplyAnchors(0, 0, 150, 50, 50, 0);
         },
         {{50, 0}}, {}, 120, 0, 10, 20, -1},
        {"an unanchored axis ignores the parent", [](COMMON_GEOMETRY& g, COMMON&) { g.ApplyAnchors(0, 0, 150, 50, 50, 50); },
         {}, {}, 0, 0, 10, -1, -1},
    };
    for (const CASE& c : cases) {
        KVUI_LAYER* layer = MakeLayer(200, 100);
        auto* element = new NOTING_ELEMENT(layer);
        layer->AddChild(element);
        // The part works on the element by reference and calls its virtual handlers, which is how
        // the overrides above get to hear the changes.
        COMMON_GEOMETRY geometry(*element);
        c.run(geometry, *element);
        EXPECT_EQ(element->moves, c.moves) << c.what;
        EXPECT_EQ(element->resizes, c.resizes) << c.what;
        EXPECT_EQ(element->x, c.x) << c.what;
        EXPECT_EQ(element->y, c.y) << c.what;
        EXPECT_EQ(element->z, c.z) << c.what;
        EXPECT_EQ(element->w, c.w) << c.what;
        EXPECT_EQ(element->h, c.h) << c.what;
        // The layer goes last, since the checks above still read the element that is its child.
        layer->Release();
    }
}

TEST(CommonGeometryPart, ValuesResolveAgainstTheCellTheParentGives) {
    // The cell is at (100, 10), 40 by 20.
    struct CASE {
        const char* what;
        bool fraction;
        double value;
        uint32_t mode;
        int32_t pixels;
    };
    // The cell spans x 100 to 140 and y 10 to 30. A far anchor of 5 gives 140 - 5 = 135, and a far
    // fraction of 0.25 gives 140 - 0.25 * 40 = 130. The vertical start is 10 + 0.5 * 20 = 20.
    const CASE cases[] = {
        {"a plain start is not moved into the cell", false, 5, COMMON::MODE_START, 5},
        {"a near anchor counts from the cell's start", false, 5, COMMON::MODE_NEAR_ANCHOR, 105},
        {"a far anchor counts back from the cell's end", false, 5, COMMON::MODE_FAR_ANCHOR, 135},
        {"a fractional start", true, 0.5, COMMON::MODE_START, 120},
        {"a fractional far edge", true, 0.25, COMMON::MODE_FAR_ANCHOR, 130},
        {"a fractional size leaves the cell's start out", true, 0.5, COMMON::MODE_SIZE, 20},
        {"a fractional start down the cell", true, 0.5, COMMON::MODE_START | COMMON::MODE_VERTICAL, 20},
    };
    KVUI_LAYER* layer = MakeLayer(300, 100);
    auto* parent = new CELL_PARENT(layer);
    layer->AddChild(parent);
    COMMON* child = AddElement(*layer, parent);
    for (const CASE& c : cases) {
        // The type of the value picks the meaning: a double is a fraction of the cell, an integer
        // is a count of pixels.
        VARIANT value = c.fraction ? Double(c.value) : Int(int32_t(c.value));
        EXPECT_EQ(COMMON_GEOMETRY(*child).ResolveGeometryValue(value, c.mode), c.pixels) << c.what;
        value.Clear();
    }
    // A fractional start write lands in the cell and follows it.
    VARIANT half = Double(0.5);
    COMMON_GEOMETRY(*child).SetAxisGeometry(half, COMMON::MODE_START);
    half.Clear();
    EXPECT_EQ(child->x, 120);
    // Masking leaves out the other axis flags, so the check holds whatever else the write has set.
    EXPECT_EQ(child->GetAxisFlags(false) & COMMON::AXIS_FOLLOW, COMMON::AXIS_FOLLOW);
    layer->Release();
}

TEST(CommonGeometryPart, TheBoxIsAnsweredPackedAndAsALayoutRectangle) {
    const struct {
        int16_t x, y, w, h;
        // The height is in the upper 16 bits and the width in the lower: 7 and 30 give 0x0007001E.
        // The position is not part of it, and two unset sizes of -1 fill all the bits.
        uint32_t packed;
    } cases[] = {
        {3, 4, 30, 7, 0x0007001Eu},
        {-5, 0, -1, -1, 0xFFFFFFFFu},
        {0, 9, 0, 200, 0x00C80000u},
    };
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    for (const auto& c : cases) {
        element->x = c.x;
        element->y = c.y;
        element->w = c.w;
        element->h = c.h;
        int16_t position[2] = {};
        int16_t size[2] = {};
        int32_t rect[4] = {};
        EXPECT_EQ(COMMON_GEOMETRY(*element).GetBox(position, size), c.packed);
        // The rectangle widens the 16-bit fields to 32 bits and must keep their sign, so -5 and
        // the unset -1 come back unchanged.
        COMMON_GEOMETRY(*element).GetLayoutRect(rect);
        EXPECT_EQ((std::vector<int32_t>{position[0], position[1], size[0], size[1]}),
                  (std::vector<int32_t>{c.x, c.y, c.w, c.h}));
        EXPECT_EQ((std::vector<int32_t>{rect[0], rect[1], rect[2], rect[3]}), (std::vector<int32_t>{c.x, c.y, c.w, c.h}));
    }
    layer->Release();
}

}  // namespace
}  // namespace common_geometry_part_test
