// The frames of element handlers and element building: the names and
// values they answer, and their argument.
#include "basic/variant.h"
#include "databind/value_models.h"
#include "ui/description/argument_frame.h"
#include "ui/description/scope_frame.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/handler_frames.h"
#include "ui/elements/kvui_object.h"

#include <gtest/gtest.h>

#include <map>

namespace handler_frames_test {
namespace {

// Three distinct atoms, one for each source a frame can draw on: the layer, the owner's values and
// the generated elements. BUTTON + 10 serves below as an atom that none of them knows.
constexpr uint32_t WIDTH = 0x60000000 + 101;    // a layer property value
constexpr uint32_t COUNTER = 0x60000000 + 102;  // the owner's own value
constexpr uint32_t BUTTON = 0x60000000 + 103;   // a generated element

// A layer whose answers a test can check by address: WIDTH gives the member model itself, and
// every other atom gives null. subLayer stays null until a test sets it, which is the case of a
// layer without sub-layers.
class FRAME_LAYER : public KVUI_OBJECT {
public:
    FRAME_LAYER() : KVUI_OBJECT(1) {}
    KVUI_OBJECT* GetFirstSubLayer() override { return subLayer; }
    IMODEL* GetPropertyValueModel(uint32_t atom) override { return atom == WIDTH ? &width : nullptr; }

    KVUI_OBJECT* subLayer = nullptr;
    INT_VALUE_MODEL width;
};

// Counts what a frame does to its owner. uses goes up and down with AddUse and ReleaseUse, so 0
// after a frame's end means that each use was given back, and layerLookups shows whether a frame
// asks again for a layer it already has.
class FAKE_OWNER : public HANDLER_OWNER {
public:
    void AddUse() override { ++uses; }
    void ReleaseUse() override { --uses; }
    KVUI_OBJECT* FindFirstElementLayer() override {
        ++layerLookups;
        return layer;
    }
    DYNAMIC_OBJECT* GetContainerObject() override { return container; }
    DYNAMIC_OBJECT* FindGenerated(uint32_t atom) override {
        // find is used rather than operator[], which would insert a null entry for each unknown
        // atom asked for.
        auto it = generated.find(atom);
        return it != generated.end() ? it->second : nullptr;
    }
    bool GetValue(uint32_t atom, VARIANT& out) override {
        // On failure out is left as it came, so a failed lookup through this owner cannot disturb
        // the caller's cell.
        if (atom != COUNTER) return false;
        out.SetInt(42);
        return true;
    }

    int uses = 0;
    int layerLookups = 0;
    KVUI_OBJECT* layer = nullptr;
    DYNAMIC_OBJECT* container = nullptr;
    std::map<uint32_t, DYNAMIC_OBJECT*> generated;
};

// The objects a frame can name, wired together by plain pointers. The owner is declared last and
// so destroyed first, while the objects it points to still exist. Tests declare their frames after
// the WORLD, so a frame that gives its use back at its end still reaches a live owner.
struct WORLD {
    FRAME_LAYER layer;
    KVUI_OBJECT subLayer{1};
    KVUI_OBJECT parent{5};
    KVUI_OBJECT element{5};
    KVUI_OBJECT button{5};
    KVUI_OBJECT container{6};
    FAKE_OWNER owner;
    WORLD() {
        layer.subLayer = &subLayer;
        element.SetParent(&parent);
        owner.layer = &layer;
        owner.container = &container;
        owner.generated[BUTTON] = &button;
    }
};

TEST(HandlerFramesTest, TheHandlerContextAnswersItsNames) {
    WORLD w;
    {
        // The context is not passed to the Resolve functions; while it exists, they find it by
        // themselves. The inner block therefore decides how long the names answer and when the use
        // is given back.
        HANDLER_CALL_CONTEXT context(&w.owner, &w.element, nullptr);
        EXPECT_EQ(w.owner.uses, 1);
        // OWNER answers the owner's container object, not the HANDLER_OWNER itself. BUTTON is no
        // built-in name and comes from the owner's generated elements, and an atom unknown to all
        // sources gives null rather than an error.
        const struct {
            uint32_t name;
            DYNAMIC_OBJECT* expected;
        } cases[] = {
            {ATOM_UI_LAYER, &w.layer},   {ATOM_UI_SUBLAYER, &w.subLayer}, {ATOM_UI_PARENT, &w.parent},
            {ATOM_UI_SELF, &w.element},  {ATOM_UI_OWNER, &w.container},   {BUTTON, &w.button},
            {BUTTON + 10, nullptr},
        };
        for (const auto& c : cases) EXPECT_EQ(ResolveInScopeFrames(nullptr, c.name), c.expected) << c.name;
        EXPECT_EQ(w.owner.layerLookups, 1) << "the layer is looked up once, then kept";
    }
    EXPECT_EQ(w.owner.uses, 0);

    // A given layer is used as it is; without sub-layers SUBLAYER is none.
    KVUI_OBJECT plainLayer(1);
    // The block above left the count at 1. Starting again from 0 lets the last check show that a
    // given layer spares the owner the lookup, for SUBLAYER as well.
    w.owner.layerLookups = 0;
    HANDLER_CALL_CONTEXT given(&w.owner, &w.element, &plainLayer);
    EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_LAYER), &plainLayer);
    EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_SUBLAYER), nullptr);
    EXPECT_EQ(w.owner.layerLookups, 0);
}

TEST(HandlerFramesTest, TheHandlerContextGivesValues) {
    WORLD w;
    HANDLER_CALL_CONTEXT context(&w.owner, &w.element, nullptr);
    VARIANT cell;
    ASSERT_TRUE(ResolveValueInScopeFrames(nullptr, COUNTER, cell));
    EXPECT_EQ(cell.GetInt(), 42) << "the owner's own value";
    // A property is answered as its model, not as the number in it, so whoever receives the cell
    // holds the layer's live value. The address check would fail for a copy.
    ASSERT_TRUE(ResolveValueInScopeFrames(nullptr, WIDTH, cell));
    ASSERT_EQ(cell.GetType(), VT_MODEL);
    EXPECT_EQ(cell.GetModel(), &w.layer.width) << "the layer's property value";
    ASSERT_TRUE(ResolveValueInScopeFrames(nullptr, ATOM_UI_SELF, cell));
    ASSERT_EQ(cell.GetType(), VT_OBJECT);
    EXPECT_EQ(cell.GetObject(), &w.element) << "without a SELF value, the element";
    INT_VALUE_MODEL selfValue;
    // The SELF value takes precedence over the element in value lookups, and it works on a context
    // that is already in use: the same lookup gave an object just before.
    context.SetSelfValue(&selfValue);
    ASSERT_TRUE(ResolveValueInScopeFrames(nullptr, ATOM_UI_SELF, cell));
    ASSERT_EQ(cell.GetType(), VT_MODEL);
    EXPECT_EQ(cell.GetModel(), &selfValue);
    // Without this Clear the cell would still hold the model from the last lookup, and the nil
    // check could not show that a failed lookup writes nothing.
    cell.Clear();
    EXPECT_FALSE(ResolveValueInScopeFrames(nullptr, BUTTON + 10, cell));
    EXPECT_EQ(cell.GetType(), VT_NIL);

    // The embedded argument frame answers the argument and "list".
    VARIANT argument;
    argument.SetInt(9);
    context.GetArgumentFrame().SetArgument(argument);
    ASSERT_TRUE(ResolveValueInScopeFrames(nullptr, ATOM_UI_ARGUMENT, cell));
    EXPECT_EQ(cell.GetInt(), 9);
    // The 3 differs from the argument's 9, so a frame that answered "list" with the argument would
    // be noticed. The lookup reports success although it writes nothing.
    cell.SetInt(3);
    EXPECT_TRUE(ResolveValueInScopeFrames(nullptr, ATOM_UI_LIST, cell));
    EXPECT_EQ(cell.GetInt(), 3) << "\"list\" leaves the value as it is";
    cell.Clear();
    argument.Clear();
}

TEST(HandlerFramesTest, AFrameMovesToAnotherGroupWithItsUse) {
    WORLD world;
    FAKE_OWNER other;
    FRAME_LAYER otherLayer;
    other.layer = &otherLayer;
    {
        HANDLER_CALL_CONTEXT frame(&world.owner, &world.element, nullptr);
        // Asking for the layer here makes the frame look it up once under the first group. Only
        // then does the next answer prove that SetGroup drops the layer found before.
        EXPECT_EQ(frame.ResolveName(ATOM_UI_LAYER), &world.layer);
        frame.SetGroup(&other);
        EXPECT_EQ(world.owner.uses, 0);
        EXPECT_EQ(other.uses, 1);
        EXPECT_EQ(frame.ResolveName(ATOM_UI_LAYER), &otherLayer) << "the layer follows the group";
        frame.SetGroup(&other);
        EXPECT_EQ(other.uses, 1) << "the same group again changes nothing";
        // A null group gives the use back, 1 to 0, and leaves nobody to ask for a layer, so LAYER
        // becomes null instead of keeping the old answer.
        frame.SetGroup(nullptr);
        EXPECT_EQ(other.uses, 0);
        EXPECT_EQ(frame.ResolveName(ATOM_UI_LAYER), nullptr);
        // The group is set again, which brings uses from 0 to 1, so that the frame's end has a use
        // to give back.
        frame.SetGroup(&other);
    }
    EXPECT_EQ(other.uses, 0) << "the frame's end gives the use back";
    // A layer given to the frame stays its layer.
    HANDLER_CALL_CONTEXT given(&world.owner, &world.element, &otherLayer);
    given.SetGroup(&other);
    EXPECT_EQ(given.ResolveName(ATOM_UI_LAYER), &otherLayer);
    // With no group a looked-up layer would be null, as seen above, so the answer that remains can
    // only be the layer given to the constructor.
    given.SetGroup(nullptr);
    EXPECT_EQ(given.ResolveName(ATOM_UI_LAYER), &otherLayer);
}

TEST(HandlerFramesTest, TheBuildingFrameAnswersTheContextNamesOnly) {
    WORLD w;
    // The count is compared with this starting value, so the test does not depend on how many
    // frames exist already.
    const int32_t before = SCOPE_FRAME::GetFrameCount();
    {
        // This frame is made from a layer, a parent and an element, with no HANDLER_OWNER behind
        // it. BUTTON is therefore unknown here, although w.owner has it among its generated
        // elements.
        ELEMENT_BUILD_FRAME frame(&w.layer, &w.parent, &w.element);
        EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), before + 1);
        EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_LAYER), &w.layer);
        EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_PARENT), &w.parent);
        EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_SUBLAYER), &w.subLayer);
        EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_SELF), &w.element);
        EXPECT_EQ(ResolveInScopeFrames(nullptr, BUTTON), nullptr);
        VARIANT cell;
        ASSERT_TRUE(ResolveValueInScopeFrames(nullptr, WIDTH, cell));
        EXPECT_EQ(cell.GetModel(), &w.layer.width);
        cell.Clear();
    }
    {
        // Without a layer the names that depend on it fail quietly: WIDTH reports false and
        // SUBLAYER gives null. SELF needs only the element.
        ELEMENT_BUILD_FRAME noLayer(nullptr, &w.parent, &w.element);
        VARIANT cell;
        EXPECT_TRUE(ResolveValueInScopeFrames(nullptr, ATOM_UI_SELF, cell)) << "SELF still names the element";
        EXPECT_EQ(cell.GetObject(), &w.element);
        cell.Clear();
        EXPECT_FALSE(ResolveValueInScopeFrames(nullptr, WIDTH, cell));
        EXPECT_EQ(ResolveInScopeFrames(nullptr, ATOM_UI_SUBLAYER), nullptr);
    }
    EXPECT_EQ(SCOPE_FRAME::GetFrameCount(), before);
}

}  // namespace
}  // namespace handler_frames_test
