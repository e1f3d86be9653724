/*
 * Checks what the format-based viewers do beyond the text of a single placeholder. Their type
 * names are composed from base and model, and casts follow the class tree by these names. Further
 * tests cover a viewer whose value model was taken away, the references that chunks hold on the
 * format store, and the regional setting behind each unit category. The unit checks need no
 * combined text: a viewer with its own Update records what it renders.
 */
#include "ui/description/formats/formatbased_viewer.h"

#include "basic/type_name.h"
#include "databind/value_models.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/formats/combined_text_chunks.h"
#include "ui/description/formats/formatbased_viewer_kinds.h"
#include "ui/description/formats/placeholder_text.h"
#include "ui/description/formats/text_viewers.h"

#include <memory>

namespace viewer_test {
namespace {

class FormatbasedViewerTest : public ViewerFixture {};

TEST_F(FormatbasedViewerTest, TypedBasesComposeTheirNames) {
    struct CASE {
        const TYPE_NAME& name;
        const char* text;
    };
    // A typed base puts its name together from the viewer class and the model class. Most model
    // classes appear as SOME_MODEL with a number and the value type, but the int model keeps its
    // plain name.
    const CASE cases[] = {
        {FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, DATE_MODEL>::GetStaticTypeName(),
         "VIEWER_FOR<FORMATBASED_VIEWER,SOME_MODEL<8,DATETYPE>>"},
        {FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, TIMESPAN_MODEL>::GetStaticTypeName(),
         "VIEWER_FOR<FORMATBASED_VIEWER,SOME_MODEL<11,TIMESPAN>>"},
        {FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, DOUBLE_MODEL>::GetStaticTypeName(),
         "VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE,SOME_MODEL<5,double>>"},
        {FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, GCOOR_MODEL>::GetStaticTypeName(),
         "VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE,SOME_MODEL<12,GCOOR>>"},
        {FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, TIME_MODEL>::GetStaticTypeName(),
         "VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART,SOME_MODEL<10,TIMETYPE>>"},
        {FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, INT_MODEL>::GetStaticTypeName(),
         "VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART,INT_MODEL>"},
        {COMBINED_CHUNK_VIEWER<FORMATTED_DATE_VIEWER>::GetStaticTypeName(),
         "COMBINED_CHUNK_VIEWER<FORMATTED_DATE_VIEWER>"},
        {COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<true>>::GetStaticTypeName(),
         "COMBINED_CHUNK_VIEWER<TEXT_DEFAULTED_WSTRING_VIEWER<true>>"},
        {TEXT_DEFAULTED_WSTRING_VIEWER<false>::GetStaticTypeName(), "TEXT_DEFAULTED_WSTRING_VIEWER<false>"},
        {COMBINED_SPEED_CHUNK::GetStaticTypeName(), "COMBINED_SPEED_CHUNK"},
        {COMBINED_TIME_CHUNK::GetStaticTypeName(), "COMBINED_TIME_CHUNK"},
    };
    for (const CASE& c : cases) {
        // Built from the stored length, so a wrong length fails even where the characters agree.
        EXPECT_EQ(std::string(c.name.text, size_t(c.name.length)), c.text);
    }
    // A date chunk answers its own name, through the date typed base.
    COMBINED_CHUNK_VIEWER<FORMATTED_DATE_VIEWER> date(nullptr);
    EXPECT_TRUE(date.GetTypeName().Equals(COMBINED_CHUNK_VIEWER<FORMATTED_DATE_VIEWER>::GetStaticTypeName()));
    EXPECT_TRUE(date.IsA(TYPE_NAME::Make("VIEWER_FOR<FORMATBASED_VIEWER,SOME_MODEL<8,DATETYPE>>")));
    EXPECT_EQ(date.GetModelKind(), MODEL_KIND_DATE);
}

TEST_F(FormatbasedViewerTest, IsAFollowsTheClassTree) {
    // Made without a container, since it is only asked for its type and never attached.
    COMBINED_SPEED_CHUNK speed(nullptr, 0, 0);
    struct CASE {
        const char* name;
        bool is;
    };
    // The false cases are near misses: another base, the two arguments swapped, a sibling class
    // and the mere beginning of a real name. A match must therefore cover the whole text.
    const CASE cases[] = {
        {"VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART,INT_MODEL>", true},
        {"FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART", true},
        {"FORMATBASED_VIEWER_WITH_MODE", true},
        {"FORMATBASED_VIEWER", true},
        {"VIEWER", true},
        {"COMBINED_SPEED_CHUNK", true},
        {"VIEWER_FOR<VIEWER,INT_MODEL>", false},
        {"VIEWER_FOR<INT_MODEL,VIEWER>", false},
        {"COMBINED_DISTANCE_CHUNK", false},
        {"FORMATBASED_VIEWER_WITH", false},
        {"", false},
    };
    for (const CASE& c : cases) {
        // Holders made here: the same text at another address matches.
        const TYPE_NAME holder = TYPE_NAME::Make(c.name);
        EXPECT_EQ(speed.IsA(holder), c.is) << c.name;
    }
    EXPECT_EQ(CastViewer<FORMATBASED_VIEWER_WITH_MODE>(&speed), &speed);
    // A null viewer is a permitted argument and gives null.
    EXPECT_EQ(CastViewer<FORMATBASED_VIEWER>(static_cast<VIEWER*>(nullptr)), nullptr);
    // A plain int viewer has no format id at all, while the timespan viewer below has one but no
    // mode, so each must stop at its own level of the class tree.
    COMBINED_CHUNK_VIEWER<TEXT_INT_VIEWER> plain(nullptr);
    EXPECT_EQ(CastViewer<FORMATBASED_VIEWER>(&plain), nullptr);
    COMBINED_CHUNK_VIEWER<FORMATTED_TIMESPAN_VIEWER> span(nullptr);
    EXPECT_NE(CastViewer<FORMATBASED_VIEWER>(&span), nullptr);
    EXPECT_EQ(CastViewer<FORMATBASED_VIEWER_WITH_MODE>(&span), nullptr);
}

TEST_F(FormatbasedViewerTest, ViewerWithoutValueModelHandsOnTheEmptyText) {
    Publish<INT_VALUE_MODEL>("v")->Set(50);
    store_->SetUnits(1);
    COUNTING_TEXT text;
    ASSERT_TRUE(ParsePlaceholderText(text, Wide("[$speed:v$]"), false));
    text.Attach();
    // Shows that a speed was really rendered; otherwise the empty text expected later would be no
    // change.
    EXPECT_NE(text.lastText, "[]");
    const int before = text.updates;

    // Unbound while detached, then attached again: the format-id model
    // still renders the viewer, which writes the empty text.
    text.Detach();
    VIEWER* chunk = text.GetChunks()[0].viewer.get();
    chunk->SetModel(nullptr);
    EXPECT_EQ(chunk->GetModel(), nullptr);
    text.Attach();
    EXPECT_EQ(text.lastText, "[]");
    // One update, because the string kept through the detach still held the speed.
    EXPECT_EQ(text.updates, before + 1);
    // The chunk's text is empty in any unit while it has no value, so the new unit changes nothing
    // and nothing is handed on.
    store_->SetUnits(0);
    EXPECT_EQ(text.updates, before + 1);
}

TEST_F(FormatbasedViewerTest, ChunkViewersGiveTheStoreBack) {
    // One model for each viewer kind used below, with speed and dist sharing the int model. The
    // last four stay without a value, as the test needs only the chunks and not their texts.
    Publish<INT_VALUE_MODEL>("v")->Set(5);
    Publish<DOUBLE_VALUE_MODEL>("r")->Set(0.5);
    Publish<TIME_VALUE_MODEL>("t");
    Publish<DATE_VALUE_MODEL>("day");
    Publish<TIMESPAN_VALUE_MODEL>("span");
    Publish<GCOOR_VALUE_MODEL>("p");
    auto text = std::make_unique<COMBINED_TEXT>();
    ASSERT_TRUE(ParsePlaceholderText(
        *text, Wide("$speed:v$ $dist:v$ $double:r$ $time:t$ $date:day$ $timespan:span$ $geo:p$"), false));
    // A kind that added no chunk would hold no reference, and the test would pass without having
    // covered it.
    ASSERT_EQ(text->GetChunks().size(), 7u);
    text->Attach();

    // The chunks keep the store alive.
    ReleaseStore();
    // From here on store_ is null and must not be used; the chunks' own references are what keeps
    // the store.
    EXPECT_EQ(StoresDestroyed(), 0);
    // The last references go with the text, so the store is destroyed now. A single viewer that
    // kept its reference would leave the count at 0.
    text.reset();
    EXPECT_EQ(StoresDestroyed(), 1);
}

}  // namespace
}  // namespace viewer_test

namespace viewer_test {
namespace {

// A unit viewer whose sink keeps the last text and counts the renders.
template <typename V>
class RECORDING_VIEWER : public V {
public:
    // The zeros match the last two arguments of the formatters that CheckFollows compares with.
    RECORDING_VIEWER() : V(0, 0) {}
    // Counts every render, even one that gives the same text again. A combined text would not show
    // that, as it hands on only real changes.
    void Update() override {
        WSTRING text;
        // The this-> is required: V is a template parameter, so its members are not found by their
        // bare name.
        this->MakeText(text);
        last = Narrow(text);
        ++renders;
    }
    std::string last;
    int renders = 0;
};

class UnitViewerTest : public ViewerFixture {
protected:
    // The viewer over the model, attached; its text must follow the unit
    // set by `setUnit` and be the store formatter's of `create`.
    template <typename V>
    void CheckFollows(INT_MODEL* model, void (IFORMAT_STORE::*setUnit)(int32_t),
                      std::unique_ptr<UNIT_FORMATTER> (IFORMAT_STORE::*create)(int32_t, int32_t, int32_t),
                      const char* name) {
        (store_->*setUnit)(0);
        // Made after the unit is set to 0, so the first text does not depend on the unit an
        // earlier call left in the store.
        RECORDING_VIEWER<V> viewer;
        viewer.SetModel(model);
        viewer.Attach();
        WSTRING expected;
        (store_->*create)(0, 0, 0)->Format(model->Get(), expected);
        EXPECT_EQ(viewer.last, Narrow(expected)) << name;
        // Taken as a starting point, because only the renders caused by the new unit matter and
        // not how many attaching needs.
        const int renders = viewer.renders;

        (store_->*setUnit)(1);
        (store_->*create)(1, 0, 0)->Format(model->Get(), expected);
        EXPECT_EQ(viewer.last, Narrow(expected)) << name;
        EXPECT_EQ(viewer.GetFormatter()->GetUnit(), 1) << name;
        // Exactly one more render: the viewer must not render once for the new unit and again for
        // the unchanged value.
        EXPECT_EQ(viewer.renders, renders + 1) << name;
        // Detached while the viewer still exists, so that neither the value model nor the unit's
        // model goes on calling it.
        viewer.Detach();
    }
};

TEST_F(UnitViewerTest, EachCategoryFollowsItsRegionalUnit) {
    INT_VALUE_MODEL* value = Publish<INT_VALUE_MODEL>("value");
    value->Set(2500);
    // Speed and distance share one unit setting, while weight and temperature have their own. The
    // distance check therefore starts with unit 1 left over from the speed check and relies on
    // CheckFollows to set it back to 0.
    CheckFollows<SPEED_VIEWER>(value, &IFORMAT_STORE::SetUnits, &IFORMAT_STORE::CreateSpeedFormatter, "speed");
    CheckFollows<DISTANCE_VIEWER>(value, &IFORMAT_STORE::SetUnits, &IFORMAT_STORE::CreateDistanceFormatter,
                                  "distance");
    CheckFollows<WEIGHT_VIEWER>(value, &IFORMAT_STORE::SetWeightUnits, &IFORMAT_STORE::CreateWeightFormatter,
                                "weight");
    CheckFollows<TEMPERATURE_VIEWER>(value, &IFORMAT_STORE::SetTemperatureUnits,
                                     &IFORMAT_STORE::CreateTemperatureFormatter, "temperature");
}

}  // namespace
}  // namespace viewer_test
