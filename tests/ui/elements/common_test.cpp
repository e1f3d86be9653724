// The element base class: its record, state changes, dependents, phases and
// alpha.
#include "tests/ui/elements/element_test_support.h"
#include "ui/description/parse_node.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace common_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;
using element_test::RECORDING_SCREEN;

// Notes every state change it hears, and its own death.
class RECORDING_ELEMENT : public COMMON {
public:
    // The log is borrowed, not owned. It must outlive the element, because the destructor still
    // writes to it.
    RECORDING_ELEMENT(KVUI_LAYER* layer, std::vector<std::string>* log, const char* name)
        : COMMON(layer), log_(log), name_(name) {}
    ~RECORDING_ELEMENT() override { log_->push_back(name_ + " gone"); }
    // Logging before the base call puts this element's line ahead of whatever the base handler
    // sets off, so the log reads from the cause outwards.
    void OnStateChanged(int32_t kind, int32_t value) override {
        log_->push_back(name_ + " " + std::to_string(kind) + "," + std::to_string(value));
        COMMON::OnStateChanged(kind, value);
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// Built with a null layer, the element takes nothing from a layer, so the values below come from
// the constructor alone. The state word stays 0 for the same reason.
TEST(CommonRecord, NewElementHasItsInitialValues) {
    auto* element = new COMMON(nullptr);
    EXPECT_EQ(element->GetKind(), 5u);
    EXPECT_EQ(element->z, 10);
    EXPECT_EQ(element->zoomX, 1024);
    EXPECT_EQ(element->zoomY, 1024);
    EXPECT_EQ(element->GetDisplay() & COMMON::ALPHA_MASK, 32u);
    EXPECT_EQ(element->w, -1);
    EXPECT_EQ(element->h, -1);
    EXPECT_EQ(element->drawX, -1);
    EXPECT_EQ(element->drawY, -1);
    EXPECT_EQ(element->color3, 0x8410);
    EXPECT_EQ(element->disabledColor, 0xFFFF);
    EXPECT_EQ(element->disabledEffect, 0x83);
    EXPECT_STREQ(element->GetClassName(), "COMMON");
    EXPECT_EQ(element->GetState(), 0u);   // without an owner layer nothing is shown yet

    // The comparison covers the whole flag word, not one bit of it: atom 237 must answer 5, which
    // is the 4 and the 1 of other rows together.
    const struct {
        uint32_t atom;
        uint32_t flags;
    } members[] = {{152, 4}, {330, 4}, {237, 5}, {177, 1}, {513, 1}, {178, 32}, {1, 32}};
    for (const auto& member : members) {
        EXPECT_EQ(element->QueryCapability(member.atom), member.flags) << "atom " << member.atom;
    }
    element->Release();
}

TEST(CommonRecord, ElementOfALayerStartsShownEnabledAndDropped) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    // Set before the element is created, because the element's ALIGN bits are expected to come
    // from the layer's default. 0x10 shifted right by 3 gives the 2 checked below.
    layer->SetDefaultAlignment(0x10);   // bits 3-4: ALIGN 2
    COMMON* element = AddElement(*layer);
    const uint32_t state = element->GetState();
    EXPECT_NE(state & COMMON::SHOWN, 0u);
    EXPECT_NE(state & COMMON::ENABLED, 0u);
    EXPECT_NE(state & COMMON::DROPPED, 0u);
    EXPECT_EQ((state & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT, 2u);
    EXPECT_EQ((state & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT, 1u);
    // The layer is shown: the element is dirty and the layer knows.
    EXPECT_NE(state & COMMON::DIRTY, 0u);
    EXPECT_TRUE(layer->IsRelayoutPending());
    // A top-level element has the layer itself as its parent, not null. Code that walks up the
    // parents therefore meets the layer last.
    EXPECT_EQ(element->GetParent(), layer);
    layer->Release();
}

// Kind 1 is the visibility change, with value 1 for shown and 0 for hidden. A second Show is
// silent because the first already set the state. Hiding under a hidden parent is silent too,
// while showing there is still reported.
TEST(CommonState, VisibilityReportsOnlyRealChanges) {
    struct Case {
        const char* name;
        bool parentShown;
        bool childShown;
        std::vector<bool> calls;   // Show (true) or Hide (false), in order
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"show under a hidden parent", false, false, {true}, {"child 1,1"}},
        {"hide under a hidden parent", false, true, {false}, {}},
        {"show twice", true, false, {true, true}, {"child 1,1"}},
        {"hide a visible child", true, true, {false}, {"child 1,0"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> log;
        KVUI_LAYER* layer = MakeLayer(200, 100);
        auto* parent = new RECORDING_ELEMENT(layer, &log, "parent");
        layer->AddChild(parent);
        auto* child = new RECORDING_ELEMENT(layer, &log, "child");
        child->SetParent(parent);
        layer->AddChild(child);
        // The starting state is set through the raw bits, which notify nobody. Going through
        // SetVisible here would put extra lines in the log and spoil the comparison.
        if (!c.parentShown) parent->ClearStateBits(COMMON::SHOWN);
        if (!c.childShown) child->ClearStateBits(COMMON::SHOWN);
        for (bool show : c.calls) child->SetVisible(show);
        std::vector<std::string> changes;
        for (const std::string& line : log) {
            if (line.find("gone") == std::string::npos) changes.push_back(line);
        }
        EXPECT_EQ(changes, c.expected) << c.name;
        // Released only after the comparison, since the destructors append their "gone" lines to
        // the same log.
        layer->Release();
    }
}

// Kind 2 is the enabled state, with value 0 after Disable and 1 after Enable. The element hears it
// first, then its dependents in the order in which they were attached, and this happens once for
// each call.
TEST(CommonState, DisableAndEnableRestyleAndReachDependentsInOrder) {
    // The screen is handed to nobody: it receives the style sessions just by being alive, so it
    // has to exist before Disable runs.
    RECORDING_SCREEN screen;
    std::vector<std::string> log;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    auto* element = new RECORDING_ELEMENT(layer, &log, "e");
    layer->AddChild(element);
    element->SetNameAtom(7);
    // Zero-initialised, so that the check for state 0 at the end shows a restored value. The
    // element keeps only a pointer to the node, which therefore has to stay in scope until the
    // layer is released.
    PARSE_NODE node{};
    element->SetDescriptionNode(&node);
    auto* first = new RECORDING_ELEMENT(layer, &log, "d1");
    layer->AddChild(first);
    auto* second = new RECORDING_ELEMENT(layer, &log, "d2");
    layer->AddChild(second);
    first->AttachTo(element);
    second->AttachTo(element);

    element->Disable();
    element->Enable();

    const std::vector<std::string> expected = {"e 2,0", "d1 2,0", "d2 2,0", "e 2,1", "d1 2,1", "d2 2,1"};
    EXPECT_EQ(log, expected);
    // Each element restyles its own subtree: 16 (set disabled), then 48.
    EXPECT_EQ(screen.sessions, (std::vector<uint32_t>{16, 16, 16, 48, 48, 48}));
    // An assertion rather than an expectation: the three indexed reads below would run past the
    // end of a shorter log.
    ASSERT_GE(screen.log.size(), 3u);
    EXPECT_EQ(screen.log[0], "open 16");
    EXPECT_EQ(screen.log[1], "apply 7 state 16");   // the node holds the change while it is styled
    EXPECT_EQ(screen.log[2], "close");
    // The node carries 16 only during the styling session, as the "apply" line shows. Afterwards
    // its state is back at 0, so the description is unchanged for later use.
    EXPECT_EQ(node.state, 0);
    layer->Release();
}

// IsEnabled combines the element's own bit with its parent's answer. Disabling the parent makes
// the child report disabled although its own bit is untouched, which is why
// USE_SEPARATED_SAFETY_MODE alone brings it back to enabled.
TEST(CommonState, EnablingFollowsTheParentUnlessSeparated) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* parent = AddElement(*layer);
    COMMON* child = AddElement(*layer, parent);
    parent->Disable();
    EXPECT_FALSE(child->IsEnabled());
    child->SetDisplayBits(COMMON::USE_SEPARATED_SAFETY_MODE);
    EXPECT_TRUE(child->IsEnabled());
    child->Disable();
    EXPECT_FALSE(child->IsEnabled());   // its own bit still counts

    // A fresh element outside the disabled parent, so that KEYS_DISABLED is the one thing that can
    // refuse the focus here.
    COMMON* plain = AddElement(*layer);
    EXPECT_TRUE(plain->CanTakeFocus());
    plain->SetStateBits(COMMON::KEYS_DISABLED);
    EXPECT_FALSE(plain->CanTakeFocus());
    layer->Release();
}

// The dependents are kept in one word: with a single dependent it is the plain pointer, with two
// it is an array marked by the ARRAY bit. The elements have no layer, so the test itself controls
// when they die.
TEST(CommonDependents, TheWordTurnsIntoAnArrayAndBack) {
    std::vector<std::string> log;
    auto* target = new RECORDING_ELEMENT(nullptr, &log, "t");
    auto* a = new RECORDING_ELEMENT(nullptr, &log, "a");
    auto* b = new RECORDING_ELEMENT(nullptr, &log, "b");
    // The attachment record does not exist until something attaches, so callers must expect null
    // here.
    ASSERT_EQ(target->GetAttachment(), nullptr);

    a->AttachTo(target);
    // A reference into the target's record, so the checks below see the live word after each
    // change. It must not be read once the target is released.
    const DEPENDENTS_WORD& word = target->GetAttachment()->dependents;
    // Exact equality also shows that no mark bit is set while there is one dependent.
    EXPECT_EQ(word.GetWord(), reinterpret_cast<uintptr_t>(a));

    b->AttachTo(target);
    EXPECT_NE(word.GetWord() & DEPENDENTS_WORD::ARRAY, 0u);
    ASSERT_EQ(word.GetCount(), 2);
    EXPECT_EQ(word.GetAt(0), a);
    EXPECT_EQ(word.GetAt(1), b);

    a->DetachFromAttached();
    // With b alone left, the word goes back from the array to the bare pointer; it does not stay
    // an array of one.
    EXPECT_EQ(word.GetWord(), reinterpret_cast<uintptr_t>(b));
    EXPECT_EQ(a->GetAttached(), nullptr);

    // Destroying the element detaches every dependent; without the owns
    // mark they live on.
    a->AttachTo(target);
    target->Release();
    EXPECT_EQ(a->GetAttached(), nullptr);
    EXPECT_EQ(b->GetAttached(), nullptr);
    // Neither a nor b has logged its end, so the target only cut the links. That is why the test
    // must still release both.
    EXPECT_EQ(log, (std::vector<std::string>{"t gone"}));
    a->Release();
    b->Release();
}

TEST(CommonDependents, AnOwningListDeletesItsDependents) {
    std::vector<std::string> log;
    auto* target = new RECORDING_ELEMENT(nullptr, &log, "t");
    auto* a = new RECORDING_ELEMENT(nullptr, &log, "a");
    auto* b = new RECORDING_ELEMENT(nullptr, &log, "b");
    a->AttachTo(target);
    b->AttachTo(target);
    // Possible only after an attach, because GetAttachment is null before the first one.
    target->GetAttachment()->dependents.SetOwns(true);
    target->Release();
    // The target's line comes first because a derived destructor body runs before the base
    // destructor that deals with the dependents. They follow in attach order, and the test must
    // not release them again.
    EXPECT_EQ(log, (std::vector<std::string>{"t gone", "a gone", "b gone"}));
}

TEST(CommonPhase, APhaseFlowsToChildrenWithoutTheirOwn) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* parent = AddElement(*layer);
    COMMON* follower = AddElement(*layer, parent);
    COMMON* own = AddElement(*layer, parent);
    // Set before the parent's phase changes, since the bit is looked at while the phase is being
    // passed down.
    own->SetDisplayBits(COMMON::OWN_PHASE);
    // Two levels below the parent, to show that the phase travels on through the follower and does
    // not stop at direct children.
    COMMON* grandchild = AddElement(*layer, follower);

    parent->SetPhase(2);
    EXPECT_EQ(parent->phase, 2);
    EXPECT_EQ(follower->phase, 2);
    EXPECT_EQ(grandchild->phase, 2);
    EXPECT_EQ(own->phase, 0);
    EXPECT_NE(parent->GetState() & COMMON::LAYOUT_DIRTY, 0u);
    layer->Release();
}

TEST(CommonAlpha, LevelsWrapAndInheritedLevelsFollow) {
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* parent = AddElement(*layer);
    parent->SetAlphaLevel(70);
    EXPECT_EQ(parent->GetDisplay() & COMMON::ALPHA_MASK, 6u);   // low 6 bits of 70

    COMMON* child = AddElement(*layer, parent);
    // Inheriting also marks the parent with ALPHA_FOLLOWED. Without that mark the parent would not
    // know that a later level change has to be passed down.
    child->SetAlphaInherited(true);
    EXPECT_NE(parent->GetDisplay() & COMMON::ALPHA_FOLLOWED, 0u);
    EXPECT_EQ(child->GetInheritedAlpha(), 6u);
    parent->SetAlphaLevel(20);
    EXPECT_EQ(child->GetDisplay() & COMMON::ALPHA_MASK, 20u);   // passed down through bit 7
    EXPECT_EQ(child->GetInheritedAlpha(), 20u);

    // A top-level element inherits from no element: its own level counts.
    COMMON* top = AddElement(*layer);
    top->SetAlphaLevel(12);
    // The parent of this element is the layer, which supplies no level, so the answer falls back
    // to the element's own 12.
    top->SetAlphaInherited(true);
    EXPECT_EQ(top->GetInheritedAlpha(), 12u);
    layer->Release();
}

}  // namespace
}  // namespace common_test

namespace common_test {
namespace {

// Styling is optional but the state change is not: with no facade the element opens no session and
// leaves the node alone, yet it still ends up disabled.
TEST(CommonState, WithoutAStyleFacadeNothingIsRestyled) {
    RECORDING_SCREEN screen;
    screen.hasStyleFacade = false;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* element = AddElement(*layer);
    PARSE_NODE node{};
    element->SetDescriptionNode(&node);
    element->Disable();
    EXPECT_TRUE(screen.log.empty());
    EXPECT_EQ(node.state, 0);
    EXPECT_FALSE(element->IsEnabled());
    layer->Release();
}

}  // namespace
}  // namespace common_test
