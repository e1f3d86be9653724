// The text input: masks chosen by VALIDATOR, numeric constraints and
// ranges, keys typed one at a time, whole texts, hints, titles, passwords,
// the keyboard's shift state, the cursor's place and scroll; and the key
// buttons that type into the keyboard's target. Over the input tests'
// screen with its recording sound graph, a recording keyboard and the
// buttons' fake main thread.
#include "basic/atom_table.h"
#include "basic/text_types.h"
#include "basic/variant.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/screen/button_test_support.h"
#include "tests/ui/screen/recording_keyboard.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/button/button_atoms.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/input_text/input_text_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input_text_test {
namespace {

using input_test::PlayedEffects;
using ui_test::Wide;

// The last-character timer on the buttons' fake main thread.
class THREAD_TIMERS : public INPUTTEXT_TIMERS {
public:
    // The thread is kept by reference, so it has to outlive every timer started through this
    // object.
    explicit THREAD_TIMERS(button_test::FAKE_MAIN_THREAD& thread) : thread_(thread) {}
    // The delay passes unchanged to the fake thread, whose clock the tests move on with RunUntil.
    // A 1500 ms wait therefore costs no real time and can be checked to the millisecond.
    CALLBACK_HOLDER StartOneShot(TIMER_CALLBACK* callback, uint32_t delayMs) override {
        return thread_.AddTimer(callback, TIMER_SPEC{delayMs, 3, nullptr});
    }

private:
    button_test::FAKE_MAIN_THREAD& thread_;
};

// Makes a text comparable with a plain literal. The highlight marker becomes '|', a character
// below 128 stays, and any other becomes '?'. A real '|' or '?' in the text looks the same
// afterwards, so test texts should not contain them where the difference matters.
std::string Narrow(const WSTRING& text) {
    std::string out;
    for (int32_t i = 0; i < text.GetLength(); ++i) {
        const char16_t ch = text.GetText()[i];
        out += ch == INPUTTEXT::HIGHLIGHT_MARKER ? '|' : ch < 128 ? char(ch) : '?';
    }
    return out;
}

class INPUT_TEXT_TEST : public button_test::BUTTON_TEST {
protected:
    // Puts the recording keyboard in place of any other ISOFTKEYMANAGER. The name given to
    // PreferImplementation must be spelled as in the entry above it, because that text is what
    // ties the preference to the factory.
    void RegisterServices() override {
        BUTTON_TEST::RegisterServices();
        const IMPL_ENTRY entries[] = {{&keyboardFactory_, &ISOFTKEYMANAGER::NAME(), "RECORDING_KEYBOARD", 0}};
        repository_->RegisterImplementations(&executable_, entries, 1);
        repository_->RegisterFactories(entries, 1);
        repository_->PreferImplementation(ISOFTKEYMANAGER::NAME(), "RECORDING_KEYBOARD");
    }
    // The effects list is emptied after the base setup, so sounds from that setup or from an
    // earlier test are not counted. The keyboard is acquired last, since the services must be
    // registered before one can be found.
    void SetUp() override {
        BUTTON_TEST::SetUp();
        PlayedEffects().clear();
        ASSERT_TRUE(keyboard_.Acquire());
    }
    // The keyboard reference is given back first, while the services the base set up are still
    // there.
    void TearDown() override {
        keyboard_.Release();
        BUTTON_TEST::TearDown();
    }

    // Every input lands at 10,10 with a height of 20, so several of them in one test lie on top of
    // each other. The tests therefore call the methods of the input they mean directly and don't
    // rely on hit testing. The input gets the address of the fixture's timers and must not start
    // one after the fixture is gone.
    INPUTTEXT* AddInput(int32_t width = 100) {
        auto* input = Place(new INPUTTEXT(layer), 10, 10, width, 20);
        input->SetTimers(&timers_);
        return input;
    }
    KEYBUTTON* AddKeyButton() { return Place(new KEYBUTTON(layer)); }
    // The unchecked cast holds only because RegisterServices makes the recording keyboard the
    // preferred implementation. With another one preferred, the cast would give a wrongly typed
    // object.
    RECORDING_KEYBOARD& Keyboard() { return *static_cast<RECORDING_KEYBOARD*>(keyboard_.Get()); }
    // The atom of one of the input's properties, through its table.
    static uint32_t Property(const char* name) {
        // Atom 0 stands for a name the table does not have. The failure is recorded without ending
        // the test, and the 0 still goes back to the caller, so later failures in the same test
        // may only be consequences of this one.
        const uint32_t atom = INPUTTEXT::Properties().AtomNamed(name);
        if (atom == 0) ADD_FAILURE() << "no property " << name;
        return atom;
    }

    // Types the keys; '\b' is a backspace, '\r' return. The refusals as
    // '!' and acceptances as '.'.
    static std::string Type(INPUTTEXT& input, const std::string& keys) {
        std::string answers;
        // The step through uint8_t keeps a char above 127 from being sign-extended: byte 0xE9
        // becomes 0x00E9 and not 0xFFE9.
        for (const char key : keys) answers += input.OnCharacter(char16_t(uint8_t(key))) ? '.' : '!';
        return answers;
    }

private:
    // The repository is given this object's address, so it is a member and not a local of
    // RegisterServices. It is declared before keyboard_ and so is destroyed after it.
    RECORDING_KEYBOARD_FACTORY keyboardFactory_;
    SERVICE_REF<ISOFTKEYMANAGER> keyboard_;
    THREAD_TIMERS timers_{thread};
};

// --- Masks through VALIDATOR ---

TEST_F(INPUT_TEXT_TEST, ValidatorTextsAndNumbersChooseTheMaskAndKeepTheMaximumLength) {
    // The maximum length is set before any mask is chosen, so finding 10 again after each
    // VALIDATOR shows that it is carried over to the new mask.
    INPUTTEXT* input = AddInput();
    Set(*input, Property("MAXLENGTH"), Int(10));
    // The first number is the count of decimals and the second the count of integer digits.
    Set(*input, Property("VALIDATOR"), Text("float:0:2"));
    auto* mask = dynamic_cast<FLOAT_MASK*>(&input->GetValidator());
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->GetDecimals(), 0);
    EXPECT_EQ(mask->GetIntegerDigits(), 2);
    EXPECT_EQ(input->GetValidator().GetMaxLength(), 10);
    // With no decimals and two integer digits, "1" and "2" fit, the point is refused, and "3"
    // would be a third integer digit. The text stays "12", which the plain mask further down
    // starts from.
    EXPECT_EQ(Type(*input, "12.3"), "..!!");

    // A number picks a mask too, and 6 gives the same kind as the "float" text.
    Set(*input, Property("VALIDATOR"), Int(6));
    EXPECT_NE(dynamic_cast<FLOAT_MASK*>(&input->GetValidator()), nullptr);

    // A mask the factory does not hold ("lat") leaves a working plain one.
    Set(*input, Property("VALIDATOR"), Int(1));
    EXPECT_NE(dynamic_cast<PLAIN_MASK*>(&input->GetValidator()), nullptr);
    EXPECT_EQ(input->GetValidator().GetMaxLength(), 10);
    // The "12" typed under the float mask is still there, so only eight more characters fit below
    // the maximum of 10. "a" to "h" are taken, and "i", "j" and "k" are refused.
    EXPECT_EQ(Type(*input, "abcdefghijk"), "........!!!");
    EXPECT_EQ(Narrow(input->GetValue()), "12abcdefgh");

    // The text is emptied before typing, so the old "12abcdefgh" cannot get in the way of the new
    // mask. The dash comes as soon as the fourth character is in, without waiting for a fifth:
    // four keys give five characters.
    Set(*input, Property("SPECCHARS_EXTENTION"), Text("hex3x4"));
    Set(*input, ATOM_BT_VALUE_UPPER, Text(""));
    EXPECT_EQ(Type(*input, "ABCD"), "....");
    EXPECT_EQ(Narrow(input->GetValue()), "ABCD-");
}

// --- Constraints ---

TEST_F(INPUT_TEXT_TEST, ConstraintsJudgeTheTextWithTheKeyAppended) {
    // `answers` has one sign for each key, as Type writes them, and `text` is what remains after
    // the refused keys are left out.
    struct CASE {
        const char* constraint;
        const char* keys;
        const char* answers;
        const char* text;
        int32_t failureSounds;
    };
    // Each key is judged by the text it would produce. Under "inum0" the "0" is a whole number,
    // but a "7" after it would make "07" and is refused. Under "inum" the "-" is refused and the
    // "5" after it starts a fresh number. Each refusal plays one failure sound, and the "INUM+"
    // row shows that the case of the name does not matter.
    const CASE cases[] = {
        {"inum+", "0", "!", "", 1},
        {"INUM+", "12", "..", "12", 0},
        {"inum0", "-", "!", "", 1},
        {"inum0", "07", ".!", "0", 1},
        {"inum0+", "-1", "!.", "1", 1},
        {"inum", "-5", "!.", "5", 1},
        {"fnum0+", "1.5", "...", "1.5", 0},
        {"none", "0-", "..", "0-", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.constraint) + " " + c.keys);
        PlayedEffects().clear();
        INPUTTEXT* input = AddInput();
        Set(*input, Property("CONSTRAINT"), Text(c.constraint));
        EXPECT_EQ(Type(*input, c.keys), c.answers);
        EXPECT_EQ(Narrow(input->GetValue()), c.text);
        // Only the failure sound is counted, so another effect played while typing would not upset
        // the number.
        EXPECT_EQ(int32_t(std::count(PlayedEffects().begin(), PlayedEffects().end(), "effects.ui.failed")),
                  c.failureSounds);
    }
}

// An unknown name and "none" both mean no constraint, but only "none" lifts DIGIT_KEYS_ONLY. The
// range is set first so that there is a restriction to keep when "abc" arrives.
TEST_F(INPUT_TEXT_TEST, AnUnknownConstraintSetsNoneButKeepsTheDigitKeyRestriction) {
    INPUTTEXT* input = AddInput();
    input->SetMinMax(1, 5, true);
    Set(*input, Property("CONSTRAINT"), Text("abc"));
    EXPECT_EQ(input->constraint, 0u);
    EXPECT_NE(input->stateFlags & INPUTTEXT::DIGIT_KEYS_ONLY, 0);
    Set(*input, Property("CONSTRAINT"), Text("none"));
    EXPECT_EQ(input->stateFlags & INPUTTEXT::DIGIT_KEYS_ONLY, 0);
}

TEST_F(INPUT_TEXT_TEST, ARangeOffersTheDigitsThatCanStillReachIt) {
    INPUTTEXT* input = AddInput();
    Input();   // the screen exists
    // The limits are given the wrong way round on purpose: SetMinMax sorts them, and the range
    // becomes 10 to 250.
    input->SetMinMax(250, 10, true);
    EXPECT_EQ(input->rangeMin, 10);
    EXPECT_EQ(input->rangeMax, 250);
    struct CASE {
        const char* typed;
        const char16_t* offered;
    };
    // A digit is offered when the number it makes is in the range or can still grow into it. An
    // empty text takes no leading 0. "2" can become 20 to 29, "25" only 250, and "26" nothing,
    // since 260 is already over 250.
    const CASE cases[] = {{"", u"123456789"}, {"2", u"0123456789"}, {"25", u"0"}, {"26", u""}, {"3", u"0123456789"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.typed);
        Set(*input, ATOM_BT_VALUE_UPPER, Text(c.typed));
        // The list reaches the keyboard through this call, so each case syncs after its text is
        // set and before availableKeys is read.
        input->SyncKeyboardPanel();
        EXPECT_EQ(Keyboard().availableKeys, std::u16string(c.offered));
    }
    WSTRING allowed;
    // For 26 no further digit fits, and the answer holds just a line feed. The keyboard's own list
    // for the same text was empty in the loop above, so the line feed does not show up among its
    // digit keys.
    EXPECT_TRUE(input->AllowedDigits(26, allowed));
    EXPECT_EQ(Narrow(allowed), "\n");
    // The range test: "26" lies in it, "30" can still grow into it, a
    // digit after "30" cannot.
    EXPECT_TRUE(input->CheckConstraint(WidenLatin1("2"), u'6'));
    // 3 alone is below the minimum of 10, but it is accepted because it can become 30.
    EXPECT_TRUE(input->CheckConstraint(WSTRING(), u'3'));
    // Each of these would make 300 to 309, all above 250.
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) EXPECT_FALSE(input->CheckConstraint(WidenLatin1("30"), digit));
}

// --- Keys ---

TEST_F(INPUT_TEXT_TEST, KeysThatChangeNothingAreRefusedWithOrWithoutTheFailureSound) {
    // `failureSound` separates a key that is refused aloud from one that is dropped quietly. A
    // backspace before the first character of "ab" sounds, while one on an empty text does not.
    struct CASE {
        const char* name;
        const char* start;
        int32_t cursorIndex;
        bool noSpace;
        char16_t key;
        const char* text;
        bool failureSound;
    };
    const CASE cases[] = {
        {"backspace at position 0", "ab", 0, false, 8, "ab", true},
        {"backspace on an empty text", "", INPUTTEXT::END_MARKER, false, 8, "", false},
        {"backspace at the end", "ab", INPUTTEXT::END_MARKER, false, 8, "a", false},
        {"blank after a blank", "a ", INPUTTEXT::END_MARKER, false, u' ', "a ", false},
        {"NOSPACE blank into an empty text", "", INPUTTEXT::END_MARKER, true, u' ', "", true},
        {"key 5", "a", INPUTTEXT::END_MARKER, false, 5, "a", false},
        {"a control key", "a", INPUTTEXT::END_MARKER, false, 3, "a", true},
        {"return", "ab", INPUTTEXT::END_MARKER, false, 13, "ab", false},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        INPUTTEXT* input = AddInput();
        Set(*input, ATOM_BT_VALUE_UPPER, Text(c.start));
        Set(*input, Property("NOSPACE"), Int(c.noSpace ? 1 : 0));
        // Three stops give a two-letter text a place before, between and after its letters,
        // without depending on a font. They are set before the cursor index so that the index has
        // a stop to refer to.
        input->CursorStops() = {0, 10, 20};
        input->SetCursorIndex(c.cursorIndex);
        GiveLoggingHandler(*input, "ONCHANGE", "change");
        // The start text and the properties were written above, and whatever they logged or played
        // must not count for the key under test.
        log.clear();
        PlayedEffects().clear();
        input->OnCharacter(c.key);
        EXPECT_EQ(Narrow(input->GetValue()), c.text);
        EXPECT_EQ(PlayedEffects().size(), c.failureSound ? 1u : 0u);
        // ONCHANGE is expected exactly when the text differs from the start. Among these cases
        // that is only the backspace at the end, which turns "ab" into "a".
        EXPECT_EQ(log.size(), Narrow(input->GetValue()) == c.start ? 0u : 1u);
    }
}

// All the cases write to one input, so each starts from the text the one before it left, and their
// order matters. "abcde" is judged as one more key only because "abcd" is already there: it is
// over the maximum of 4, so it is refused as a whole and nothing is announced. "abcdef" came to an
// empty text and was cut to four characters instead.
TEST_F(INPUT_TEXT_TEST, SetTextCutsJudgesAndNotifies) {
    INPUTTEXT* input = AddInput();
    Set(*input, Property("MAXLENGTH"), Int(4));
    GiveLoggingHandler(*input, "ONCHANGE", "change");
    struct CASE {
        const char* name;
        std::u16string text;
        bool suppressed;
        const char* result;
        size_t changes;
    };
    const CASE cases[] = {
        {"two over the maximum is cut", u"abcdef", false, "abcd", 1},
        {"one longer than the text and over the maximum is judged", u"abcde", false, "abcd", 0},
        {"the hidden marker is removed", u"a\u109Fb", false, "ab", 1},
        {"without ONCHANGE", u"xy", true, "xy", 0},
        {"the same text again", u"xy", false, "xy", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        VARIANT value = Wide(c.text.c_str());
        // Both properties write the same text. VALUE_NO_ONCHANGE differs in leaving the handler
        // uncalled, which is why "xy" is stored with no entry in the log.
        Set(*input, c.suppressed ? Property("VALUE_NO_ONCHANGE") : ATOM_BT_VALUE_UPPER, value);
        EXPECT_EQ(Narrow(input->GetValue()), c.result);
        EXPECT_EQ(log.size(), c.changes);
    }
}

// The steps share one input and build on each other. While the keyboard composes, a text is taken
// quietly, even "123" over the maximum of 2. The first write after composing raises ONCHANGE even
// when the text is unchanged, as in the fifth step. That uses up the announcement, so the sixth
// step, with the same "12", is silent.
TEST_F(INPUT_TEXT_TEST, AKeyboardCompositionIsTakenAsItStandsAndAnnouncedWhenDone) {
    INPUTTEXT* input = AddInput();
    Set(*input, Property("MAXLENGTH"), Int(2));
    GiveLoggingHandler(*input, "ONCHANGE", "change");
    struct CASE {
        const char* name;
        bool composing;
        std::u16string text;
        const char* result;
        size_t changes;
    };
    const CASE cases[] = {
        {"composing, quietly", true, u"12", "12", 0},
        {"one past the maximum is taken while composing", true, u"123", "123", 0},
        {"the composition done takes a new text and announces it", false, u"12", "12", 1},
        {"the same text composing again, quietly", true, u"12", "12", 0},
        {"the same text, the composition done, is announced", false, u"12", "12", 1},
        {"the same text again changes nothing", false, u"12", "12", 0},
        {"one past the maximum without a composition is refused", false, u"123", "12", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // The input learns from the keyboard whether a composition is going on, so the flag has to
        // be in place before the value is written.
        Keyboard().composing = c.composing;
        log.clear();
        VARIANT value = Wide(c.text.c_str());
        Set(*input, ATOM_BT_VALUE_UPPER, value);
        EXPECT_EQ(Narrow(input->GetValue()), c.result);
        EXPECT_EQ(log.size(), c.changes);
    }
    // The flag is put back so that nothing after the loop still finds a composition going on.
    Keyboard().composing = false;
}

// Reading VALUE twice must give the same model object, because a script may hold on to one and
// write through it later. A write through the model takes the same way as typing: "abc" over "abc"
// is silent, and "abd" raises ONCHANGE once.
TEST_F(INPUT_TEXT_TEST, TheValueModelIsOneModelAndWritingTheSameTextRaisesNothing) {
    INPUTTEXT* input = AddInput();
    Set(*input, ATOM_BT_VALUE_UPPER, Text("abc"));
    VARIANT first;
    VARIANT second;
    ASSERT_TRUE(input->GetProperty(ATOM_BT_VALUE_UPPER, first));
    ASSERT_TRUE(input->GetProperty(ATOM_BT_VALUE_UPPER, second));
    // The type is asserted because the static_cast below has no check of its own.
    ASSERT_EQ(first.GetType(), VT_MODEL);
    EXPECT_EQ(first.GetModel(), second.GetModel());
    auto* model = static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(first.GetModel());
    GiveLoggingHandler(*input, "ONCHANGE", "change");
    log.clear();
    model->Set(WidenLatin1("abc"));
    EXPECT_TRUE(log.empty());
    model->Set(WidenLatin1("abd"));
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(Narrow(model->Get()), "abd");
    first.Clear();
    second.Clear();
}

// --- Hint, title, capitals ---

TEST_F(INPUT_TEXT_TEST, AHintStaysWhileTheTypedTextStartsIt) {
    // The comparison ignores case: "ber" starts "Berlin". The display then takes the hint's
    // spelling, "Ber", and puts the rest between two highlight markers, which Narrow prints as
    // '|'. With "bx" the hint no longer fits, so it is dropped and only the typed text shows.
    INPUTTEXT* input = AddInput();
    Set(*input, ATOM_BT_VALUE_UPPER, Text("ber"));
    VARIANT hint = Wide(u"Berlin");
    Set(*input, Property("HINT"), hint);
    EXPECT_EQ(Narrow(input->GetHint()), "Berlin");
    EXPECT_EQ(Narrow(input->GetDisplayText()), "Ber|lin|");
    EXPECT_NE(input->stateFlags & INPUTTEXT::HINT_SHOWN, 0);

    Set(*input, ATOM_BT_VALUE_UPPER, Text("bx"));
    VARIANT again = Wide(u"Berlin");
    Set(*input, Property("HINT"), again);
    EXPECT_TRUE(input->GetHint().IsEmpty());
    EXPECT_EQ(Narrow(input->GetDisplayText()), "bx");
}

// Mode 2 asks for a capital after a blank, and mode 1 only while the text is empty. Mode 3 holds
// all capitals whatever the text, and mode 0 asks for none.
TEST_F(INPUT_TEXT_TEST, CapitalizeSetsTheKeyboardsShiftFromTheText) {
    struct CASE {
        int32_t capitalize;
        const char* text;
        int32_t shift;
    };
    const CASE cases[] = {
        {2, "new", 0}, {2, "new ", INPUTTEXT::SHIFT_ONCE}, {1, "", INPUTTEXT::SHIFT_ONCE}, {1, "a ", 0},
        {3, "abc", INPUTTEXT::SHIFT_ALL_CAPITALS}, {0, "", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.capitalize) + " '" + c.text + "'");
        INPUTTEXT* input = AddInput();
        Set(*input, Property("CAPITALIZE"), Int(c.capitalize));
        // The keyboard outlives each case, so the shift left by the one before is cleared.
        // Otherwise a case expecting 0 could fail on an old value.
        Keyboard().modifiers = 0;
        Set(*input, ATOM_BT_VALUE_UPPER, Text(c.text));
        input->SyncKeyboardPanel();
        EXPECT_EQ(Keyboard().modifiers, c.shift);
    }
}

// --- Passwords ---

TEST_F(INPUT_TEXT_TEST, APasswordShowsStarsAndTheSmartphoneModeTheLastKeyForAWhile) {
    INPUTTEXT* input = AddInput();
    // A value without content switches PASSWORD on, while the Int(0) near the end switches it off.
    Set(*input, Property("PASSWORD"), VARIANT());
    Set(*input, ATOM_BT_VALUE_UPPER, Text("abc"));
    EXPECT_EQ(Narrow(input->GetDisplayText()), "***");

    // Int(0) does not mean off here: the bit is set afterwards all the same. Writing 0 to PASSWORD
    // is what clears it again.
    Set(*input, Property("PASSWORD_SMARTPHONE"), Int(0));
    EXPECT_NE(input->stateFlags & INPUTTEXT::PASSWORD_SMARTPHONE, 0);
    EXPECT_EQ(Type(*input, "d"), ".");
    EXPECT_EQ(Narrow(input->GetDisplayText()), "***d");
    // The last key stays readable for 1500 ms. At 1499 ms the "d" still shows, and the one
    // millisecond added below turns it into a star.
    thread.RunUntil(thread.now + 1499);
    EXPECT_EQ(Narrow(input->GetDisplayText()), "***d");
    thread.RunUntil(thread.now + 1);
    EXPECT_EQ(Narrow(input->GetDisplayText()), "****");

    Set(*input, Property("PASSWORD"), Int(0));
    EXPECT_EQ(input->stateFlags & INPUTTEXT::PASSWORD_SMARTPHONE, 0);
    // The stars are only a display. The value was kept underneath, so switching the password off
    // brings back "abcd", including the key typed meanwhile.
    EXPECT_EQ(Narrow(input->GetDisplayText()), "abcd");
}

// --- The keyboard's target and the cursor ---

TEST_F(INPUT_TEXT_TEST, APressOrSelectMakesTheElementTheKeyboardsTarget) {
    // Both inputs cover the same spot, so the press goes straight to `first`, and `second` is made
    // the target by the SELECT method instead. The two ways must have the same effect on the
    // keyboard.
    INPUTTEXT* first = AddInput();
    INPUTTEXT* second = AddInput();
    GiveLoggingHandler(*first, "ONSELECT", "select first");
    GiveLoggingHandler(*first, "ONDESELECT", "deselect first");
    first->OnPointerDown(12, 12);
    EXPECT_EQ(Keyboard().target, first);
    EXPECT_TRUE(first->IsEditing());
    VARIANT_ARRAY stack;
    CALL_ARGS frame(&stack, 0, 0, -1);
    second->CallMethod(ATOM_EL_SELECT, frame);
    EXPECT_EQ(Keyboard().target, second);
    EXPECT_FALSE(first->IsEditing());
    // Choosing `second` takes the target from `first`, which is what raises its ONDESELECT.
    // `second` has no handlers and adds nothing to the log.
    EXPECT_EQ(log, (std::vector<std::string>{"select first", "deselect first"}));
    // Hiding the layer must clear the target, or the keyboard would go on typing into an input
    // nobody can see.
    layer->Hide();
    EXPECT_EQ(Keyboard().target, nullptr);
}

// The methods a UI file calls by name: each answers as the element's own
// method, none is left to TEXT.
TEST_F(INPUT_TEXT_TEST, TheInputsMethodsAnswerByTheirNames) {
    INPUTTEXT* input = AddInput();
    Set(*input, Property("CAPITALIZE"), Int(0));
    // Calls a method with no arguments and checks how many results it leaves. The first result is
    // returned as an integer, or -1 when none is expected. It is read before the stack is freed.
    const auto call = [&](const char* name, int32_t expectedResults) {
        SCOPED_TRACE(name);
        VARIANT_ARRAY stack;
        CALL_ARGS frame(&stack, 0, 0, -1);
        EXPECT_EQ(expectedResults, input->CallMethod(Atom(name), frame));
        const int32_t answer = expectedResults > 0 ? stack[0].AsInt() : -1;
        stack.Free();
        return answer;
    };
    EXPECT_EQ(1, call("ISEMPTY", 1));
    EXPECT_EQ(Type(*input, "abc"), "...");
    EXPECT_EQ(0, call("ISEMPTY", 1));
    call("BACKSPACE", 0);
    EXPECT_EQ(Narrow(input->GetValue()), "ab");
    // A shift is planted first, so the 0 after SYNCKBPANEL shows that the call cleared it and not
    // merely that it was never set.
    Keyboard().modifiers = INPUTTEXT::SHIFT_ONCE;
    call("SYNCKBPANEL", 0);
    EXPECT_EQ(0, Keyboard().modifiers) << "no capitals: the shift is let go";
}

// (The right-to-left picks are in the elements' tests, over a
// right-to-left language.)
TEST_F(INPUT_TEXT_TEST, MoveCursorPicksTheStopByDirection) {
    // Direction 0 takes the first stop beyond x: 5 gives the stop at 10, and 10 gives the one at
    // 20. Direction 1 goes to the next stop on the right. Both stay on the last stop when there is
    // none further. Direction -1 steps back from a stop and stays at the first, but from 7, which
    // is no stop, it lands on the last.
    struct CASE {
        int32_t x;
        int32_t direction;
        int32_t index;
    };
    const CASE cases[] = {
        {5, 0, 1}, {10, 0, 2}, {20, 1, 2}, {0, -1, 0}, {7, -1, 2}, {25, 0, 2}, {10, 1, 2}, {10, -1, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.direction));
        INPUTTEXT* input = AddInput();
        // The direction is fixed here so that the result does not depend on the language in use.
        input->l2r = 1;
        input->CursorStops() = {0, 10, 20};
        input->MoveCursor(c.x, c.direction);
        EXPECT_EQ(input->GetCursorIndex(), c.index);
        EXPECT_EQ(input->GetCursorX(), input->CursorStops()[size_t(c.index)]);
    }
}

TEST_F(INPUT_TEXT_TEST, ACursorOutsideTheElementScrollsTheText) {
    INPUTTEXT* input = AddInput(90);
    input->l2r = 1;
    Set(*input, ATOM_BT_VALUE_UPPER, Text("abcdefghijklm"));
    input->CreateCursor("?|2|10|65535");
    input->OnKeyboardTarget(true);
    ASSERT_NE(input->GetCursorSprite(), nullptr);
    ASSERT_FALSE(input->GetCursorSprite()->IsHidden());
    // The width and the stops are written by hand, so the numbers below do not depend on a font.
    // They must be in place before SetCursorIndex, which works out the scroll from them.
    input->SetTextWidthForCursor(130);
    input->CursorStops() = {0, 40, 80, 120, 130};
    input->SetCursorIndex(4);
    // Past the right edge: the cursor comes to stand at the edge.
    EXPECT_EQ(input->GetPendingScroll(), 90 - 130);
    // Setting the index only records a wanted scroll. This call applies it, and the offset becomes
    // -40.
    input->UpdateFocusHighlight();
    EXPECT_EQ(input->GetScrollOffset(), -40);
    // Past the left edge: a third of the width from it.
    input->SetCursorIndex(0);
    // The cursor at 0 now shows at -40. A third of the width is 30, which alone would ask for a
    // shift of 70. The shift stops at 40, where the offset is back at 0 and the text begins at the
    // left edge.
    EXPECT_EQ(input->GetPendingScroll(), 40);
    // Stop 1 lies at 40 and shows at 0 under the offset of -40. That is still inside, so no scroll
    // is wanted.
    input->SetCursorIndex(1);
    EXPECT_EQ(input->GetPendingScroll(), 0);

    Set(*input, Property("CURSOR_VISIBLE"), Int(0));
    EXPECT_TRUE(input->GetCursorSprite()->IsHidden());
    Set(*input, Property("CURSOR_VISIBLE"), VARIANT());
    EXPECT_FALSE(input->GetCursorSprite()->IsHidden());
}

TEST_F(INPUT_TEXT_TEST, TypingInsideTheTextMovesTheCursorWithIt) {
    INPUTTEXT* input = AddInput();
    input->l2r = 1;
    input->OnKeyboardTarget(true);
    Set(*input, ATOM_BT_VALUE_UPPER, Text("ac"));
    // Index 1 is the place between "a" and "c". The "b" goes in there and takes the cursor to 2,
    // and the backspace removes that same "b" and brings it back to 1.
    input->SetCursorIndex(1);
    EXPECT_EQ(Type(*input, "b"), ".");
    EXPECT_EQ(Narrow(input->GetValue()), "abc");
    EXPECT_EQ(input->GetCursorIndex(), 2);
    EXPECT_EQ(Type(*input, "\b"), ".");
    EXPECT_EQ(Narrow(input->GetValue()), "ac");
    EXPECT_EQ(input->GetCursorIndex(), 1);
}

// --- Key buttons ---

TEST_F(INPUT_TEXT_TEST, AKeyButtonSendsItsKeyOnRelease) {
    struct CASE {
        const char* name;
        int32_t key;
        int32_t rightToLeftKey;
        const char* special;
        bool rightToLeftPanel;
        std::vector<std::string> sent;
    };
    const CASE cases[] = {
        {"plain key", 5, 9, nullptr, false, {"key 5"}},
        {"right-to-left panel", 5, 9, nullptr, true, {"key 9"}},
        {"special key", -1, -1, "del", false, {"del"}},
    };
    // Both keys need a caption, because a key the panel does not list leaves its button disabled.
    Keyboard().captions = {{5, "a"}, {9, "b"}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        KEYBUTTON* button = AddKeyButton();
        Keyboard().sent.clear();
        // The direction is set before the keys, since it decides which of the two keys the button
        // reads its caption from and sends.
        Keyboard().rightToLeft = c.rightToLeftPanel;
        Set(*button, ATOM_KB_KEYBOARDELEMENT, Int(c.key));
        Set(*button, ATOM_KB_KEYBOARDELEMENTR2L, Int(c.rightToLeftKey));
        if (c.special != nullptr) Set(*button, ATOM_KB_KEYBOARDSPECELEMENT, Text(c.special));
        button->OnPointerDown(button->drawX + 1, button->drawY + 1);
        // The press alone must send nothing, as the key goes out on release.
        EXPECT_TRUE(Keyboard().sent.empty());
        button->OnPointerUp(button->drawX + 1, button->drawY + 1);
        EXPECT_EQ(Keyboard().sent, c.sent);
        EXPECT_EQ(std::string(button->GetClassName()), "KEYBUTTON");
    }
    Keyboard().rightToLeft = false;
}

TEST_F(INPUT_TEXT_TEST, AHeldRepeatingKeyButtonTypesAtEachRepeatAndOnceMoreOnRelease) {
    KEYBUTTON* button = AddKeyButton();
    Keyboard().captions[3] = "c";
    Set(*button, ATOM_KB_KEYBOARDELEMENT, Int(3));
    Set(*button, ATOM_BT_REPEAT_DELAY, Int(500));
    Set(*button, ATOM_BT_REPEAT_INTERVAL, Int(100));
    GiveLoggingHandler(*button, "ONLONGCLICK", "long click");
    Keyboard().sent.clear();
    button->OnPointerDown(button->drawX + 1, button->drawY + 1);
    EXPECT_TRUE(Keyboard().sent.empty());
    thread.RunUntil(thread.now + 500);
    thread.RunUntil(thread.now + 200);
    // By 700 ms two keys have gone out, matching the two intervals of 100 ms that fit after the
    // delay of 500. The release below adds the third.
    EXPECT_EQ(Keyboard().sent.size(), 2u);
    uint8_t suppressed = 0;
    // A held key repeats, so its long click answers 0 and leaves the ONLONGCLICK handler uncalled,
    // although one is attached.
    EXPECT_EQ(button->OnLongClick(&suppressed, 0), 0);
    button->OnPointerUp(button->drawX + 1, button->drawY + 1);
    EXPECT_EQ(Keyboard().sent, (std::vector<std::string>(3, "key 3")));
    EXPECT_TRUE(log.empty()) << "no long click";
}

TEST_F(INPUT_TEXT_TEST, AKeyButtonsClickSoundCaptionAndListing) {
    KEYBUTTON* button = AddKeyButton();
    // A new button lists itself with the keyboard, which is how the keyboard knows the buttons of
    // its panel.
    EXPECT_NE(std::find(Keyboard().keyButtons.begin(), Keyboard().keyButtons.end(), button),
              Keyboard().keyButtons.end());
    PlayedEffects().clear();
    button->PlayButtonSound();
    EXPECT_EQ(PlayedEffects(), (std::vector<std::string>{"effects.ui.key.button"}));

    Keyboard().captions[7] = "q";
    Set(*button, ATOM_KB_KEYBOARDELEMENT, Int(7));
    EXPECT_EQ(Narrow(button->GetText()), "q");
    EXPECT_TRUE(button->IsEnabled());
    Set(*button, ATOM_KB_KEYBOARDELEMENT, Int(8));
    EXPECT_FALSE(button->IsEnabled()) << "a key the panel does not have";

    // After the removal the pointer is only compared, never followed, because the element may no
    // longer exist.
    RemoveElementFromLayer(*layer, button);
    EXPECT_EQ(std::find(Keyboard().keyButtons.begin(), Keyboard().keyButtons.end(), button),
              Keyboard().keyButtons.end());
}

// Every entry of the key button's table, in its order: the key set, and the
// caption of the key in use read again at once (the special key's entry on
// a button that has key 5 already).
TEST_F(INPUT_TEXT_TEST, EveryKeyButtonTableEntryTakesItsKeyAndRefreshesTheCaption) {
    // The table is checked by position, so a new entry in it needs a case at the same place here.
    // The values are made by functions so that each use gets a fresh VARIANT.
    Keyboard().captions = {{5, "a"}, {9, "b"}};
    const struct CASE {
        const char* name;
        bool rightToLeftPanel;
        int32_t keyBefore;
        VARIANT (*value)();
        bool (*holds)(KEYBUTTON&);
    } cases[] = {
        {"KEYBOARDELEMENT", false, -1, [] { return Int(5); },
         [](KEYBUTTON& b) { return b.keyIndex == 5 && Narrow(b.GetText()) == "a"; }},
        {"KEYBOARDELEMENTR2L", true, -1, [] { return Int(9); },
         [](KEYBUTTON& b) { return b.rightToLeftKeyIndex == 9 && Narrow(b.GetText()) == "b"; }},
        {"KEYBOARDSPECELEMENT", false, 5, [] { return Text("del"); },
         [](KEYBUTTON& b) { return Narrow(b.specialKey) == "del" && Narrow(b.GetText()) == "a"; }},
    };
    const PROPERTY_TABLE<KEYBUTTON>& table = KEYBUTTON::Properties();
    // An assertion and not an expectation, because the loop uses the table's index on `cases` and
    // would read past its end if the table were longer.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        Keyboard().rightToLeft = cases[i].rightToLeftPanel;
        KEYBUTTON* button = AddKeyButton();
        // The field is written directly, so no caption is read yet. In the special key's case the
        // caption "a" can then only come from the setter under test.
        button->keyIndex = cases[i].keyBefore;
        EXPECT_TRUE(Set(*button, table.AtomOf(i), cases[i].value()));
        EXPECT_TRUE(cases[i].holds(*button));
    }
    Keyboard().rightToLeft = false;
}

// --- The property table ---

TEST_F(INPUT_TEXT_TEST, ThePropertyTableHoldsTheInputsPropertiesUnderTheNamesAUiFileWrites) {
    const PROPERTY_TABLE<INPUTTEXT>& table = INPUTTEXT::Properties();
    // Every property the input answers before TEXT (its two other methods
    // aside), at the atom an attribute of that name gets.
    for (const char* name : {"VALUE_NO_ONCHANGE", "HIGHLIGHTED_HEIGHT", "TITLE", "EMPTYTITLE", "VALUEFONTSIZE",
                             "VALUEFONT", "MAXLENGTH", "CURSORSPRITE", "ALLOWCURSORCLICK", "ALLOWSCROLL", "PASSWORD",
                             "PASSWORD_SMARTPHONE", "CURSOR_VISIBLE", "VALIDATOR", "SPECCHARS_EXTENTION", "CAPITALIZE",
                             "NOSPACE", "HINT", "CONSTRAINT", "MINMAXVALUE", "HINTHIGHLIGHT", "ISEMPTY"}) {
        SCOPED_TRACE(name);
        const uint32_t atom = Atom(name);
        EXPECT_EQ(atom, table.AtomNamed(name));
        // This must stop the test, since the next line follows the pointer.
        ASSERT_NE(nullptr, table.Find(atom));
        EXPECT_STREQ(name, table.Find(atom)->name);
    }
    for (size_t i = 0; i < table.GetCount(); ++i) {
        const PROPERTY<INPUTTEXT>& entry = table.At(i);
        SCOPED_TRACE(entry.name);
        // A fixedId of 0 marks an entry without a fixed id, which has nothing to compare.
        if (entry.fixedId != 0) {
            EXPECT_EQ(entry.fixedId, table.AtomOf(i)) << "the UI language's id";
        }
        // Entries without a setter leave the value to TEXT.
        if (entry.set != nullptr) continue;
        // Two fresh inputs are used so that the write to one cannot change the answer of the
        // other. The qualified call goes to TEXT itself and skips the input's override.
        INPUTTEXT* input = AddInput();
        INPUTTEXT* base = AddInput();
        VARIANT value = Text("x");
        EXPECT_EQ(base->TEXT::SetProperty(table.AtomOf(i), value), input->SetProperty(table.AtomOf(i), value));
        value.Clear();
    }
}

TEST_F(INPUT_TEXT_TEST, ReadablePropertiesAnswerWhatWasSet) {
    struct CASE {
        const char* set;
        VARIANT (*value)();
        const char* read;
        const char* expected;   // the text read, or the integer as text
    };
    const CASE cases[] = {
        {"value", [] { return Text("abc"); }, "value", "abc"},
        {"value", [] { return Text("abc"); }, "TEXT", "abc"},
        {"VALUE", [] { return Text("xy"); }, "value", "xy"},
        {"VALUE_NO_ONCHANGE", [] { return Text("q"); }, "TEXT", "q"},
        {"MAXLENGTH", [] { return Int(12); }, "MAXLENGTH", "12"},
        {"CURSOR_VISIBLE", [] { return Int(0); }, "CURSOR_VISIBLE", "0"},
        {"CURSOR_VISIBLE", [] { return VARIANT(); }, "CURSOR_VISIBLE", "1"},
        {"value", [] { return Text(""); }, "ISEMPTY", "1"},
        {"value", [] { return Text("a"); }, "ISEMPTY", "0"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " then " + c.read);
        INPUTTEXT* input = AddInput();
        EXPECT_TRUE(Set(*input, Atom(c.set), c.value()));
        VARIANT out;
        ASSERT_TRUE(input->GetProperty(Atom(c.read), out));
        // A property may answer a text or an integer. Both are compared as text, so one `expected`
        // column serves all the cases.
        if (out.GetType() == VT_WTEXT) {
            EXPECT_EQ(c.expected, Narrow(WSTRING::ConstructCopy(out.GetWText())));
        } else {
            ASSERT_EQ(VT_INT, out.GetType());
            EXPECT_EQ(c.expected, std::to_string(out.AsInt()));
        }
        out.Clear();
    }
    // VALUE is read separately, because it answers a model and would fit neither branch of the
    // loop above.
    INPUTTEXT* input = AddInput();
    VARIANT model;
    ASSERT_TRUE(input->GetProperty(ATOM_BT_VALUE_UPPER, model));
    EXPECT_EQ(VT_MODEL, model.GetType()) << "VALUE answers the value model";
    model.Clear();
}

}  // namespace
}  // namespace input_text_test
