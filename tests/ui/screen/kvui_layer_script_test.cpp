/*
 * Drives a layer element the way a script does: properties are written and read by atom, and
 * methods are called with an argument stack. A test sends a value through Write, WriteText or
 * Call, then looks at the graphic layer, font record, tweens or show state to see what became of
 * it. The helpers act on whatever the fixture's layer pointer names at that moment, so a test can
 * point it at a fresh layer and use them unchanged. Double size is a global switch that some tests
 * turn on and TearDown turns off again.
 */
#include <gtest/gtest.h>

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "graphics/core/kvlayer.h"
#include "graphics/gui.h"
#include "tests/ui/screen/animation_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/animation/property_tween.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvui_layer_script_test {

using ui_test::Int;

uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// A binding of VISIBLE that pushes its value into the layer while it is
// subscribed, as a model binding does.
class VISIBILITY_SWITCH : public VIEWER {
public:
    // The layer pointer is not counted. The layer takes ownership of the binding through a
    // unique_ptr, so a counted reference back would make a cycle.
    VISIBILITY_SWITCH(KVUI_LAYER* layer, bool value) : layer_(layer), value_(value) {}
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    // Pushes only while attached; before that a new value is just kept, and Attach delivers it
    // later.
    void Update() override {
        if (IsAttached()) layer_->SetProperty(Word("VISIBLE"), Int(value_ ? 1 : 0));
    }
    // The bit has to be set before Update, which does nothing on a detached binding. Subscribing
    // thus sends the current value at once.
    void Attach() override {
        SetAttachedBit(true);
        Update();
    }
    void Detach() override { SetAttachedBit(false); }
    void Set(bool value) {
        value_ = value;
        Update();
    }

private:
    KVUI_LAYER* layer_;
    bool value_;
};

class KvuiLayerScriptTest : public screen_test::SCREEN_TEST {
protected:
    // The screen and the link scope are set up before the layer is made. Assign takes its
    // reference before Release gives up the one from new, so held_ alone keeps the layer alive.
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
        layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        held_.Assign(layer);
        layer->Release();
    }
    // Undoes SetUp in reverse: the layer goes first, while the link scope and the screen still
    // exist.
    void TearDown() override {
        SetUiDoubleSize(false);
        held_.Assign(nullptr);
        link_.reset();
        SCREEN_TEST::TearDown();
    }

    // An unreadable name fails the test but does not stop it, so the number returned then means
    // nothing.
    int32_t Read(const char* name) {
        VARIANT out;
        EXPECT_TRUE(layer->GetProperty(Word(name), out)) << name;
        return out.AsInt();
    }
    // The result of SetProperty is dropped here. A refused write shows up only when the test
    // checks its effect.
    void Write(const char* name, const VARIANT& value) { layer->SetProperty(Word(name), value); }
    void WriteText(const char* name, const char* text) {
        VARIANT value;
        value.SetString(text);
        Write(name, value);
        value.Clear();
    }
    // Calls the layer's method with integer arguments.
    void Call(const char* method, std::vector<int32_t> arguments) {
        VARIANT_ARRAY stack;
        for (int32_t value : arguments) stack.PushInt(value);
        // The frame covers the whole stack: it starts at index 0 and counts the values just
        // pushed, in the order the caller listed them.
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        layer->CallMethod(Word(method), frame);
    }
    KVLAYER* Graphic() { return layer->GetGraphicLayer(); }

    // Not an owner. Tests that repoint it must keep the new layer alive with a reference of their
    // own; held_ still holds the first one.
    KVUI_LAYER* layer = nullptr;

private:
    DYNAMIC_OBJECT_REF held_;
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

// Scripts count in logical pixels and the graphic layer in real ones, two to one here. X = 100
// places the layer at 200 and reads back as 100; POS 7, 9 gives 14, 18 and SIZE 50, 60 gives 100
// by 120.
TEST_F(KvuiLayerScriptTest, CoordinatesAreLogicalOnADoubleSizeDisplay) {
    SetUiDoubleSize(true);
    Write("X", Int(100));
    EXPECT_EQ(Graphic()->GetPosition().x, 200);
    EXPECT_EQ(Read("X"), 100);
    EXPECT_EQ(Read("screenX"), 100);
    // Odd sizes show that reading halves and drops the remainder: 201 becomes 100 and 41 becomes
    // 20.
    Graphic()->SetSize(201, 41);
    EXPECT_EQ(Read("W"), 100);
    EXPECT_EQ(Read("H"), 20);
    WriteText("X", "30");   // a text places nothing
    EXPECT_EQ(Graphic()->GetPosition().x, 200);
    Call("POS", {7, 9});
    EXPECT_EQ(Graphic()->GetPosition().x, 14);
    EXPECT_EQ(Graphic()->GetPosition().y, 18);
    Call("SIZE", {50, 60});
    EXPECT_EQ(Graphic()->GetSize().width, 100);
    EXPECT_EQ(Graphic()->GetSize().height, 120);
}

// The text gives four distances from the current position, not absolute edges. At (50, 60) the
// bounds become 50 - 10, 60 - 20, 50 + 30 and 60 + 40, that is 40, 40, 80, 100, so the position
// must be set before the text is written.
TEST_F(KvuiLayerScriptTest, DragableTextSetsBoundsAroundThePosition) {
    Graphic()->SetPosition(50, 60);
    WriteText("DRAGABLE", "10, 20, 30, 40");
    const int16_t* bounds = layer->GetDragBounds();
    EXPECT_EQ(std::vector<int16_t>(bounds, bounds + 4), (std::vector<int16_t>{40, 40, 80, 100}));
    // Numbers left out count as 0, so "5" gives 5, 0, 0, 0. A comma needs the space after it,
    // which is why "1,2" is refused. A fifth number and a word are refused too, as is 40000, which
    // would not fit the int16_t bounds.
    const struct {
        const char* text;
        bool parsed;
        std::vector<int32_t> insets;
    } cases[] = {
        {"10, 20, 30, 40", true, {10, 20, 30, 40}},
        {"5", true, {5, 0, 0, 0}},
        {"-3, 7", true, {-3, 7, 0, 0}},
        {"", true, {0, 0, 0, 0}},
        {"1,2", false, {}},
        {"1, 2, 3, 4, 5", false, {}},
        {"1, x", false, {}},
        {"40000", false, {}},
    };
    for (const auto& c : cases) {
        // The array is filled with 9 beforehand so that a failed parse can be seen to leave it
        // alone. "1, x" has a good first number, yet insets[0] must still be 9 afterwards.
        int32_t insets[4] = {9, 9, 9, 9};
        EXPECT_EQ(ParseDragInsets(c.text, int32_t(std::strlen(c.text)), insets), c.parsed) << c.text;
        if (c.parsed) {
            EXPECT_EQ(std::vector<int32_t>(insets, insets + 4), c.insets) << c.text;
        } else {
            EXPECT_EQ(std::vector<int32_t>(insets, insets + 4), (std::vector<int32_t>{9, 9, 9, 9})) << c.text;
        }
    }
    VARIANT nil;
    Write("DRAGABLE", nil);
    // Nil stands for "on" when written to DRAGABLE, while the integer 0 turns dragging off.
    EXPECT_TRUE(layer->IsDragEnabled());
    Write("DRAGABLE", Int(0));
    EXPECT_FALSE(layer->IsDragEnabled());
}

// setBits tells which fields of the record were given; bold and italic go into style and leave
// setBits at 0. EMPTYCOLOR fills the same field as COLOR3. FONTBOLD takes nil or 1 as bold, but 2
// is not bold.
TEST_F(KvuiLayerScriptTest, FontAndColoursFillTheFontRecord) {
    SetUiDoubleSize(true);
    const struct {
        const char* property;
        VARIANT value;
        uint32_t setBits;
        uint32_t style;
    } cases[] = {
        {"COLOR3", Int(0x1234), LAYER_FONT_RECORD::HAS_COLOR3, 0},
        {"EMPTYCOLOR", Int(0x1234), LAYER_FONT_RECORD::HAS_COLOR3, 0},
        {"VALUECOLOR", Int(0x22), LAYER_FONT_RECORD::HAS_COLOR2, 0},
        {"COLOR", Int(0x22), LAYER_FONT_RECORD::HAS_COLOR, 0},
        {"FONTSIZE", Int(12), LAYER_FONT_RECORD::HAS_FONTSIZE, 0},
        {"FONTBOLD", VARIANT(), 0, LAYER_FONT_RECORD::BOLD},
        {"FONTBOLD", Int(1), 0, LAYER_FONT_RECORD::BOLD},
        {"FONTBOLD", Int(2), 0, 0},
        {"FONTITALIC", Int(1), 0, LAYER_FONT_RECORD::ITALIC},
        {"FONT", VARIANT(), LAYER_FONT_RECORD::HAS_FONT, 0},   // written as the text "Sans"
    };
    for (const auto& c : cases) {
        // Each case gets its own layer, because the bits add up on one record and the checks
        // compare them for equality. The reference ends with the pass, so layer has to be
        // repointed before its next use.
        DYNAMIC_OBJECT_REF held;
        layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        held.Assign(layer);
        layer->Release();
        // FONT needs a text, and the table can only hold a placeholder for it, so this case is
        // written separately.
        if (std::strcmp(c.property, "FONT") == 0) {
            WriteText(c.property, "Sans");
        } else {
            Write(c.property, c.value);
        }
        ASSERT_NE(layer->GetFontRecord(), nullptr) << c.property;
        EXPECT_EQ(layer->GetFontRecord()->setBits, c.setBits) << c.property;
        EXPECT_EQ(layer->GetFontRecord()->style, c.style) << c.property;
        // The font is stored as the atom of its name and stays 0 in the cases that set something
        // else.
        EXPECT_EQ(layer->GetFontRecord()->font, c.setBits == LAYER_FONT_RECORD::HAS_FONT ? Word("Sans") : 0u);
    }
    // Two writes on one record: the font size is doubled like a length, 12 to 24, while the colour
    // is stored as given.
    layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
    DYNAMIC_OBJECT_REF held(layer);
    layer->Release();
    Write("FONTSIZE", Int(12));
    Write("COLOR3", Int(0x1234));
    EXPECT_EQ(layer->GetFontRecord()->fontSize, 24);
    EXPECT_EQ(layer->GetFontRecord()->color3, 0x1234);
    EXPECT_EQ(layer->GetFontRecord()->font, 0u);
}

TEST_F(KvuiLayerScriptTest, BlendMethodsStartTweens) {
    Graphic()->SetPosition(10, 0);
    // The position jumps from 10 to the start value 20 in the call itself, before any step has
    // run.
    Call("XBLEND", {20, 40, 4, 7});   // from 20 to 40 over 4 steps, linear
    EXPECT_EQ(Graphic()->GetPosition().x, 20);
    PROPERTY_TWEEN* tween = layer->FindOrCreateTween(LayerTweenAtom(LAYER_TWEEN::X), false);
    ASSERT_NE(tween, nullptr);
    // Tween values are fixed point with 16 fraction bits, so 20 is kept as 20 * 65536.
    EXPECT_EQ(tween->start, 20 * 65536);
    EXPECT_EQ(tween->end, 40 * 65536);
    EXPECT_EQ(tween->duration, 4);
    // The script's mode 7 is stored doubled, as 14, which leaves the lowest bit free for the "2"
    // variants.
    EXPECT_EQ(tween->mode, 14);
    EXPECT_TRUE(layer->GetLayerFlags() & KVUI_LAYER::TWEENS_RUNNING);
    layer->AdvanceTweens(false);
    // One step of four covers a quarter of the way: 20 + (40 - 20) / 4 = 25.
    EXPECT_EQ(Graphic()->GetPosition().x, 25);

    // Setting X during the blend stops it at the new value.
    Write("X", Int(3));
    EXPECT_FALSE(tween->IsRunning());
    EXPECT_EQ(tween->current, 3 * 65536);
    // One more advance proves that the stopped blend does not pull X back towards 40.
    layer->AdvanceTweens(false);
    EXPECT_EQ(Graphic()->GetPosition().x, 3);

    // The "2" variants share the tween and hold back no idle work.
    Call("XBLEND2", {9, 2, 1, 1});
    // Mode 1 becomes 2 * 1 + 1 = 3, where XBLEND would have stored 2. The pointer fetched earlier
    // still serves, as it is the same tween.
    EXPECT_EQ(tween->mode, 2 * 1 + 1);
    Call("BLENDALPHA", {16});
    // With only a target given the blend lasts one step, so a single advance brings alpha to 16.
    EXPECT_EQ(layer->FindOrCreateTween(LayerTweenAtom(LAYER_TWEEN::ALPHA), false)->duration, 1);
    layer->AdvanceTweens(false);
    EXPECT_EQ(Graphic()->GetAlpha(), 16);
}

// AdvanceTweens reports whether there was anything to run. Passing true takes each running tween
// straight to its end value, although they have 50, 80 and 30 steps left.
TEST_F(KvuiLayerScriptTest, AdvancingWithoutTweensChangesNothingAndFinishingEndsEveryTween) {
    Graphic()->SetPosition(10, 20);
    EXPECT_FALSE(layer->AdvanceTweens(false));
    EXPECT_FALSE(layer->AdvanceTweens(true));
    EXPECT_EQ(Graphic()->GetPosition().x, 10);
    EXPECT_EQ(Graphic()->GetPosition().y, 20);

    Call("XBLEND", {20, 40, 50, 7});
    Call("YBLEND", {0, 90, 80, 7});
    Call("BLENDALPHA", {0, 24, 30, 7});
    EXPECT_TRUE(layer->AdvanceTweens(true));
    EXPECT_EQ(Graphic()->GetPosition().x, 40);
    EXPECT_EQ(Graphic()->GetPosition().y, 90);
    EXPECT_EQ(Graphic()->GetAlpha(), 24);
    EXPECT_FALSE(layer->AdvanceTweens(false)) << "nothing is left to run";
}

TEST_F(KvuiLayerScriptTest, ShowAndHideMethodsAndTheVisibleProperty) {
    Call("SHOW", {});
    EXPECT_EQ(layer->ShowState(), 1u);
    Write("VISIBLE", Int(0));
    EXPECT_EQ(layer->ShowState(), 0u);
    Write("VISIBLE", Int(1));
    EXPECT_EQ(layer->ShowState(), 1u);
    Call("HIDE", {});
    EXPECT_EQ(layer->ShowState(), 0u);
    Write("MODAL", Int(2));
    // The state is a yes or no: writing 2 gives 1, not 2.
    EXPECT_EQ(layer->GetModalState(), 1u);
    Write("MODAL", Int(0));
    EXPECT_EQ(layer->GetModalState(), 0u);
}

// Once VISIBLE is bound, SHOW attaches the binding and the binding's value decides. Here it pushes
// 0, so the layer stays hidden until Set(true) writes VISIBLE = 1.
TEST_F(KvuiLayerScriptTest, AVisibilityBindingDecidesInsteadOfShow) {
    auto owned = std::make_unique<VISIBILITY_SWITCH>(layer, false);
    // The raw pointer is taken before the move, since the layer owns the binding from then on. It
    // is not used after the binding has been replaced.
    VISIBILITY_SWITCH* binding = owned.get();
    layer->SetBinding(std::move(owned), Word("VISIBLE"));
    EXPECT_FALSE(binding->IsAttached()) << "the first VISIBLE binding of a hidden layer waits";
    Call("SHOW", {});
    EXPECT_TRUE(binding->IsAttached());
    EXPECT_EQ(layer->ShowState(), 0u) << "SHOW only subscribes a bound layer";
    binding->Set(true);
    EXPECT_EQ(layer->ShowState(), 1u);
    binding->Set(false);
    EXPECT_EQ(layer->ShowState(), 0u);

    // Replacing a subscribed VISIBLE binding of the hidden layer subscribes
    // the new one at once.
    auto replacement = std::make_unique<VISIBILITY_SWITCH>(layer, false);
    VISIBILITY_SWITCH* second = replacement.get();
    layer->SetBinding(std::move(replacement), Word("VISIBLE"));
    EXPECT_TRUE(second->IsAttached());
    second->Set(true);
    EXPECT_EQ(layer->ShowState(), 1u);

    layer->RemoveBinding(Word("VISIBLE"));
    // With the flag gone SHOW works directly again. The layer is still shown at this point, so it
    // is hidden first to make the effect of SHOW visible.
    EXPECT_FALSE(layer->HasFlags(KVUI_OBJECT::VISIBILITY_BOUND));
    Call("HIDE", {});
    Call("SHOW", {});
    EXPECT_EQ(layer->ShowState(), 1u);
}

// Every entry of the layer's tables, written with a value whose effect is
// seen on the layer; the readable ones are read back in logical pixels.
TEST_F(KvuiLayerScriptTest, EveryPropertyEntryTakesItsValue) {
    // Double size makes a missing conversion show: X 10 must land at 20, W 12 at 24 and FONTSIZE 9
    // at 18, while Z and the colours pass through unscaled.
    SetUiDoubleSize(true);
    using L = KVUI_LAYER;
    // Dereferences without a check, so it serves only the cases whose write creates the font
    // record.
    const auto record = [](L& e) -> const LAYER_FONT_RECORD& { return *e.GetFontRecord(); };
    const VARIANT nil;
    const struct {
        const char* name;
        VARIANT value;
        std::function<bool(L&)> took;
        int32_t readBack;   // -1: not readable
    } cases[] = {
        {"VISIBLE", Int(1), [](L& e) { return e.ShowState() == 1u; }, -1},
        {"BLOCK_FOCUS", Int(1), [](L& e) { return e.IsBlockingFocus(); }, 1},
        {"X", Int(10), [](L& e) { return e.GetGraphicLayer()->GetPosition().x == 20; }, 10},
        {"Y", Int(11), [](L& e) { return e.GetGraphicLayer()->GetPosition().y == 22; }, 11},
        {"W", Int(12), [](L& e) { return e.GetGraphicLayer()->GetSize().width == 24; }, 12},
        {"H", Int(13), [](L& e) { return e.GetGraphicLayer()->GetSize().height == 26; }, 13},
        {"Z", Int(5), [](L& e) { return e.GetZ() == 5; }, -1},
        {"DRAGABLE", nil, [](L& e) { return e.IsDragEnabled(); }, -1},
        {"MODAL", nil, [](L& e) { return e.GetModalState() == 1u; }, -1},
        {"INHERIT_LAYER_ALPHA", Int(1), [](L& e) { return (e.GetGraphicLayer()->GetFlags() & 0x100) != 0; }, -1},
        // Nil binds nothing and sets VISIBLE to 0: the shown layer hides.
        {"VISIBLEMODEL", nil, [](L& e) { return e.ShowState() == 0u; }, -1},
        {"FONT", Int(0), [&](L& e) { return record(e).setBits == 0 && record(e).font == 0; }, -1},
        {"COLOR", Int(0x21), [&](L& e) { return record(e).color == 0x21 && record(e).setBits == LAYER_FONT_RECORD::HAS_COLOR; }, -1},
        {"COLOR2", Int(0x22), [&](L& e) { return record(e).color2 == 0x22 && record(e).setBits == LAYER_FONT_RECORD::HAS_COLOR2; }, -1},
        {"VALUECOLOR", Int(0x23), [&](L& e) { return record(e).color2 == 0x23 && record(e).setBits == LAYER_FONT_RECORD::HAS_COLOR2; }, -1},
        {"COLOR3", Int(0x24), [&](L& e) { return record(e).color3 == 0x24 && record(e).setBits == LAYER_FONT_RECORD::HAS_COLOR3; }, -1},
        {"EMPTYCOLOR", Int(0x25), [&](L& e) { return record(e).color3 == 0x25 && record(e).setBits == LAYER_FONT_RECORD::HAS_COLOR3; }, -1},
        {"FONTSIZE", Int(9), [&](L& e) { return record(e).fontSize == 18 && record(e).setBits == LAYER_FONT_RECORD::HAS_FONTSIZE; }, -1},
        {"FONTBOLD", nil, [&](L& e) { return record(e).style == LAYER_FONT_RECORD::BOLD; }, -1},
        {"FONTITALIC", Int(1), [&](L& e) { return record(e).style == LAYER_FONT_RECORD::ITALIC; }, -1},
    };
    const PROPERTY_TABLE<L>& table = L::Properties();
    // Ties the cases to the table's size: a property added to the table without a case here fails
    // the test.
    ASSERT_EQ(table.GetCount(), std::size(cases));
    // The loop repoints layer for the helpers, so the fixture's own layer is kept aside and put
    // back for the reads at the end.
    KVUI_LAYER* const fixtureLayer = layer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(table.AtomNamed(c.name), 0u);
        EXPECT_EQ(table.AtomNamed(c.name), Word(c.name)) << "the fixed id of the name, if it has one";
        DYNAMIC_OBJECT_REF held;
        layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        held.Assign(layer);
        layer->Release();
        // The layer is shown beforehand because the VISIBLEMODEL case must be seen to hide it.
        Call("SHOW", {});
        EXPECT_TRUE(layer->SetProperty(Word(c.name), c.value));
        EXPECT_TRUE(c.took(*layer));
        if (c.readBack >= 0) {
            EXPECT_EQ(Read(c.name), c.readBack);
        }
        Call("HIDE", {});
    }
    layer = fixtureLayer;

    // The place and size are read from the graphic layer, screenX and
    // screenY being X and Y.
    const PROPERTY_TABLE<L>& placed = L::PlacedProperties();
    Graphic()->SetPosition(40, 60);
    Graphic()->SetSize(80, 100);
    const std::pair<const char*, int32_t> reads[] = {{"X", 20}, {"screenX", 20}, {"Y", 30},
                                                     {"screenY", 30}, {"W", 40}, {"H", 50}};
    // These reads must also cover the whole table of placed properties. The values are halves of
    // the pixels set above: 40, 60 read as 20, 30 and 80, 100 as 40, 50.
    ASSERT_EQ(placed.GetCount(), std::size(reads));
    for (const auto& [name, expected] : reads) {
        EXPECT_NE(placed.AtomNamed(name), 0u) << name;
        EXPECT_EQ(Read(name), expected) << name;
    }
}

}  // namespace kvui_layer_script_test
