// Key availability and key buttons: the labels of each position in the
// modifier states, availability set for all keys, by character, from the
// smart-key model, from the input's format and from the input method, the
// key buttons' captions and enabled states, the special keys' states, the
// automatic alt switch and the screen method DISABLEKBKEYS.
#include <string>

#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/callback_viewer.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "tests/support/test_support.h"
#include "tests/ui/screen/keyboard/keyboard_typing_support.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/property_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/screen_atoms.h"

namespace keyboard_test {
namespace {

using SoftKeyKeysTest = KeyboardTypingTest;

// Latin-1 cannot hold every key: the panels are UTF-16.
std::string Panels(const std::u16string& text) { return testing_support::Utf16Le(text, true); }

// A binding that does nothing but be there.
class IDLE_VIEWER : public ANY_MODEL_VIEWER {
public:
    void Update() override {}
};

// Asks for the label at the position in the set in use or, with alternate, in the other set. The
// flag passes through a local that starts as false, so whatever the caller had in its variable is
// overwritten.
std::u16string Label(SOFTKEYMANAGER& keyboard, int32_t position, bool alternate, bool* available) {
    WSTRING text;
    bool isAvailable = false;
    if (alternate) keyboard.GetKeyAltLabel(position, text, isAvailable);
    else keyboard.GetKeyLabel(position, text, isAvailable);
    *available = isAvailable;
    return ToStd(text);
}

// Sets the constraint through the property table, by its name, so the input takes it the way it
// takes any other named property. The value is cleared once the input has been given it.
void SetInputConstraint(INPUTTEXT& input, const char* constraint) {
    VARIANT value;
    value.SetString(constraint);
    input.SetProperty(INPUTTEXT::Properties().AtomNamed("CONSTRAINT"), value);
    value.Clear();
}

// The key string is the three sets in a row, a ¤ c, A B C, 1 2 and a space, so one set is three
// positions long. Alt wins over shift: word 0x03 at position 1 shows "2", and its alternate is
// "B", because shift still chooses between the plain and the shifted letters. Word 0x10 adds the
// panel's offset of 1, so position 0 shows what position 1 holds.
TEST_F(SoftKeyKeysTest, TheLabelOfAPositionFollowsTheModifiersAndTheAlternateSetIsTheOther) {
    const std::string panels = Panels(
        u"[panel]\nname=\"Labels\"\nlayer=\"kb_alpha\"\ntype=1\nkeys=\"a\u00A4c\"\nshiftkeys=\"ABC\"\naltkeys=\"12 \"\n"
        u"offset=1\n");
    SOFTKEYMANAGER& keyboard = Begin("Labels", "", false, panels);
    // Only the capital C goes off. It is looked up by character, so the plain c, which shares its
    // position in another set, stays available in the row for word 0x10.
    keyboard.SetKeyAvailable(u'C', false);
    const struct {
        int32_t word;
        int32_t position;
        const char16_t* label;
        bool available;
        const char16_t* alternate;
    } cases[] = {
        {0x00, 0, u"a", true, u"1"},  {0x00, 1, u"", false, u"2"},   // U+00A4: no key
        {0x01, 0, u"A", true, u"1"},  {0x01, 2, u"C", false, u"\u0020"},
        {0x02, 0, u"1", true, u"a"},  {0x03, 1, u"2", true, u"B"},
        {0x10, 0, u"", false, u"2"},  {0x10, 1, u"c", true, u"\u0020"},
        {0x00, 9, u"", false, u""},   {0x00, -1, u"", false, u"C"},   // -1 + 6
    };
    // The flag is compared before the alternate label is asked for, because the second call writes
    // to the same variable.
    for (const auto& c : cases) {
        keyboard.GetModifierModel().Set(c.word);
        bool available = false;
        EXPECT_EQ(Label(keyboard, c.position, false, &available), c.label) << c.word << " " << c.position;
        EXPECT_EQ(available, c.available) << c.word << " " << c.position;
        EXPECT_EQ(Label(keyboard, c.position, true, &available), c.alternate) << c.word << " " << c.position;
    }
    // The empty key stays unavailable whatever its flag says.
    keyboard.SetAllKeysAvailable(true, false);
    keyboard.GetModifierModel().Set(0);
    // Starts as true so that the false expected below must come from the call. Position 1 holds
    // U+00A4, the sign for no key, and making all keys available does not turn it into one.
    bool available = true;
    EXPECT_EQ(Label(keyboard, 1, false, &available), u"");
    EXPECT_FALSE(available);

    // Without a current panel, position 0, which showed "a" before, has neither a text nor an
    // available key.
    keyboard.ClosePanel();
    available = true;
    EXPECT_EQ(Label(keyboard, 0, false, &available), u"");
    EXPECT_FALSE(available);
}

TEST_F(SoftKeyKeysTest, KeyButtonsShowTheirKeyAndItsAlternateLabel) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    KEYBUTTON* first = AddKeyButton(keys_, 0);
    auto* alternate = new TEXT(keys_);
    alternate->SetParent(keys_);
    keys_->AddChild(alternate);
    VARIANT ref;
    ref.SetInt(0);
    // This attribute ties a plain text element to key position 0 and makes it show the alternate
    // label, so it reads "1" while the button of the same position reads "a".
    alternate->SetAttr(ATOM_TX_KEYBOARDELEMENTREF_ALT, ref);
    ref.Clear();
    KEYBUTTON* second = AddKeyButton(keys_, 1);
    // Fills the captions of the elements just added. The later modifier changes need no such call:
    // the special keys bring the captions up to date themselves.
    keyboard.RefreshAllKeyCaptions();
    EXPECT_EQ(ToStd(first->GetText()), u"a");
    EXPECT_EQ(ToStd(second->GetText()), u"b");
    EXPECT_EQ(ToStd(alternate->GetText()), u"1");

    keyboard.SpecialKey(Wide(u"shift"));
    EXPECT_EQ(ToStd(first->GetText()), u"A");
    // Shift is on, so position 1 shows B and switching B off disables the second button. With
    // shift off the same button would show b, whose own flag is untouched.
    keyboard.SetKeyAvailable(u'B', false);
    keyboard.RefreshPanelKeys();
    EXPECT_FALSE(second->IsEnabled());
    EXPECT_TRUE(first->IsEnabled());

    // A button on another layer keeps its caption at a refresh of the
    // panel's layer.
    KEYBUTTON* elsewhere = AddKeyButton(form_, 2);
    // Alt joins shift here and does not replace it, which is why the alternate label is "A" and
    // not "a". The button on the form took "C" while only shift was on; a refresh would have made
    // it "3".
    keyboard.SpecialKey(Wide(u"alt"));
    EXPECT_EQ(ToStd(first->GetText()), u"1");
    EXPECT_EQ(ToStd(alternate->GetText()), u"A");
    EXPECT_EQ(ToStd(elsewhere->GetText()), u"C");
}

TEST_F(SoftKeyKeysTest, DisabledKeysDisableEveryButtonButBoundOnesUntilAPanelIsActivated) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    KEYBUTTON* key = AddKeyButton(keys_, 0);
    KEYBUTTON* dash = AddKeyButton(keys_, -1, "dash");
    KEYBUTTON* bound = AddKeyButton(keys_, 1);
    KEYBUTTON* elsewhere = AddKeyButton(form_, 2);
    PROPERTY_BINDINGS* bindings = GetPropertyBindings();
    // What counts is that a binding for the enable property exists, not what it does: the keyboard
    // then leaves the enabled state of this button alone.
    bindings->Set(bound, std::make_unique<IDLE_VIEWER>(), ATOM_EL_ENABLE);
    keyboard.RefreshPanelKeys();
    ASSERT_TRUE(key->IsEnabled());
    ASSERT_TRUE(dash->IsEnabled());

    // With true as the second argument the panel also notes that its keys are disabled, so even
    // the dash button goes off, although it has no key position. The button on the form follows
    // too, although the refresh below names only one layer.
    keyboard.SetAllKeysAvailable(false, true);
    keyboard.RefreshLayerKeys(CSTRING::ConstructLiteral("kb_alpha"));
    EXPECT_FALSE(key->IsEnabled());
    EXPECT_FALSE(dash->IsEnabled());
    EXPECT_FALSE(elsewhere->IsEnabled());
    EXPECT_TRUE(bound->IsEnabled());

    // Activating the panel again, even the same one, takes the disabled note back to 0 and enables
    // the dash button.
    Use(u"Latin");
    EXPECT_EQ(keyboard.GetCurrentPanel()->GetKeysDisabled(), 0);
    EXPECT_TRUE(dash->IsEnabled());
    // The table of bindings is reached through a free function and is not part of the fixture, so
    // the entry has to be taken out by hand before the button goes away.
    bindings->RemoveElement(bound);
}

// Del depends on there being text to delete, and shift on the panel having shift keys. Typing one
// character is enough to switch both the del button and the backspace_enabled model, with no
// refresh asked for in between.
TEST_F(SoftKeyKeysTest, DelAndShiftKeysAreEnabledWhenTheyCanAct) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    KEYBUTTON* del = AddKeyButton(keys_, -1, "del");
    KEYBUTTON* shift = AddKeyButton(keys_, -1, "shift");
    keyboard.RefreshPanelKeys();
    EXPECT_FALSE(del->IsEnabled());
    EXPECT_FALSE(Flag("backspace_enabled"));
    EXPECT_TRUE(shift->IsEnabled());
    keyboard.KeyChar(u'a');
    EXPECT_TRUE(del->IsEnabled());
    EXPECT_TRUE(Flag("backspace_enabled"));
    Use(u"Greek");   // no shift keys
    EXPECT_FALSE(shift->IsEnabled());
}

// The steps build on each other: the expected states are those left by all the steps so far. After
// del and shift were both switched off, the step that enables del leaves shift off.
TEST_F(SoftKeyKeysTest, SpecialKeysOfExactlyTheCommandFollowUnlessTheirEnableIsBound) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    KEYBUTTON* del = AddKeyButton(keys_, -1, "del");
    KEYBUTTON* boundDel = AddKeyButton(keys_, -1, "del");
    KEYBUTTON* shift = AddKeyButton(keys_, -1, "shift");
    KEYBUTTON* boundShift = AddKeyButton(form_, -1, "shift");
    PROPERTY_BINDINGS* bindings = GetPropertyBindings();
    bindings->Set(boundDel, std::make_unique<IDLE_VIEWER>(), ATOM_EL_ENABLE);
    bindings->Set(boundShift, std::make_unique<IDLE_VIEWER>(), ATOM_EL_ENABLE);
    // The two bound buttons start in opposite states, so a step that wrongly reached them would
    // show whether it enables or disables: the third step would turn boundDel on, the second would
    // turn boundShift off.
    boundDel->SetEnabled(false);
    boundShift->SetEnabled(true);
    const struct {
        const char16_t* command;
        bool enabled;
        bool del;
        bool shift;
    } steps[] = {
        {u"del", false, false, true}, {u"shift", false, false, false}, {u"del", true, true, false},
        {u"DEL", false, true, false},   // the text must match exactly
        {u"shift", true, true, true},
    };
    for (const auto& step : steps) {
        keyboard.SetSpecialKeysEnabled(Wide(step.command), step.enabled);
        EXPECT_EQ(del->IsEnabled(), step.del);
        EXPECT_EQ(shift->IsEnabled(), step.shift);
        // Bound ones keep their own state whatever the text.
        EXPECT_FALSE(boundDel->IsEnabled());
        EXPECT_TRUE(boundShift->IsEnabled());
    }
    bindings->RemoveElement(boundDel);
    bindings->RemoveElement(boundShift);
}

// Each key is compared by its entry in searchKeys, which runs parallel to the keys. With a á b c
// mapped to "aabc", the text "ab" marks the first three keys, and "c" only the last. The panel
// with smartkeys=0 keeps all its keys whatever the text says.
TEST_F(SoftKeyKeysTest, TheSmartKeyModelMarksTheKeysOfItsTextOnSmartKeyPanels) {
    const std::string panels = Panels(
        u"[panel]\nname=\"Accents\"\nlayer=\"kb_alpha\"\ntype=1\nkeys=\"a\u00E1bc\"\n"
        u"[panel]\nname=\"Fixed\"\ntype=2\nsmartkeys=0\nkeys=\"abc\"\n");
    SOFTKEYMANAGER& keyboard = Begin("Accents", "", false, panels);
    // As a collator that folds accents maps them.
    keyboard.FindPanelByName(Wide(u"Accents"))->searchKeys = Wide(u"aabc");
    // The keyboard finds this model by its path, so it has to be published under the group and
    // child name before the path is set.
    WSTRING_VALUE_MODEL search;
    search.Set(Wide(u"ab"));
    search.SetValid(true);
    ASSERT_TRUE(PublishGroupChild("interface", "smart_search", &search));
    keyboard.SetSmartKeyModel("interface.smart_search");
    EXPECT_TRUE(keyboard.UsesSmartKeyModel());
    EXPECT_EQ(keyboard.FindPanelByName(Wide(u"Accents"))->availability, (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(keyboard.FindPanelByName(Wide(u"Fixed"))->availability, (std::vector<int32_t>{1, 1, 1}));

    // Setting the model is enough: the keyboard watches it and marks the keys anew without a
    // further call.
    search.Set(Wide(u"c"));
    EXPECT_EQ(keyboard.FindPanelByName(Wide(u"Accents"))->availability, (std::vector<int32_t>{0, 0, 0, 1}));

    // Not valid: every key of every smart-key panel.
    search.SetValid(false);
    EXPECT_EQ(keyboard.FindPanelByName(Wide(u"Accents"))->availability, (std::vector<int32_t>{1, 1, 1, 1}));

    // An empty path makes the keyboard let go of the model. This comes before the model is
    // withdrawn and, being a local, destroyed.
    keyboard.SetSmartKeyModel("");
    EXPECT_FALSE(keyboard.UsesSmartKeyModel());
    WithdrawGroupChild("interface", "smart_search", &search);
}

// A smart-key text that counts how often the keyboard reads it.
class COUNTED_TEXT_MODEL : public WSTRING_VALUE_MODEL {
public:
    // Counts the read and hands back the real text, so the keyboard behaves as it does with an
    // ordinary model.
    WSTRING Get() override {
        ++reads;
        return WSTRING_VALUE_MODEL::Get();
    }
    int32_t reads = 0;
};

// The count rises to 1 when the path is set and to 2 at the change to "c". Turning invalid makes
// all nine keys available without reading the text, so turning valid again brings the count to 3
// and not 4.
TEST_F(SoftKeyKeysTest, TheSmartKeysAreRefreshedOnceAtOnceAndOnceForEachChange) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    COUNTED_TEXT_MODEL search;
    search.Set(Wide(u"ab"));
    search.SetValid(true);
    ASSERT_TRUE(PublishGroupChild("interface", "smart_search", &search));
    // Each refresh with a valid text reads the text once.
    keyboard.SetSmartKeyModel("interface.smart_search");
    EXPECT_EQ(search.reads, 1);
    search.Set(Wide(u"c"));
    EXPECT_EQ(search.reads, 2);
    EXPECT_EQ(keyboard.GetCurrentPanel()->availability[0], 0);
    EXPECT_EQ(keyboard.GetCurrentPanel()->availability[2], 1);
    search.SetValid(false);
    EXPECT_EQ(keyboard.GetCurrentPanel()->availability, std::vector<int32_t>(9, 1));
    search.SetValid(true);
    EXPECT_EQ(search.reads, 3);
    // Watched no more.
    keyboard.SetSmartKeyModel("");
    // The path is empty by now, so this change must not be read and the count stays at 3.
    search.Set(Wide(u"a"));
    EXPECT_EQ(search.reads, 3);
    WithdrawGroupChild("interface", "smart_search", &search);
}

// With the constraint set, only the digits of "a1b2" stay available. The result must be the same
// once a digit has been typed, since typing can lead the keyboard to work out the keys again.
TEST_F(SoftKeyKeysTest, TheInputsFormatDecidesTheKeysWithoutASmartKeyModel) {
    const char* panels = "[panel]\nname=\"Mixed\"\nlayer=\"kb_alpha\"\ntype=1\nkeys=\"a1b2\"\n";
    SOFTKEYMANAGER& keyboard = Begin("Mixed", "", false, panels);
    INPUTTEXT* number = AddInput(form_, "number");
    number->capitalizeMode = KEEP_MODIFIERS;
    SetInputConstraint(*number, "inum0");
    keyboard.SetTargetInput(number);
    EXPECT_EQ(keyboard.GetCurrentPanel()->availability, (std::vector<int32_t>{0, 1, 0, 1}));
    keyboard.KeyChar(u'1');
    EXPECT_EQ(keyboard.GetCurrentPanel()->availability, (std::vector<int32_t>{0, 1, 0, 1}));
    keyboard.SetTargetInput(nullptr);
}

TEST_F(SoftKeyKeysTest, TheInputMethodDecidesTheKeysOfItsPanel) {
    // Set before the panel is activated, so the method's answer is in place at the first refresh.
    // Only b, at position 1 of three, is allowed.
    Ime().allowed = u"b";
    SOFTKEYMANAGER& keyboard = Begin("Composer");
    keyboard.RefreshPanelKeys();
    EXPECT_EQ(keyboard.GetCurrentPanel()->availability, (std::vector<int32_t>{0, 1, 0}));
}

TEST_F(SoftKeyKeysTest, AllCharactersAreDisabledWithoutAPanelOrAnAvailableKey) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    // Calls the method as a script does and takes the answer from the stack, where it must be the
    // only value.
    const auto disabled = [this]() {
        VARIANT_ARRAY stack;
        Call("is_all_char_disabled", stack);
        return stack.GetCount() == 1 && stack[0].ToBool();
    };
    EXPECT_FALSE(disabled());
    keyboard.SetAllKeysAvailable(false, false);
    EXPECT_TRUE(disabled());
    // The 2 belongs to the alt set, which is not shown at this point. One available key in a set
    // that is not in use is enough for the answer to be no.
    keyboard.SetKeyAvailable(u'2', true);
    EXPECT_FALSE(disabled());
    keyboard.ClosePanel();
    EXPECT_TRUE(disabled());
}

// The switch works in both directions and only when the set in use has no available key. For "a2"
// at word 0x00 the shown set has a, so alt stays off although the alt set has a key too.
TEST_F(SoftKeyKeysTest, AltIsChosenWhenOnlyTheOtherSetHasAvailableKeys) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    for (int32_t position = 0; position < 3; ++position) AddKeyButton(keys_, position);
    const struct {
        const char16_t* available;
        int32_t before;
        int32_t after;
    } cases[] = {
        {u"1", 0x00, 0x02},   // only an alt key: alt on
        {u"1", 0x02, 0x02},   // alt shows it already
        {u"a", 0x02, 0x00},   // only a plain key: alt off
        {u"a2", 0x00, 0x00},  // the shown set has one
        {u"", 0x00, 0x00},    // neither has one
    };
    for (const auto& c : cases) {
        // Each round starts with all keys off, so only the characters of the case count.
        keyboard.SetAllKeysAvailable(false, false);
        for (const char16_t* key = c.available; *key != 0; ++key) keyboard.SetKeyAvailable(*key, true);
        keyboard.GetModifierModel().Set(c.before);
        keyboard.AutoSelectAltKeys();
        EXPECT_EQ(keyboard.GetModifiers(), c.after) << c.before;
    }
}

// The argument does not decide whether the keys go off, which they do in all three cases, but
// whether the panel notes it: 0 leaves the note at 0, while 1 or no argument sets it to 1.
TEST_F(SoftKeyKeysTest, TheScreenMethodDisablesTheKeys) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    const struct {
        bool withArgument;
        int32_t argument;
        uint8_t disabledState;
    } cases[] = {{false, 0, 1}, {true, 0, 0}, {true, 1, 1}};
    for (const auto& c : cases) {
        // Undoes the round before: activating the panel makes its keys available and resets the
        // note.
        Use(u"Latin");
        VARIANT_ARRAY stack;
        if (c.withArgument) stack.AddEmpty()->SetInt(c.argument);
        CALL_ARGS frame(&stack, 0, stack.GetCount(), 0);
        screen_->CallMethod(ATOM_SCREEN_DISABLEKBKEYS, frame);
        EXPECT_EQ(keyboard.GetCurrentPanel()->availability, (std::vector<int32_t>(9, 0))) << c.withArgument;
        EXPECT_EQ(keyboard.GetCurrentPanel()->GetKeysDisabled(), c.disabledState) << c.withArgument;
    }
}

// Both flags follow the constraint of the target input. They are worked out when an input is
// attached, so each case uses a new input and detaches it afterwards.
TEST_F(SoftKeyKeysTest, AGeographicInputTellsWhetherItTakesTheDotAndTheSeparator) {
    const char* panels = "[panel]\nname=\"Geo\"\nlayer=\"kb_alpha\"\ntype=256\nkeys=\"0.'\"\n";
    SOFTKEYMANAGER& keyboard = Begin("Geo", "", false, panels);
    keyboard.LoadPanelByType(256, true, false);
    const struct {
        const char* constraint;
        bool takes;
    } cases[] = {{"none", true}, {"inum0", false}};
    for (const auto& c : cases) {
        INPUTTEXT* input = AddInput(form_, "coordinate");
        input->capitalizeMode = KEEP_MODIFIERS;
        SetInputConstraint(*input, c.constraint);
        keyboard.SetTargetInput(input);
        EXPECT_EQ(Flag("geo_dot_enabled"), c.takes) << c.constraint;
        EXPECT_EQ(Flag("geo_separator_enabled"), c.takes) << c.constraint;
        keyboard.SetTargetInput(nullptr);
    }
}

}  // namespace
}  // namespace keyboard_test
