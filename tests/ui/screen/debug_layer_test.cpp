// The debug layer: made once from the section "debug" by the first state
// that asks, shared by every later state; its lines, expression lines and
// background.
#include "basic/atom_table.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "graphics/core/kvbitmap.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/gui.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/isysconfig.h"
#include "tests/support/device_root.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/text/text_element.h"
#include "ui/screen/debug_layer.h"
#include "ui/screen/layers/vector_layer.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/state_debug_layer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace debug_layer_test {
namespace {

// Runs a phase callback at once when its phase has passed.
class PASSED_PHASE_DIRECTOR : public IPROGRAM_DIRECTOR {
public:
    // The holder is emptied because nothing stays registered here. The callback belongs to this
    // method: it runs before the return when its phase is not later than PHASE_RUNNING, and is
    // deleted either way, so one for a later phase is dropped without running.
    void RegisterPhaseCallback(CALLBACK_HOLDER* holder, PHASE_CALLBACK* callback,
                               const PHASE_CALLBACK_SPEC* spec) override {
        *holder = CALLBACK_HOLDER();
        // Noted before the phase is compared, so a registration shows up here even when its
        // callback does not run.
        priorities.push_back(spec->priority);
        if (spec->phase <= PHASE_RUNNING) callback->Invoke();
        delete callback;
    }
    void LockPhase(CALLBACK_HOLDER* holder, DIRECTOR_PHASE) override { *holder = CALLBACK_HOLDER(); }
    DIRECTOR_PHASE GetCurrentPhase() override { return PHASE_RUNNING; }
    void RequestClose(int32_t, int32_t) override {}
    void Start() override {}
    // The listener is owned from here on, so it is deleted at once and hears no progress.
    void AddProgressListener(PROGRESS_LISTENER* listener, int32_t) override { delete listener; }
    void GetPhaseName(WSTRING* name, DIRECTOR_PHASE) override { *name = WSTRING(); }
    void AddHookRegistry(DIRECTOR_PHASE, const IMPLEMENTATION_REGISTRY*) override {}
    bool IsClosing() override { return false; }

    std::vector<int32_t> priorities;
};

// A screen whose layer factory makes nothing.
class NO_LAYER_SCREEN : public KVUI_SCREEN {
public:
    NO_LAYER_SCREEN() : KVUI_SCREEN("mergebox") {}
    // Null for every layer type: whoever asks for a layer has to cope with getting none.
    KVUI_OBJECT* CreateLayer(uint32_t, uint32_t, KVUI_NAMESPACE*) override { return nullptr; }
};

// Each test writes its configuration, then makes a screen, then makes states. That order matters,
// because constructing a state is what reads the setting and builds the layer.
class DebugLayerTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // next line would go on with a file system that may not exist.
        if (HasFatalFailure()) return;
        fileSystem_->GetRoot("app")->Mount(new OS_ROOTDIR(WSTRING::ConstructLiteral(u"\\"), false), 0);
        // The setting is remembered outside the fixture, so a value read by an earlier test would
        // otherwise decide whether this one gets a layer.
        ForgetStateDebugLayerSetting();
    }
    // The states go first, while the screen whose layer they list still stands. The display size
    // and the remembered setting are global, so both are put back for the tests that follow.
    void TearDown() override {
        ReleaseStates();
        SetUiDoubleSize(false);
        ForgetStateDebugLayerSetting();
        SCREEN_TEST::TearDown();
    }
    // The section "debug" with the setting on and the given lines.
    void Configure(const std::string& lines) { AddConfigText("[debug]\nshow_dbglayer=1\n" + lines, 50); }
    // A new state, as the UI makes one (held by the fixture).
    KVUI_STATE* NewState() {
        // The state is born with one reference, which ReleaseStates gives back. Tests use the
        // plain pointer and must not release it themselves.
        states_.push_back(new KVUI_STATE());
        return states_.back();
    }
    void ReleaseStates() {
        for (KVUI_STATE* state : states_) state->Release();
        // Emptied so that TearDown, which runs after the last EndCase, does not release the same
        // states again.
        states_.clear();
    }
    // Ends the screen and the configuration of one case of a table.
    void EndCase() {
        ReleaseStates();
        screen->ReleaseUi();
        // The screen is null from here, so the next case has to call MakeScreen before it makes a
        // state.
        screen.reset();
        // 50 is the number under which Configure and the tests add their text. Removed, so that
        // keys of one case, such as an explicit line height, do not leak into the next.
        config_->RemoveLayer(50);
        ForgetStateDebugLayerSetting();
    }
    VECTOR_LAYER* DebugLayer() {
        // Null both when nothing has that name and when the object found is no VECTOR_LAYER.
        return dynamic_cast<VECTOR_LAYER*>(FindLayerByName(screen->GetGlobalNamespace(), Atom("zep_dbglayer")));
    }
    static TEXT* Line(KVUI_LAYER& layer, int32_t index) { return dynamic_cast<TEXT*>(layer.GetChild(index)); }
    // A missing line reads as "-", so a comparison fails with a readable text instead of following
    // a null pointer.
    static std::string TextOf(TEXT* text) { return text != nullptr ? text->GetText().ToNarrow().GetText() : "-"; }
    // Counts rather than answering yes or no, because a state can list the same layer more than
    // once, which the sharing test relies on.
    static int32_t ListedTimes(const KVUI_STATE& state, const KVUI_LAYER* layer) {
        int32_t times = 0;
        for (const KVUI_STATE::LAYER_REF& ref : state.GetLayers()) {
            if (KVUI_STATE::ResolveLayer(ref) == layer) ++times;
        }
        return times;
    }

    testing_support::DEVICE_ROOT device;

private:
    std::vector<KVUI_STATE*> states_;
};

TEST_F(DebugLayerTest, WithTheSettingOffNothingIsMade) {
    // A line is configured as well, so only the 0 of the setting can be what keeps the layer away.
    AddConfigText("[debug]\nshow_dbglayer=0\ndbglayer_0=line\n", 50);
    MakeScreen();
    KVUI_STATE* state = NewState();
    EXPECT_EQ(DebugLayer(), nullptr);
    EXPECT_TRUE(state->GetLayers().empty());
}

TEST_F(DebugLayerTest, TheLayerIsPlacedSizedAndFilledWithTheLinesUpToTheFirstEmptyOne) {
    // 16711680 is 0xFF0000, pure red. dbglayer_2 is left out on purpose, so that the line with
    // index 3 stands behind a gap.
    Configure("dbglayer_x=5\ndbglayer_y=7\ndbglayer_w=200\ndbglayer_h=100\ndbglayer_textcolor=16711680\n"
              "dbglayer_0=alpha\ndbglayer_1=beta\ndbglayer_3=delta\n");
    MakeScreen();
    KVUI_STATE* state = NewState();
    VECTOR_LAYER* layer = DebugLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(ListedTimes(*state, layer), 1);
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(layer->GetZ(), 99999);
    const KVLAYER* graphic = layer->GetGraphicLayer();
    EXPECT_EQ(graphic->GetPosition().x, 5);
    EXPECT_EQ(graphic->GetPosition().y, 7);
    EXPECT_EQ(graphic->GetSize().width, 200);
    EXPECT_EQ(graphic->GetSize().height, 100);

    // Index 3 follows the empty index 2: not shown. No background sprite.
    ASSERT_EQ(layer->GetChildCount(), 2);
    const char* expected[] = {"alpha", "beta"};
    for (int32_t i = 0; i < 2; ++i) {
        TEXT* text = Line(*layer, i);
        ASSERT_NE(text, nullptr) << i;
        EXPECT_EQ(TextOf(text), expected[i]);
        EXPECT_EQ(text->x, 0);
        // The first line starts one pixel down and each further one a line height lower: y is 1
        // for "alpha" and 13 for "beta".
        EXPECT_EQ(text->y, 1 + i * 12) << "the default line height is 12 for size 10";
        EXPECT_EQ(text->h, 12);
        ASSERT_NE(text->GetFontSettings(), nullptr);
        EXPECT_EQ(text->GetFontSettings()->size, 10);
        // Full red keeps its upper five bits, 0x1F, which move to bits 11-15: 0x1F << 11 is
        // 0xF800.
        EXPECT_EQ(text->GetColor(0), 0xF800) << "0xRRGGBB as RGB565";
    }
}

TEST_F(DebugLayerTest, TheFontSizeDoublesOnALargeDisplayAndTheLineHeightFollows) {
    const struct {
        bool large;
        const char* extra;
        int32_t size;
        int32_t lineHeight;
    } cases[] = {
        {false, "", 10, 12},
        {true, "", 20, 24},
        {true, "dbglayer_lineheight=30\n", 20, 30},
        {false, "dbglayer_fontsize=15\n", 15, 18},
    };
    // Without a configured line height it is six fifths of the font size: 10 gives 12, 15 gives
    // 18, and the doubled 20 gives 24. A configured height is taken as it is, so 30 stays 30 on
    // the large display.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.large ? "large " : "") + c.extra);
        AddConfigText(std::string("[debug]\nshow_dbglayer=1\ndbglayer_0=a\ndbglayer_1=b\n") + c.extra, 50);
        // Has to come before NewState, since the font size is settled while the layer is being
        // built.
        SetUiDoubleSize(c.large);
        MakeScreen();
        NewState();
        VECTOR_LAYER* layer = DebugLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetChildCount(), 2);
        // The second line shows the spacing; the first would stand at y 1 whatever the line height
        // is. For the large display its y is 1 + 24 = 25.
        TEXT* second = Line(*layer, 1);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second->GetFontSettings()->size, c.size);
        EXPECT_EQ(second->y, 1 + c.lineHeight);
        EXPECT_EQ(second->h, c.lineHeight);
        EndCase();
    }
}

TEST_F(DebugLayerTest, ALineInParenthesesFollowsItsExpressionAndOneThatDoesNotCompileIsShownAsWritten) {
    // Three kinds of line: an expression, an empty pair of parentheses, and text that has
    // parentheses only at its end and so is not treated as an expression.
    Configure("dbglayer_0=(counter)\ndbglayer_1=()\ndbglayer_2=plain (not bound)\n");
    MakeScreen();
    // Loaded before the state is made, so that the variable already exists when the line naming it
    // is bound.
    device.Write("ui/dbg.ui", "<VAR counter=5/>");
    ASSERT_EQ(screen->LoadUiFile(nullptr, WSTRING::ConstructLiteral(u"ui\\dbg.ui"), false), 0);
    NewState();
    VECTOR_LAYER* layer = DebugLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(layer->GetChildCount(), 3);
    EXPECT_EQ(TextOf(Line(*layer, 0)), "5");
    EXPECT_EQ(TextOf(Line(*layer, 1)), "()") << "compiles to no code";
    EXPECT_EQ(TextOf(Line(*layer, 2)), "plain (not bound)");

    DYNAMIC_OBJECT* counter = screen->GetGlobalNamespace()->FindChild(Atom("counter"), false);
    ASSERT_NE(counter, nullptr);
    VARIANT value;
    value.SetInt(42);
    // Only the variable is touched. The line has to change by itself, with no new state and no
    // call to lay out the layer again.
    counter->SetProperty(Atom("VALUE"), value);
    value.Clear();
    EXPECT_EQ(TextOf(Line(*layer, 0)), "42");
}

TEST_F(DebugLayerTest, ABackgroundColourOtherThanTheDefaultAddsASpriteBehindTheLines) {
    const struct {
        const char* colour;   // none: the default
        bool sprite;
    } cases[] = {
        {nullptr, false},
        {"11259375", false},
        {"16711680", true},
    };
    // 11259375 is 0xABCDEF. Writing that default out in full gives no sprite either, so the colour
    // decides and not the presence of the key. 16711680 is red and does add one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour != nullptr ? c.colour : "default");
        std::string extra = "dbglayer_w=120\ndbglayer_0=a\ndbglayer_1=b\ndbglayer_2=c\n";
        if (c.colour != nullptr) extra += std::string("dbglayer_bgcolor=") + c.colour + "\n";
        Configure(extra);
        MakeScreen();
        NewState();
        VECTOR_LAYER* layer = DebugLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->GetChildCount(), c.sprite ? 4 : 3);
        if (c.sprite) {
            layer->Relayout();   // elements load their pictures when placed
            // The lines take the child indexes 0 to 2, so the sprite comes as number 3.
            auto* sprite = dynamic_cast<SPRITE*>(layer->GetChild(3));
            ASSERT_NE(sprite, nullptr) << "after the lines";
            ASSERT_NE(sprite->GetBitmapNode(), nullptr);
            const KVBITMAP* bitmap = sprite->GetBitmapNode()->GetBitmap();
            ASSERT_NE(bitmap, nullptr);
            EXPECT_EQ(bitmap->GetWidth(), 120);
            // Three lines of 12 plus a pixel above and one below: 38. The upper pixel is the same
            // one that puts the first line at y 1.
            EXPECT_EQ(bitmap->GetHeight(), 3 * 12 + 2);
            EXPECT_EQ(bitmap->GetColorPlane()[0], 0xF800);
            EXPECT_EQ(sprite->GetInheritedAlpha(), 20u);
        }
        EndCase();
    }
}

TEST_F(DebugLayerTest, StatesShareTheOneLayerAndALaterStateGetsItThroughThePhaseCallback) {
    Configure("dbglayer_0=shared\n");
    MakeScreen();
    KVUI_STATE* first = NewState();
    KVUI_STATE* second = NewState();
    VECTOR_LAYER* layer = DebugLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(ListedTimes(*first, layer), 1);
    EXPECT_EQ(ListedTimes(*second, layer), 1);
    EXPECT_EQ(layer->GetChildCount(), 1) << "built once";

    // After UIReady the director's callback runs at once and the state
    // gets the same layer (tests have no director, so construction gave it
    // one entry already).
    PASSED_PHASE_DIRECTOR director;
    // Made without the director, so the entry added through the callback can be told from the one
    // that construction gave.
    KVUI_STATE* late = NewState();
    ASSERT_EQ(ListedTimes(*late, layer), 1);
    // The callback runs inside this call, as the phase has already passed. The entry is added
    // without looking for an existing one, so a count of 2 proves that it ran.
    ArrangeStateDebugLayer(*late, &director, true);
    EXPECT_EQ(director.priorities, std::vector<int32_t>{100});
    EXPECT_EQ(ListedTimes(*late, layer), 2);
    EXPECT_EQ(DebugLayer(), layer);
    // Still the single line: the callback handed over the finished layer and did not fill it
    // again.
    EXPECT_EQ(layer->GetChildCount(), 1);
}

TEST_F(DebugLayerTest, WhenTheLayerCannotBeMadeTheStateGetsNoEntry) {
    Configure("dbglayer_0=line\n");
    // Stands in for MakeScreen and must be in place before the state is made. The setting is on
    // here, so the missing layer can only come from the factory.
    screen = std::make_unique<NO_LAYER_SCREEN>();
    KVUI_STATE* state = NewState();
    EXPECT_EQ(DebugLayer(), nullptr);
    // The list has to be empty, not hold an entry that resolves to null.
    EXPECT_TRUE(state->GetLayers().empty());
}

}  // namespace
}  // namespace debug_layer_test
