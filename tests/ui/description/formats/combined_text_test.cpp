/*
 * Checks how a combined text keeps its string in step with the viewers of its chunks. Parsing
 * stores the literal parts and leaves each chunk empty until Attach connects the viewers to their
 * models. From then on a model change makes the viewer replace its own range of the string, and
 * the container's Update runs if the text really changed. Detaching or destroying the text ends
 * this, and one kind of container passes the finished text on to a value object.
 */
#include "ui/description/formats/combined_text.h"

#include "basic/value_object.h"
#include "databind/value_models.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/formats/placeholder_text.h"
#include "ui/description/formats/text_viewers.h"

#include <memory>

namespace viewer_test {
namespace {

class CombinedTextTest : public ViewerFixture {};

TEST_F(CombinedTextTest, ChunkUpdatesTheTextOncePerRealChange) {
    INT_VALUE_MODEL* count = Publish<INT_VALUE_MODEL>("trip.count");
    count->Set(3);
    COUNTING_TEXT text;
    ASSERT_TRUE(ParsePlaceholderText(text, Wide("$int:trip.count$ stops"), false));
    EXPECT_EQ(Narrow(text.GetText()), " stops");
    EXPECT_EQ(text.updates, 0);

    text.Attach();
    EXPECT_EQ(text.lastText, "3 stops");
    EXPECT_EQ(text.updates, 1);

    count->Set(4);
    EXPECT_EQ(text.lastText, "4 stops");
    EXPECT_EQ(text.updates, 2);

    // The same text again: nothing is handed on.
    count->Set(4);
    text.GetChunks()[0].viewer->Update();
    EXPECT_EQ(text.updates, 2);

    // Detached: the model no longer reaches the text.
    text.Detach();
    // The last text stays in place after the detach; it is neither cleared nor brought up to date.
    count->Set(5);
    EXPECT_EQ(Narrow(text.GetText()), "4 stops");
    EXPECT_EQ(text.updates, 2);
}

TEST_F(CombinedTextTest, LaterChunkMovesWithTheTextBeforeIt) {
    INT_VALUE_MODEL* first = Publish<INT_VALUE_MODEL>("a");
    INT_VALUE_MODEL* second = Publish<INT_VALUE_MODEL>("b");
    first->Set(10);
    second->Set(7);
    COUNTING_TEXT text;
    ASSERT_TRUE(ParsePlaceholderText(text, Wide("<$int:a$|$int:b$>"), false));
    ASSERT_EQ(text.GetChunks().size(), 2u);
    // The position counts in the string with both chunks still empty, "<|>", so the second chunk
    // sits at 2, just before the closing bracket.
    EXPECT_EQ(text.GetChunks()[1].position, 2);
    text.Attach();
    EXPECT_EQ(text.lastText, "<10|7>");

    // Two digits become five, so the second chunk must move from position 4 to 7. Otherwise the
    // next write for it would land inside the first number.
    first->Set(12345);
    EXPECT_EQ(text.lastText, "<12345|7>");
    EXPECT_EQ(text.GetChunks()[0].length, 5);
    second->Set(99);
    EXPECT_EQ(text.lastText, "<12345|99>");
    first->Set(-1);
    EXPECT_EQ(text.lastText, "<-1|99>");
    // Attach counts for one update although it fills two chunks, and each of the three changes for
    // one more.
    EXPECT_EQ(text.updates, 4);
}

TEST_F(CombinedTextTest, ViewerOutsideTheListChangesNothing) {
    INT_VALUE_MODEL* value = Publish<INT_VALUE_MODEL>("v");
    value->Set(1);
    COUNTING_TEXT text;
    ASSERT_TRUE(ParsePlaceholderText(text, Wide("n=$int:v$"), false));
    text.Attach();
    COMBINED_TEXT other;
    ASSERT_TRUE(ParsePlaceholderText(other, Wide("$int:v$"), false));
    // Reads the same model through an equal spec, so chunks have to be told apart by the viewer
    // itself and not by what it shows.
    const VIEWER* stranger = other.GetChunks()[0].viewer.get();

    text.UpdateChunkText(stranger, Wide("zzz"));
    text.UpdateChunkText(nullptr, Wide("zzz"));
    EXPECT_EQ(Narrow(text.GetText()), "n=1");
    EXPECT_EQ(text.updates, 1);
}

TEST_F(CombinedTextTest, DestroyingAnAttachedTextLeavesItsModelsFirst) {
    INT_VALUE_MODEL* value = Publish<INT_VALUE_MODEL>("v");
    DOUBLE_VALUE_MODEL* ratio = Publish<DOUBLE_VALUE_MODEL>("r");
    auto text = std::make_unique<COMBINED_TEXT>();
    ASSERT_TRUE(ParsePlaceholderText(*text, Wide("$int:v$ $double:r:1$ $speed:v$"), false));
    text->Attach();
    // Two viewers, from the int and the speed placeholder. The speed chunk names no format, so it
    // also watches the regional units model.
    EXPECT_EQ(value->GetViewerList().GetCount(), 2);
    EXPECT_EQ(ratio->GetViewerList().GetCount(), 1);
    EXPECT_EQ(store_->GetUnitsModel()->GetViewerList().GetCount(), 1);

    // Destroyed while still attached, so destruction itself has to take the viewers off the
    // models.
    text.reset();
    EXPECT_EQ(value->GetViewerList().GetCount(), 0);
    EXPECT_EQ(ratio->GetViewerList().GetCount(), 0);
    EXPECT_EQ(store_->GetUnitsModel()->GetViewerList().GetCount(), 0);
    // A viewer left in a list would be called here after its destruction.
    value->Set(9);
    ratio->Set(0.5);
}

TEST_F(CombinedTextTest, ValueObjectReceivesTheText) {
    INT_VALUE_MODEL* count = Publish<INT_VALUE_MODEL>("trip.count");
    count->Set(3);
    // Outlives the text, which ends with the inner block, and is given back with Release instead
    // of delete.
    VALUE_OBJECT* variable = new VALUE_OBJECT();
    {
        VALUE_COMBINED_TEXT text(variable);
        ASSERT_TRUE(ParsePlaceholderText(text, Wide("$int:trip.count$ stops"), false));
        // Parsing writes nothing to the variable; its value stays nil until Attach.
        EXPECT_EQ(variable->GetValue().GetType(), VT_NIL);
        text.Attach();
        ASSERT_EQ(variable->GetValue().GetType(), VT_WTEXT);
        EXPECT_EQ(Narrow(WSTRING::ConstructCopy(variable->GetValue().GetWText())), "3 stops");
        count->Set(12);
        ASSERT_EQ(variable->GetValue().GetType(), VT_WTEXT);
        EXPECT_EQ(Narrow(WSTRING::ConstructCopy(variable->GetValue().GetWText())), "12 stops");
    }
    variable->Release();
}

}  // namespace
}  // namespace viewer_test
