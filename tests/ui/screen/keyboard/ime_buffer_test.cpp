// The input-method buffer: line, composition and candidates, what Publish
// tells currentinputline, and the keyboard keeping buffer, input and
// candidate layer in step.
#include <string>
#include <vector>

#include "basic/text_types.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/change_hook.h"
#include "tests/ui/screen/keyboard/keyboard_typing_support.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/property_table.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/keyboard/ime_buffer.h"

namespace keyboard_test {
namespace {

std::vector<WSTRING> Texts(std::initializer_list<const char16_t*> texts) {
    std::vector<WSTRING> out;
    for (const char16_t* text : texts) out.push_back(Wide(text));
    return out;
}

class ImeBufferTest : public testing::Test {
protected:
    void SetUp() override {
        // The hook gets the counter's address as its context and adds one per change told by
        // line_. published_ therefore counts notifications, not different texts.
        line_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(
            [](void* context, const void*, IMODEL*, CHANGE_HOOK*) { ++*static_cast<int*>(context); }, &published_));
    }
    std::u16string Line() { return ToStd(line_.Get()); }
    std::u16string Letter(int32_t index) { return ToStd(buffer_.At(index)->GetLetter()); }

    // The line must be declared before the buffer: the buffer is bound to it when constructed, and
    // members are destroyed in reverse order.
    WSTRING_VALUE_MODEL line_;
    IME_BUFFER buffer_{line_};
    int published_ = 0;
};

TEST_F(ImeBufferTest, PublishTellsTheLineEvenUnchangedAndResetsTheCandidateIndex) {
    EXPECT_EQ(buffer_.GetCurrentIndex(), -1);
    buffer_.SetLine(Wide(u"ab"));
    // Neither SetLine nor AppendToComposition tells the line anything. The count of 1 below comes
    // from Publish, which joins "ab" and "c".
    buffer_.AppendToComposition(u'c');
    buffer_.Publish();
    EXPECT_EQ(Line(), u"abc");
    EXPECT_EQ(published_, 1);
    // SetCandidates publishes by itself, which brings the count to 2 although the text is still
    // "abc".
    buffer_.SetCandidates(Texts({u"c", u"ce", u"ci"}));
    EXPECT_EQ(published_, 2);
    buffer_.SetCurrentIndex(2);
    ASSERT_EQ(buffer_.GetCurrentIndex(), 2);
    // The third notification comes with an unchanged text, and the index falls from 2 back to 0,
    // the first candidate.
    buffer_.Publish();
    EXPECT_EQ(Line(), u"abc");
    EXPECT_EQ(published_, 3);
    EXPECT_EQ(buffer_.GetCurrentIndex(), 0);
}

TEST_F(ImeBufferTest, CandidatesSkipTheBackspaceTextAndAnEmptyListTakesTheLastCharacterBack) {
    buffer_.SetComposition(Wide(u"ni"));
    // The first text is a lone backspace character and is left out, so three texts give two
    // candidates and "ni" moves to index 0.
    buffer_.SetCandidates(Texts({u"\u0008", u"ni", u"nin"}));
    ASSERT_EQ(buffer_.GetSize(), 2);
    EXPECT_EQ(Letter(0), u"ni");
    EXPECT_EQ(Letter(1), u"nin");
    EXPECT_EQ(published_, 1);

    // An empty list while "ni" is being composed means that the last character led nowhere: it is
    // taken back, leaving "n" with the earlier candidates.
    buffer_.SetCandidates({});
    EXPECT_EQ(ToStd(buffer_.GetComposition()), u"n");
    EXPECT_EQ(buffer_.GetSize(), 2);   // kept
    EXPECT_EQ(published_, 1);          // no Publish

    // Without a composition an empty list clears the candidates.
    buffer_.SetComposition(WSTRING());
    // This clearing does publish, unlike the empty list above, so the count goes from 1 to 2.
    buffer_.SetCandidates({});
    EXPECT_FALSE(buffer_.HasCandidates());
    EXPECT_EQ(published_, 2);
}

TEST_F(ImeBufferTest, SelectingACandidateCommitsIt) {
    // The chosen candidate replaces the composition and joins the line: "x" and "nin" give "xnin".
    // commitAll decides whether the candidate list is emptied as well. Index 7 lies past the two
    // candidates, so "ni" itself is committed.
    const struct {
        int32_t index;
        bool commitAll;
        const char16_t* line;
        bool candidatesLeft;
    } cases[] = {
        {1, true, u"xnin", false},
        {1, false, u"xnin", true},
        {7, true, u"xni", false},   // no such candidate: the composition as it is
    };
    for (const auto& c : cases) {
        buffer_.SetLine(Wide(u"x"));
        buffer_.SetComposition(Wide(u"ni"));
        buffer_.SetCandidates(Texts({u"ni", u"nin"}));
        buffer_.SelectCandidate(c.index, c.commitAll);
        EXPECT_EQ(ToStd(buffer_.GetLine()), c.line) << c.index;
        EXPECT_TRUE(buffer_.IsCompositionEmpty());
        EXPECT_EQ(buffer_.HasCandidates(), c.candidatesLeft) << c.index;
        // No Publish is called here, so the text in the model shows that SelectCandidate
        // publishes.
        EXPECT_EQ(Line(), c.line);
    }
}

TEST_F(ImeBufferTest, DeleteLastTakesFromTheCompositionFirst) {
    buffer_.SetLine(Wide(u"ab"));
    buffer_.SetComposition(Wide(u"c"));
    // The first call empties the composition "c", the second takes "b" from the line. Neither
    // publishes, so a caller that wants the change shown has to do it.
    buffer_.DeleteLast();
    buffer_.DeleteLast();
    WSTRING line;
    WSTRING composition;
    buffer_.GetLineAndComposition(line, composition);
    EXPECT_EQ(ToStd(line), u"a");
    EXPECT_EQ(ToStd(composition), u"");
    EXPECT_EQ(published_, 0);
}

TEST_F(ImeBufferTest, CandidateStateSettingAndAllowedCharacters) {
    EXPECT_FALSE(buffer_.HasCandidates());
    buffer_.SetCandidates(Texts({u"x"}));
    EXPECT_TRUE(buffer_.HasCandidates());

    // The setting is a 32-bit value, not a flag.
    EXPECT_EQ(buffer_.IsStaticCandidates(), 1);
    buffer_.SetStaticCandidates(5);
    EXPECT_EQ(buffer_.IsStaticCandidates(), 5);

    TEST_IME method;
    // Ime() is a record shared with the test method: allowed is what the method answers, and
    // allowedAfter is the text it was asked about.
    Ime().allowed = u"xyz";
    buffer_.SetComposition(Wide(u"AbC"));
    const struct {
        bool lowerCase;
        const char16_t* handed;
    } cases[] = {{false, u"AbC"}, {true, u"abc"}};
    for (const auto& c : cases) {
        // Cleared in each round, so that the text compared below comes from this call.
        Ime().allowedAfter.clear();
        EXPECT_EQ(ToStd(buffer_.GetAllowedChars(&method, c.lowerCase)), u"xyz");
        EXPECT_EQ(Ime().allowedAfter, c.handed) << c.lowerCase;
        EXPECT_EQ(ToStd(buffer_.GetComposition()), u"AbC") << "the stored text stays";
    }
    // Without a method there is nobody to ask, and the answer is an empty text.
    EXPECT_EQ(ToStd(buffer_.GetAllowedChars(nullptr, true)), u"");
    // The record outlives the test, so it is put back for the ones that follow.
    Ime() = IME_RECORD();
}

// --- The keyboard's buffer ---

using KeyboardImeTest = KeyboardTypingTest;

// The panels share one layer and one set of keys. They differ in the input method, which "Latin"
// lacks, and in how candidates are shown.
const char* const IME_PANELS =
    "[panel]\nname=\"Dynamic\"\nlayer=\"kb_alpha\"\ntype=1\nime=\"TEST_IME\"\nkeys=\"abc\"\ncandidates=\"dynamic\"\n"
    "[panel]\nname=\"Static\"\nlayer=\"kb_alpha\"\ntype=1\nime=\"TEST_IME\"\nkeys=\"abc\"\ncandidates=\"static\"\n"
    "[panel]\nname=\"Latin\"\nlayer=\"kb_alpha\"\ntype=1\nkeys=\"abc\"\n";

TEST_F(KeyboardImeTest, TheCandidateListIsPublishedUnderTheKeyboard) {
    EXPECT_EQ(FindModel(MODEL_KIND_LIST, "regional.keyboard.candidates"), nullptr);
    SOFTKEYMANAGER& keyboard = Begin("Dynamic", "", true, IME_PANELS);
    // The pointers are compared, so the list at this path must be the keyboard's own buffer and
    // not a copy.
    EXPECT_EQ(FindModel(MODEL_KIND_LIST, "regional.keyboard.candidates"),
              static_cast<IMODEL*>(&keyboard.GetImeBuffer()));
}

TEST_F(KeyboardImeTest, TypedCharactersComposeThroughTheMethodIntoTheInput) {
    SOFTKEYMANAGER& keyboard = Begin("Dynamic", "", true, IME_PANELS);
    keyboard.KeyChar(u'a');
    // Key indexes start at 0, so key 1 of "abc" types "b". Together with the character sent
    // directly this makes "ab".
    keyboard.PressKey(1);
    EXPECT_EQ(Typed(), u"ab");
    EXPECT_EQ(ToStd(keyboard.GetCurrentInputLine().Get()), u"ab");
    EXPECT_FALSE(Flag("composed"));
    // "chkbuff" moves the composed text into the line, and the "composed" flag is set from then
    // on.
    keyboard.SpecialKey(Wide(u"chkbuff"));
    EXPECT_EQ(ToStd(keyboard.GetImeBuffer().GetLine()), u"ab");
    EXPECT_TRUE(Flag("composed"));
    keyboard.ClearInput(Wide(u"del"));
    EXPECT_EQ(Typed(), u"");
}

TEST_F(KeyboardImeTest, SwitchingToAMethodPanelTakesTheInputsText) {
    SOFTKEYMANAGER& keyboard = Begin("Latin", "", true, IME_PANELS);
    input_->SetText(Wide(u"hello"));
    // Cleared after Begin and the new text, so that "attach" is known to come from the panel
    // switch.
    Ime().calls.clear();
    Use(u"Dynamic");
    EXPECT_EQ(ToStd(keyboard.GetImeBuffer().GetLine()), u"hello");
    EXPECT_EQ(ToStd(keyboard.GetCurrentInputLine().Get()), u"hello");
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"attach"}));
}

TEST_F(KeyboardImeTest, InsertCandidateSelectsAndTellsTheMethod) {
    SOFTKEYMANAGER& keyboard = Begin("Dynamic", "", true, IME_PANELS);
    keyboard.GetImeBuffer().SetComposition(Wide(u"n"));
    keyboard.GetImeBuffer().SetCandidates(Texts({u"ni", u"nu"}));
    Ime().calls.clear();
    VARIANT_ARRAY stack;
    // "x" is not a number, yet the first candidate "ni" is inserted: such an argument acts like
    // index 0.
    stack.AddEmpty()->SetString("x");
    Call("insert_candidate", stack);
    EXPECT_EQ(Typed(), u"ni");
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"key:9"}));

    keyboard.GetImeBuffer().SetComposition(Wide(u"q"));
    // After this the input holds "ni" followed by the composed "q". The clearing call drops the
    // composition and the input falls back to the committed "ni".
    keyboard.GetImeBuffer().Publish();
    Ime().calls.clear();
    VARIANT_ARRAY none;
    Call("clear_candidate_and_buffer", none);
    EXPECT_EQ(Typed(), u"ni");
    EXPECT_TRUE(keyboard.GetImeBuffer().IsCompositionEmpty());
    EXPECT_EQ(Ime().calls, (std::vector<std::string>{"key:9"}));
}

TEST_F(KeyboardImeTest, InsertWorksOnLineOrComposition) {
    SOFTKEYMANAGER& keyboard = Begin("Dynamic", "", true, IME_PANELS);
    const struct {
        int32_t kind;
        const char16_t* line;
        const char16_t* composition;
    } cases[] = {{1, u"ab", u"cxy"}, {2, u"ab", u"xy"}, {0, u"abxy", u""}};
    for (const auto& c : cases) {
        keyboard.GetImeBuffer().SetLineAndComposition(Wide(u"ab"), Wide(u"c"));
        keyboard.InsertText(Wide(u"xy"), c.kind);
        WSTRING line;
        WSTRING composition;
        keyboard.GetImeBuffer().GetLineAndComposition(line, composition);
        EXPECT_EQ(ToStd(line), c.line) << c.kind;
        EXPECT_EQ(ToStd(composition), c.composition) << c.kind;
        // The input shows line and composition joined, without a Publish by the test.
        EXPECT_EQ(Typed(), std::u16string(c.line) + c.composition);
    }
}

TEST_F(KeyboardImeTest, TheBufferFollowsAnInputThatCutThePublishedText) {
    SOFTKEYMANAGER& keyboard = Begin("Dynamic", "", true, IME_PANELS);
    VARIANT maxLength;
    maxLength.SetInt(5);
    input_->SetProperty(INPUTTEXT::Properties().AtomNamed("MAXLENGTH"), maxLength);
    const struct {
        const char16_t* line;
        const char16_t* composition;
        const char16_t* keptLine;
        const char16_t* keptComposition;
    } cases[] = {
        {u"abc", u"defg", u"abc", u"de"},     // the 5 characters hold the line
        {u"abcdef", u"g", u"abcde", u"g"},    // they do not
    };
    for (const auto& c : cases) {
        Clear();
        keyboard.GetImeBuffer().SetLineAndComposition(Wide(c.line), Wide(c.composition));
        keyboard.GetImeBuffer().Publish();
        EXPECT_EQ(Typed(), u"abcde");
        WSTRING line;
        WSTRING composition;
        keyboard.GetImeBuffer().GetLineAndComposition(line, composition);
        EXPECT_EQ(ToStd(line), c.keptLine);
        EXPECT_EQ(ToStd(composition), c.keptComposition);
    }
}

TEST_F(KeyboardImeTest, DynamicCandidatesHideTheirLayerAfterAChoiceStaticOnesKeepIt) {
    const struct {
        const char16_t* panel;
        bool shownWithout;
        bool shownAfter;
    } cases[] = {{u"Dynamic", false, false}, {u"Static", true, true}};
    // One keyboard serves both rounds, and Use switches the panel, so the second round also covers
    // the change from dynamic to static.
    SOFTKEYMANAGER& keyboard = Begin("Dynamic", "", true, IME_PANELS);
    KVUI_LAYER* candidates = AddLayer("cands");
    for (const auto& c : cases) {
        Use(c.panel);
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString("cands");
        Call("candidate_layer", stack);
        // Naming the layer already sets its visibility: with no candidates yet, the dynamic panel
        // hides it and the static one shows it.
        EXPECT_EQ(candidates->ShowState() != 0, c.shownWithout) << (c.shownWithout ? "static" : "dynamic");
        keyboard.GetImeBuffer().SetComposition(Wide(u"n"));
        keyboard.GetImeBuffer().SetCandidates(Texts({u"ni"}));
        EXPECT_NE(candidates->ShowState(), 0u);
        VARIANT_ARRAY index;
        // The index is passed as text, and "0" picks the single candidate. Once that is used up,
        // the dynamic layer has nothing left to show.
        index.AddEmpty()->SetString("0");
        Call("insert_candidate", index);
        EXPECT_EQ(candidates->ShowState() != 0, c.shownAfter) << (c.shownWithout ? "static" : "dynamic");
    }
}

}  // namespace
}  // namespace keyboard_test
