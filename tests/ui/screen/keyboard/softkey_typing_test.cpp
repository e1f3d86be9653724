// Typing on the soft keyboard: the modifier word and its models, the
// special key commands, key positions and characters into the target
// input or the input method, multi-tap phone keys, the main window's
// keyboard events and attaching the target input.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "databind/callback_viewer.h"
#include "kvcore/implementation/shell_events.h"
#include "tests/ui/screen/keyboard/keyboard_typing_support.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/property_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/kvui_input.h"
#include "ui/screen/kvui_screen.h"

namespace keyboard_test {
namespace {

using SoftKeyTypingTest = KeyboardTypingTest;

// A test's ASCII text for messages.
std::string Ascii(const char16_t* text) {
    // Narrows each unit with a cast, so it suits only ASCII texts such as the command names used
    // here.
    std::string out;
    for (; *text != 0; ++text) out += char(*text);
    return out;
}

// An input that records the navigation keys it is given.
class NAVIGATION_INPUT : public INPUTTEXT {
public:
    using INPUTTEXT::INPUTTEXT;
    // Notes the key and then lets the base class act, so the answer to the keyboard is the input's
    // real one.
    bool MoveCursorByKey(char16_t key) override {
        keys.push_back(int32_t(key));
        return INPUTTEXT::MoveCursorByKey(key);
    }
    std::vector<int32_t> keys;
};

// An input that records the properties set on it by name.
class PROPERTY_INPUT : public INPUTTEXT {
public:
    using INPUTTEXT::INPUTTEXT;
    // Writes each call as name=value, with an int as % and its digits, the notation the property
    // lists use, so that the expected texts can be read against the list. Types other than int and
    // narrow text appear as a question mark. The property is then really set.
    bool SetProperty(uint32_t member, const VARIANT& value) override {
        const char* name = GetGlobalAtomTable()->GetName(member);
        std::string text = value.GetType() == VT_INT ? "%" + std::to_string(value.AsInt())
                           : value.GetType() == VT_TEXT ? std::string(value.GetText())
                                                        : "?";
        set.push_back(std::string(name != nullptr ? name : "?") + "=" + text);
        return INPUTTEXT::SetProperty(member, value);
    }
    std::vector<std::string> set;
};

// A binding that does nothing but be there.
class STANDING_BINDING : public ANY_MODEL_VIEWER {
public:
    void Update() override {}
};

// Counts its calls.
class CALL_COUNTER : public DYNAMIC_OBJECT {
public:
    CALL_COUNTER() : DYNAMIC_OBJECT(7) {}
    // Counts only a plain call of the object; other members go to the base class. It returns 0
    // without leaving a result.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member == MEMBER_CALL) ++calls;
        else return DYNAMIC_OBJECT::CallMethod(member, frame);
        return 0;
    }
    int32_t calls = 0;
};

// --- Modifiers ---

TEST_F(SoftKeyTypingTest, TheShiftKeyGoesFromShiftToCapsLockToNothingAndLeavesFixedCapitals) {
    // The first press drops alt, so 0x02 becomes 0x01; the second adds the caps bit to give 0x05;
    // the third clears the word. The command is recognised in either case.
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    for (const char16_t* command : {u"shift", u"SHIFT"}) {
        keyboard.GetModifierModel().Set(0x02);
        std::vector<int32_t> words;
        for (int press = 0; press < 3; ++press) {
            keyboard.SpecialKey(Wide(command));
            words.push_back(keyboard.GetModifiers());
        }
        EXPECT_EQ(words, (std::vector<int32_t>{0x01, 0x05, 0})) << Ascii(command);
    }
    // The fixed capitals, 0x0D, are the exception: the shift key does not step them on or clear
    // them.
    keyboard.SetModifier(13);
    keyboard.SpecialKey(Wide(u"shift"));
    EXPECT_EQ(keyboard.GetModifiers(), 0x0D);
}

// Alt is added to what is there, so 0x01 becomes 0x03, whereas shift, caps lock and fixed capitals
// replace the word. A kind that is not known, such as 7, clears it, and kind 0 clears the offset
// bit as well.
TEST_F(SoftKeyTypingTest, SetModifierSetsTheWordOfEachKind) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    const struct {
        int32_t before;
        int32_t kind;
        int32_t after;
    } cases[] = {
        {0x02, 1, 0x01}, {0x00, 2, 0x02}, {0x01, 2, 0x03}, {0x02, 5, 0x05},
        {0x00, 13, 0x0D}, {0x05, 7, 0x00}, {0x12, 0, 0x00},
    };
    for (const auto& c : cases) {
        keyboard.GetModifierModel().Set(c.before);
        keyboard.SetModifier(c.kind);
        EXPECT_EQ(keyboard.GetModifiers(), c.after) << c.before << " " << c.kind;
    }
    keyboard.GetModifierModel().Set(0x07);
    keyboard.ClearModifiersExceptAlt();
    EXPECT_EQ(keyboard.GetModifiers(), 0x02);
}

// Offset is a toggle of its own bit. Alt is refused on a panel without alt keys: the word stays 0
// and the alt model turns invalid, while the shift model stays valid.
TEST_F(SoftKeyTypingTest, OffsetTogglesAndAltNeedsAltKeys) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    keyboard.SpecialKey(Wide(u"offset"));
    EXPECT_EQ(keyboard.GetModifiers(), 0x10);
    EXPECT_TRUE(Flag("mod_offset"));
    keyboard.SpecialKey(Wide(u"offset"));
    EXPECT_EQ(keyboard.GetModifiers(), 0);
    keyboard.SpecialKey(Wide(u"alt"));
    EXPECT_EQ(keyboard.GetModifiers(), 0x02);
    EXPECT_TRUE(Flag("mod_alt"));

    // Changing the panel also drops the alt bit that was set on the one before.
    Use(u"Plain");
    EXPECT_EQ(keyboard.GetModifiers(), 0);   // the panel has no alt keys
    keyboard.SpecialKey(Wide(u"alt"));
    EXPECT_EQ(keyboard.GetModifiers(), 0);
    EXPECT_FALSE(Flag("mod_alt.valid"));
    EXPECT_TRUE(Flag("mod_shift.valid"));
}

// The word 0x05 holds shift and caps. Once the panel is closed, a change of the word only turns
// the models invalid, so whoever reads mod_shift has to look at its valid flag first: the value
// may be an old one.
TEST_F(SoftKeyTypingTest, TheModifierModelsFollowTheWordAndTurnInvalidWithoutAPanel) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    keyboard.GetModifierModel().Set(0x05);
    EXPECT_TRUE(Flag("mod_shift"));
    EXPECT_TRUE(Flag("mod_caps"));
    EXPECT_FALSE(Flag("mod_alt"));
    for (const char* valid : {"mod_shift.valid", "mod_caps.valid", "mod_alt.valid", "mod_offset.valid"}) {
        EXPECT_TRUE(Flag(valid)) << valid;
    }
    keyboard.ClosePanel();
    keyboard.GetModifierModel().Set(0);
    for (const char* valid : {"mod_shift.valid", "mod_caps.valid", "mod_alt.valid", "mod_offset.valid"}) {
        EXPECT_FALSE(Flag(valid)) << valid;
    }
    // The values stay as they were.
    EXPECT_TRUE(Flag("mod_shift"));
    EXPECT_TRUE(Flag("mod_caps"));
}

TEST_F(SoftKeyTypingTest, AltIsTakenBackOnAPanelWithoutSmartKeysWhenAskedTo) {
    const char* panels = "[panel]\nname=\"Dumb\"\ntype=1\nsmartkeys=0\nkeys=\"ab\"\naltkeys=\"12\"\n";
    SOFTKEYMANAGER& keyboard = Begin("Dumb", "", false, panels);
    keyboard.SpecialKey(Wide(u"alt"));
    EXPECT_EQ(keyboard.GetModifiers(), 0x02);
    EXPECT_TRUE(Flag("mod_alt.valid"));
    // The model is looked up by kind and path, and the cast below relies on the kind asked for.
    IMODEL* suppress = FindModel(MODEL_KIND_BOOL, "regional.keyboard.disable_alt_when_no_smartkey");
    ASSERT_NE(suppress, nullptr);
    static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(suppress)->Set(true);
    // The word still holds alt from before the switch was set, so it is cleared first; the second
    // call then shows that alt is taken back as soon as it is set.
    keyboard.SetModifier(0);
    keyboard.SetModifier(2);
    EXPECT_EQ(keyboard.GetModifiers(), 0);
    EXPECT_FALSE(Flag("mod_alt.valid"));
}

// --- Special commands ---

TEST_F(SoftKeyTypingTest, PanelCommandsLoadPanelsByNameTypeAndCycle) {
    // Commands and panel names ignore case. A class that is 0 or no number ends up at type 1, just
    // as class 1 does, and "keys" without a name moves on to another panel, from Latin to Greek.
    SOFTKEYMANAGER& keyboard = Begin("Plain", "", false);
    keyboard.SpecialKey(Wide(u"KEYS:greek"));
    EXPECT_EQ(CurrentName(), u"Greek");
    for (const char16_t* command : {u"keyclass:0", u"keyclass:x", u"KeyClass:1"}) {
        Use(u"Plain");
        // Makes sure each round starts on a panel of another type, or the type 1 found afterwards
        // would prove nothing.
        ASSERT_EQ(Number("type"), 2);
        keyboard.SpecialKey(Wide(command));
        EXPECT_EQ(Number("type"), 1) << Ascii(command);
        EXPECT_EQ(CurrentName(), u"Latin");
    }
    keyboard.SpecialKey(Wide(u"keys"));
    EXPECT_EQ(CurrentName(), u"Greek");
}

TEST_F(SoftKeyTypingTest, CommandsReachTheInputMethod) {
    // With an input method the commands become calls on it: dash arrives as character code 45.
    // "!a", which types a letter when there is no method, arrives as code 0.
    SOFTKEYMANAGER& keyboard = Begin("Composer", "", false);
    // Drops what was recorded while the panel was set up, so the list below holds the commands'
    // calls alone.
    Ime().calls.clear();
    keyboard.SpecialKey(Wide(u"recog:num"));
    keyboard.SpecialKey(Wide(u"diacritic"));
    keyboard.SpecialKey(Wide(u"canvas_delayed_event"));
    keyboard.SpecialKey(Wide(u"dash"));
    keyboard.SpecialKey(Wide(u"!a"));   // not a character with an input method
    EXPECT_EQ(Ime().calls,
              (std::vector<std::string>{"recog:num", "key:" + std::to_string(0x3097), "~:~", "key:45", "key:0"}));

    // A script's recog_type is sent the same way.
    Ime().calls.clear();
    IMODEL* recog = FindModel(MODEL_KIND_WSTRING, "regional.keyboard.recog_type");
    ASSERT_NE(recog, nullptr);
    // Writing the model has the same effect as the special key, so a script needs no command for
    // it.
    static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(recog)->Set(Wide(u"recog:num"));
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"recog:num"}));
}

// The command does two things: it tells the input method, and it calls the object held by the
// variable vKeyTableDone in the screen's global namespace.
TEST_F(SoftKeyTypingTest, DoneTellsTheInputMethodAndCallsTheUisDoneObject) {
    SOFTKEYMANAGER& keyboard = Begin("Composer", "", false);
    Ime().calls.clear();
    auto* counter = new CALL_COUNTER();
    VARIANT value;
    value.SetObject(counter);
    UI_VARIABLE* variable = UI_VARIABLE::Create(value);
    // Clears only this holder. The test's own reference lasts until the Release at the end, so the
    // count can still be read after the command.
    value.Clear();
    variable->SetName("vKeyTableDone");
    screen_->GetGlobalNamespace()->AddChild(variable);
    keyboard.SpecialKey(Wide(u"Done"));
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"done"}));
    EXPECT_EQ(counter->calls, 1);
    counter->Release();
}

// Each command starts from the text "k". After the exclamation mark exactly one character must
// follow: "!ab" types nothing. That character keeps its own case, so "!A" gives A without shift.
// Compose types a space here, and an unknown command leaves the text alone.
TEST_F(SoftKeyTypingTest, CharacterCommandsTypeIntoTheInput) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    const struct {
        const char16_t* command;
        const char16_t* typed;
    } cases[] = {
        {u"!a", u"ka"}, {u"!A", u"kA"}, {u"!ab", u"k"}, {u"dash", u"k-"},
        {u"SPACE", u"k "}, {u"compose", u"k "}, {u"del", u""}, {u"nothing", u"k"},
    };
    for (const auto& c : cases) {
        input_->SetText(Wide(u"k"));
        keyboard.SpecialKey(Wide(c.command));
        EXPECT_EQ(Typed(), c.typed) << Ascii(c.command);
    }
}

// Each name becomes the virtual key code that Windows uses, 37 to 40 for left, up, right and down
// and 33 to 36 for page up, page down, end and home. The list is in the order of the commands,
// hence 39 before 38.
TEST_F(SoftKeyTypingTest, NavigationCommandsSendTheirVirtualKeysToTheInput) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    auto* input = new NAVIGATION_INPUT(form_);
    input->SetParent(form_);
    form_->AddChild(input);
    keyboard.SetTargetInput(input);
    for (const char16_t* command : {u"left", u"right", u"up", u"down", u"pgup", u"PGDOWN", u"home", u"end"}) {
        keyboard.SpecialKey(Wide(command));
    }
    EXPECT_EQ(input->keys, (std::vector<int32_t>{37, 39, 38, 40, 33, 34, 36, 35}));
    // Detaches the input while it still exists, so the keyboard is not left with it as its target.
    keyboard.SetTargetInput(nullptr);
}

// The command name decides: only del, in either case, empties the whole text, where the special
// key of that name takes one character.
TEST_F(SoftKeyTypingTest, ClearInputEmptiesTheInputOnlyForDel) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    input_->SetText(Wide(u"abc"));
    keyboard.ClearInput(Wide(u"space"));
    EXPECT_EQ(Typed(), u"abc");
    keyboard.ClearInput(Wide(u"DEL"));
    EXPECT_EQ(Typed(), u"");
}

// --- Typing ---

TEST_F(SoftKeyTypingTest, PressKeyTakesThePositionOfTheSetInUse) {
    // The position counts within the set in use, not within the joined key string, so 9 types
    // nothing. The offset is added first: at word 0x12 position 1 becomes the third alt key, 3,
    // and position 2 falls behind the end of the set and types nothing.
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    const struct {
        int32_t word;
        int32_t position;
        const char16_t* typed;
    } cases[] = {
        {0x00, 0, u"a"}, {0x01, 1, u"B"},  {0x02, 0, u"1"},  {0x03, 1, u"2"},   // alt before shift
        {0x10, 0, u"b"}, {0x12, 1, u"3"},  {0x12, 2, u""},   {0x00, 9, u""},    // out of range
        {0x00, -1, u""}, {0x05, 2, u"C"},
    };
    for (const auto& c : cases) {
        Clear();
        keyboard.GetModifierModel().Set(c.word);
        keyboard.PressKey(c.position);
        EXPECT_EQ(Typed(), c.typed) << c.word << " " << c.position;
        // A key press releases no modifier by itself.
        EXPECT_EQ(keyboard.GetModifiers(), c.word);
    }
}

// Shift decides the case and the character's own case is ignored, so Q without shift gives q. With
// alt the character stays as it is. A single shift or alt is used up by the character, while caps
// lock and fixed capitals stay. Code 5 types nothing and therefore leaves shift on.
TEST_F(SoftKeyTypingTest, KeyCharFollowsShiftAndAltAndEndsOneShotShift) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    const struct {
        int32_t word;
        char16_t key;
        const char16_t* typed;
        int32_t after;
    } cases[] = {
        {0x00, u'Q', u"q", 0x00}, {0x01, u'q', u"Q", 0x00}, {0x05, u'q', u"Q", 0x05},
        {0x0D, u'q', u"Q", 0x0D}, {0x02, u'Q', u"Q", 0x00}, {0x01, 5, u"", 0x01},
    };
    for (const auto& c : cases) {
        Clear();
        keyboard.GetModifierModel().Set(c.word);
        keyboard.KeyChar(c.key);
        EXPECT_EQ(Typed(), c.typed) << c.word << " " << c.key;
        EXPECT_EQ(keyboard.GetModifiers(), c.after) << c.word << " " << c.key;
    }
    keyboard.KeyChar(0xFFFF);
    EXPECT_EQ(Typed(), u"");
}

// Q arrives as 113, the code of q, and position 1 as 98, the code of b. Both land in the
// composition of the input method.
TEST_F(SoftKeyTypingTest, CharactersForTheInputMethodAreLowerCased) {
    SOFTKEYMANAGER& keyboard = Begin("Composer");
    Ime().calls.clear();
    keyboard.KeyChar(u'Q');
    keyboard.PressKey(1);
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"key:113", "key:98"}));
    // The method took them: nothing reached the input directly.
    EXPECT_EQ(ToStd(keyboard.GetImeBuffer().GetComposition()), u"qb");
}

// The setting is what makes the difference: the same Q now arrives as 81, its own code.
TEST_F(SoftKeyTypingTest, CharactersForTheInputMethodKeepTheirCaseWhenCapitalsAreAllowed) {
    SOFTKEYMANAGER& keyboard = Begin("Composer", "[keyboard]\nallow_capital=1\n");
    Ime().calls.clear();
    keyboard.KeyChar(u'Q');
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"key:81"}));
}

// With this rule the input clears the word at each character, and a keep mode puts the bit back
// afterwards. The two modes differ in reach: alt is brought back after a key position, while shift
// is brought back only after a special key, so the last row loses it.
TEST_F(SoftKeyTypingTest, TheKeepModesBringBackWhatTheInputsCapitalisationTook) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    // This rule clears every modifier when a character comes.
    input_->capitalizeMode = 0;
    const struct {
        const char* mode;
        bool keep;
        bool special;
        int32_t word;
        int32_t after;
    } cases[] = {
        {"keep_alt_mode", true, false, 0x02, 0x02},  {"keep_alt_mode", false, false, 0x02, 0x00},
        {"keep_shift_mode", true, true, 0x01, 0x01}, {"keep_shift_mode", false, true, 0x01, 0x00},
        {"keep_shift_mode", true, false, 0x01, 0x00},   // only for special keys
    };
    for (const auto& c : cases) {
        IMODEL* mode = FindModel(MODEL_KIND_BOOL, (std::string("regional.keyboard.") + c.mode).c_str());
        ASSERT_NE(mode, nullptr);
        static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(mode)->Set(c.keep);
        keyboard.GetModifierModel().Set(c.word);
        if (c.special) keyboard.SpecialKey(Wide(u"!x"));
        else keyboard.PressKey(0);
        EXPECT_EQ(keyboard.GetModifiers(), c.after) << c.mode << " " << c.keep << " " << c.special;
        // Switched off again so that a round never runs with the mode of the one before.
        static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(mode)->Set(false);
    }
}

// The characters go in one at a time, and the first refusal ends it: with a limit of 2, "abc"
// leaves "ab" and the answer 2. The answer takes the argument's place on the stack.
TEST_F(SoftKeyTypingTest, AppendCountsTheCharactersTakenBeforeTheFirstRefusal) {
    Begin("Latin");
    VARIANT maxLength;
    maxLength.SetInt(2);
    input_->SetProperty(INPUTTEXT::Properties().AtomNamed("MAXLENGTH"), maxLength);
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetWString(u"abc");
    Call("append", stack);
    ASSERT_EQ(stack.GetCount(), 1);
    EXPECT_EQ(stack[0].AsInt(), 2);
    EXPECT_EQ(Typed(), u"ab");
}

// The whole text is converted, not just its first character: "xY" becomes "xy" without modifiers
// and "XY" with shift. Alt leaves the case as given.
TEST_F(SoftKeyTypingTest, InsertAddsTextInTheCaseOfTheModifiers) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    const struct {
        int32_t word;
        const char16_t* typed;
    } cases[] = {{0x00, u"kxy"}, {0x01, u"kXY"}, {0x02, u"kxY"}};
    for (const auto& c : cases) {
        input_->SetText(Wide(u"k"));
        keyboard.GetModifierModel().Set(c.word);
        keyboard.InsertText(Wide(u"xY"), 0);
        EXPECT_EQ(Typed(), c.typed) << c.word;
    }
}

// Items are separated by commas, and a colon or an equals sign parts the name from the value. The
// percent sign marks an int, so MAXLENGTH gets the number 3 and TITLE a text.
TEST_F(SoftKeyTypingTest, AnInputTemplateSetsPropertiesOfTheTarget) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    keyboard.SetInputTemplate(CSTRING::ConstructLiteral("MAXLENGTH:%3,TITLE=Street"));
    VARIANT value;
    ASSERT_TRUE(input_->GetProperty(INPUTTEXT::Properties().AtomNamed("MAXLENGTH"), value));
    EXPECT_EQ(value.AsInt(), 3);
    value.Clear();
    EXPECT_EQ(ToStd(input_->GetTitle()), u"Street");
}

// A blank parts name and value too, as in "width %7". Empty items and items without a value are
// passed over, and the ones around them still count.
TEST_F(SoftKeyTypingTest, APropertyListSetsIntsAndNarrowTextsOnTheTarget) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    auto* input = new PROPERTY_INPUT(form_);
    input->SetParent(form_);
    form_->AddChild(input);
    const struct {
        const char* list;
        std::vector<std::string> set;
    } cases[] = {
        {"size:%14,label=OK", {"size=%14", "label=OK"}},
        {"mode=%2, title=abc", {"mode=%2", "title=abc"}},   // blanks after the comma space the items
        {"width %7,,plain", {"width=%7"}},                    // an item without a value sets nothing
    };
    for (const auto& c : cases) {
        keyboard.SetTargetInput(input);
        // Cleared after the input is attached, so that only what the list sets is compared.
        input->set.clear();
        keyboard.SetInputTemplate(CSTRING::ConstructCopy(c.list));
        EXPECT_EQ(input->set, c.set) << c.list;
        // Without a target nothing is set.
        keyboard.SetTargetInput(nullptr);
        input->set.clear();
        keyboard.SetInputTemplate(CSTRING::ConstructCopy(c.list));
        EXPECT_TRUE(input->set.empty()) << c.list;
    }
}

// A position that is not negative picks the key; at -1 the text is typed, in the case of the
// modifiers, so "Xy" gives "xy". A press that is already handled is left alone. Only a press that
// typed something becomes handled, so one with no key or no target stays open for others.
TEST_F(SoftKeyTypingTest, AKeyPressTypesItsKeyOnceUnlessTheKeyIsOffOrNothingTakesIt) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    const struct {
        const char* what;
        int32_t word;
        int32_t position;
        const char16_t* text;
        bool handledBefore;
        char16_t unavailable;
        bool withTarget;
        const char16_t* typed;
    } cases[] = {
        {"a position", 0x00, 0, u"", false, 0, true, u"a"},
        {"in the shift set", 0x01, 1, u"", false, 0, true, u"B"},
        {"in the alt set", 0x02, 2, u"", false, 0, true, u"3"},
        {"already handled", 0x00, 0, u"", true, 0, true, u""},
        {"its key not available", 0x00, 1, u"", false, u'b', true, u""},
        {"another key not available", 0x00, 0, u"", false, u'b', true, u"a"},
        {"no key at the position", 0x00, 9, u"", false, 0, true, u""},
        {"a text", 0x00, -1, u"Xy", false, 0, true, u"xy"},
        {"no text", 0x00, -1, u"", false, 0, true, u""},
        {"no target", 0x00, 0, u"", false, 0, false, u""},
    };
    for (const auto& c : cases) {
        Clear();
        // Each round puts back the target and all keys first, because an earlier one may have
        // switched a key off. Taking the target away comes last, once the rest is set.
        keyboard.SetTargetInput(input_);
        keyboard.SetAllKeysAvailable(true, false);
        if (c.unavailable != 0) keyboard.SetKeyAvailable(c.unavailable, false);
        keyboard.GetModifierModel().Set(c.word);
        if (!c.withTarget) keyboard.SetTargetInput(nullptr);
        SOFT_KEY_PRESS press;
        press.position = c.position;
        press.text = Wide(c.text);
        press.handled = c.handledBefore;
        keyboard.SoftKeyPressed(press);
        EXPECT_EQ(Typed(), c.typed) << c.what;
        // Marked handled when it typed (or was before).
        EXPECT_EQ(press.handled, c.handledBefore || *c.typed != 0) << c.what;
    }
    keyboard.SetTargetInput(input_);
}

// The binding keeps the button enabled although its key is off, so the enabled state alone would
// let b be typed. The press is checked against the key's availability as well, and nothing is
// typed.
TEST_F(SoftKeyTypingTest, AKeyButtonWhoseEnableIsBoundTypesOnlyAnAvailableKey) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    KEYBUTTON* a = AddKeyButton(keys_, 0);
    KEYBUTTON* b = AddKeyButton(keys_, 1);
    PROPERTY_BINDINGS* bindings = GetPropertyBindings();
    bindings->Set(b, std::make_unique<STANDING_BINDING>(), ATOM_EL_ENABLE);
    keyboard.SetKeyAvailable(u'b', false);
    keyboard.RefreshLayerKeys(CSTRING::ConstructLiteral("kb_alpha"));
    ASSERT_TRUE(b->IsEnabled());
    b->SendKey();
    EXPECT_EQ(Typed(), u"");
    a->SendKey();
    EXPECT_EQ(Typed(), u"a");
    // Removes the entry for this button from the shared bindings before the button is destroyed.
    bindings->RemoveElement(b);
}

// The focus moves to the button whose key shows the typed character, here from b to a. For z there
// is no such button, and the focus stays where it was.
TEST_F(SoftKeyTypingTest, TypingACharacterFocusesItsKeyButton) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    FOCUS_SETTINGS& focus = KVUI_INPUT::GetFocusSettings();
    // A copy, not a reference: the settings are shared by all of the input code, so they are put
    // back at the end for the tests that follow.
    const FOCUS_SETTINGS saved = focus;
    focus.visible = true;
    focus.type = FOCUS_SETTINGS::TYPE_COLOR;
    KEYBUTTON* a = AddKeyButton(keys_, 0);
    KEYBUTTON* b = AddKeyButton(keys_, 1);
    keys_->Show();
    keyboard.KeyChar(u'b');
    EXPECT_EQ(screen_->GetInput().GetFocused(), b);
    keyboard.KeyChar(u'a');
    EXPECT_EQ(screen_->GetInput().GetFocused(), a);
    // A character without a key focuses nothing else.
    keyboard.KeyChar(u'z');
    EXPECT_EQ(screen_->GetInput().GetFocused(), a);
    screen_->GetInput().SetFocus(nullptr);
    focus = saved;
}

// --- Phone keys ---

TEST_F(SoftKeyTypingTest, ADigitKeyCyclesItsLettersUntilTheTimeoutEndsTheCycle) {
    // The digit 2 stands for the letters abc and then itself. Each press within the cycle replaces
    // the last character, so five presses give a, b, c, 2 and a again, and never more than one
    // character.
    SOFTKEYMANAGER& keyboard = Begin("Latin", "[keyboard]\nphone_key_handling=1\n");
    keyboard.SetPhoneKeysAsLetters(true);
    std::vector<std::u16string> seen;
    for (int press = 0; press < 5; ++press) {
        keyboard.KeyChar(u'2');
        seen.push_back(Typed());
    }
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"a", u"b", u"c", u"2", u"a"}));
    EXPECT_TRUE(keyboard.IsPhoneKeyCycling());
    EXPECT_EQ(timers_.LastSpec().period, 1200u);
    // Stands for 1200 ms without a press. The letter typed last stays, the cycle is over and no
    // timer is left running.
    timers_.Fire(1200);
    EXPECT_FALSE(keyboard.IsPhoneKeyCycling());
    EXPECT_FALSE(Flag("phonekey_changed"));
    EXPECT_FALSE(timers_.HasTimer());

    // After the cycle the same digit starts afresh.
    keyboard.KeyChar(u'2');
    EXPECT_EQ(Typed(), u"aa");
    // Another digit needs no timeout: it ends the cycle of the 2 at once and adds its own first
    // letter behind it.
    keyboard.KeyChar(u'3');
    EXPECT_EQ(Typed(), u"aad");
    EXPECT_TRUE(Flag("phonekey_changed"));
}

// The characters 0 and 1 serve as the two direction keys, and a language written from right to
// left swaps them. Forward has two meanings: inside a cycle past its first letter it only ends the
// cycle, otherwise it types a space.
TEST_F(SoftKeyTypingTest, TheBackwardAndForwardKeysEndTheCycleByTheLanguagesDirection) {
    const struct {
        const char* dictionary;
        char16_t backward;
        char16_t forward;
    } cases[] = {
        {"", 0, 1},
        {"\n[config]\nr2l=1\n", 1, 0},
    };
    SOFTKEYMANAGER& keyboard = Begin("Latin", "[keyboard]\nphone_key_handling=1\n");
    keyboard.SetPhoneKeysAsLetters(true);
    for (const auto& c : cases) {
        // The keyboard is already running when the dictionary changes, so the direction has to be
        // looked up when a key comes and not once at the start.
        SetDictionary(c.dictionary);
        Clear();
        keyboard.KeyChar(u'2');
        keyboard.KeyChar(u'2');
        ASSERT_EQ(Typed(), u"b");
        // Forward at cycle index 1: the cycle ends, nothing is typed.
        keyboard.KeyChar(c.forward);
        EXPECT_EQ(Typed(), u"b");
        EXPECT_FALSE(keyboard.IsPhoneKeyCycling());
        // Forward at cycle index 0 types a space.
        keyboard.KeyChar(u'3');
        keyboard.KeyChar(c.forward);
        EXPECT_EQ(Typed(), u"bd ");
        // Backward deletes.
        keyboard.KeyChar(c.backward);
        EXPECT_EQ(Typed(), u"bd");
        // No cycle runs: index 0 again.
        keyboard.KeyChar(c.forward);
        EXPECT_EQ(Typed(), u"bd ");
    }
}

// --- Keyboard events ---

TEST_F(SoftKeyTypingTest, CharacterEventsTypeIntoTheInputWithTheModifiersCase) {
    // Alt works differently here than for a key of the panel: with it the character is lowered,
    // even when shift is on as well, so Q at 0x03 and at 0x02 gives q. An event that comes in as
    // handled types nothing and stays handled.
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    const struct {
        int32_t word;
        char16_t character;
        uint8_t handledBefore;
        const char16_t* typed;
        uint8_t handledAfter;
    } cases[] = {
        {0x00, u'Q', 0, u"q", 1}, {0x01, u'q', 0, u"Q", 1}, {0x05, u'q', 0, u"Q", 1}, {0x0D, u'q', 0, u"Q", 1},
        {0x03, u'Q', 0, u"q", 1}, {0x02, u'Q', 0, u"q", 1}, {0x00, u'q', 1, u"", 1},
    };
    for (const auto& c : cases) {
        Clear();
        keyboard.GetModifierModel().Set(c.word);
        CHAR_EVENT_RECORD event;
        event.character = c.character;
        event.handled = c.handledBefore;
        // The handler takes the address of a pointer to the record, so the pointer needs a
        // variable of its own.
        CHAR_EVENT_RECORD* record = &event;
        keyboard.OnCharEvent(&record);
        EXPECT_EQ(Typed(), c.typed) << c.word << " " << c.character;
        EXPECT_EQ(event.handled, c.handledAfter);
    }
}

// The space is held back only if the highlight is visible, its type is not off, and 4 is the
// activator or the long-click key. In the third row neither is 4, so it is typed. When it is held
// back the event stays unhandled, which leaves it free for the focus.
TEST_F(SoftKeyTypingTest, AHardwareSpaceIsLeftToTheFocusWhileItsHighlightIsOn) {
    SOFTKEYMANAGER& keyboard = Begin("Latin");
    FOCUS_SETTINGS& focus = KVUI_INPUT::GetFocusSettings();
    const FOCUS_SETTINGS saved = focus;
    const struct {
        bool visible;
        int32_t type;
        int32_t activator;
        int32_t longClick;
        bool typed;
    } cases[] = {
        {true, FOCUS_SETTINGS::TYPE_COLOR, 4, 0, false}, {true, FOCUS_SETTINGS::TYPE_COLOR, 6, 4, false},
        {true, FOCUS_SETTINGS::TYPE_COLOR, 6, 0, true},  {false, FOCUS_SETTINGS::TYPE_COLOR, 4, 0, true},
        {true, FOCUS_SETTINGS::TYPE_OFF, 4, 0, true},
    };
    for (const auto& c : cases) {
        focus.visible = c.visible;
        focus.type = c.type;
        focus.activatorKey = c.activator;
        focus.longClickKey = c.longClick;
        input_->SetText(Wide(u"k"));
        CHAR_EVENT_RECORD event;
        event.character = u' ';
        CHAR_EVENT_RECORD* record = &event;
        keyboard.OnCharEvent(&record);
        EXPECT_EQ(Typed(), c.typed ? u"k " : u"k") << c.visible << c.type << c.activator << c.longClick;
        EXPECT_EQ(event.handled, c.typed ? 1 : 0);
    }
    // Puts the shared settings back, as they outlive this test.
    focus = saved;
}

// A navigation key is acted on when it goes down and is marked handled. A printable one is left
// open, or the character event that follows would find its key already used.
TEST_F(SoftKeyTypingTest, KeyEventsNavigateAndAreMarkedHandled) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    auto* input = new NAVIGATION_INPUT(form_);
    input->SetParent(form_);
    form_->AddChild(input);
    keyboard.SetTargetInput(input);
    KEYDOWN_EVENT_RECORD down;
    down.virtualKey = 37;
    down.keyCode = 0;
    KEYDOWN_EVENT_RECORD* downRecord = &down;
    keyboard.OnKeyDownEvent(&downRecord);
    EXPECT_EQ(input->keys, (std::vector<int32_t>{37}));
    EXPECT_EQ(down.handled, 1);

    // A printable key is the character event's.
    KEYDOWN_EVENT_RECORD printable;
    printable.virtualKey = 65;
    printable.printable = 1;
    downRecord = &printable;
    keyboard.OnKeyDownEvent(&downRecord);
    EXPECT_EQ(printable.handled, 0);

    // On release a key that is not printable counts as handled, except with the key code 0xFFFF; a
    // printable one is left open just as on the way down.
    const struct {
        uint8_t printable;
        uint32_t keyCode;
        uint8_t handled;
    } ups[] = {{0, 2, 1}, {0, 0xFFFF, 0}, {1, 2, 0}};
    for (const auto& c : ups) {
        KEYUP_EVENT_RECORD up;
        up.printable = c.printable;
        up.keyCode = c.keyCode;
        KEYUP_EVENT_RECORD* upRecord = &up;
        keyboard.OnKeyUpEvent(&upRecord);
        EXPECT_EQ(up.handled, c.handled) << int(c.printable) << " " << c.keyCode;
    }
    keyboard.SetTargetInput(nullptr);
}

// --- The target input ---

TEST_F(SoftKeyTypingTest, AttachingAnInputPublishesItsTextAndNameAndDetachingKeepsTheLastName) {
    // Attaching publishes the input's text and name, puts it into editing and calls its select
    // handler once. Detaching calls the deselect handler and empties input_name, but
    // last_input_name still says "street", so the name can be read after the input has been left.
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", false);
    INPUTTEXT* street = AddInput(form_, "street");
    street->capitalizeMode = KEEP_MODIFIERS;
    street->SetText(Wide(u"Main"));
    CALL_COUNTER* selects = new CALL_COUNTER();
    CALL_COUNTER* deselects = new CALL_COUNTER();
    // Both handlers are set the same way, each with its own counter. The attribute is given the
    // object through a value that is cleared right after, while the test keeps its own reference
    // until the counts are read.
    for (auto [name, counter] : {std::make_pair(UI_HANDLER_NAME::ONSELECT, selects),
                                 std::make_pair(UI_HANDLER_NAME::ONDESELECT, deselects)}) {
        VARIANT value;
        value.SetObject(counter);
        street->SetAttr(GetUiHandlerAtom(name), value);
        value.Clear();
    }
    keyboard.SetTargetInput(street);
    EXPECT_EQ(ToStd(keyboard.GetCurrentInputLine().Get()), u"Main");
    EXPECT_EQ(Narrow("input_name"), "street");
    EXPECT_EQ(Narrow("last_input_name"), "street");
    EXPECT_TRUE(street->IsEditing());
    EXPECT_EQ(keyboard.GetTargetInput(), street);
    EXPECT_EQ(selects->calls, 1);
    EXPECT_EQ(deselects->calls, 0);

    keyboard.SetTargetInput(nullptr);
    EXPECT_FALSE(street->IsEditing());
    EXPECT_EQ(Narrow("input_name"), "");
    EXPECT_EQ(Narrow("last_input_name"), "street");
    EXPECT_EQ(selects->calls, 1);
    EXPECT_EQ(deselects->calls, 1);
    selects->Release();
    deselects->Release();
}

TEST_F(SoftKeyTypingTest, TheInputAnnouncesAComposedTextOnlyOnceItIsCommitted) {
    // Composed characters already appear in the input's text, so the text alone does not tell
    // whether they are final. The change handler stays silent for both letters and is called once
    // when chkbuff commits them, with the text itself unchanged at "ab".
    SOFTKEYMANAGER& keyboard = Begin("Composer");
    CALL_COUNTER* changes = new CALL_COUNTER();
    VARIANT value;
    value.SetObject(changes);
    input_->SetAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONCHANGE), value);
    value.Clear();
    keyboard.KeyChar(u'a');
    keyboard.KeyChar(u'b');
    EXPECT_EQ(Typed(), u"ab");
    EXPECT_TRUE(keyboard.IsComposing());
    EXPECT_EQ(changes->calls, 0);
    keyboard.SpecialKey(Wide(u"chkbuff"));
    EXPECT_FALSE(keyboard.IsComposing());
    EXPECT_EQ(Typed(), u"ab");
    EXPECT_EQ(changes->calls, 1);
    changes->Release();
}

}  // namespace
}  // namespace keyboard_test
