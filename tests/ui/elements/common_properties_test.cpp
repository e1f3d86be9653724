// The element base's script interface: its properties, their fallbacks
// for other value types, the double-size rule, the child properties a
// container keeps, and the common methods.
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/model_node.h"
#include "databind/model_path.h"
#include "databind/value_models.h"
#include "graphics/gui.h"
#include "kvcore/implementation/ui_error_log.h"
#include "tests/ui/elements/element_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/common.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace common_properties_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;
using element_test::RECORDING_SCREEN;
using ui_test::AtomValue;
using ui_test::Double;
using ui_test::Int;
using ui_test::Narrow;
using ui_test::Object;
using ui_test::Set;

// RECORDING_ELEMENT answers this member id from its own value field, so the GET and SET methods
// and the SET property can be tested on an element that has something to give.
constexpr uint32_t ATOM_VALUE = 26;

// Builds a list value with one text item per entry, in the given order, for the properties that
// treat a list differently from a single text.
VARIANT List(std::vector<const char*> texts) {
    VARIANT_ARRAY items;
    for (const char* text : texts) items.AddEmpty()->SetString(text);
    return ui_test::List(items);
}

// The property read as an int (-9999 when not answered or not an int).
int32_t GetInt(COMMON& element, uint32_t atom) {
    // A property can answer true and still hand out nil or a text, so the type is checked before
    // AsInt. The int is taken out before Clear, and the result no longer depends on the variant.
    VARIANT out;
    const bool answered = element.GetProperty(atom, out);
    const int32_t value = answered && out.GetType() == VT_INT ? out.AsInt() : -9999;
    out.Clear();
    return value;
}

// Calls the method over the arguments (released afterwards); the results
// are left in `results`.
int32_t Call(COMMON& element, uint32_t atom, std::vector<VARIANT> arguments, VARIANT_ARRAY* results = nullptr) {
    // Arguments and results share this one stack: the arguments take the slots from 0, and the
    // method pushes its results behind them. The return value is the method's own answer, which is
    // a result count such as 0, 1 or 2, or NO_SUCH_METHOD.
    VARIANT_ARRAY stack;
    for (VARIANT& argument : arguments) {
        // The stack gets its copy before the argument is cleared; the other way round the method
        // would see nil.
        stack.AddCopy(argument);
        argument.Clear();
    }
    CALL_ARGS frame(&stack, 0, int32_t(arguments.size()), -1);
    const int32_t answer = element.CallMethod(atom, frame);
    if (results != nullptr) {
        // The first slot after the arguments is the first result. MEASURE with two arguments and
        // two results leaves four slots, and slots 2 and 3 are copied out.
        for (int32_t i = int32_t(arguments.size()); i < stack.GetCount(); ++i) results->AddCopy(stack[i]);
    }
    return answer;
}

// An element that notes its moves, state changes and checked changes, and
// keeps a value property.
class RECORDING_ELEMENT : public COMMON {
public:
    // The log is borrowed and written to without a null check, so the test has to pass a vector of
    // its own.
    RECORDING_ELEMENT(KVUI_LAYER* layer, std::vector<std::string>* log) : COMMON(layer), log_(log) {}
    // The note is written before the base runs, so anything the base call triggers is logged after
    // it. noFollow is passed on but not noted.
    void OnMoved(int32_t dx, int32_t dy, bool noFollow) override {
        log_->push_back("moved " + std::to_string(dx) + "," + std::to_string(dy));
        COMMON::OnMoved(dx, dy, noFollow);
    }
    // The base must still run, because this element is also used as a link in a chain of watchers.
    // Disabling a watched element shows up here as "state 2,0" and enabling it as "state 2,1".
    void OnStateChanged(int32_t kind, int32_t value) override {
        log_->push_back("state " + std::to_string(kind) + "," + std::to_string(value));
        COMMON::OnStateChanged(kind, value);
    }
    // Unlike the two overrides above, this one stops here and does not call the base.
    void OnCheckedChanged() override { log_->push_back("checked"); }
    // Only ATOM_VALUE is answered here. The other members go to the base, so the common properties
    // work on this element as on a plain one.
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (member != ATOM_VALUE) return COMMON::GetProperty(member, out);
        out.SetInt(value);
        return true;
    }
    bool SetProperty(uint32_t member, const VARIANT& newValue) override {
        if (member != ATOM_VALUE) return COMMON::SetProperty(member, newValue);
        // The type is not checked, so tests set this property with ints only.
        value = newValue.AsInt();
        return true;
    }

    // Public so that a test can preset it and read it back without going through the property
    // calls under test.
    int32_t value = 0;

private:
    std::vector<std::string>* log_;
};

// The layer is given the element, and the tests keep the returned pointer only to look at it; they
// do not release it themselves. A parent, when given, is set and attached before the element joins
// the layer.
RECORDING_ELEMENT* AddRecording(KVUI_LAYER& layer, std::vector<std::string>* log, COMMON* parent = nullptr) {
    auto* element = new RECORDING_ELEMENT(&layer, log);
    if (parent != nullptr) {
        element->SetParent(parent);
        element->AttachToElement(parent);
    }
    layer.AddChild(element);
    return element;
}

// A container that arranges its children: it notes SET_CHILD_PROPERTY
// calls and answers GET_CHILD_PROPERTY with the chosen results.
class RECORDING_CONTAINER : public COMMON {
public:
    // Stands in for a parent that lays out its children. Set lastChild to the child under test
    // first, as the log line depends on it.
    explicit RECORDING_CONTAINER(KVUI_LAYER* layer) : COMMON(layer) {}
    // Each set call becomes one line of text, so a test can compare whole calls. Arguments of
    // child, atom 259 and int 120 give "set child atom 259 120". Other members go to the base.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override {
        if (member == ATOM_EL_SET_CHILD_PROPERTY) {
            std::string line = "set";
            for (int32_t i = 0; i < frame.count; ++i) {
                const VARIANT& argument = frame.GetArg(i);
                if (argument.GetType() == VT_OBJECT) {
                    // Compares identity: the log says "child" only when the very element under
                    // test was passed, and "object" for another one.
                    line += argument.GetObject() == lastChild ? " child" : " object";
                } else if (argument.GetType() == VT_ATOM) {
                    line += " atom " + std::to_string(argument.GetAtom());
                } else {
                    line += " " + std::to_string(argument.AsInt());
                }
            }
            calls.push_back(line);
            // No results are pushed, so the answer is 0.
            return 0;
        }
        if (member == ATOM_EL_GET_CHILD_PROPERTY) {
            // The property asked for is the second argument; the first one is not looked at here.
            const VARIANT& property = frame.GetArg(1);
            calls.push_back(std::string(property.GetType() == VT_ATOM ? "get atom " : "get ") +
                            std::to_string(property.GetType() == VT_ATOM ? property.GetAtom() : property.AsInt()));
            // The number returned has to match what was pushed. A test can fill answers with none,
            // one or several values to see how the caller copes with each count.
            for (int32_t answer : answers) frame.stack->PushInt(answer);
            return int32_t(answers.size());
        }
        return COMMON::CallMethod(member, frame);
    }

    // Compared by address only and not owned.
    DYNAMIC_OBJECT* lastChild = nullptr;
    std::vector<std::string> calls;
    std::vector<int32_t> answers;
};

class CommonPropertiesTest : public testing::Test {
protected:
    // The layer comes first because the element is added to it. The screen is a member and so
    // exists before this runs and until after TearDown.
    void SetUp() override {
        layer_ = MakeLayer(400, 300);
        element_ = AddElement(*layer_);
    }
    void TearDown() override {
        layer_->Release();
        // The double-size switch outlives a test. Left on, it would make the next test store 10
        // where it sets 5.
        SetUiDoubleSize(false);
    }

    // Catches what elements ask of the screen, such as focus, hit and map requests. Tests that
    // need to run without a screen do not use this fixture.
    RECORDING_SCREEN screen_;
    KVUI_LAYER* layer_ = nullptr;
    // Reached through the layer and not released on its own in TearDown.
    COMMON* element_ = nullptr;
};

// Runs with double size on, where a given pixel value is stored times two and read back divided by
// two. The stored fields are checked directly as well, since a round trip alone would also pass
// with no scaling at all.
TEST_F(CommonPropertiesTest, PixelValuesDoubleWhenStoredAndHalveWhenRead) {
    SetUiDoubleSize(true);
    // A negative font size is taken by its magnitude and skips the doubling: -12 is stored as 12,
    // while 12 below is stored as 24 and read back as 12.
    EXPECT_TRUE(Set(*element_, ATOM_EL_FONTSIZE, Int(-12)));
    EXPECT_EQ(element_->GetOrMakeFontSettings().size, 12);   // given unscaled
    EXPECT_NE(element_->GetState() & COMMON::OWN_FONTSIZE, 0u);
    Set(*element_, ATOM_EL_FONTSIZE, Int(12));
    EXPECT_EQ(element_->GetOrMakeFontSettings().size, 24);
    EXPECT_EQ(GetInt(*element_, ATOM_EL_FONTSIZE), 12);
    // A text is no size: it stores 0 and also drops the OWN_FONTSIZE bit, so the element no longer
    // counts as having its own font size.
    Set(*element_, ATOM_EL_FONTSIZE, Narrow("big"));
    EXPECT_EQ(element_->GetOrMakeFontSettings().size, 0);
    EXPECT_EQ(element_->GetState() & COMMON::OWN_FONTSIZE, 0u);

    EXPECT_EQ(GetInt(*element_, ATOM_EL_W), -1);   // not set: -1, not halved to 0
    EXPECT_EQ(GetInt(*element_, ATOM_EL_H), -1);
    // An odd number shows that nothing is lost on the way: 101 is stored as 202 and read as 202 /
    // 2 = 101.
    Set(*element_, ATOM_EL_X, Int(101));
    EXPECT_EQ(element_->x, 202);
    EXPECT_EQ(GetInt(*element_, ATOM_EL_X), 101);
    Set(*element_, ATOM_EL_W, Int(-3));
    EXPECT_EQ(element_->w, -6);
    EXPECT_EQ(GetInt(*element_, ATOM_EL_W), -1);   // -6 is no size either
    Set(*element_, ATOM_EL_H, Int(33));
    EXPECT_EQ(element_->h, 66);
    EXPECT_EQ(GetInt(*element_, ATOM_EL_H), 33);
    // Checked in the text options themselves, where 7 is stored as 14.
    Set(*element_, ATOM_EL_TWOLINESIZE, Int(7));
    EXPECT_EQ(element_->GetOrMakeTextOptions().twoLineSize, 14);
}

// Sets properties with values of an unexpected type, or none, and checks which fallback is stored.
// Set has to return true even then: the property is handled although the value is not usable as
// given.
TEST_F(CommonPropertiesTest, OtherValueTypesFallBack) {
    std::vector<std::string> log;
    RECORDING_ELEMENT* moved = AddRecording(*layer_, &log);
    struct CASE {
        const char* what;
        uint32_t atom;
        // A function rather than a value, so each case makes a fresh variant at the moment it is
        // set.
        std::function<VARIANT()> value;
        // Wide enough for flag words, colours and signed fields alike, so one table can compare
        // them all.
        std::function<int64_t()> read;
        int64_t expected;
    };
    COMMON& e = *element_;
    // The cases share one element and run in order, and several need the one before. NOSTRESS -1
    // proves something only because "yes" has just set the bit, and the same goes for ENABLEKEYS
    // nil after 0. FONTASPECT is a percentage kept in 1/65536 parts: 80 * 65536 / 100 = 52428.8,
    // stored as 52428. LEADING is multiplied by 1000 to compare as a whole number.
    const CASE cases[] = {
        {"DEFFOCUS text", ATOM_EL_DEFFOCUS, [] { return Narrow("x"); }, [&] { return e.defFocus; }, 100},
        {"DEFFOCUS int", ATOM_EL_DEFFOCUS, [] { return Int(7); }, [&] { return e.defFocus; }, 7},
        {"Z text", ATOM_EL_Z, [] { return Narrow("a"); }, [&] { return e.z; }, 10},
        {"NOSTRESS 0", ATOM_EL_NOSTRESS, [] { return Int(0); }, [&] { return e.GetState() & COMMON::NOSTRESS; }, 0},
        {"NOSTRESS yes", ATOM_EL_NOSTRESS, [] { return Narrow("yes"); },
         [&] { return e.GetState() & COMMON::NOSTRESS; }, COMMON::NOSTRESS},
        {"NOSTRESS -1", ATOM_EL_NOSTRESS, [] { return Int(-1); }, [&] { return e.GetState() & COMMON::NOSTRESS; }, 0},
        {"ENABLEKEYS 0", ATOM_EL_ENABLEKEYS, [] { return Int(0); },
         [&] { return e.GetState() & COMMON::KEYS_DISABLED; }, COMMON::KEYS_DISABLED},
        {"ENABLEKEYS nil", ATOM_EL_ENABLEKEYS, [] { return VARIANT(); },
         [&] { return e.GetState() & COMMON::KEYS_DISABLED; }, 0},
        {"NONCYCLICFOCUS nil", ATOM_EL_NONCYCLICFOCUS, [] { return VARIANT(); },
         [&] { return e.GetDisplay() & COMMON::NONCYCLICFOCUS; }, COMMON::NONCYCLICFOCUS},
        {"NONCYCLICFOCUS 0", ATOM_EL_NONCYCLICFOCUS, [] { return Int(0); },
         [&] { return e.GetDisplay() & COMMON::NONCYCLICFOCUS; }, 0},
        {"CLIPSTYLE Ellipse", ATOM_EL_CLIPSTYLE, [] { return Narrow("Ellipse"); },
         [&] { return (e.GetOrMakeTextOptions().flags & ELEMENT_TEXT_OPTIONS::CLIPSTYLE_MASK) >> 4; }, 3},
        {"CLIPSTYLE middle", ATOM_EL_CLIPSTYLE, [] { return Narrow("middle"); },
         [&] { return (e.GetOrMakeTextOptions().flags & ELEMENT_TEXT_OPTIONS::CLIPSTYLE_MASK) >> 4; }, 0},
        {"CLIPSTYLE RIGHT", ATOM_EL_CLIPSTYLE, [] { return Narrow("RIGHT"); },
         [&] { return (e.GetOrMakeTextOptions().flags & ELEMENT_TEXT_OPTIONS::CLIPSTYLE_MASK) >> 4; }, 2},
        {"MINASPECT text", ATOM_EL_MINASPECT, [] { return Narrow("x"); }, [&] { return e.GetOrMakeTextOptions().minAspect; }, 50},
        {"LEADING nil", ATOM_EL_LEADING, [] { return VARIANT(); },
         [&] { return int64_t(e.GetOrMakeTextOptions().leading * 1000); }, 1000},
        {"LEADING 1.5", ATOM_EL_LEADING, [] { return Double(1.5); },
         [&] { return int64_t(e.GetOrMakeTextOptions().leading * 1000); }, 1500},
        {"FONTASPECT 80", ATOM_EL_FONTASPECT, [] { return Int(80); }, [&] { return e.GetOrMakeFontSettings().aspect; }, 52428},
        {"FONTBOLD nil", ATOM_EL_FONTBOLD, [] { return VARIANT(); },
         [&] { return e.GetOrMakeTextOptions().flags & ELEMENT_TEXT_OPTIONS::FONTBOLD; }, ELEMENT_TEXT_OPTIONS::FONTBOLD},
        {"TWOLINESMALL 7", ATOM_EL_TWOLINESMALL, [] { return Int(7); },
         [&] { return e.GetOrMakeTextOptions().flags & ELEMENT_TEXT_OPTIONS::TWOLINESMALL_MASK; }, 3},
        {"COLOR3 text", ATOM_EL_COLOR3, [] { return Narrow("red"); }, [&] { return e.color3; }, 0x8410},
        {"HUESHIFT text", ATOM_EL_HUESHIFT, [] { return Narrow("x"); }, [&] { return e.hueShift; }, 0},
        {"FOCUSPHASE text", ATOM_EL_FOCUSPHASE, [] { return Narrow("x"); }, [&] { return e.focusPhase; }, 0},
        {"RAWKEY ENTER", ATOM_EL_RAWKEY, [] { return Narrow("ENTER"); }, [&] { return e.rawKey; }, 13},
        {"RAWKEY atom", ATOM_EL_RAWKEY, [] { return AtomValue(GetGlobalAtomTable()->Intern("ESC", false)); },
         [&] { return e.rawKey; }, 27},
        {"RAWKEY double", ATOM_EL_RAWKEY, [] { return Double(3.0); }, [&] { return e.rawKey; }, 0},
    };
    for (const CASE& c : cases) {
        // The setting must come before read, which looks at the element as it is at that moment.
        EXPECT_TRUE(Set(e, c.atom, c.value())) << c.what;
        EXPECT_EQ(c.read(), c.expected) << c.what;
    }

    // Z changes move the element; its current value moves nothing.
    Set(*moved, ATOM_EL_Z, Int(30));
    Set(*moved, ATOM_EL_Z, Int(30));
    // The text falls back to 10, so this goes from 30 to 10 and is a move, while the next one
    // finds 10 already there. Four sets therefore give two notes, both with 0,0 because a new z
    // shifts neither x nor y.
    Set(*moved, ATOM_EL_Z, Narrow("a"));
    Set(*moved, ATOM_EL_Z, Narrow("a"));
    EXPECT_EQ(log, (std::vector<std::string>{"moved 0,0", "moved 0,0"}));
}

// The effect byte can be set by words, and setting or clearing the disabled colour also changes
// it, so the colour is tested after the effects.
TEST_F(CommonPropertiesTest, DisabledColourAndItsEffect) {
    const struct {
        std::function<VARIANT()> value;
        // decrease_opacity shows up as 0x80 beside the mode in the low bits: greyscale gives 0x83
        // and replace gives 0x82. Two modes in one text are not combined, as "overlay replace"
        // ends as plain 2. A value that is neither text nor list gives 0.
        uint8_t effect;
    } effects[] = {
        {[] { return Narrow("greyscale, decrease_opacity"); }, 0x83},
        {[] { return Narrow("none"); }, 0},
        {[] { return Narrow("overlay replace"); }, 2},
        {[] { return List({"replace", "decrease_opacity"}); }, 0x82},
        {[] { return Int(3); }, 0},
    };
    for (const auto& c : effects) {
        // Cleared in each round, so the DIRTY check below can be met only by the set of this
        // round.
        element_->ClearStateBits(COMMON::DIRTY);
        Set(*element_, ATOM_EL_DISABLED_COLOR_EFFECT, c.value());
        EXPECT_EQ(element_->disabledEffect, c.effect);
        EXPECT_NE(element_->GetState() & COMMON::DIRTY, 0u);
    }
    // The last round left the effect at 0. Giving a colour raises it to 1 and marks the colour as
    // set.
    Set(*element_, ATOM_EL_DISABLEDCOLOR, Int(0xF800));
    EXPECT_EQ(element_->disabledColor, 0xF800);
    EXPECT_EQ(element_->disabledColorSet, 1);
    EXPECT_EQ(element_->disabledEffect, 1);
    // Nil takes the colour back: the set mark goes to 0, and the effect becomes 0x83, the same as
    // greyscale with decrease_opacity.
    Set(*element_, ATOM_EL_DISABLEDCOLOR, VARIANT());
    EXPECT_EQ(element_->disabledColorSet, 0);
    EXPECT_EQ(element_->disabledEffect, 0x83);
}

TEST_F(CommonPropertiesTest, AlphaLevelsAndInheriting) {
    // Under a layer "inherit" keeps the own level.
    element_->SetAlphaLevel(20);
    // There is no parent element to take a level from, so the inherited flag is set but the level
    // stays 20.
    Set(*element_, ATOM_EL_ALPHA, AtomValue(ATOM_EL_INHERIT));
    EXPECT_NE(element_->GetDisplay() & COMMON::ALPHA_INHERITED, 0u);
    EXPECT_EQ(element_->GetDisplay() & COMMON::ALPHA_MASK, 20u);

    // Under an element it takes the parent's level and makes it followed.
    element_->SetAlphaInherited(false);
    // The element goes back to a level of its own, 16, which differs from the 20 above, so the
    // child can only have got it from here.
    element_->SetAlphaLevel(16);
    COMMON* child = AddElement(*layer_, element_);
    Set(*child, ATOM_EL_ALPHA, AtomValue(ATOM_EL_INHERIT));
    EXPECT_EQ(child->GetDisplay() & COMMON::ALPHA_MASK, 16u);
    // The flag sits on the parent, not on the child: it marks that a later SetAlphaLevel has to be
    // passed on, as the change to 8 shows.
    EXPECT_NE(element_->GetDisplay() & COMMON::ALPHA_FOLLOWED, 0u);
    element_->SetAlphaLevel(8);
    EXPECT_EQ(child->GetDisplay() & COMMON::ALPHA_MASK, 8u);

    // A fraction is scaled by 32, as a number or as text: 0.5 gives 16 and "0.25" gives 8. 2.5
    // gives 80, and 80 & 63 is 16. Nil means the full 32, and an int is taken as the level itself.
    const struct {
        std::function<VARIANT()> value;
        uint32_t level;
    } levels[] = {
        {[] { return Double(0.5); }, 16},
        {[] { return Narrow("0.25"); }, 8},
        {[] { return Double(2.5); }, 16},   // 80 keeps its low 6 bits
        {[] { return VARIANT(); }, 32},
        {[] { return Int(12); }, 12},
    };
    for (const auto& c : levels) {
        Set(*child, ATOM_EL_ALPHA, c.value());
        EXPECT_EQ(child->GetDisplay() & COMMON::ALPHA_MASK, c.level);
        // An explicit level ends the inheriting, so the very first round has to clear the flag
        // that the child got above.
        EXPECT_EQ(child->GetDisplay() & COMMON::ALPHA_INHERITED, 0u);
    }
}

// The word "next" adds one to a counter shared by the whole program and "prev" takes one off. The
// counter is not tied to an element, which is why three elements are numbered in turn.
TEST_F(CommonPropertiesTest, FocusIndexNumbersFromTheProgramWideCounter) {
    COMMON* second = AddElement(*layer_);
    COMMON* third = AddElement(*layer_);
    // Reads the stored attribute itself; -1 stands for a missing one or one that is not an int.
    auto cell = [](COMMON* element) {
        const VARIANT* value = element->FindAttr(ATOM_EL_FOCUSINDEX);
        return value != nullptr && value->GetType() == VT_INT ? value->AsInt() : -1;
    };
    // An explicit number also sets the counter, so the test does not depend on what earlier tests
    // left in it. From 5 the two "next" settings give 6 and 7.
    Set(*element_, ATOM_EL_FOCUSINDEX, Int(5));
    Set(*second, ATOM_EL_FOCUSINDEX, Narrow("next"));
    Set(*third, ATOM_EL_FOCUSINDEX, Narrow("next"));
    EXPECT_EQ(cell(element_), 5);
    EXPECT_EQ(cell(second), 6);
    EXPECT_EQ(cell(third), 7);
    // Counts down from the counter, not from the element's own 5: 7 - 1 = 6.
    Set(*element_, ATOM_EL_FOCUSINDEX, Narrow("prev"));
    EXPECT_EQ(cell(element_), 6);
    // Another word takes the counter as it stands, so this element gets 6 again and the counter
    // does not move.
    Set(*second, ATOM_EL_FOCUSINDEX, Narrow("x"));
    EXPECT_EQ(cell(second), 6);
    EXPECT_EQ(GetFocusIndexCounter(), 6);
    // A list is neither a number nor a word: the attribute is removed, although it held 7, and the
    // counter stays at 6.
    Set(*third, ATOM_EL_FOCUSINDEX, List({"next"}));
    EXPECT_EQ(third->FindAttr(ATOM_EL_FOCUSINDEX), nullptr);
    EXPECT_EQ(GetFocusIndexCounter(), 6);
}

TEST_F(CommonPropertiesTest, AlignmentKeywordsTouchOnlyTheirBits) {
    // Has to exist before the int alignment below is set, so that the error is caught here.
    element_test::UI_ERROR_CAPTURE errors;

    Set(*element_, ATOM_EL_ALIGN, Narrow("right"));
    Set(*element_, ATOM_EL_VALIGN, Narrow("bottom"));
    // Taken after both alignments were set once, so bits which those calls may raise are already
    // part of it. From here on the cases may change nothing outside the two masks.
    const uint32_t others = element_->GetState() & ~(COMMON::ALIGN_MASK | COMMON::VALIGN_MASK);
    struct CASE {
        uint32_t atom;
        std::function<VARIANT()> value;
        uint32_t align;
        uint32_t valign;
    };
    // Each case starts from the state the last one left, and the expected pair shows both axes
    // after it. Both stay at 2 after "stretch", "baseline" gives 3 for the vertical axis only, and
    // the int 2 is not taken as a value but resets the horizontal axis to 0.
    const CASE cases[] = {
        {ATOM_EL_ALIGN, [] { return Narrow("stretch"); }, 2, 2},
        {ATOM_EL_VALIGN, [] { return Narrow("stretch"); }, 2, 2},
        {ATOM_EL_VALIGN, [] { return Narrow("baseline"); }, 2, 3},
        {ATOM_EL_ALIGN, [] { return Narrow("center"); }, 1, 3},
        {ATOM_EL_ALIGN, [] { return Int(2); }, 0, 3},
        {ATOM_EL_VALIGN, [] { return Narrow("top"); }, 0, 0},
    };
    for (const CASE& c : cases) {
        Set(*element_, c.atom, c.value());
        EXPECT_EQ((element_->GetState() & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT, c.align);
        EXPECT_EQ((element_->GetState() & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT, c.valign);
        EXPECT_EQ(element_->GetState() & ~(COMMON::ALIGN_MASK | COMMON::VALIGN_MASK), others);
    }
    // Only the int case reports an error; the words, "stretch" included, pass without one.
    ASSERT_EQ(errors.boxes.size(), 1u);
    EXPECT_NE(errors.boxes[0].find(u"Invalid (v)align data. Should be string type."), std::u16string::npos);
}

// Int models under "hue" and "veil" for the model paths.
class HueModelTest : public CommonPropertiesTest, public MODEL_PATH_REGISTRY {
protected:
    // The base fixture runs first so that element_ exists. The registry in place before is kept,
    // because it is shared and must be put back.
    void SetUp() override {
        CommonPropertiesTest::SetUp();
        previous_ = SetModelPathRegistry(this);
    }
    void TearDown() override {
        // The order matters: the bindings are removed while the element is still alive, then the
        // old registry returns, and only then does the base release the layer with the element.
        GetPropertyBindings()->RemoveElement(element_);
        SetModelPathRegistry(previous_);
        CommonPropertiesTest::TearDown();
    }
    bool IsAvailable() override { return true; }
    // A path exists exactly when GetModel finds something for it, so the two answers cannot
    // disagree.
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return GetModel(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        // The root is built anew for each lookup. Its entries are cleared before it goes out of
        // scope, because both models are members of the fixture and have to outlive it.
        MODEL_NODE root;
        root.SetChild(&hue, "hue");
        root.SetChild(&veil, "veil");
        IMODEL* model = root.GetMember(kind, path, length);
        root.ClearEntries();
        return model;
    }

    INT_VALUE_MODEL hue;
    INT_VALUE_MODEL veil;
    MODEL_PATH_REGISTRY* previous_ = nullptr;
};

TEST_F(HueModelTest, HueShiftWrapsAndFollowsItsModel) {
    struct CASE {
        int32_t given;
        int32_t stored;
    };
    // Values wrap in steps of 200 into the range -100 to 99: 250 - 200 = 50, -150 + 200 = 50 and
    // -101 + 200 = 99. The upper end is open, so 99 stays while 100 becomes -100.
    const CASE cases[] = {{250, 50}, {-150, 50}, {99, 99}, {100, -100}, {-101, 99}, {0, 0}};
    for (const CASE& c : cases) {
        Set(*element_, ATOM_EL_HUESHIFT, Int(c.given));
        EXPECT_EQ(element_->hueShift, c.stored) << c.given;
    }
    Set(*element_, ATOM_EL_HUESHIFT, Int(250));
    // 250 is stored as 50, and so is -150. The comparison is made on the wrapped value, so the
    // second set changes nothing and must not mark the element dirty.
    element_->ClearStateBits(COMMON::DIRTY);
    Set(*element_, ATOM_EL_HUESHIFT, Int(-150));   // the same shift
    EXPECT_EQ(element_->GetState() & COMMON::DIRTY, 0u);
    Set(*element_, ATOM_EL_HUESHIFT, Int(10));
    EXPECT_NE(element_->GetState() & COMMON::DIRTY, 0u);

    hue.Set(150);
    Set(*element_, ATOM_EL_HUEMODEL, Narrow("hue"));
    // Subscribing is what connects the binding made by the path to the model. The value then runs
    // through the same wrapping: 150 arrives as -50, and 170 later as -30 without another set.
    element_->SubscribeBindings();
    EXPECT_EQ(element_->hueShift, -50);
    hue.Set(170);
    EXPECT_EQ(element_->hueShift, -30);

    // The model gives an int, which is taken as a level and not as a fraction, so 1 is level 1 and
    // not 32.
    veil.Set(1);
    Set(*element_, ATOM_EL_ALPHAMODEL, Narrow("veil"));
    element_->SubscribeBindings();
    EXPECT_EQ(element_->GetDisplay() & COMMON::ALPHA_MASK, 1u);

    // A path that leads to no model still removes the old binding. It is looked up under HUESHIFT,
    // the property being driven, not under HUEMODEL.
    Set(*element_, ATOM_EL_HUEMODEL, Narrow("nowhere"));
    EXPECT_EQ(GetPropertyBindings()->Find(element_, ATOM_EL_HUESHIFT), nullptr);
    // With the binding gone, the change does not arrive and the last shift of -30 remains.
    hue.Set(20);
    EXPECT_EQ(element_->hueShift, -30);
    // A value that is no text has the same effect as an unknown path: the alpha binding is
    // dropped.
    Set(*element_, ATOM_EL_ALPHAMODEL, Int(1));
    EXPECT_EQ(GetPropertyBindings()->Find(element_, ATOM_EL_ALPHA), nullptr);
}

// The watcher gets the state changes of the element it watches, which means attaching to it. The
// test then tries to close a loop and finally to detach.
TEST_F(CommonPropertiesTest, WatchStateAttachesToAnotherElement) {
    std::vector<std::string> log;
    RECORDING_ELEMENT* watcher = AddRecording(*layer_, &log);
    COMMON* watched = AddElement(*layer_);
    Set(*watcher, ATOM_EL_WATCHSTATE, Object(watched));
    EXPECT_EQ(watcher->GetAttached(), watched);
    Call(*watched, ATOM_EL_DISABLE, {});
    EXPECT_EQ(log, (std::vector<std::string>{"state 2,0"}));

    // Watching back would send every change round without end: refused.
    COMMON* middle = AddElement(*layer_);
    Set(*middle, ATOM_EL_WATCHSTATE, Object(watcher));
    EXPECT_EQ(middle->GetAttached(), watcher);
    // middle watches watcher and watcher watches watched, so this link would close a ring of
    // three. The check therefore has to follow the whole chain and not just the direct neighbour.
    Set(*watched, ATOM_EL_WATCHSTATE, Object(middle));
    EXPECT_EQ(watched->GetAttached(), nullptr);
    // The shortest ring, an element watching itself, is refused in the same way.
    Set(*watched, ATOM_EL_WATCHSTATE, Object(watched));
    EXPECT_EQ(watched->GetAttached(), nullptr);
    // The refused links must not harm the existing one: the watcher still gets the change, and
    // exactly once.
    Call(*watched, ATOM_EL_ENABLE, {});
    EXPECT_EQ(log, (std::vector<std::string>{"state 2,0", "state 2,1"}));

    // A layer is not accepted as something to watch, but setting it ends the old attachment. The
    // disable that follows adds no note, so the log stays at two.
    Set(*watcher, ATOM_EL_WATCHSTATE, Object(layer_));
    EXPECT_EQ(watcher->GetAttached(), nullptr);
    Call(*watched, ATOM_EL_DISABLE, {});
    EXPECT_EQ(log.size(), 2u);
}

// Layout properties of a child belong to the parent that arranges it. The child only forwards them
// as method calls, both when they are set and when they are read.
TEST_F(CommonPropertiesTest, ChildPropertiesGoToTheArrangingParent) {
    auto* container = new RECORDING_CONTAINER(layer_);
    layer_->AddChild(container);
    COMMON* child = AddElement(*layer_, container);
    container->lastChild = child;

    // Returns true because the property was handled, even though the value went to the container.
    EXPECT_TRUE(Set(*child, ATOM_EL_DESIRED_W, Int(120)));
    EXPECT_TRUE(Set(*child, ATOM_EL_CAN_SHRINK, Int(1)));
    EXPECT_EQ(container->calls,
              (std::vector<std::string>{"set child atom 259 120", "set child atom 268 1"}));
    EXPECT_EQ(child->w, -1);   // the element keeps none of them

    container->calls.clear();
    // Exactly one result is what a read needs; it becomes the value of the property.
    container->answers = {3};
    EXPECT_EQ(GetInt(*child, ATOM_EL_FLEX), 3);
    container->answers = {4, 5};
    VARIANT out;
    // A marker value: if it is still 77 after the read, the property did not write to it.
    out.SetInt(77);
    EXPECT_TRUE(child->GetProperty(ATOM_EL_FLEX, out));
    EXPECT_EQ(out.AsInt(), 77);   // two results: left as it was
    // No result at all also leaves the value alone, yet the read still counts as answered.
    container->answers = {};
    EXPECT_TRUE(child->GetProperty(ATOM_EL_POSITION, out));
    EXPECT_EQ(out.AsInt(), 77);
    // Each read asks the container again, two for FLEX and one for POSITION, so the child keeps no
    // copy of an answer.
    EXPECT_EQ(container->calls, (std::vector<std::string>{"get atom 265", "get atom 265", "get atom 267"}));
}

// Checks the on/off properties bit by bit, in the display word or the state word.
TEST_F(CommonPropertiesTest, SwitchesSetTheirBits) {
    struct CASE {
        const char* what;
        uint32_t atom;
        std::function<VARIANT()> value;
        bool display;   // else the state word
        uint32_t bit;
        bool on;
    };
    // One element runs through all cases, so each case that expects a cleared bit follows one that
    // set it, as NOSOUND 0 follows NOSOUND nil. DEFPHASEUSEDEFCOLOR and OVERMAPLAYER turn on even
    // with 0, since their value does not matter.
    const CASE cases[] = {
        {"USEFOCUS 1", ATOM_EL_USEFOCUS, [] { return Int(1); }, true, COMMON::USEFOCUS, true},
        {"NOSOUND nil", ATOM_EL_NOSOUND, [] { return VARIANT(); }, true, COMMON::NOSOUND, true},
        {"NOSOUND 0", ATOM_EL_NOSOUND, [] { return Int(0); }, true, COMMON::NOSOUND, false},
        {"USE_SEPARATED_SAFETY_MODE", ATOM_EL_USE_SEPARATED_SAFETY_MODE, [] { return Int(1); }, true,
         COMMON::USE_SEPARATED_SAFETY_MODE, true},
        {"FIXEDWIDTHNUMBERS", ATOM_EL_FIXEDWIDTHNUMBERS, [] { return Int(1); }, true, COMMON::FIXEDWIDTHNUMBERS, true},
        {"RESIZE_BMP nil", ATOM_EL_RESIZE_BMP, [] { return VARIANT(); }, true, COMMON::RESIZE_BMP, true},
        {"PHASE int", ATOM_EL_PHASE, [] { return Int(2); }, true, COMMON::OWN_PHASE, true},
        {"PHASE text", ATOM_EL_PHASE, [] { return Narrow("2"); }, true, COMMON::OWN_PHASE, false},
        {"DONTSHOWFOCUS", ATOM_EL_DONTSHOWFOCUS, [] { return VARIANT(); }, false, COMMON::DONTSHOWFOCUS, true},
        {"SHOWFOCUS", ATOM_EL_SHOWFOCUS, [] { return VARIANT(); }, false, COMMON::DONTSHOWFOCUS, false},
        {"DRAGABLE 1", ATOM_EL_DRAGABLE, [] { return Int(1); }, false, COMMON::DRAGABLE, true},
        {"DRAGABLE 0", ATOM_EL_DRAGABLE, [] { return Int(0); }, false, COMMON::DRAGABLE, false},
        {"VRTEXT text", ATOM_EL_VRTEXT, [] { return Narrow("go"); }, false, COMMON::VRCAPABLE, true},
        {"VRTEXT nil", ATOM_EL_VRTEXT, [] { return VARIANT(); }, false, COMMON::VRCAPABLE, false},
        {"SELECTABLE nil", ATOM_EL_SELECTABLE, [] { return VARIANT(); }, false, COMMON::SELECTABLE, true},
        {"NONSELECTABLE", ATOM_EL_NONSELECTABLE, [] { return Int(1); }, false, COMMON::SELECTABLE, false},
        {"DEFPHASEUSEDEFCOLOR", ATOM_EL_DEFPHASEUSEDEFCOLOR, [] { return Int(0); }, false,
         COMMON::DEFPHASEUSEDEFCOLOR, true},
        {"OVERMAPLAYER", ATOM_EL_OVERMAPLAYER, [] { return Int(0); }, false, COMMON::OVERMAPLAYER, true},
    };
    for (const CASE& c : cases) {
        EXPECT_TRUE(Set(*element_, c.atom, c.value())) << c.what;
        const uint32_t word = c.display ? element_->GetDisplay() : element_->GetState();
        EXPECT_EQ((word & c.bit) != 0, c.on) << c.what;
    }
    EXPECT_EQ(element_->phase, 0);   // PHASE as a text gives phase 0
    // OVERMAPLAYER also tells the screen, and it is the last case. A case added behind it that
    // logs to the screen would break this check.
    EXPECT_EQ(screen_.log.back(), "map " + std::to_string(element_->GetNameAtom()));
}

TEST_F(CommonPropertiesTest, UnknownPropertiesAndMethodsAreNotHandled) {
    // The word becomes a real atom, so the lookup fails because the element has no such member and
    // not because the id is invalid.
    const uint32_t unknown = GetGlobalAtomTable()->Intern("NO_SUCH_WORD_HERE", false);
    EXPECT_FALSE(Set(*element_, unknown, Int(1)));
    VARIANT out;
    EXPECT_FALSE(element_->GetProperty(unknown, out));
    EXPECT_EQ(Call(*element_, unknown, {}), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    // BLENDRELPOS is the layers' own.
    EXPECT_EQ(Call(*element_, ATOM_EL_BLENDRELPOS, {Int(1), Int(1), Int(1)}), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    EXPECT_EQ(element_->GetBlendChannel(0), nullptr);
}

// Selecting something already selected is no change, so two calls give one note. The same holds
// for deselecting.
TEST_F(CommonPropertiesTest, SelectingCallsTheCheckedChangeOnce) {
    std::vector<std::string> log;
    RECORDING_ELEMENT* element = AddRecording(*layer_, &log);
    EXPECT_EQ(Call(*element, ATOM_EL_SELECT, {}), 0);
    EXPECT_EQ(Call(*element, ATOM_EL_SELECT, {}), 0);
    EXPECT_NE(element->GetState() & COMMON::SELECTED, 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"checked"}));
    Call(*element, ATOM_EL_DESELECT, {});
    Call(*element, ATOM_EL_DESELECT, {});
    EXPECT_EQ(element->GetState() & COMMON::SELECTED, 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"checked", "checked"}));
}

TEST_F(CommonPropertiesTest, MethodsAnswerIntoVariablesAndResults) {
    std::vector<std::string> log;
    RECORDING_ELEMENT* element = AddRecording(*layer_, &log);
    element->value = 42;
    // Lets methods find variables by name. It is local to the test, so the layer has to let go of
    // it before the test ends.
    KVUI_NAMESPACE space(nullptr);
    layer_->SetNamespace(&space);
    UI_VARIABLE* result = UI_VARIABLE::Create(VARIANT());
    result->SetName("result");
    space.AddChild(result);

    VARIANT_ARRAY results;
    // GET answers twice: it writes 42 into the variable named by the argument and also pushes it
    // as a result, hence the return value 1.
    EXPECT_EQ(Call(*element, ATOM_EL_GET, {Narrow("result")}, &results), 1);
    EXPECT_EQ(result->GetValue().AsInt(), 42);
    ASSERT_EQ(results.GetCount(), 1);
    EXPECT_EQ(results[0].AsInt(), 42);

    UI_VARIABLE* flag = UI_VARIABLE::Create(VARIANT());
    // Here the variable is given as an object, which needs no name and no namespace. The answer
    // goes only into the variable, so there are no results.
    EXPECT_EQ(Call(*element, ATOM_EL_ISENABLED, {Object(flag)}), 0);
    EXPECT_EQ(flag->GetValue().AsInt(), 1);
    Set(*element, ATOM_EL_FONTSIZE, Int(14));
    Call(*element, ATOM_EL_GETFONTSIZE, {Object(flag)});
    EXPECT_EQ(flag->GetValue().AsInt(), 14);
    Call(*element, ATOM_EL_ISFOCUSED, {Object(flag)});
    EXPECT_EQ(flag->GetValue().AsInt(), 0);
    Call(*element, ATOM_EL_ISENABLED, {Narrow("nothing")});   // no variable: nothing happens
    flag->Release();

    EXPECT_EQ(Call(*element, ATOM_EL_SET, {Int(9)}), 0);
    EXPECT_EQ(element->value, 9);
    // SET works as a property too, and both ways end in the element's own value.
    Set(*element, ATOM_EL_SET, Int(10));
    EXPECT_EQ(element->value, 10);

    VARIANT_ARRAY measured;
    EXPECT_EQ(Call(*element, ATOM_EL_MEASURE, {Int(50), Int(20)}, &measured), 2);
    ASSERT_EQ(measured.GetCount(), 2);
    EXPECT_EQ(measured[0].AsInt(), 0);   // no maximum: the base element measures 0 x 0
    EXPECT_EQ(measured[1].AsInt(), 0);

    Call(*element, ATOM_EL_SETFOCUS, {});
    Call(*element, ATOM_EL_SIMULATEHIT, {});
    const std::string name = std::to_string(element->GetNameAtom());
    // The whole log is compared, so no earlier step in this test may have reached the screen.
    EXPECT_EQ(screen_.log, (std::vector<std::string>{"setfocus " + name, "hit " + name}));
    // TearDown releases the layer only after the local namespace is gone, so the layer must not
    // point to it any more.
    layer_->SetNamespace(nullptr);
}

// A plain TEST, so there is no recording screen and the layer has to be released by hand. Both
// calls are known methods that answer 0, but the focus bit must stay off.
TEST(CommonMethodsWithoutScreen, FocusAndHitDoNothing) {
    KVUI_LAYER* layer = MakeLayer(100, 100);
    COMMON* element = AddElement(*layer);
    EXPECT_EQ(Call(*element, ATOM_EL_SETFOCUS, {}), 0);
    EXPECT_EQ(Call(*element, ATOM_EL_SIMULATEHIT, {}), 0);
    EXPECT_EQ(element->GetState() & COMMON::FOCUSED, 0u);
    layer->Release();
}

TEST_F(CommonPropertiesTest, NodesByTagNameListTheSubtreeInLayerOrder) {
    // SetTag is handed the address of these ids. Being static, they remain valid after the test
    // body, until TearDown releases the layer with the tagged elements.
    static uint32_t textTag = GetGlobalAtomTable()->Intern("TEXT", false);
    static uint32_t iconTag = GetGlobalAtomTable()->Intern("ICON", false);
    // The tree covers one reason each for being found or left out: a direct child, an element
    // outside the subtree, a child with another tag, a grandchild, and an element that lives on a
    // sub layer.
    COMMON* inside = AddElement(*layer_, element_);
    COMMON* outside = AddElement(*layer_);
    COMMON* icon = AddElement(*layer_, element_);
    COMMON* deeper = AddElement(*layer_, inside);
    KVUI_LAYER* subLayer = MakeLayer(50, 50);
    layer_->AddChild(subLayer);
    COMMON* inSubLayer = AddElement(*subLayer);
    // The element stays in the sub layer but now has element_ as its parent. It is expected in the
    // result, so belonging is decided by the parent chain and not by the layer.
    inSubLayer->SetParent(element_);
    for (COMMON* tagged : {inside, outside, deeper, inSubLayer}) tagged->SetTag(&textTag);
    icon->SetTag(&iconTag);
    element_->SetTag(&textTag);   // the element itself is not its own node

    // Unpacks the one list object a call should answer with, keeping its order, so that results
    // can be compared as plain pointers.
    auto names = [](VARIANT_ARRAY& results) {
        std::vector<DYNAMIC_OBJECT*> found;
        if (results.GetCount() != 1 || results[0].GetType() != VT_OBJECT) return found;
        auto* list = static_cast<ARRAY_OBJECT*>(results[0].GetObject());
        EXPECT_EQ(list->GetKind(), 6u);
        for (int32_t i = 0; i < list->GetCount(); ++i) found.push_back(list->GetItems()[i].GetObject());
        return found;
    };
    VARIANT_ARRAY results;
    // The lower-case name finds the elements tagged TEXT, so case does not matter.
    EXPECT_EQ(Call(*element_, ATOM_EL_GET_NODES_BY_TAG_NAME, {Narrow("text")}, &results), 1);
    EXPECT_EQ(names(results), (std::vector<DYNAMIC_OBJECT*>{inside, deeper, inSubLayer}));

    // A value that is no text and a name no element carries both still answer with a list, only an
    // empty one.
    const std::vector<std::function<VARIANT()>> emptyCalls = {
        [] { return Int(5); }, [] { return Narrow("NOTAG_HERE"); }};
    for (const auto& argument : emptyCalls) {
        VARIANT_ARRAY none;
        EXPECT_EQ(Call(*element_, ATOM_EL_GET_NODES_BY_TAG_NAME, {argument()}, &none), 1);
        EXPECT_TRUE(names(none).empty());
    }
    VARIANT_ARRAY two;
    // The method wants exactly one name; with two the list is empty even though the name itself
    // would match.
    Call(*element_, ATOM_EL_GET_NODES_BY_TAG_NAME, {Narrow("TEXT"), Narrow("TEXT")}, &two);
    EXPECT_TRUE(names(two).empty());
    // Gives the element back to its own layer before TearDown releases the tree.
    inSubLayer->SetParent(subLayer);
}


// Every entry of the element base's table, in table order: its name keeps
// the UI language's id, and a value set through SetProperty reaches what
// the entry stands for; a readable entry answers.
TEST_F(CommonPropertiesTest, EveryTableEntryTakesItsValue) {
    auto* container = new RECORDING_CONTAINER(layer_);
    layer_->AddChild(container);
    COMMON* other = AddElement(*layer_);
    using C = COMMON;
    auto state = [](C& e, uint32_t bit) { return (e.GetState() & bit) != 0; };
    auto display = [](C& e, uint32_t bit) { return (e.GetDisplay() & bit) != 0; };
    // True when the value was kept as an attribute under the property's name, for properties with
    // no field or bit to look at.
    auto attr = [](C& e, const char* name) {
        return e.FindAttr(GetGlobalAtomTable()->Intern(name, false)) != nullptr;
    };
    // An element without text options yields the defaults, so a failed setting makes the check
    // false instead of reading through null. Reading here also creates no options as a side
    // effect.
    auto options = [](C& e) { return e.GetTextOptions() != nullptr ? *e.GetTextOptions() : ELEMENT_TEXT_OPTIONS(); };
    auto toChild = [&container](C&) { return !container->calls.empty(); };
    auto any = [](C&) { return true; };   // a binding to no model: only taken
    const VARIANT none;
    struct CASE {
        const char* name;
        VARIANT value;   // nil for a flag
        // Run after the set on the same element. Where it also reads the property back, both
        // directions are covered.
        std::function<bool(C&)> holds;
        bool readOnly;
    };
    // Order and number must match the property table, because the loop pairs both by index: a
    // property added to the table needs its case at the same place here. Values are picked to
    // leave a visible trace, as FONTASPECT 50, which is stored as 50 * 65536 / 100 = 32768.
    const CASE cases[] = {
        {"VISIBLE", Int(0), [&](C& e) { return !state(e, C::SHOWN); }, false},
        {"ENABLE", Int(0), [&](C& e) { return !state(e, C::ENABLED); }, false},
        {"DISABLE", none, [&](C& e) { return !state(e, C::ENABLED); }, false},
        {"USEFOCUS", Int(1), [&](C& e) { return display(e, C::USEFOCUS) && GetInt(e, ATOM_EL_USEFOCUS) == 1; }, false},
        {"NONCYCLICFOCUS", none, [&](C& e) { return display(e, C::NONCYCLICFOCUS); }, false},
        {"SHOWFOCUS", none, [&](C& e) { return !state(e, C::DONTSHOWFOCUS) && state(e, C::LAYOUT_DIRTY); }, false},
        {"DONTSHOWFOCUS", none, [&](C& e) { return state(e, C::DONTSHOWFOCUS); }, false},
        {"DEFFOCUS", Int(7), [](C& e) { return e.defFocus == 7; }, false},
        {"FOCUSLEFT", AtomValue(ATOM_EL_X), [&](C& e) { return attr(e, "FOCUSLEFT"); }, false},
        {"FOCUSRIGHT", AtomValue(ATOM_EL_X), [&](C& e) { return attr(e, "FOCUSRIGHT"); }, false},
        {"FOCUSUP", AtomValue(ATOM_EL_X), [&](C& e) { return attr(e, "FOCUSUP"); }, false},
        {"FOCUSDOWN", AtomValue(ATOM_EL_X), [&](C& e) { return attr(e, "FOCUSDOWN"); }, false},
        {"FOCUSINDEX", Int(42), [](C& e) { return e.FindAttr(ATOM_EL_FOCUSINDEX)->AsInt() == 42; }, false},
        {"FOCUS_GROUP", Int(3), [](C& e) { return GetInt(e, ATOM_EL_FOCUS_GROUP) == 3; }, false},
        {"ISFOCUSED", none, [](C& e) { return GetInt(e, ATOM_EL_ISFOCUSED) == 0; }, true},
        {"ONFOCUSCHANGED", Int(1), [&](C& e) { return attr(e, "ONFOCUSCHANGED"); }, false},
        {"WATCHSTATE", Object(other), [other](C& e) { return e.GetAttached() == other; }, false},
        {"DRAGABLE", Int(1), [&](C& e) { return state(e, C::DRAGABLE); }, false},
        {"VRCAPABLE", Int(1), [&](C& e) { return state(e, C::VRCAPABLE) && GetInt(e, ATOM_EL_VRCAPABLE) == 1; },
         false},
        {"VRTEXT", Narrow("go"), [&](C& e) { return state(e, C::VRCAPABLE) && attr(e, "VRTEXT"); }, false},
        {"ENABLEKEYS", Int(0), [&](C& e) { return state(e, C::KEYS_DISABLED); }, false},
        {"NOSOUND", none, [&](C& e) { return display(e, C::NOSOUND); }, false},
        {"SELECTABLE", none, [&](C& e) { return state(e, C::SELECTABLE); }, false},
        {"NONSELECTABLE", none, [&](C& e) { return !state(e, C::SELECTABLE) && state(e, C::LAYOUT_DIRTY); }, false},
        {"VISIBLEMODEL", Narrow("no.such.model"), any, false},
        {"ENABLEDMODEL", Narrow("no.such.model"), any, false},
        {"OVERMAPLAYER", none, [&](C& e) { return state(e, C::OVERMAPLAYER); }, false},
        {"NOSTRESS", Int(1), [&](C& e) { return state(e, C::NOSTRESS); }, false},
        {"USE_SEPARATED_SAFETY_MODE", Int(1), [&](C& e) { return display(e, C::USE_SEPARATED_SAFETY_MODE); },
         false},
        {"X", Int(5), [](C& e) { return e.x == 5 && GetInt(e, ATOM_EL_X) == 5; }, false},
        {"BX", Int(5), [](C& e) { return e.x == 5; }, false},
        {"Y", Int(5), [](C& e) { return e.y == 5 && GetInt(e, ATOM_EL_Y) == 5; }, false},
        {"BY", Int(5), [](C& e) { return e.y == 5; }, false},
        {"W", Int(6), [](C& e) { return e.w == 6 && GetInt(e, ATOM_EL_W) == 6; }, false},
        {"H", Int(6), [](C& e) { return e.h == 6 && GetInt(e, ATOM_EL_H) == 6; }, false},
        {"LEFT", Int(5), [](C& e) { return e.x == 5 && (e.GetAxisFlags(false) & C::AXIS_FOLLOW) != 0; }, false},
        {"RIGHT", Int(5), [](C& e) { return (e.GetAxisFlags(false) & C::AXIS_FAR) != 0; }, false},
        {"TOP", Int(5), [](C& e) { return e.y == 5 && (e.GetAxisFlags(true) & C::AXIS_FOLLOW) != 0; }, false},
        {"BOTTOM", Int(5), [](C& e) { return (e.GetAxisFlags(true) & C::AXIS_FAR) != 0; }, false},
        {"Z", Int(3), [](C& e) { return e.z == 3; }, false},
        {"PHASE", Int(2), [&](C& e) { return e.phase == 2 && display(e, C::OWN_PHASE) && GetInt(e, ATOM_EL_PHASE) == 2; },
         false},
        {"R2L_INVERT", none, [&](C& e) { return display(e, C::R2L_INVERT); }, false},
        {"screenX", none, [](C& e) { return GetInt(e, ATOM_EL_SCREENX) != -9999; }, true},
        {"screenY", none, [](C& e) { return GetInt(e, ATOM_EL_SCREENY) != -9999; }, true},
        {"DESIRED_W", Int(1), toChild, false},
        {"DESIRED_H", Int(1), toChild, false},
        {"MIN_W", Int(1), toChild, false},
        {"MAX_W", Int(1), toChild, false},
        {"MIN_H", Int(1), toChild, false},
        {"MAX_H", Int(1), toChild, false},
        {"FLEX", Int(1), toChild, false},
        {"BOX_ALIGN", Int(1), toChild, false},
        {"POSITION", Int(1), toChild, false},
        {"CAN_SHRINK", Int(1), toChild, false},
        {"listpos", none, [](C& e) { return GetInt(e, ATOM_EL_LISTPOS) == -1; }, true},
        {"ALPHA", Int(10), [](C& e) { return (e.GetDisplay() & C::ALPHA_MASK) == 10; }, false},
        {"COLOR", Int(0x1234), [&](C& e) { return e.color == 0x1234 && state(e, C::OWN_COLOR); }, false},
        {"COLOR2", Int(0x1234), [&](C& e) { return e.color2 == 0x1234 && state(e, C::OWN_COLOR2); }, false},
        {"VALUECOLOR", Int(0x1234), [&](C& e) { return e.color2 == 0x1234 && state(e, C::OWN_COLOR2); }, false},
        {"COLOR3", Int(0x1234), [&](C& e) { return e.color3 == 0x1234 && state(e, C::OWN_COLOR3); }, false},
        {"EMPTYCOLOR", Int(0x1234), [&](C& e) { return e.color3 == 0x1234 && state(e, C::OWN_COLOR3); }, false},
        {"GLOWCOLOR", Int(0x1234), [&](C& e) { return e.glowColor == 0x1234 && state(e, C::OWN_GLOWCOLOR); }, false},
        {"DISABLEDCOLOR", Int(0x1234), [](C& e) { return e.disabledColor == 0x1234 && e.disabledColorSet == 1; },
         false},
        {"DISABLED_COLOR_EFFECT", Narrow("none"), [](C& e) { return e.disabledEffect == 0; }, false},
        {"DEFPHASEUSEDEFCOLOR", none, [&](C& e) { return state(e, C::DEFPHASEUSEDEFCOLOR); }, false},
        {"HUEMODEL", Narrow("no.such.model"), any, false},
        {"ALPHAMODEL", Narrow("no.such.model"), any, false},
        {"HUESHIFT", Int(10), [](C& e) { return e.hueShift != 0; }, false},
        {"FOCUSPHASE", Int(4), [](C& e) { return e.focusPhase == 4; }, false},
        {"RESIZE_BMP", none, [&](C& e) { return display(e, C::RESIZE_BMP); }, false},
        {"BMP", none,
         [](C& e) {
             VARIANT out;
             // Starting from an int makes the nil check mean something: the property itself has to
             // write the nil.
             out.SetInt(1);
             return e.GetProperty(ATOM_EL_BMP, out) && out.GetType() == VT_NIL;
         },
         true},
        {"FONT", Narrow("Sans"),
         [&](C& e) { return state(e, C::OWN_FONT) && e.GetFontSettings() != nullptr && e.GetFontSettings()->font != 0; },
         false},
        {"ALIGN", Narrow("right"), [](C& e) { return (e.GetState() & C::ALIGN_MASK) >> C::ALIGN_SHIFT == 2; }, false},
        {"VALIGN", Narrow("bottom"), [](C& e) { return (e.GetState() & C::VALIGN_MASK) >> C::VALIGN_SHIFT == 2; },
         false},
        {"FONTSIZE", Int(-12), [](C& e) { return GetInt(e, ATOM_EL_FONTSIZE) == 12; }, false},
        {"FONTASPECT", Int(50), [&](C& e) { return state(e, C::OWN_FONTASPECT) && e.GetFontSettings()->aspect == 32768; },
         false},
        {"RAWKEY", Int(9), [](C& e) { return e.rawKey == 9; }, false},
        {"FONTTYPE", Int(1), [](C& e) { return e.GetFontType() == nullptr; }, false},
        {"FIXEDWIDTHNUMBERS", Int(1), [&](C& e) { return display(e, C::FIXEDWIDTHNUMBERS); }, false},
        {"TWOLINESIZE", Int(7), [&](C& e) { return options(e).twoLineSize == 7; }, false},
        {"FONTBOLD", none, [&](C& e) { return (options(e).flags & ELEMENT_TEXT_OPTIONS::FONTBOLD) != 0; }, false},
        {"FONTITALIC", none, [&](C& e) { return (options(e).flags & ELEMENT_TEXT_OPTIONS::FONTITALIC) != 0; }, false},
        {"TWOLINESMALL", Int(1), [&](C& e) { return (options(e).flags & ELEMENT_TEXT_OPTIONS::TWOLINESMALL_MASK) == 1; },
         false},
        {"MINASPECT", Int(70), [&](C& e) { return options(e).minAspect == 70; }, false},
        {"CLIPSTYLE", Narrow("LEFT"),
         [&](C& e) { return (options(e).flags & ELEMENT_TEXT_OPTIONS::CLIPSTYLE_MASK) == 1u << ELEMENT_TEXT_OPTIONS::CLIPSTYLE_SHIFT; },
         false},
        {"LEADING", Double(1.5), [&](C& e) { return options(e).leading == 1.5f; }, false},
    };
    const PROPERTY_TABLE<COMMON>& table = COMMON::Properties();
    // Stops the test at once on a mismatch, because the loop would otherwise read past the end of
    // the shorter list.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        // 0 marks an entry without a fixed id; for those only the name is compared.
        if (table.At(i).fixedId != 0) {
            EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        }
        // Each entry gets a fresh element, so nothing set by an earlier entry can make its check
        // pass.
        COMMON* element = AddElement(*layer_, container);
        container->lastChild = element;
        // Cleared for the same reason: the child properties only check that the container was
        // called at all.
        container->calls.clear();
        // SHOWFOCUS and NONSELECTABLE are checked by this bit, so it must be raised by their own
        // set and not by adding the element.
        element->ClearStateBits(COMMON::LAYOUT_DIRTY);
        // An entry is read-only exactly when it has no setter; such entries are not set and only
        // their reading is checked.
        EXPECT_EQ(cases[i].readOnly, table.At(i).set == nullptr);
        if (!cases[i].readOnly) {
            EXPECT_TRUE(Set(*element, table.AtomOf(i), cases[i].value));
        }
        EXPECT_TRUE(cases[i].holds(*element));
    }
    // The FOCUSINDEX case moved the program-wide counter to 42, so it is put back for the tests
    // that follow.
    SetFocusIndexCounter(0);
}

}  // namespace
}  // namespace common_properties_test
