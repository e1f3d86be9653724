/*
 * Checks how a model element in a definition ties a value model to a key of its group. Loading the
 * markup creates the model or attaches to one already in the registry; the group's text then
 * follows the model, at load and after later changes. Tests load markup, look the model up by its
 * dotted name and read the group text back.
 */
#include "config/hconfig_variable.h"

#include "basic/settings_store.h"
#include "config/config_file.h"
#include "config/hierarchical_config.h"
#include "config/sysconfig.h"
#include "databind/value_models.h"
#include "kvcore/implementation/sysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/config/config_layer_support.h"
#include "tests/config/hconfig_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using config_layers::FileLayer;
using config_layers::S;
using config_layers::W;
using hconfig_test::C;
using hconfig_test::Load;

class HConfigVariableTest : public testing::Test {
protected:
    // This layer starts empty, so a new model begins from its group's attribute unless a test adds
    // a layer with a value.
    void SetUp() override { config_.AddLayer(FileLayer({}), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT); }

    // The text of the key in the root layer's group "g".
    std::u16string Group(const char16_t* key) {
        // An empty path names the root layer. A missing store, group or key gives the marker text,
        // so a failed lookup cannot pass for an empty value.
        SETTINGS_STORE* store = hconfig_.GetStore(hconfig_.GetNode(C("")));
        SETTINGS_STORE* group = store ? store->GetSubSection(W(u"g"), false) : nullptr;
        WSTRING text;
        if (group == nullptr || !group->GetString(W(key), text)) return u"<none>";
        return S(text);
    }
    IMODEL* Model(const char* path) {
        return GetSysModelLookup()->TryGetModel(0, path, int32_t(std::string(path).size()), false, 0);
    }

    // The order matters: hconfig_ is declared last and so destroyed first, while the registry and
    // the configuration its variables work with still exist.
    SYSCONFIG config_;
    SYSMODEL registry_;
    HIERARCHICAL_CONFIG hconfig_;
};

TEST_F(HConfigVariableTest, ANewIntModelStartsFromTheGroupAndRewritesItOnChange) {
    Load(hconfig_,
         "<config><group name=\"g\" volume=\"3\">"
         "<model name=\"other.hc_volume\" type=\"int\" variable=\"volume\" is_saved=\"1\"/>"
         "</group></config>");
    ASSERT_EQ(hconfig_.GetVariableCount(), 1u);
    auto* model = dynamic_cast<INT_VALUE_MODEL*>(Model("other.hc_volume"));
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->Get(), 3);
    EXPECT_EQ(Group(u"volume"), u"3");

    // Set(8) reaches two places: the group's text and, as the model name splits at the dot,
    // section "other", key "hc_volume" of config_.
    model->Set(8);
    EXPECT_EQ(Group(u"volume"), u"8");
    EXPECT_EQ(hconfig_.GetInt(hconfig_.GetNode(C("")), C("g"), C("volume"), -1), 8);
    EXPECT_EQ(config_.GetInt(W(u"other"), W(u"hc_volume"), -1), 8) << "a configuration-bound model";
}

TEST_F(HConfigVariableTest, TheConfiguredValueWinsAndIsWrittenBackToTheGroup) {
    config_.AddLayer(FileLayer({{u"other", u"hc_level", u"7"}}), ISYSCONFIG::LAYER_SYS_TXT);
    Load(hconfig_,
         "<config><group name=\"g\" level=\"3\">"
         "<model name=\"other.hc_level\" type=\"int\" variable=\"level\"/>"
         "</group></config>");
    auto* model = dynamic_cast<INT_VALUE_MODEL*>(Model("other.hc_level"));
    ASSERT_NE(model, nullptr);
    // The group says 3 and the configuration 7. The model starts at 7, and loading alone rewrites
    // the group's text to 7, without a Set.
    EXPECT_EQ(model->Get(), 7);
    EXPECT_EQ(Group(u"level"), u"7");
}

TEST_F(HConfigVariableTest, BooleanAndTextVariablesWriteTheirTextForms) {
    Load(hconfig_,
         "<config><group name=\"g\" on=\"1\" title=\"Hello\">"
         "<model name=\"other.hc_on\" type=\"bool\" variable=\"on\"/>"
         "<model name=\"other.hc_title\" variable=\"title\"/>"
         "</group></config>");
    ASSERT_EQ(hconfig_.GetVariableCount(), 2u);
    auto* on = dynamic_cast<BOOL_VALUE_MODEL*>(Model("other.hc_on"));
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(on->Get());
    // Setting false first makes the later "1" proof of a write, as the markup already held that
    // text.
    on->Set(false);
    EXPECT_EQ(Group(u"on"), u"0");
    on->Set(true);
    EXPECT_EQ(Group(u"on"), u"1");

    auto* title = dynamic_cast<WSTRING_VALUE_MODEL*>(Model("other.hc_title"));
    ASSERT_NE(title, nullptr) << "no type counts as text";
    EXPECT_EQ(S(title->Get()), u"Hello");
    title->Set(W(u"World"));
    EXPECT_EQ(Group(u"title"), u"World");
}

TEST_F(HConfigVariableTest, AnExistingModelIsBoundOnlyByItsOwnKind) {
    INT_VALUE_MODEL volume;
    WSTRING_VALUE_MODEL label;
    registry_.GetGroup("power")->SetChild(&volume, "volume");
    registry_.GetGroup("power")->SetChild(&label, "label");
    volume.Set(2);
    label.Set(W(u"old"));
    struct Case {
        const char* declaration;
        bool binds;
    } cases[] = {
        {"<model name=\"power.volume\" type=\"int\" variable=\"v\"/>", true},
        {"<model name=\"power.volume\" type=\"bool\" variable=\"v\"/>", false},
        {"<model name=\"power.volume\" type=\"string\" variable=\"v\"/>", false},
        {"<model name=\"power.volume\" variable=\"v\"/>", false},
        {"<model name=\"power.volume\" type=\"other\" variable=\"v\"/>", false},
        {"<model name=\"power.label\" variable=\"v\"/>", true},
        {"<model name=\"power.label\" type=\"int\" variable=\"v\"/>", false},
        {"<model name=\"nodot\" type=\"int\" variable=\"v\"/>", false},
        {"<model type=\"int\" variable=\"v\"/>", false},
        {"<model name=\"other.hc_x\" type=\"int\"/>", false},
    };
    // Each declaration gets its own configuration, so the count is 1 or 0 for that case alone. A
    // missing type means text, which fits label but not volume; a name without a dot, no name or
    // no variable attribute binds nothing.
    for (const Case& c : cases) {
        HIERARCHICAL_CONFIG config;
        Load(config, std::string("<config><group name=\"g\">") + c.declaration + "</group></config>");
        EXPECT_EQ(config.GetVariableCount(), c.binds ? 1u : 0u) << c.declaration;
    }

    Load(hconfig_, "<config><group name=\"g\"><model name=\"power.volume\" type=\"int\" variable=\"v\"/></group></config>");
    EXPECT_EQ(Group(u"v"), u"2") << "attaching reports the value at once";
    volume.Set(4);
    EXPECT_EQ(Group(u"v"), u"4");
    // Both models are locals and die before the fixture's registry_, so they leave it here;
    // otherwise it would keep pointers to dead objects.
    registry_.GetGroup("power")->RemoveChild("volume");
    registry_.GetGroup("power")->RemoveChild("label");
}

TEST_F(HConfigVariableTest, SealingOrDestroyingTheConfigurationUnbindsItsVariables) {
    // Allocated on the heap so that the test can delete it below while survivor still has a
    // variable bound to it.
    auto* volume = new INT_VALUE_MODEL();
    registry_.GetGroup("power")->SetChild(volume, "volume");
    Load(hconfig_,
         "<config><layer name=\"L\"><group name=\"g\">"
         "<model name=\"power.volume\" type=\"int\" variable=\"v\"/>"
         "</group></layer></config>");
    ASSERT_EQ(hconfig_.GetVariableCount(), 1u);
    EXPECT_EQ(volume->GetViewerList().GetCount(), 1);
    // Sealing the root drops layer L with its group and variable, so the viewer count falls from 1
    // to 0. A viewer left behind would write into the destroyed group at Set(5).
    Load(hconfig_, "<config sealed=\"true\"/>");
    EXPECT_EQ(hconfig_.GetVariableCount(), 0u);
    EXPECT_EQ(volume->GetViewerList().GetCount(), 0);
    volume->Set(5);  // reaches no destroyed group

    {
        HIERARCHICAL_CONFIG other;
        Load(other, "<config><group name=\"g\"><model name=\"power.volume\" type=\"int\" variable=\"v\"/></group></config>");
        EXPECT_EQ(volume->GetViewerList().GetCount(), 1);
    }
    EXPECT_EQ(volume->GetViewerList().GetCount(), 0);
    volume->Set(6);

    // A bound model that goes first leaves the variable without a model.
    HIERARCHICAL_CONFIG survivor;
    Load(survivor, "<config><group name=\"g\"><model name=\"power.volume\" type=\"int\" variable=\"v\"/></group></config>");
    // The model leaves the registry before it is deleted. The variable itself stays in survivor
    // and loses just its model pointer.
    registry_.GetGroup("power")->RemoveChild("volume");
    delete volume;
    EXPECT_EQ(survivor.GetVariable(0)->GetModel(), nullptr);
}

}  // namespace
