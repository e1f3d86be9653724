// The layer groups a state shows and hides around its handlers: the
// three variants, names that resolve to nothing and the exclusion set.
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/screen_test_support.h"
#include "tests/ui/screen/trace_handler.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/state_layer_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace state_layer_group_test {
namespace {

using screen_test::SCREEN_TEST;
using screen_test::TRACE_HANDLER;

std::vector<std::string>* g_trace = nullptr;

// A layer writing "<name> set-visible", "<name> on" and "<name> off" into
// the trace as it is switched.
class TRACE_LAYER : public KVUI_LAYER {
public:
    TRACE_LAYER() : KVUI_LAYER(std::make_unique<KVLAYER>()) {}
    void SetVisible(bool visible) override {
        g_trace->push_back(std::string(GetName()) + (visible ? " set-visible" : " set-invisible"));
        KVUI_LAYER::SetVisible(visible);
    }
    void OnActiveChanged(bool active) override {
        g_trace->push_back(std::string(GetName()) + (active ? " on" : " off"));
        KVUI_LAYER::OnActiveChanged(active);
    }
};

enum class VARIANT_KIND { HANDLER_ONLY, SHOW_ON_ENTRY, SHOW_AND_HIDE };

struct GROUP_CASE {
    const char* label;
    VARIANT_KIND kind;
    bool excludeA;   // the exclusion set holds layer "a" (by object)
    std::vector<std::string> onTrace;
    const char* visibleAfterOn;   // the names of the layers then shown
    std::vector<std::string> offTrace;
    const char* visibleAfterOff;
};

class StateLayerGroupTest : public SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        if (HasFatalFailure()) return;
        MakeScreen();
        g_trace = &trace;
    }
    void TearDown() override {
        g_trace = nullptr;
        SCREEN_TEST::TearDown();
    }

    TRACE_LAYER* MakeLayer(const char* name) {
        auto* layer = new TRACE_LAYER();
        layer->SetName(name);
        screen->GetGlobalNamespace()->AddChild(layer);
        return layer;
    }

    void SetHandler(KVUI_STATE& state, uint32_t atom, const char* label) {
        auto* handler = new TRACE_HANDLER(g_trace, label);
        VARIANT value;
        value.SetObject(handler);
        state.SetProperty(atom, value);
        value.Clear();
        handler->Release();
    }

    static std::string Shown(TRACE_LAYER* a, TRACE_LAYER* b) {
        return std::string(a->IsVisible() ? "a" : "") + (b->IsVisible() ? "b" : "");
    }

    std::vector<std::string> trace;
};

// Pairs in order: "a" by name, "missing" by a name that resolves to
// nothing, "b" by object. The exclusion set names "a" by object, so it
// must match the pair that names it.
TEST_F(StateLayerGroupTest, VariantsShowAndHideAroundTheHandlers) {
    const GROUP_CASE cases[] = {
        {"handler only", VARIANT_KIND::HANDLER_ONLY, false, {"on"}, "", {"off"}, ""},
        {"show on entry", VARIANT_KIND::SHOW_ON_ENTRY, false,
         {"a set-visible", "a on", "b set-visible", "b on", "on"}, "ab", {"off"}, "ab"},
        {"show and hide", VARIANT_KIND::SHOW_AND_HIDE, false, {"a on", "b on", "on"}, "ab",
         {"off", "a off", "b off"}, ""},
        {"show and hide, a excluded", VARIANT_KIND::SHOW_AND_HIDE, true, {"b on", "on"}, "b", {"off", "b off"}, ""},
        {"show on entry, a excluded", VARIANT_KIND::SHOW_ON_ENTRY, true, {"b set-visible", "b on", "on"}, "b",
         {"off"}, "b"},
    };
    const uint32_t onAtom = Atom("groupOn");
    const uint32_t offAtom = Atom("groupOff");
    for (const GROUP_CASE& c : cases) {
        SCOPED_TRACE(c.label);
        screen_test::ELEMENT_LINK_SCOPE link;
        TRACE_LAYER* a = MakeLayer("a");
        TRACE_LAYER* b = MakeLayer("b");
        auto* state = new KVUI_STATE();
        KVUI_STATE& s = *state;
        SetHandler(s, onAtom, "on");
        SetHandler(s, offAtom, "off");

        STATE_LAYER_GROUP::LAYER_LIST pairs(3);
        pairs[0].name = Atom("a");
        pairs[1].name = Atom("missing");
        pairs[2].layer.Assign(b);
        STATE_LAYER_GROUP::LAYER_LIST excluded;
        if (c.excludeA) {
            excluded.emplace_back();
            excluded.back().layer.Assign(a);
        }
        std::unique_ptr<STATE_LAYER_GROUP> group;
        switch (c.kind) {
        case VARIANT_KIND::HANDLER_ONLY:
            group = std::make_unique<STATE_LAYER_GROUP>(pairs, onAtom, offAtom);
            break;
        case VARIANT_KIND::SHOW_ON_ENTRY:
            group = std::make_unique<SHOW_ON_ENTRY_LAYER_GROUP>(pairs, onAtom, offAtom);
            break;
        case VARIANT_KIND::SHOW_AND_HIDE:
            group = std::make_unique<SHOW_HIDE_LAYER_GROUP>(pairs, onAtom, offAtom);
            break;
        }

        trace.clear();
        group->On(s, excluded);
        EXPECT_EQ(trace, c.onTrace);
        EXPECT_EQ(Shown(a, b), c.visibleAfterOn);
        trace.clear();
        group->Off(s, excluded);
        EXPECT_EQ(trace, c.offTrace);
        EXPECT_EQ(Shown(a, b), c.visibleAfterOff);

        // A layer shown before and excluded stays shown when the group is
        // left.
        if (c.excludeA && c.kind == VARIANT_KIND::SHOW_AND_HIDE) {
            a->Show();
            group->Off(s, excluded);
            EXPECT_TRUE(a->IsVisible());
        }
        a->Hide();
        b->Hide();
        screen->GetGlobalNamespace()->RemoveChild(a);
        screen->GetGlobalNamespace()->RemoveChild(b);
        state->Release();
    }
}

}  // namespace
}  // namespace state_layer_group_test
