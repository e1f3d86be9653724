// A text element's TEXT following models through the element text viewers,
// over a repository with the format store and models published by name.
#include "ui/elements/text/element_text_viewers.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/value_models.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/config/core_services_test_support.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/text/text_atoms.h"
#include "ui/elements/text/text_element.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace element_text_viewers_test {

uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// Each character is cut down to one char, so the result is faithful only for plain single-byte
// text.
std::string Narrow(const WSTRING& text) {
    std::string narrow;
    for (int32_t i = 0; i < text.GetLength(); ++i) narrow += char(text.GetText()[i]);
    return narrow;
}

class ElementTextViewersTest : public config_test::CORE_SERVICES_TEST {
protected:
    // On a failed start the layer stays null, which the teardown checks before it releases
    // anything.
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        if (HasFatalFailure()) return;
        sysModel_->LoadNameLists();
        layer_ = new KVUI_LAYER(std::make_unique<KVLAYER>());
        element_ = new TEXT(layer_);
        layer_->AddChild(element_);   // the layer holds the one reference
    }
    // The order matters. The layer goes first and takes the element and its viewers along, then
    // the names are withdrawn, and only then are the models destroyed. The other way round,
    // viewers and names would refer to deleted models.
    void TearDown() override {
        if (layer_ != nullptr) layer_->Release();
        for (const std::string& name : published_) sysModel_->RemoveChild(name.c_str());
        models_.clear();
        DestroyRepository();
    }
    // The system model receives a bare pointer under the given name, while the fixture keeps the
    // ownership. The returned pointer is good until the teardown, and the models are stored in the
    // order they were published.
    template <typename M>
    M* Publish(const char* name) {
        auto model = std::make_unique<M>();
        M* raw = model.get();
        sysModel_->SetChild(raw, name);
        published_.push_back(name);
        models_.push_back(std::move(model));
        return raw;
    }
    // Goes through the element's general property entry, so the property's name alone selects the
    // kind of viewer or the setting.
    void Set(const char* property, const char* text) {
        VARIANT value;
        value.SetString(text);
        element_->SetProperty(Word(property), value);
        value.Clear();
    }
    void Set(const char* property, int32_t number) {
        VARIANT value;
        value.SetInt(number);
        element_->SetProperty(Word(property), value);
    }
    // The different model properties end up as one binding on TEXT, so this is the single place to
    // look. Null means that no viewer is bound.
    VIEWER* Binding() const {
        PROPERTY_BINDINGS* bindings = FindPropertyBindings();
        return bindings != nullptr ? bindings->Find(element_, ATOM_TX_TEXT) : nullptr;
    }
    std::string Shown() const { return Narrow(element_->GetText()); }

    KVUI_LAYER* layer_ = nullptr;
    TEXT* element_ = nullptr;
    std::vector<std::string> published_;
    std::vector<std::unique_ptr<IMODEL>> models_;
};

// The paths are split at the plus sign. Empty pieces and missing models are skipped, and of the
// models found at most two are shown: three paths give "1\n2", and "+tvb++" gives just "2".
TEST_F(ElementTextViewersTest, PlainModelsShowOneOrTwoValuesOnLines) {
    Publish<INT_VALUE_MODEL>("tva")->Set(1);
    Publish<INT_VALUE_MODEL>("tvb")->Set(2);
    Publish<INT_VALUE_MODEL>("tvc")->Set(3);
    const struct {
        const char* property;
        const char* paths;
        const char* shown;
    } cases[] = {
        {"TEXTMODEL_INT", "tva", "1"},
        {"TEXTMODEL_INT", "tva+tvb", "1\n2"},
        {"TEXTMODEL_INT", "tva+tvmissing", "1"},
        {"TEXTMODEL_INT", "tva+tvb+tvc", "1\n2"},
        {"TEXTMODEL_INT", "+tvb++", "2"},
    };
    for (const auto& c : cases) {
        // Emptied first, so a text left by the case before cannot pass for this one's.
        element_->SetText(WSTRING());
        Set(c.property, c.paths);
        ASSERT_NE(Binding(), nullptr) << c.paths;
        // The text is read only after subscribing, which is when the viewer writes it.
        element_->SubscribeBindings();
        EXPECT_EQ(Shown(), c.shown) << c.paths;
        element_->UnsubscribeBindings();
    }
}

TEST_F(ElementTextViewersTest, AMissingModelRemovesOnlyAPlainBinding) {
    Publish<INT_VALUE_MODEL>("tva")->Set(1);
    const struct {
        const char* property;
        bool keeps;
    } cases[] = {{"TEXTMODEL_STR", false}, {"TEXTMODEL_INT", false}, {"TEXTMODEL_DATE", true},
                 {"TEXTMODEL_SPEED", true}};
    for (const auto& c : cases) {
        // Each round starts from a working integer viewer, whatever the round before did to it.
        Set("TEXTMODEL_INT", "tva");
        VIEWER* before = Binding();
        ASSERT_NE(before, nullptr);
        Set(c.property, "tvnothing");
        // Kept means the very same integer viewer, not one of the newly requested kind. For the
        // plain kinds the next check shows that nothing is bound at all.
        EXPECT_EQ(Binding() == before, c.keeps) << c.property;
        EXPECT_EQ(Binding() != nullptr, c.keeps) << c.property;
    }
}

TEST_F(ElementTextViewersTest, TheSameKindAgainKeepsTheViewerWithTheNewModel) {
    TIME_VALUE_MODEL* first = Publish<TIME_VALUE_MODEL>("tvfirst");
    TIME_VALUE_MODEL* second = Publish<TIME_VALUE_MODEL>("tvsecond");
    Set("TEXTMODEL_TIME", "tvfirst");
    VIEWER* viewer = Binding();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->GetTypeName().Equals(VECTOR_TEXT_TIME_VIEWER::GetStaticTypeName()));
    EXPECT_EQ(viewer->GetModel(), first);
    Set("TEXTMODEL_TIME", "tvsecond");
    // The viewer is reused and only its model changes, so pointers to the viewer stay good when
    // the same property is set again.
    EXPECT_EQ(Binding(), viewer);
    EXPECT_EQ(viewer->GetModel(), second);
}

// No viewer exists yet when the settings arrive, so the element has to remember them and pass them
// on once the speed model is bound. The mode is given as text and still arrives as the number 1,
// and the display part that was not set stays 0.
TEST_F(ElementTextViewersTest, SettingsBeforeTheModelAreTakenOver) {
    Publish<INT_VALUE_MODEL>("tvspeed")->Set(50);
    Set("FORMATMODEL", 2);
    Set("MODE", "1");
    Set("TEXTMODEL_SPEED", "tvspeed");
    auto* speed = CastViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(Binding());
    ASSERT_NE(speed, nullptr);
    EXPECT_TRUE(speed->GetTypeName().Equals(VECTOR_TEXT_SPEED_VIEWER::GetStaticTypeName()));
    EXPECT_EQ(speed->GetMode(), 1);
    EXPECT_EQ(speed->GetDisplayPart(), 0);
    EXPECT_EQ(speed->GetFormatId(), 2);
    // The format was given as a number, so it is a fixed id with no model behind it.
    EXPECT_EQ(speed->GetFormatModel(), nullptr);
}

TEST_F(ElementTextViewersTest, SettingsAViewerCannotTakeAreIgnored) {
    Publish<DATE_VALUE_MODEL>("tvdate");
    Set("TEXTMODEL_DATE", "tvdate");
    VIEWER* date = Binding();
    ASSERT_NE(date, nullptr);
    Set("MODE", 1);
    Set("DISPLAYPART", 1);
    // Neither setting may replace or remove the date viewer, although it has no use for them.
    EXPECT_EQ(Binding(), date);
    EXPECT_TRUE(date->GetTypeName().Equals(VECTOR_TEXT_VIEWER<FORMATTED_DATE_VIEWER>::GetStaticTypeName()));
}

TEST_F(ElementTextViewersTest, DayPeriodTwoShowsOnlyTheDayPeriod) {
    TIME_VALUE_MODEL* time = Publish<TIME_VALUE_MODEL>("tvtime");
    time->Set(TIMETYPE(15, 30, 0, 0));
    Set("TEXTMODEL_TIME", "tvtime");
    Set("DAYPERIOD", 2);
    element_->SubscribeBindings();
    auto* viewer = CastViewer<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART>(Binding());
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->GetDisplayPart(), 2);
    // Works out the expected text with the same display part, so the test does not depend on how
    // the day period is worded.
    struct ALONE : TIME_OF_DAY_VIEWER {
        ALONE() : TIME_OF_DAY_VIEWER(2) {}
        void Update() override {}
    } alone;
    alone.SetModel(time);
    WSTRING expected;
    alone.MakeText(expected);
    EXPECT_EQ(Shown(), Narrow(expected));
    // The model outlives this local viewer, so the viewer lets go of it before it is destroyed.
    alone.SetModel(nullptr);
    element_->UnsubscribeBindings();
}

TEST_F(ElementTextViewersTest, AModeChangeRendersAtOnceOnlyWhereTheViewerSaysSo) {
    Publish<DOUBLE_VALUE_MODEL>("tvdouble")->Set(0.5);
    Publish<INT_VALUE_MODEL>("tvspeed")->Set(50);
    const struct {
        const char* property;
        const char* path;
        bool rendersAtOnce;
    } cases[] = {{"TEXTMODEL_DOUBLE", "tvdouble", false}, {"TEXTMODEL_SPEED", "tvspeed", true}};
    for (const auto& c : cases) {
        Set(c.property, c.path);
        element_->SubscribeBindings();
        // Emptied after subscribing, so whatever shows up next was written by the change of mode.
        element_->SetText(WSTRING());
        Set("MODE", 1);
        EXPECT_EQ(!Shown().empty(), c.rendersAtOnce) << c.property;
        element_->UnsubscribeBindings();
        // Removes the viewer, so the next property has to create its own.
        element_->RemoveBinding(ATOM_TX_TEXT);
    }
    // The double viewer shows the percentage at the value's next change.
    Set("TEXTMODEL_DOUBLE", "tvdouble");
    Set("MODE", 1);
    element_->SubscribeBindings();
    // The first model stored is the double one, because it was published first. Reordering the two
    // calls at the top would make this cast wrong.
    static_cast<DOUBLE_VALUE_MODEL*>(models_[0].get())->Set(0.25);
    EXPECT_NE(Shown().find('%'), std::string::npos) << Shown();
    element_->UnsubscribeBindings();
}

// A format model alone is enough to bind a viewer. Without a value it has no kind to show, so
// after subscribing it reports its settings as text, and a change of the format from 3 to 4 writes
// the report again.
TEST_F(ElementTextViewersTest, AFormatModelWithoutAValueModelReportsTheUnknownViewer) {
    INT_VALUE_MODEL* format = Publish<INT_VALUE_MODEL>("tvformat");
    format->Set(3);
    Set("FORMATMODEL", "tvformat");
    EXPECT_EQ(Shown(), "");
    element_->SubscribeBindings();
    EXPECT_EQ(Shown(), "UI script ERROR! Unknown viewer, FormatID:3, Mode:0, DisplayPart:0");
    format->Set(4);
    EXPECT_EQ(Shown(), "UI script ERROR! Unknown viewer, FormatID:4, Mode:0, DisplayPart:0");
    element_->UnsubscribeBindings();
}

}  // namespace element_text_viewers_test
