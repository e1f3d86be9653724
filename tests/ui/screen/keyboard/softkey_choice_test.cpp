// Choosing the current panel: by type with the saved panel of each type,
// through the model "type", by list entry and by cycling; what activation
// and closing do to the modifiers, the layers and the input method.
#include "basic/text_types.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "tests/support/log_capture.h"
#include "tests/ui/screen/keyboard/keyboard_test_support.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/kvui_screen.h"

namespace keyboard_test {
namespace {

using KeyboardChoiceTest = KeyboardTest;

// Callers pass string literals or pointers to them, so the text outlives each use.
WSTRING Name(const char16_t* name) { return WSTRING::ConstructLiteral(name); }

TEST_F(KeyboardChoiceTest, AnUnknownTypeLoadsTheSavedCustomPanelWhicheverItsType) {
    UseFixturePanels();
    AddConfig("[regional.keyboard]\npanel_custom=\"Deutsch (QWERTZ)\"\n");
    SOFTKEYMANAGER& manager = Start();
    // Init asked for the custom panel already (type 0 counts as custom).
    manager.ClosePanel();
    // Init has left a type behind. With the panel closed and the type set to 0, the load below has
    // to establish both by itself.
    manager.SetTypeQuietly(0);
    test_support::LOG_CAPTURE log("ui_common");
    manager.LoadPanelByType(3, true, false);
    EXPECT_EQ(CurrentName(), u"Deutsch (QWERTZ)");
    // The capture began after Init, so its load is not counted. Exactly one message shows that
    // passing through type 128 did not load the panel a second time.
    EXPECT_EQ(log.Count("ui_common", 3, "Loading panel : Deutsch (QWERTZ)"), 1) << log.Dump();
    // The type passed through 128 and ended as the panel's own.
    EXPECT_EQ(Number("type"), 1);
    // The panel is saved under its own type, 1, although it was loaded as the custom panel; the
    // custom entry keeps its name.
    EXPECT_EQ(Text("panel_alpha"), u"Deutsch (QWERTZ)");
    EXPECT_EQ(Text("panel_custom"), u"Deutsch (QWERTZ)");
}

TEST_F(KeyboardChoiceTest, LoadPanelByTypeFallsBackToTheFirstPanelOfTheType) {
    UseFixturePanels();
    // The saved name is tried first and the first panel of the type is the fallback. With
    // exactType set, "Numeric and alpha" is found but refused because it has more than the numeric
    // type, so "Numbers" is chosen; an unknown or empty name ends there too.
    const struct {
        const char* saved;   // panel_numeric
        bool exactType;
        const char16_t* current;
    } cases[] = {
        {"Numbers", false, u"Numbers"},
        {"Numeric and alpha", false, u"Numeric and alpha"},   // by name, whatever its type
        {"Numeric and alpha", true, u"Numbers"},              // exactly type 2
        {"No such panel", false, u"Numbers"},
        {"", false, u"Numbers"},
    };
    for (const auto& c : cases) {
        AddConfig(std::string("[regional.keyboard]\npanel_numeric=\"") + c.saved + "\"\n");
        SOFTKEYMANAGER& manager = Start();
        manager.LoadPanelByType(PANEL_NUMERIC, true, c.exactType);
        EXPECT_EQ(CurrentName(), c.current) << c.saved << " " << c.exactType;
        // "Numeric and alpha" belongs to the alphabetic type as well, but the type stays the one
        // that was asked for.
        EXPECT_EQ(Number("type"), PANEL_NUMERIC);
        // The old manager goes before the next pass, so that the next one starts from the newly
        // written configuration.
        manager_.reset();
    }
}

TEST_F(KeyboardChoiceTest, WithoutAPanelOfTheTypeTheCurrentPanelStays) {
    UseFixturePanels();
    SOFTKEYMANAGER& manager = Start();
    manager.LoadPanelByType(PANEL_NUMERIC, true, false);
    ASSERT_EQ(CurrentName(), u"Numbers");
    // The fixture has no panel of this type. The failed search must change neither the current
    // panel nor the type, which would otherwise disagree.
    manager.LoadPanelByType(PANEL_GEO, true, false);
    EXPECT_EQ(CurrentName(), u"Numbers");
    EXPECT_EQ(Number("type"), PANEL_NUMERIC);
}

TEST_F(KeyboardChoiceTest, WritingTheTypeModelLoadsThePanelOfThatType) {
    UseFixturePanels();
    Start();
    SetNumber("type", PANEL_NUMERIC);
    EXPECT_EQ(CurrentName(), u"Numbers");
    SetNumber("type", PANEL_ALPHA);
    EXPECT_EQ(CurrentName(), u"US English (QWERTY)");
    // The value it holds already: nothing happens.
    manager_->ClosePanel();
    SetNumber("type", PANEL_ALPHA);
    // This also shows that closing leaves the type model alone: had it been reset, the write above
    // would have been a change and loaded a panel.
    EXPECT_EQ(CurrentName(), u"<none>");
}

TEST_F(KeyboardChoiceTest, TheManagersOwnTypeChangesRunNoTypeHook) {
    // A custom panel: a hook run for the passing type 128 would load it.
    WritePanels(
        "[panel]\nname=\"Alpha\"\ntype=1\n[panel]\nname=\"Custom\"\ntype=128\n"
        "[panel]\nname=\"Second alpha\"\ntype=1\n");
    AddConfig("[regional.keyboard]\npanel_custom=\"Second alpha\"\n");
    SOFTKEYMANAGER& manager = Start();
    // The panel saved as custom is of type 1, so Init goes through type 128 and ends at 1. A hook
    // run on the way would end at another panel.
    EXPECT_EQ(CurrentName(), u"Second alpha");
    EXPECT_EQ(Number("type"), PANEL_ALPHA);
    // Here the type changes from 1 to 128. If that ran the hook, the saved custom panel, "Second
    // alpha", would replace the one just activated.
    manager.ActivatePanel(manager.FindPanelByName(Name(u"Custom")), false, true);
    EXPECT_EQ(CurrentName(), u"Custom");
    EXPECT_EQ(Number("type"), PANEL_CUSTOM);
}

TEST_F(KeyboardChoiceTest, ADialPanelMadeCurrentForNumbersAsksForNumberRecognition) {
    // Type 18 is 16 + 2, a dial panel that is numeric too; type 16 is a dial panel only.
    WritePanels("[panel]\nname=\"Dial\"\ntype=18\n[panel]\nname=\"Plain dial\"\ntype=16\n");
    SOFTKEYMANAGER& manager = Start();
    manager.SetTypeQuietly(PANEL_ALPHA);
    manager.ActivatePanel(manager.FindPanelByName(Name(u"Plain dial")), false, true);
    EXPECT_EQ(Text("recog_type"), u"recog:all");
    // The type in force before activation matters: with the numeric type set, panel 18 matches it,
    // so recognition is narrowed to numbers and the type stays 2 instead of becoming 18.
    manager.SetTypeQuietly(PANEL_NUMERIC);
    manager.ActivatePanel(manager.FindPanelByName(Name(u"Dial")), false, true);
    EXPECT_EQ(Text("recog_type"), u"recog:num");
    EXPECT_EQ(Number("type"), PANEL_NUMERIC);
}

TEST_F(KeyboardChoiceTest, ActivationClearsTheModifiersThePanelCannotShow) {
    WritePanels(
        "[panel]\nname=\"All\"\nkeys=\"a\"\nshiftkeys=\"A\"\naltkeys=\"1\"\noffset=2\n"
        "[panel]\nname=\"No shift\"\nkeys=\"a\"\naltkeys=\"1\"\noffset=2\n"
        "[panel]\nname=\"No alt\"\nkeys=\"a\"\nshiftkeys=\"A\"\noffset=2\n"
        "[panel]\nname=\"No offset\"\nkeys=\"a\"\nshiftkeys=\"A\"\naltkeys=\"1\"\n"
        "[panel]\nname=\"Dumb\"\nkeys=\"a\"\nshiftkeys=\"A\"\naltkeys=\"1\"\noffset=2\nsmartkeys=0\n");
    SOFTKEYMANAGER& manager = Start();
    // Each case starts from 0x1F. Without shiftkeys 0x01, 0x04 and 0x08 are cleared, leaving 0x12;
    // without altkeys 0x02 goes, leaving 0x1D; without an offset 0x10 goes, leaving 0x0F. Panel
    // "Dumb" has all key sets and loses 0x02 only when the flag is set.
    const struct {
        const char16_t* panel;
        bool disableAltWithoutSmartKeys;
        int32_t left;
    } cases[] = {
        {u"All", false, 0x1F},       {u"No shift", false, 0x12}, {u"No alt", false, 0x1D},
        {u"No offset", false, 0x0F}, {u"Dumb", false, 0x1F},     {u"Dumb", true, 0x1D},
    };
    for (const auto& c : cases) {
        // Closing first makes each pass a real activation, also for "Dumb" twice in a row. The
        // modifiers are written after it, so only the activation below can clear any.
        manager.ClosePanel();
        IMODEL* flag = FindModel(MODEL_KIND_BOOL, "regional.keyboard.disable_alt_when_no_smartkey");
        ASSERT_NE(flag, nullptr);
        static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(flag)->Set(c.disableAltWithoutSmartKeys);
        SetNumber("modifiers", 0x1F);
        manager.ActivatePanel(manager.FindPanelByName(Name(c.panel)), false, true);
        EXPECT_EQ(manager.GetModifiers(), c.left) << WideToLatin1(std::u16string(c.panel));
    }
}

// Adds a screen with two layers whose names the fixture panels use. They exist before any manager
// starts, so even the panel that Init loads can find its layer.
class KeyboardLayerTest : public KeyboardTest {
protected:
    void SetUp() override {
        KeyboardTest::SetUp();
        UseFixturePanels();
        MakeScreen();
        alpha_ = AddLayer("kb_alpha");
        numeric_ = AddLayer("kb_numeric");
    }
    // A null result means that no layer is published; a missing model also gives null but fails
    // the test.
    KVUI_LAYER* PanelLayer() {
        IMODEL* model = FindModel(MODEL_KIND_GENERIC, "regional.keyboard.panel_layer");
        EXPECT_NE(model, nullptr);
        return model ? static_cast<KVUI_LAYER*>(static_cast<OBJECT_MODEL*>(model)->GetObject()) : nullptr;
    }
    KVUI_LAYER* alpha_ = nullptr;
    KVUI_LAYER* numeric_ = nullptr;
};

TEST_F(KeyboardLayerTest, ActivationShowsThePanelsLayerAndPublishesIt) {
    SOFTKEYMANAGER& manager = Start();
    manager.LoadPanelByType(PANEL_NUMERIC, true, false);
    EXPECT_TRUE(numeric_->IsVisible());
    EXPECT_EQ(PanelLayer(), numeric_);

    manager.LoadPanelByType(PANEL_ALPHA, true, false);
    // The switch hides the outgoing panel's layer, so two keyboards are not shown at once.
    EXPECT_FALSE(numeric_->IsVisible());
    EXPECT_TRUE(alpha_->IsVisible());
    EXPECT_EQ(PanelLayer(), alpha_);

    // A panel without a layer still becomes current; its layer is none.
    manager.ActivatePanel(manager.FindPanelByName(Name(u"Hidden Alpha")), false, true);
    EXPECT_EQ(CurrentName(), u"Hidden Alpha");
    EXPECT_FALSE(alpha_->IsVisible());
    EXPECT_EQ(PanelLayer(), nullptr);
}

TEST_F(KeyboardLayerTest, WithExternalLayerVisibilityTheLayersAreLeftAlone) {
    SOFTKEYMANAGER& manager = Start();
    IMODEL* flag = FindModel(MODEL_KIND_BOOL, "regional.keyboard.external_layer_visibility");
    ASSERT_NE(flag, nullptr);
    // The flag is a model of the manager, so it can be set only after Start.
    static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(flag)->Set(true);
    manager.LoadPanelByType(PANEL_NUMERIC, true, false);
    EXPECT_FALSE(numeric_->IsVisible());
    // The layer is published although it was not shown, so whoever controls visibility can still
    // find it.
    EXPECT_EQ(PanelLayer(), numeric_);
    // The test plays the outside owner and shows the layer by hand. Closing must then leave it
    // visible and only withdraw it from panel_layer.
    numeric_->OnActiveChanged(true);
    manager.ClosePanel();
    EXPECT_TRUE(numeric_->IsVisible());
    EXPECT_EQ(PanelLayer(), nullptr);
}

TEST_F(KeyboardLayerTest, ClosingCancelsTheInputMethodHidesTheLayerAndIgnoresANestedClose) {
    WritePanels("[panel]\nname=\"Thai\"\nlayer=\"kb_alpha\"\nime=\"TEST_IME\"\nime_param=\"p\"\ntype=128\n");
    // Start is enough to make the panel current: its type is 128 and Init asks for the custom
    // panel.
    SOFTKEYMANAGER& manager = Start();
    ASSERT_EQ(CurrentName(), u"Thai");
    EXPECT_TRUE(manager.HasInputMethod());
    EXPECT_TRUE(alpha_->IsVisible());
    // Drops what activation recorded, so that the comparison below covers the close alone.
    Ime().calls.clear();
    // The callback closes again from inside the "cancel" command. Without a guard each close would
    // send another "cancel" and the recursion would not end; a single "cancel" and "detach" show
    // that the nested call did nothing.
    Ime().onCommand = [&manager]() { manager.ClosePanel(); };
    manager.ClosePanel();
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"cancel", "detach"}));
    EXPECT_FALSE(alpha_->IsVisible());
    EXPECT_EQ(PanelLayer(), nullptr);
    EXPECT_FALSE(manager.HasPanel());
    // The callback refers to the manager, so it is removed before teardown destroys that manager.
    Ime().onCommand = nullptr;
}

TEST_F(KeyboardChoiceTest, CyclingSkipsHiddenPanelsAndPanelsOfOtherTypes) {
    UseFixturePanels();
    SOFTKEYMANAGER& manager = Start();
    manager.LoadPanelByType(PANEL_ALPHA, true, false);
    ASSERT_EQ(CurrentName(), u"US English (QWERTY)");
    // The alphabetic panels follow each other as US English, Deutsch, Hidden Alpha, Numeric and
    // alpha. Starting at US English, the cycle goes to Deutsch, passes over the hidden panel,
    // takes the mixed one and wraps round to the start.
    const char16_t* expected[] = {u"Deutsch (QWERTZ)", u"Numeric and alpha", u"US English (QWERTY)"};
    for (const char16_t* name : expected) {
        manager.CyclePanels();
        EXPECT_EQ(CurrentName(), name);
    }
    // Cycling saves the panel it chose.
    EXPECT_EQ(Text("panel_alpha"), u"US English (QWERTY)");

    // Only a hidden panel besides the current one: it stays.
    WritePanels("[panel]\nname=\"Shown\"\ntype=1\n[panel]\nname=\"Hidden\"\ntype=1\nhide=1\n");
    // A running manager keeps the panels it has read; the new file takes effect with the next one.
    manager_.reset();
    SOFTKEYMANAGER& second = Start();
    second.LoadPanelByType(PANEL_ALPHA, true, false);
    ASSERT_EQ(CurrentName(), u"Shown");
    second.CyclePanels();
    EXPECT_EQ(CurrentName(), u"Shown");
}

TEST_F(KeyboardChoiceTest, ThePanelsListKeepsItsOrderAndFollowsTheType) {
    UseFixturePanels();
    SOFTKEYMANAGER& manager = Start();
    PANEL_LIST_MODEL& list = manager.GetPanelList();
    // Reads the list afresh on each call, through a reference that is valid only while the manager
    // lives.
    auto names = [&list]() {
        std::vector<std::u16string> out;
        for (int32_t i = 0; i < list.GetSize(); ++i) out.push_back(ToStd(list.At(i)->GetName()));
        return out;
    };
    manager.LoadPanelByType(PANEL_NUMERIC, true, false);
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Numbers", u"Numeric and alpha"}));
    EXPECT_TRUE(Flag("panels_valid"));
    EXPECT_EQ(list.GetCurrentIndex(), 0);

    manager.LoadPanelByType(PANEL_ALPHA, true, false);
    // "Numeric and alpha" fits both types, so its entry stays at the front while "Numbers" is
    // removed and the other alphabetic panels are added behind it.
    EXPECT_EQ(names(), (std::vector<std::u16string>{u"Numeric and alpha", u"US English (QWERTY)",
                                                    u"Deutsch (QWERTZ)", u"Hidden Alpha"}));
    // Removing the numeric entries left the index alone; the next update
    // finds the current panel's entry.
    manager.UpdatePanelList();
    EXPECT_EQ(list.GetCurrentIndex(), 1);
    // The 10 is the length of "name_trans".
    IMODEL* translated = list.At(1)->GetMember(MODEL_KIND_WSTRING, "name_trans", 10);
    ASSERT_NE(translated, nullptr);
    // The dictionary is set after the model was fetched, so the model has to follow a change of
    // language and not keep its first text.
    SetDictionary("US English (QWERTY)=Englisch\n");
    EXPECT_EQ(ToStd(static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(translated)->Get()), u"Englisch");

    WritePanels("[panel]\nname=\"Only\"\ntype=1\n");
    // From here on manager, list and names refer to a destroyed object and must not be used.
    manager_.reset();
    Start().LoadPanelByType(PANEL_ALPHA, true, false);
    // With a single panel there is nothing to choose from, and the flag is false; with two entries
    // it was true above.
    EXPECT_FALSE(Flag("panels_valid"));
}

TEST_F(KeyboardChoiceTest, SelectPanelActivatesAListEntry) {
    UseFixturePanels();
    SOFTKEYMANAGER& manager = Start();
    manager.LoadPanelByType(PANEL_ALPHA, true, false);
    ASSERT_EQ(manager.GetPanelList().GetSize(), 4);   // the alphabetic panels, hidden too
    // The rows build on each other, since each starts from the panel the last one left. Row one
    // changes the panel but not the saved name. Index 2 selects a hidden panel, which cycling
    // would skip. "x", "4" (one past the last of four entries) and "-1" are refused and change
    // nothing.
    const struct {
        const char* command;
        const char* index;
        const char16_t* current;
        const char16_t* saved;
    } cases[] = {
        {"select_panel_no_save", "1", u"Deutsch (QWERTZ)", u"US English (QWERTY)"},
        {"select_panel", "2", u"Hidden Alpha", u"Hidden Alpha"},
        {"select_panel", "x", u"Hidden Alpha", u"Hidden Alpha"},
        {"select_panel", "4", u"Hidden Alpha", u"Hidden Alpha"},
        {"select_panel", "-1", u"Hidden Alpha", u"Hidden Alpha"},
        {"select_panel", "0", u"US English (QWERTY)", u"US English (QWERTY)"},
    };
    for (const auto& c : cases) {
        VARIANT_ARRAY stack;
        // The index goes in as text, which is why a value that is no number has to be handled.
        stack.AddEmpty()->SetString(c.index);
        Call(c.command, stack);
        EXPECT_EQ(CurrentName(), c.current) << c.command << " " << c.index;
        EXPECT_EQ(Text("panel_alpha"), c.saved) << c.command << " " << c.index;
    }
}

TEST_F(KeyboardChoiceTest, SmallOperations) {
    UseFixturePanels();
    // This second file adds to the fixture's panels and does not replace them: "Numbers" is still
    // found at the end of the test.
    WritePanels("[panel]\nname=\"Method\"\nime=\"TEST_IME\"\ntype=1\n", "config/keyboard.ini");
    SOFTKEYMANAGER& manager = Start();
    EXPECT_EQ(manager.MapKeyCode(65), 65);
    EXPECT_FALSE(Flag("is_on_duty"));   // no panel

    // The lower-case name finds "Method", so the search ignores case.
    manager.LoadPanelByName(Name(u"method"), true, false, true);
    ASSERT_EQ(CurrentName(), u"Method");
    Ime().calls.clear();
    Ime().onDuty = true;
    EXPECT_TRUE(Flag("is_on_duty"));
    Ime().onDuty = false;
    EXPECT_FALSE(Flag("is_on_duty"));
    // Two reads give two calls: the model asks the input method each time and keeps no answer.
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"duty", "duty"}));

    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetWString(u"Numbers");
    stack.AddEmpty()->SetInt(1);
    stack.AddEmpty()->SetInt(1);
    Call("load_panel_by_name", stack);
    EXPECT_EQ(CurrentName(), u"Numbers");
    // The name is saved under the loaded panel's own type, numeric, although an alphabetic panel
    // was current before.
    EXPECT_EQ(Text("panel_numeric"), u"Numbers");
}

TEST_F(KeyboardChoiceTest, DestroyingTheManagerLeavesForeignInterfaceModels) {
    BOOL_VALUE_MODEL foreign;
    // Published before the manager starts, so the "interface" group holds a child that is not the
    // manager's own.
    ASSERT_TRUE(PublishGroupChild("interface", "uieffect_enabled", &foreign));
    Start();
    ASSERT_NE(FindModel(MODEL_KIND_WSTRING, "interface.currentinputline"), nullptr);
    // The manager must withdraw the children it published but leave the group standing, because
    // the foreign model still hangs in it.
    manager_.reset();
    EXPECT_EQ(FindModel(MODEL_KIND_WSTRING, "interface.currentinputline"), nullptr);
    EXPECT_EQ(FindModel(MODEL_KIND_NODE, "regional.keyboard"), nullptr);
    EXPECT_EQ(FindModel(MODEL_KIND_BOOL, "interface.uieffect_enabled"), &foreign);
    // The model is a local variable, so it is withdrawn before it goes out of scope and leaves a
    // dangling entry.
    WithdrawGroupChild("interface", "uieffect_enabled", &foreign);
}

}  // namespace
}  // namespace keyboard_test
