// Element members: re-anchoring to a parent that grew, with the move and
// resize notifications; fractions stored as anchor ratios; the ancestor
// test; a dependent's place in its element's list; handlers run without
// arguments; and the input event codes of event names.
#include "basic/static_atom.h"
#include "basic/variant.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/elements/element_test_support.h"
#include "ui/elements/anchor_math.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/ui_event.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace element_members_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;

// Pairs of horizontal and vertical change, one pair for each notification.
typedef std::vector<std::pair<int32_t, int32_t>> DELTAS;

// Records the deltas its moves and resizes are told.
class RECORDING_ELEMENT : public COMMON {
public:
    using COMMON::COMMON;
    void OnMoved(int32_t dx, int32_t dy, bool noFollow) override {
        moves.emplace_back(dx, dy);
        COMMON::OnMoved(dx, dy, noFollow);
    }
    void OnResized(int32_t dw, int32_t dh) override {
        resizes.emplace_back(dw, dh);
        COMMON::OnResized(dw, dh);
    }
    DELTAS moves;
    DELTAS resizes;
};

// Horizontal flags: 0x1 holds the position, 0x2 the size, 0x4 the distance to the far edge; 0x8
// and 0x10 take position and size as fractions of the parent. Far edge alone moves the child, 20 +
// 100 = 120. With the position held too, the width takes the growth, 50 + 100 = 150.
TEST(ElementMembers, AnchorsFollowAParentGrowingBy100) {
    struct Case {
        const char* name;
        uint32_t flags;
        // Position and size in parts of 0x10000 of the parent's new width: 0x8000 of 300 is 150
        // and 0x4000 is 75, so a child at 20 and 50 wide moves by 130 and grows by 25.
        int32_t ratios[2];
        int32_t x;
        int32_t w;
        DELTAS moves;
        DELTAS resizes;
    };
    // The parent at x 0 grew from 200 to 300; the child stands at 20, 50 wide.
    const Case cases[] = {
        {"position and far edge: stretches", 0x1 | 0x4, {0, 0}, 20, 150, {}, {{100, 0}}},
        {"far edge alone: moves", 0x4, {0, 0}, 120, 50, {{100, 0}}, {}},
        {"size and far edge: moves, keeps its width", 0x2 | 0x4, {0, 0}, 120, 50, {{100, 0}}, {}},
        {"position and size fractions", 0x8 | 0x10, {0x8000, 0x4000}, 150, 75, {{130, 0}}, {{25, 0}}},
        {"no anchor flag", 0x1 | 0x2, {0, 0}, 20, 50, {}, {}},
        {"no flag at all", 0, {0, 0}, 20, 50, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KVUI_LAYER* layer = MakeLayer(400, 100);
        auto* child = new RECORDING_ELEMENT(layer);
        layer->AddChild(child);
        child->x = 20;
        child->w = 50;
        child->y = 5;
        child->h = 10;
        // False selects the horizontal axis, the one that hAnchor belongs to. The parent's height
        // does not grow either, so y and h must keep their values.
        child->SetAxisFlags(false, c.flags);
        child->hAnchor[0] = c.ratios[0];
        child->hAnchor[1] = c.ratios[1];
        // The parent's position and its new size come first, then how much it grew: 100 across, 0
        // down.
        child->ApplyAnchors(0, 0, 300, 100, 100, 0);
        EXPECT_EQ(child->x, c.x);
        EXPECT_EQ(child->w, c.w);
        EXPECT_EQ(child->y, 5);
        EXPECT_EQ(child->h, 10);
        // An empty list means no notification at all. A move or resize by zero must not be
        // reported as a pair of zeros.
        EXPECT_EQ(child->moves, c.moves);
        EXPECT_EQ(child->resizes, c.resizes);
        layer->Release();
    }
}

TEST(ElementMembers, AnchorsOfHugeLayersDoNotOverflow) {
    // 30000 x 0xC000 / 65536 needs more than 32 bits on the way.
    const int32_t ratios[2] = {0xC000, 0x8000};
    int32_t position = 0;
    int32_t size = 0;
    // 0xC000 is three quarters of 0x10000 and 0x8000 is half, so 30000 gives 22500 and 15000. The
    // growth of 100 plays no part, because fractions are taken from the new size.
    ApplyAxisAnchor(ratios, 0x8 | 0x10, &position, &size, 0, 30000, 100);
    EXPECT_EQ(position, 22500);
    EXPECT_EQ(size, 15000);
}

TEST(ElementMembers, FractionsAreStoredAsAnchorRatios) {
    int32_t ratios[2] = {0, 0};
    // The last argument tells which anchors the axis already has. It is 0 here and AXIS_START in
    // the next call, which makes that call work from the stored position.
    StoreAnchorFraction(ratios, COMMON::AXIS_START, 0.25, 0);
    EXPECT_EQ(ratios[0], 16384);
    // A far edge of 0.1 after the position: the size is what lies between.
    StoreAnchorFraction(ratios, COMMON::AXIS_FAR, 0.1, COMMON::AXIS_START);
    EXPECT_EQ(ratios[0], 16384);
    // 0.1 of 65536 is 6553.6, cut to 6553. What lies between the two edges is 65536 - 16384 - 6553
    // = 42599.
    EXPECT_EQ(ratios[1], 42599);
    // A far edge alone puts the near edge at its distance from the end.
    int32_t alone[2] = {0, 0};
    StoreAnchorFraction(alone, COMMON::AXIS_FAR, 0.25, 0);
    EXPECT_EQ(alone[0], 0x10000 - 16384);
}

TEST(ElementMembers, AncestorsAndDependents) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* parent = AddElement(*layer);
    COMMON* first = AddElement(*layer, parent);
    COMMON* second = AddElement(*layer, parent);
    COMMON* stranger = AddElement(*layer);

    EXPECT_TRUE(IsAncestorOf(parent, second));
    EXPECT_TRUE(IsAncestorOf(layer, second)) << "the chain goes on past the parent element";
    EXPECT_FALSE(IsAncestorOf(second, second)) << "an element is not its own ancestor";
    EXPECT_FALSE(IsAncestorOf(second, parent));
    EXPECT_FALSE(IsAncestorOf(stranger, first));
    EXPECT_FALSE(IsAncestorOf(nullptr, first));

    VARIANT value;
    value.SetObject(second);
    // The place follows the order in which the children were added, counted from 0. An element
    // with another parent gives -1.
    EXPECT_EQ(parent->FindDependent(value), 1);
    value.SetObject(first);
    EXPECT_EQ(parent->FindDependent(value), 0);
    value.SetObject(stranger);
    EXPECT_EQ(parent->FindDependent(value), -1);
    // A number is not taken as an index: 1 would be a valid place here, but only an object can be
    // found.
    value.SetInt(1);
    EXPECT_EQ(parent->FindDependent(value), -1);
    value.Clear();
    layer->Release();
}

TEST(ElementMembers, AHandlerRunsWithoutArguments) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    auto* handler = new script_fakes::RECORDING_CALLABLE();
    handler->action = [](CALL_ARGS& frame) {
        frame.stack->PushInt(1);
        return 1;
    };
    int32_t answer = 0;
    // The return value tells whether a handler ran, while the handler's own result, the 1 it
    // pushed, comes back through the pointer.
    EXPECT_EQ(element->RunHandlerNoArgs(handler, &answer), 1);
    ASSERT_EQ(handler->calls.size(), 1u);
    EXPECT_TRUE(handler->calls[0].empty());
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(element->RunHandlerNoArgs(nullptr, &answer), 0) << "no handler, nothing run";
    // Running the handler does not take it over, so the test still gives up its own reference.
    handler->Release();
    layer->Release();
}

// 19 is the answer for whatever has no input code: FOCUSIN, CLICK and atom 0 all get it. Names
// differ by case, so "drop" gives 19 while "DROP" gives 16.
TEST(ElementMembers, EventNamesGiveTheirInputEventCodes) {
    const struct {
        const char* name;
        uint32_t code;
    } cases[] = {
        {"KEYDOWN", 1},      {"KEYUP", 2},      {"MOUSEMOVE", 3},       {"MOUSEDOWN", 4},
        {"MOUSEUP", 5},      {"KEYCANCEL", 7},  {"MOUSELONGCLICK", 8},  {"MOUSECANCEL", 9},
        {"DRAGSTART", 10},   {"DRAGEND", 11},   {"DRAG", 12},           {"DRAGENTER", 13},
        {"DRAGLEAVE", 14},   {"DRAGOVER", 15},  {"DROP", 16},           {"KEYSIMULATED", 17},
        {"VR_RECOGNIZE", 18}, {"FOCUSIN", 19},  {"CLICK", 19},          {"drop", 19},
    };
    for (const auto& c : cases) EXPECT_EQ(EventAtomToCode(InternStatic(c.name)), c.code) << c.name;
    EXPECT_EQ(EventAtomToCode(0), 19u);
}

}  // namespace
}  // namespace element_members_test
