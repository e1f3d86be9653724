// The text element's record: setting the text, its property table and
// getters, REDRAW, the unknown-tag element and the font state it fills.
#include "tests/ui/elements/text/text_test_support.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "graphics/gui.h"
#include "services/textdraw/text_font_state.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/markup/fonttype_object.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/text/text_atoms.h"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>

namespace text_element_test {
namespace {

using text_test::AddText;
using text_test::TEXT_SERVICES;
using text_test::Units;
using text_test::Wide;
using ui_test::Double;
using ui_test::Int;
using ui_test::Narrow;
using ui_test::Set;

// Checks the text element as a data record, without looking at pixels: properties go in through
// Set or SetProperty, and fields, state bits, getters or the derived TEXT_FONT_STATE are read
// back. The fixture gives each of its tests one fresh element in a layer. ClearMarks resets the
// two dirty marks, so it has to run right before the change whose marks a test looks at. Tests
// that need an untouched or different element add their own to the same layer. The two plain tests
// at the end work on a font state without any element.
class TextElementTest : public text_test::TEXT_LAYER_TEST {
protected:
    void SetUp() override {
        TEXT_LAYER_TEST::SetUp();
        text_ = AddText(*layer_);
    }
    // Clears the marks, so that the next change shows.
    void ClearMarks() { text_->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY); }
    bool Dirty() const { return (text_->GetState() & COMMON::DIRTY) != 0; }

    TEXT* text_ = nullptr;
};

TEST_F(TextElementTest, SettingTheTextMarksOnlyAChange) {
    ClearMarks();
    text_->SetText(Wide(u"abc"));
    EXPECT_TRUE(Dirty());
    // A new text can change the size as well as the look, so both marks are expected.
    EXPECT_NE(text_->GetState() & COMMON::LAYOUT_DIRTY, 0u);
    ClearMarks();
    // Setting an equal text must leave the marks alone, or repeated updates would cause needless
    // redraws.
    text_->SetText(Wide(u"abc"));
    EXPECT_FALSE(Dirty());
    // Equal up to and including the first zero unit.
    text_->SetText(Wide(std::u16string(u"abc\0xyz", 7)));
    EXPECT_FALSE(Dirty());
    // The comparison is case-sensitive: a change of case alone is a change.
    text_->SetText(Wide(u"ABC"));
    EXPECT_TRUE(Dirty());

    text_->SetText(Wide(u"abc"));
    Set(*text_, ATOM_TX_UPPER, Int(1));
    EXPECT_EQ(Units(text_->GetText()), u"abc");   // set before UPPER: kept until set again
    // The argument equals the stored text, yet the result differs now that UPPER is on. Skipping
    // the call because the raw texts match would lose the upper-casing.
    text_->SetText(Wide(u"abc"));
    EXPECT_EQ(Units(text_->GetText()), u"ABC");
}

TEST_F(TextElementTest, ValuesTakeTheirTextAndNarrowOnesAreTranslated) {
    // Only narrow texts are looked up here; the wide case below uses the same key and must keep it
    // as it is.
    services_.AddTranslation("GREETING", u"Hello");
    struct {
        const char* name;
        uint32_t atom;
        VARIANT value;
        std::u16string shown;
    } cases[] = {
        {"narrow value", ATOM_VALUE, Narrow("GREETING"), u"Hello"},
        {"narrow TEXT", ATOM_TX_TEXT, Narrow("GREETING"), u"Hello"},
        {"wide value kept", ATOM_VALUE, ui_test::Wide(u"GREETING"), u"GREETING"},
        {"number", ATOM_VALUE, Int(42), u"42"},
        {"nil", ATOM_VALUE, VARIANT(), u""},
    };
    // The cases share one element, so the last one also shows that nil empties a text that was
    // "42" before.
    for (const auto& c : cases) {
        EXPECT_TRUE(text_->SetProperty(c.atom, c.value)) << c.name;
        EXPECT_EQ(Units(text_->GetText()), c.shown) << c.name;
        VARIANT out;
        // Reads through the other of the two atoms, which proves that both names lead to the same
        // text.
        EXPECT_TRUE(text_->GetProperty(c.atom == ATOM_VALUE ? ATOM_TX_TEXT : ATOM_VALUE, out)) << c.name;
        ASSERT_EQ(out.GetType(), VT_WTEXT) << c.name;
        EXPECT_EQ(std::u16string(out.GetWText()), c.shown) << c.name;
        out.Clear();
    }
    // These values went straight to SetProperty and were needed for the messages and checks, so
    // they are released only after the loop.
    for (auto& c : cases) c.value.Clear();
}

TEST_F(TextElementTest, PropertyTableStoresItsValues) {
    // The width must be set before the padding, because a fraction is taken of it: 0.1 of 200
    // gives 20 on each side.
    text_->w = 200;
    Set(*text_, ATOM_TX_PADDING, Double(0.1));
    EXPECT_EQ(text_->paddingLeft, 20);
    EXPECT_EQ(text_->paddingRight, 20);
    // A value of the wrong type resets its own side to 0 and leaves the other side alone.
    Set(*text_, ATOM_TX_PADDINGRIGHT, Narrow("x"));
    EXPECT_EQ(text_->paddingLeft, 20);
    EXPECT_EQ(text_->paddingRight, 0);

    // An int of 200 is stored as 72, and a narrow text gives 0 even when it spells a number.
    Set(*text_, ATOM_TX_WORDWRAP, Int(200));
    EXPECT_EQ(text_->lineLimit, 72);
    Set(*text_, ATOM_TX_WORDWRAP, Narrow("3"));
    EXPECT_EQ(text_->lineLimit, 0);
    Set(*text_, ATOM_TX_GLOWALPHA, Int(12));
    EXPECT_EQ(text_->glowAlpha, 12);
    // The fallback for an unusable value is 32, neither 0 nor the 12 set before.
    Set(*text_, ATOM_TX_GLOWALPHA, Narrow("x"));
    EXPECT_EQ(text_->glowAlpha, 32);
    Set(*text_, ATOM_TX_GLOWTYPE, Int(0x7F));
    EXPECT_EQ(text_->glowType, 0x3F);
    // 6 is stored as 2. This value alone does not tell a mask from a limit, since 6 & 3 is 2 as
    // well.
    Set(*text_, ATOM_TX_L2R, Int(6));
    EXPECT_EQ(text_->l2r, 2);
    Set(*text_, ATOM_TX_GLOWSIZE, Int(3));
    EXPECT_EQ(text_->glowSize, 3);
    Set(*text_, ATOM_TX_USECOLOR3ASBACKGROUND, Int(1));
    EXPECT_TRUE(text_->useColor3AsBackground);
    Set(*text_, ATOM_TX_NO_HIGHLIGHT_WHEN_PRESSED, Int(1));
    EXPECT_TRUE(text_->noHighlightWhenPressed);

    // This property has no field of its own: an int is kept in the attribute list, and a value of
    // another type removes the entry.
    Set(*text_, ATOM_TX_KEYBOARDELEMENTREF_ALT, Int(7));
    ASSERT_NE(text_->FindAttr(ATOM_TX_KEYBOARDELEMENTREF_ALT), nullptr);
    EXPECT_EQ(text_->FindAttr(ATOM_TX_KEYBOARDELEMENTREF_ALT)->AsInt(), 7);
    Set(*text_, ATOM_TX_KEYBOARDELEMENTREF_ALT, Narrow("7"));
    EXPECT_EQ(text_->FindAttr(ATOM_TX_KEYBOARDELEMENTREF_ALT), nullptr);
}

// Whether the property reads as the wide text.
bool WideIs(TEXT& text, uint32_t atom, const char16_t* expected) {
    VARIANT out;
    // The order matters: the text is read only after the getter succeeded and the type is known to
    // be a wide text.
    const bool same =
        text.GetProperty(atom, out) && out.GetType() == VT_WTEXT && std::u16string(out.GetWText()) == expected;
    // Runs on a mismatch too, so a failed comparison does not leak the value.
    out.Clear();
    return same;
}

// Every entry of the table, in its order: the value set, then what the
// element shows of it (read through the getter where the entry has one).
TEST_F(TextElementTest, EveryTableEntryTakesItsValue) {
    // One row for each table entry. The value is a function rather than a VARIANT, so it is made
    // only when its entry is set and rows not reached own nothing. A null function marks an entry
    // that is only read.
    const struct CASE {
        const char* name;
        VARIANT (*value)();
        bool (*holds)(TEXT&);
    } cases[] = {
        {"value", [] { return ui_test::Wide(u"abc"); },
         [](TEXT& t) { return WideIs(t, ATOM_VALUE, u"abc") && WideIs(t, ATOM_TX_TEXT, u"abc"); }},
        {"TEXT", [] { return ui_test::Wide(u"xyz"); },
         [](TEXT& t) { return WideIs(t, ATOM_TX_TEXT, u"xyz") && WideIs(t, ATOM_VALUE, u"xyz"); }},
        {"textW", nullptr,
         [](TEXT& t) {
             // The width is offered as a model object and not as a number, so the type is all that
             // is checked here.
             VARIANT out;
             const bool model = t.GetProperty(TextWidthAtom(), out) && out.GetType() == VT_MODEL;
             out.Clear();
             return model;
         }},
        {"ALIGN", [] { return Narrow("right 4"); },
         [](TEXT& t) {
             // The shift binds tighter than the comparison, so the alignment bits are moved down
             // first and then compared with 2, the value for "right". The number after the word is
             // stored separately as the offset.
             return (t.GetState() & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT == 2u && t.alignOffset == 4;
         }},
        {"VALIGN", [] { return Narrow("bottom 3"); },
         [](TEXT& t) {
             return (t.GetState() & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT == 2u && t.valignOffset == 3;
         }},
        {"PADDINGLEFT", [] { return Int(6); },
         [](TEXT& t) { return t.paddingLeft == 6 && t.paddingRight == 0; }},
        {"PADDINGRIGHT", [] { return Int(7); },
         [](TEXT& t) { return t.paddingLeft == 0 && t.paddingRight == 7; }},
        {"PADDING", [] { return Int(8); },
         [](TEXT& t) { return t.paddingLeft == 8 && t.paddingRight == 8; }},
        {"FORCEBASELINE", [] { return Int(14); },
         [](TEXT& t) {
             // The baseline counts only together with its flag in the text options, so both have
             // to be there.
             return t.forcedBaseline == 14 && t.GetTextOptions() != nullptr &&
                    (t.GetTextOptions()->flags & TEXT::FORCED_BASELINE) != 0;
         }},
        {"TWOLINEOFFSET", [] { return Int(5); }, [](TEXT& t) { return t.twoLineOffset == 5; }},
        {"WORDWRAP", [] { return Int(200); }, [](TEXT& t) { return t.lineLimit == 72; }},
        {"L2R", [] { return Int(6); }, [](TEXT& t) { return t.l2r == 2; }},
        {"UPPER", [] { return Int(1); }, [](TEXT& t) { return t.upper; }},
        {"REPLACETAGS", [] { return Int(1); },
         [](TEXT& t) { return WideIs(t, ATOM_TX_TEXT, u""); }},
        {"LINE_BREAK_METHOD", [] { return Narrow("hard"); },
         [](TEXT& t) { return t.lineBreakMethod == TEXT::BREAK_HARD; }},
        {"ANIMATE", [] { return Int(2); },
         [](TEXT& t) { return t.GetScrollState() != nullptr && t.GetScrollState()->mode == 2; }},
        // Without a scroll state the speed and space are dropped.
        {"SCROLLSPEED", [] { return Int(30); },
         [](TEXT& t) { return t.GetScrollState() == nullptr; }},
        {"SCROLLSPACE", [] { return Int(20); },
         [](TEXT& t) { return t.GetScrollState() == nullptr; }},
        {"KEYBOARDELEMENTREF_ALT", [] { return Int(7); },
         [](TEXT& t) {
             // The value is looked up in the attribute list, since the element has no field for
             // it.
             const VARIANT* kept = t.FindAttr(ATOM_TX_KEYBOARDELEMENTREF_ALT);
             return kept != nullptr && kept->AsInt() == 7;
         }},
        {"USECOLOR3ASBACKGROUND", [] { return Int(1); },
         [](TEXT& t) { return t.useColor3AsBackground; }},
        {"CLICKED_DX", [] { return Int(3); }, [](TEXT& t) { return t.clickedDx == 3; }},
        {"CLICKED_DY", [] { return Int(4); }, [](TEXT& t) { return t.clickedDy == 4; }},
        // An empty name drops the texture: nothing to load, nothing marked.
        {"FONTTEXTURE", [] { return Narrow(""); },
         [](TEXT& t) { return (t.GetState() & COMMON::DIRTY) == 0; }},
        {"GLOWSIZE", [] { return Int(3); }, [](TEXT& t) { return t.glowSize == 3; }},
        {"GLOWALPHA", [] { return Int(12); }, [](TEXT& t) { return t.glowAlpha == 12; }},
        {"GLOWTYPE", [] { return Int(0x7F); }, [](TEXT& t) { return t.glowType == 0x3F; }},
        {"NO_HIGHLIGHT_WHEN_PRESSED", [] { return Int(1); },
         [](TEXT& t) { return t.noHighlightWhenPressed; }},
    };
    const PROPERTY_TABLE<TEXT>& table = TEXT::Properties();
    // Must stop the test on a mismatch, because the loop indexes cases by the table's count. A new
    // table entry fails here until it gets a row, and the names compared below keep the rows in
    // the table's order.
    ASSERT_EQ(std::size(cases), table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_STREQ(cases[i].name, table.At(i).name);
        // An entry with fixedId 0 has no number to hold to; for the others the atom in use must be
        // that very number.
        if (table.At(i).fixedId != 0) {
            EXPECT_EQ(table.At(i).fixedId, table.AtomOf(i)) << "the UI language's id";
        }
        // A fresh element for each entry keeps the rows apart: PADDINGLEFT, for example, expects
        // the right padding to be 0 still.
        TEXT* text = AddText(*layer_);
        // The FONTTEXTURE row checks that nothing was marked, so marks from making the element
        // have to go first.
        text->ClearStateBits(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
        if (cases[i].value != nullptr) {
            EXPECT_TRUE(Set(*text, table.AtomOf(i), cases[i].value()));
        }
        EXPECT_TRUE(cases[i].holds(*text));
    }
}

// The entries whose setting is a change of the look mark the element dirty.
TEST_F(TextElementTest, TableEntriesThatChangeTheLookMarkTheElement) {
    const struct {
        uint32_t atom;
        bool marks;
    } cases[] = {
        {ATOM_TX_TWOLINEOFFSET, true}, {ATOM_TX_GLOWSIZE, true}, {ATOM_EL_ALIGN, true},
        {ATOM_TX_GLOWALPHA, false},    {ATOM_TX_WORDWRAP, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atom);
        // Without this, a mark left by one case would make the next one look dirty.
        ClearMarks();
        Set(*text_, c.atom, Int(2));
        EXPECT_EQ(c.marks, Dirty());
    }
}

TEST_F(TextElementTest, PixelPropertiesDoubleOnADoubleSizeDisplay) {
    // Has to come before the properties are set: the doubling is done as the value is stored, so
    // the field itself holds 10 for a 5.
    SetUiDoubleSize(true);
    const struct {
        uint32_t atom;
        // A pointer to member lets one loop check a different field for each atom.
        int16_t TEXT::*field;
    } cases[] = {
        {ATOM_TX_PADDINGLEFT, &TEXT::paddingLeft},
        {ATOM_TX_CLICKED_DX, &TEXT::clickedDx},
        {ATOM_TX_CLICKED_DY, &TEXT::clickedDy},
        {ATOM_TX_TWOLINEOFFSET, &TEXT::twoLineOffset},
        {ATOM_TX_GLOWSIZE, &TEXT::glowSize},
    };
    for (const auto& c : cases) {
        Set(*text_, c.atom, Int(5));
        EXPECT_EQ(text_->*c.field, 10) << c.atom;
        // The text "5" is not read as a number. It stores 0 and does not keep the 10 from the line
        // before.
        Set(*text_, c.atom, Narrow("5"));
        EXPECT_EQ(text_->*c.field, 0) << c.atom;
    }
}

TEST_F(TextElementTest, LineBreakMethodTakesExactWordsOnly) {
    struct {
        VARIANT value;
        // 1 for "hard" and "FULL", 2 for "auto", and 3 for all the rest, including a different
        // case of a known word and a plain number.
        uint8_t expected;
    } cases[] = {
        {Narrow("hard"), 1}, {Narrow("FULL"), 1}, {ui_test::Wide(u"auto"), 2}, {Narrow("full"), 3},
        {Narrow("Hard"), 3}, {Int(1), 3},
    };
    for (const auto& c : cases) {
        // The element is reused, so "full" after "auto" shows that an unknown word sets 3 and does
        // not keep the 2.
        text_->SetProperty(ATOM_TX_LINE_BREAK_METHOD, c.value);
        EXPECT_EQ(text_->lineBreakMethod, c.expected);
    }
    for (auto& c : cases) c.value.Clear();
}

TEST_F(TextElementTest, AlignmentsKeepTheirOffsetAndIgnoreStretch) {
    Set(*text_, ATOM_EL_ALIGN, Narrow("right 4"));
    EXPECT_EQ((text_->GetState() & COMMON::ALIGN_MASK) >> COMMON::ALIGN_SHIFT, 2u);
    EXPECT_EQ(text_->alignOffset, 4);
    Set(*text_, ATOM_EL_VALIGN, Narrow("bottom 3"));
    EXPECT_EQ((text_->GetState() & COMMON::VALIGN_MASK) >> COMMON::VALIGN_SHIFT, 2u);
    EXPECT_EQ(text_->valignOffset, 3);
    // The dirty marks are left out of the comparison; what must survive "stretch" is the rest of
    // the state, with the alignments set above in it.
    const uint32_t before = text_->GetState() & ~(COMMON::DIRTY | COMMON::LAYOUT_DIRTY);
    Set(*text_, ATOM_EL_ALIGN, Narrow("stretch"));
    Set(*text_, ATOM_EL_VALIGN, Narrow("stretch"));
    EXPECT_EQ(text_->GetState() & ~(COMMON::DIRTY | COMMON::LAYOUT_DIRTY), before);
}

TEST_F(TextElementTest, AnimateMakesAndFreesTheScrollState) {
    // There is no scroll state yet, so the speed is dropped and not remembered: after ANIMATE it
    // is 10, not 30.
    Set(*text_, ATOM_TX_SCROLLSPEED, Int(30));
    EXPECT_EQ(text_->GetScrollState(), nullptr);
    Set(*text_, ATOM_TX_ANIMATE, Int(3));
    const SCROLL_STATE* state = text_->GetScrollState();
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->speed, 10);
    EXPECT_EQ(state->space, 50);
    EXPECT_EQ(state->mode, 3);
    EXPECT_EQ(state->position, 0);
    Set(*text_, ATOM_TX_SCROLLSPEED, Int(30));
    Set(*text_, ATOM_TX_SCROLLSPACE, Int(20));
    // The state is fetched anew rather than read through the earlier pointer, which must not be
    // used once ANIMATE 0 has freed the state.
    EXPECT_EQ(text_->GetScrollState()->speed, 30);
    EXPECT_EQ(text_->GetScrollState()->space, 20);
    // An unusable speed goes back to the default of 10 and does not keep the 30.
    Set(*text_, ATOM_TX_SCROLLSPEED, Narrow("x"));
    EXPECT_EQ(text_->GetScrollState()->speed, 10);
    Set(*text_, ATOM_TX_ANIMATE, Int(0));
    EXPECT_EQ(text_->GetScrollState(), nullptr);
    // A mode out of range still starts the animation, as mode 1.
    Set(*text_, ATOM_TX_ANIMATE, Int(9));
    ASSERT_NE(text_->GetScrollState(), nullptr);
    EXPECT_EQ(text_->GetScrollState()->mode, 1);
    // The text "1" is not taken as a number and acts like 0, so the state is freed.
    Set(*text_, ATOM_TX_ANIMATE, Narrow("1"));
    EXPECT_EQ(text_->GetScrollState(), nullptr);
}

TEST_F(TextElementTest, ForcedBaselineSetsAndClearsItsFlag) {
    Set(*text_, ATOM_TX_FORCEBASELINE, Int(14));
    EXPECT_EQ(text_->forcedBaseline, 14);
    ASSERT_NE(text_->GetTextOptions(), nullptr);
    EXPECT_NE(text_->GetTextOptions()->flags & TEXT::FORCED_BASELINE, 0);
    // Nil clears both the value and its flag, but the options record stays and can still be read
    // below.
    Set(*text_, ATOM_TX_FORCEBASELINE, VARIANT());
    EXPECT_EQ(text_->forcedBaseline, 0);
    EXPECT_EQ(text_->GetTextOptions()->flags & TEXT::FORCED_BASELINE, 0);
}

TEST_F(TextElementTest, TextWidthModelIsMadeOnceAndReadOnly) {
    VARIANT first;
    VARIANT second;
    ASSERT_TRUE(text_->GetProperty(TextWidthAtom(), first));
    ASSERT_TRUE(text_->GetProperty(TextWidthAtom(), second));
    ASSERT_EQ(first.GetType(), VT_MODEL);
    EXPECT_NE(first.GetModel(), nullptr);
    // Both reads must return the same object, so that a viewer bound to the width keeps watching
    // the model the element has.
    EXPECT_EQ(first.GetModel(), second.GetModel());
    first.Clear();
    second.Clear();
}

// Counts its updates; bound to no model.
class COUNTING_BINDING : public VIEWER {
public:
    // The counter lives in the test, because the binding itself is handed over to the element.
    explicit COUNTING_BINDING(int32_t* updates) : updates_(updates) {}
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++*updates_; }

private:
    int32_t* updates_;
};

TEST_F(TextElementTest, RedrawUpdatesEveryBindingAndMarksTheElement) {
    int32_t first = 0;
    int32_t second = 0;
    text_->SetBinding(std::make_unique<COUNTING_BINDING>(&first), ATOM_TX_TEXT);
    text_->SetBinding(std::make_unique<COUNTING_BINDING>(&second), ATOM_EL_VISIBLE);
    // Comes after the bindings are set, so that the marks found below can only be from REDRAW or
    // the updates it causes.
    ClearMarks();
    CALL_ARGS frame;
    // 0 means the method was handled; a negative result is what an unknown method gives further
    // down.
    EXPECT_EQ(text_->CallMethod(ATOM_EL_REDRAW, frame), 0);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(Dirty());
    EXPECT_NE(text_->GetState() & COMMON::LAYOUT_DIRTY, 0u);
    // The bindings point at the two local counters, and the element outlives this function's body,
    // so they have to go first.
    text_->RemoveAllBindings();
}

TEST_F(TextElementTest, UnknownElementShowsItsTagAndAcceptsEverything) {
    auto* unknown = new UNKNOWN_ELEMENT(layer_, "FOO");
    layer_->AddChild(unknown);
    EXPECT_EQ(Units(unknown->GetText()), u"Unknown object type: FOO");
    // The placeholder is a text element underneath and reports that class name, not the tag it
    // stands in for.
    EXPECT_STREQ(unknown->GetClassName(), "TEXT");
    const uint32_t madeUp = GetGlobalAtomTable()->Intern("NO_SUCH_ATTRIBUTE", false);
    // The return value is the point: a made-up attribute is accepted, so a description with an
    // unknown tag does not fail on its attributes.
    EXPECT_TRUE(Set(*unknown, madeUp, Int(1)));
    EXPECT_TRUE(Set(*unknown, ATOM_TX_GLOWSIZE, Int(1)));
    EXPECT_EQ(unknown->glowSize, 0);   // not a text property here
    CALL_ARGS frame;
    EXPECT_EQ(unknown->CallMethod(madeUp, frame), 0);
    // The same method on an ordinary text element is refused, so the tolerance belongs to the
    // unknown element alone.
    EXPECT_LT(text_->CallMethod(madeUp, frame), 0);

    // A tag of bytes beyond ASCII is widened byte by byte.
    auto* latin = new UNKNOWN_ELEMENT(layer_, "\xC4X");
    layer_->AddChild(latin);
    EXPECT_EQ(Units(latin->GetText()), u"Unknown object type: \u00C4X");
}

TEST_F(TextElementTest, CreatorsMakeTextAndUnknownElementsWithOneReference) {
    const uint32_t foo = GetGlobalAtomTable()->Intern("FOO", false);
    DYNAMIC_OBJECT* made = CreateTextElement(*layer_, ATOM_TX_TEXT);
    ASSERT_NE(made, nullptr);
    // The one reference belongs to the caller. Neither element is added to the layer here, so each
    // Release below gives up the creator's reference.
    EXPECT_EQ(made->GetRefCount(), 1u);
    EXPECT_NE(dynamic_cast<TEXT*>(made), nullptr);
    made->Release();
    DYNAMIC_OBJECT* unknown = CreateUnknownElement(*layer_, foo);
    ASSERT_NE(dynamic_cast<UNKNOWN_ELEMENT*>(unknown), nullptr);
    EXPECT_EQ(Units(static_cast<TEXT*>(unknown)->GetText()), u"Unknown object type: FOO");
    unknown->Release();
}

TEST_F(TextElementTest, TextElementsDoNotTakeTheFocus) {
    // The focus flag is among the display bits and not the state bits that the other tests read.
    EXPECT_EQ(text_->GetDisplay() & COMMON::USEFOCUS, 0u);
    EXPECT_STREQ(text_->GetClassName(), "TEXT");
}

TEST(TextFontStateConstruct, DefaultsFollowTheLanguageDirection) {
    for (bool rightToLeft : {false, true}) {
        // Must exist before the state is made, because the state takes its default font from the
        // services, as the font check below shows.
        TEXT_SERVICES services(rightToLeft);
        TEXT_FONT_STATE state(rightToLeft);
        EXPECT_EQ(state.alignment, 1);
        EXPECT_EQ(state.verticalAlignment, 1);
        EXPECT_EQ(state.maxLineWidth, -1);
        EXPECT_EQ(state.fontSize, 8);
        EXPECT_EQ(state.scale, 1.0);
        EXPECT_EQ(state.minAspect, 50);
        EXPECT_EQ(state.lineSpacing, 1.0f);
        EXPECT_EQ(state.secondSize, 0);
        // Of the defaults checked here, only the overflow bits depend on the direction: 0x10 for
        // right to left, 0x20 otherwise.
        EXPECT_EQ(state.flags & TEXT_FONT_STATE::OVERFLOW_MASK, rightToLeft ? 0x10u : 0x20u);
        EXPECT_EQ(state.font, &services.font);
        EXPECT_EQ(Units(state.fontName), u"fixed");
        EXPECT_TRUE(state.lineOffsets.empty());
    }
}

TEST(TextFontStateConstruct, TheSecondLineSizeIsThreeQuartersUnlessGiven) {
    TEXT_FONT_STATE state;
    const struct {
        int32_t size;
        int32_t given;
        int32_t expected;
    } cases[] = {{20, 0, 15}, {15, 0, 11}, {20, 12, 12}, {0, 0, 0}};
    for (const auto& c : cases) {
        state.fontSize = c.size;
        state.secondSize = c.given;
        EXPECT_EQ(state.SecondLineSize(), c.expected) << c.size << " " << c.given;
    }
}

TEST_F(TextElementTest, ElementColoursAreInheritedFromStyleAndLayer) {
    auto* style = new FONTTYPE_OBJECT();
    VARIANT styleValue;
    styleValue.SetObject(style);
    // The first source that has a colour wins, in the order element, style, layer; with none of
    // them the colour is 0.
    const struct {
        const char* name;
        bool own;
        bool fromStyle;
        bool fromLayer;
        uint16_t expected;
    } cases[] = {
        {"own", true, true, true, 0x1111},
        {"style", false, true, true, 0x2222},
        {"layer", false, false, true, 0x3333},
        {"none", false, false, false, 0},
    };
    for (const auto& c : cases) {
        // The element is reused, so the own colour of the first case would otherwise hide the
        // style and the layer in all the later ones.
        text_->ClearStateBits(COMMON::OWN_COLOR);
        if (c.own) text_->SetColor(0x1111);
        // The colour is filled in every round and only the flag changes, which shows that a colour
        // without its flag is ignored. The layer record below works the same way.
        style->flags = c.fromStyle ? FONTTYPE_OBJECT::HAS_COLOR : 0;
        style->color = 0x2222;
        text_->SetProperty(ATOM_EL_FONTTYPE, styleValue);
        LAYER_FONT_RECORD& record = layer_->GetOrMakeFontRecord();
        record.setBits = c.fromLayer ? LAYER_FONT_RECORD::HAS_COLOR : 0;
        record.color = 0x3333;
        TEXT_FONT_STATE state(false);
        ConstructForElement(state, *text_);
        // The font state and the element's getter have to agree, or the text would be drawn in
        // another colour than the element reports.
        EXPECT_EQ(state.normalColour, c.expected) << c.name;
        EXPECT_EQ(text_->GetTextColor(), c.expected) << c.name;
    }
    // The element lets go of the style first; then the value and the reference from new are given
    // back one by one.
    Set(*text_, ATOM_EL_FONTTYPE, VARIANT());
    styleValue.Clear();
    style->Release();
}

TEST_F(TextElementTest, FontStateTakesTheElementsBoxFontAndOptions) {
    // The content width and the declared width differ on purpose: 120 must arrive as the box width
    // and 100 as the longest line.
    text_->contentW = 120;
    text_->contentH = 30;
    text_->w = 100;
    Set(*text_, ATOM_EL_ALIGN, Narrow("right"));
    Set(*text_, ATOM_EL_VALIGN, Narrow("top"));
    layer_->GetOrMakeFontRecord().setBits = LAYER_FONT_RECORD::HAS_FONTSIZE;
    layer_->GetOrMakeFontRecord().fontSize = 18;
    // The style has no bit set for it in setBits, yet it is expected to reach the flags.
    layer_->GetOrMakeFontRecord().style = 0x200;
    TEXT_FONT_STATE state(false);
    ConstructForElement(state, *text_);
    EXPECT_EQ(state.boxWidth, 120);
    EXPECT_EQ(state.boxHeight, 30);
    EXPECT_EQ(state.alignment, 2);
    EXPECT_EQ(state.verticalAlignment, 0);
    EXPECT_EQ(state.maxLineWidth, 100);
    EXPECT_EQ(state.fontSize, 18);
    EXPECT_EQ(state.scale, 1.0);
    // 0x220 is the layer's 0x200 together with the default 0x20.
    EXPECT_EQ(state.flags, 0x220u);   // default CLIPSTYLE right, the layer's bold
    EXPECT_EQ(state.font, &services_.font);

    Set(*text_, ATOM_EL_FONTSIZE, Int(24));
    Set(*text_, ATOM_EL_FONTASPECT, Int(50));
    Set(*text_, ATOM_EL_TWOLINESMALL, Int(1));
    Set(*text_, ATOM_EL_LEADING, Double(1.5));
    // A second state is built from scratch, so nothing in it can be left over from the first.
    TEXT_FONT_STATE own(false);
    ConstructForElement(own, *text_);
    EXPECT_EQ(own.fontSize, 24);
    // The aspect is a percentage: 50 gives a scale of 0.5. The element's own size of 24 likewise
    // replaces the layer's 18.
    EXPECT_DOUBLE_EQ(own.scale, 0.5);
    // TWOLINESMALL adds the lowest bit to the 0x220 from before, and the layer's style stays
    // although the element now has its own size.
    EXPECT_EQ(own.flags, 0x221u);
    EXPECT_EQ(own.lineSpacing, 1.5f);
}

}  // namespace
}  // namespace text_element_test
