// The keyboard's set-up: its models under regional.keyboard with their
// configured starting values, interface.currentinputline, the order of the
// panel files, and the panel of the starting type.
#include "basic/text_types.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/ui/screen/keyboard/keyboard_test_support.h"

namespace keyboard_test {
namespace {

using KeyboardInitTest = KeyboardTest;

// Start() runs with no configuration added by the test, so these checks pin the values that hold
// when a setting is absent.
TEST_F(KeyboardInitTest, InitPublishesTheKeyboardNodeWithItsStartingValues) {
    SOFTKEYMANAGER& manager = Start();
    // Comparing addresses shows that the lookup yields the manager's own node, not a copy.
    EXPECT_EQ(FindModel(MODEL_KIND_NODE, "regional.keyboard"), &manager.GetKeyboardNode());
    EXPECT_EQ(GetGlobalKeyboard(), &manager);
    EXPECT_EQ(Text("panel_alpha"), u"US English (QWERTY)");
    EXPECT_EQ(ToStd(manager.GetDefaultAlphaPanel()), u"US English (QWERTY)");
    EXPECT_TRUE(Flag("keep_shift_mode"));
    EXPECT_FALSE(Flag("keep_alt_mode"));
    EXPECT_FALSE(manager.GetAllowCapital());
    EXPECT_EQ(Text("recog_type"), u"recog:all");
    EXPECT_TRUE(Flag("backspace_enabled"));
    EXPECT_TRUE(Flag("done_enabled"));
    EXPECT_TRUE(Flag("composed"));
    EXPECT_EQ(Number("modifiers"), 0);

    IMODEL* line = FindModel(MODEL_KIND_WSTRING, "interface.currentinputline");
    ASSERT_EQ(line, &manager.GetCurrentInputLine());
    EXPECT_TRUE(manager.GetCurrentInputLine().Get().IsEmpty());
    // An empty text and an invalid model are separate states: the line is published and can be
    // found, yet does not count as valid.
    EXPECT_FALSE(line->IsValid());
}

// Each value set here differs from the one the test above expects without configuration, so a key
// that is not read fails its check.
TEST_F(KeyboardInitTest, ConfiguredStartingValuesReplaceTheDefaults) {
    AddConfig(
        "[keyboard]\npanel_alpha_default=\"Deutsch (QWERTZ)\"\nkeep_shift_mode=0\nkeep_alt_mode=1\n"
        "allow_capital=1\n");
    SOFTKEYMANAGER& manager = Start();
    EXPECT_EQ(Text("panel_alpha"), u"Deutsch (QWERTZ)");
    EXPECT_FALSE(Flag("keep_shift_mode"));
    EXPECT_TRUE(Flag("keep_alt_mode"));
    EXPECT_TRUE(manager.GetAllowCapital());
}

TEST_F(KeyboardInitTest, TheDefaultPanelFileIsReadBeforeTheConfiguredOne) {
    // The files are written in the opposite order to the expected one, so the order of the panels
    // cannot come from the order of writing. Within a file the panels keep their order: two from
    // the default file, then one, gives three.
    WritePanels("[panel]\nname=\"Second\"\ntype=1\n", "config/keyboard.ini");
    WritePanels("[panel]\nname=\"First\"\ntype=1\n[panel]\nname=\"Also first\"\ntype=2\n");
    SOFTKEYMANAGER& manager = Start();
    ASSERT_EQ(manager.GetPanels().size(), 3u);
    EXPECT_EQ(ToStd(manager.GetPanels()[0]->name), u"First");
    EXPECT_EQ(ToStd(manager.GetPanels()[1]->name), u"Also first");
    EXPECT_EQ(ToStd(manager.GetPanels()[2]->name), u"Second");
}

TEST_F(KeyboardInitTest, TheConfiguredPanelFileNamesAreRead) {
    AddConfig("[keyboard]\ndefault_panels=\"kb/base.ini\"\npanels=\"kb/extra.ini\"\n");
    WritePanels("[panel]\nname=\"Base\"\n", "kb/base.ini");
    WritePanels("[panel]\nname=\"Extra\"\n", "kb/extra.ini");
    // This goes to the file read when no names are configured. A count of two instead of three
    // shows that the configured names replace the usual ones and do not add to them.
    WritePanels("[panel]\nname=\"Unused\"\n");
    SOFTKEYMANAGER& manager = Start();
    ASSERT_EQ(manager.GetPanels().size(), 2u);
    EXPECT_EQ(ToStd(manager.GetPanels()[0]->name), u"Base");
    EXPECT_EQ(ToStd(manager.GetPanels()[1]->name), u"Extra");
}

TEST_F(KeyboardInitTest, APanelFileNameLeadingOutOfTheAppRootReadsNothing) {
    // The panel files are opened in the "app" root, which keeps them inside.
    device_.Write("/outside.ini", "[panel]\nname=\"Outside\"\n");
    // This file is the control: finding its panel, and only that one, shows that a refused first
    // name does not stop the second file from being read.
    device_.Write("/app/inside.ini", "[panel]\nname=\"Inside\"\n");
    // In the third name the first ".." only undoes "sub" and the second one leaves the root, so
    // looking at the start of a name is not enough.
    const char* names[] = {"../outside.ini", "/outside.ini", "sub/../../outside.ini", "C:\\outside.ini"};
    for (const char* name : names) {
        AddConfig(std::string("[keyboard]\ndefault_panels=\"") + name + "\"\npanels=\"inside.ini\"\n");
        SOFTKEYMANAGER& manager = Start();
        ASSERT_EQ(manager.GetPanels().size(), 1u) << name;
        EXPECT_EQ(ToStd(manager.GetPanels()[0]->name), u"Inside") << name;
        // Ends this pass's manager before the next name is configured and a new manager is
        // started.
        manager_.reset();
    }
}

// An ordinary panel and an empty file both leave no current panel. In the last case the panel of
// type 129 becomes current although it comes second, so the choice goes by type and not by
// position.
TEST_F(KeyboardInitTest, OnlyACustomPanelIsCurrentAfterInit) {
    struct CASE {
        const char* panels;
        const char16_t* current;
    } cases[] = {
        {"[panel]\nname=\"Alpha\"\ntype=1\n", u"<none>"},
        {"", u"<none>"},
        {"[panel]\nname=\"Alpha\"\ntype=1\n[panel]\nname=\"Custom\"\ntype=129\n", u"Custom"},
    };
    for (const CASE& c : cases) {
        WritePanels(c.panels);
        Start();
        EXPECT_EQ(CurrentName(), c.current) << c.panels;
        manager_.reset();
    }
}

TEST_F(KeyboardInitTest, WithoutPhoneKeyHandlingThePhoneModelsStayUnpublished) {
    Start();
    // Without the setting the lookup gives null, not a model with a default value.
    EXPECT_EQ(FindModel(MODEL_KIND_INT, "regional.keyboard.phonekey_timeout"), nullptr);
    EXPECT_EQ(FindModel(MODEL_KIND_BOOL, "regional.keyboard.phonekeys_as_letters"), nullptr);
}

TEST_F(KeyboardInitTest, PhoneKeyHandlingPublishesThePhoneModels) {
    // The switch is read from the "keyboard" section, but the timeout from a section named like
    // the path of the models.
    AddConfig("[keyboard]\nphone_key_handling=1\n[regional.keyboard]\nphonekey_timeout=900\n");
    Start();
    EXPECT_EQ(Number("phonekey_timeout"), 900);
    EXPECT_FALSE(Flag("phonekeys_as_letters"));
    EXPECT_FALSE(Flag("phonekey_cycling"));
    EXPECT_FALSE(Flag("phonekey_changed"));
}

}  // namespace
}  // namespace keyboard_test
