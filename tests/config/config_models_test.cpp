/*
 * Exercises models whose value is tied to a configuration key. Init loads the key from the server,
 * or keeps the default, and publishes the model under its section in the registry; Set writes the
 * configuration and then tells the viewers; Get reloads when the configuration's change count has
 * moved. The fixture supplies a server with a writable layer and a registry, and a counting viewer
 * records how often a model speaks up and what the configuration held at that moment. The last
 * stand-alone test covers models that lack one or both.
 */
#include "config/config_models.h"

#include "basic/viewer.h"
#include "config/autoconfig_store.h"
#include "config/config_file.h"
#include "config/config_tree_node.h"
#include "config/sysconfig.h"
#include "databind/constant_bool_model.h"
#include "databind/model_path.h"
#include "kvcore/implementation/sysmodel.h"
#include "tests/config/config_layer_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using namespace config_layers;

// Counts updates and runs a check inside each one.
class COUNTING_VIEWER : public VIEWER {
public:
    ~COUNTING_VIEWER() override {
        // Leaves the model before dying, so that the model does not keep a viewer that no longer
        // exists.
        if (ModelInWord() != nullptr) Detach();
    }
    void SetModel(IMODEL* model) override {
        // A viewer follows one model at a time, so the old one has to be left before its pointer
        // is overwritten.
        if (ModelInWord() != nullptr) Detach();
        StoreModelInWord(model);
    }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override {
        ++updates;
        // Most tests set no check, and calling an empty std::function would throw.
        if (onUpdate) onUpdate();
    }

    int updates = 0;
    std::function<void()> onUpdate;
};

class ConfigModelsTest : public testing::Test {
protected:
    // The layer that takes the writes.
    void SetUp() override { config_.AddLayer(FileLayer({}), ISYSCONFIG::LAYER_WRITABLE_SYS_TXT); }
    // Looks only into the writable layer, while ConfigInt asks all layers together. Comparing the
    // two shows whether a value was written or merely comes from another layer.
    std::u16string Written(const char16_t* key) {
        return LayerText(config_.GetLayer(ISYSCONFIG::LAYER_WRITABLE_SYS_TXT), u"power", key);
    }
    // -1 means that no layer has the key.
    int32_t ConfigInt(const char16_t* key) { return config_.GetInt(W(u"power"), W(key), -1); }
    // The count is only 8 bits wide and can wrap, so the tests compare it for equality and not for
    // order.
    uint8_t ChangeCount() { return config_.LockTree().GetRoot()->GetChangeCount(); }
    // Moves the configuration's change count.
    void ChangeLayers() { config_.AddLayer(FileLayer({}), ISYSCONFIG::LAYER_SKU_CONFIG); }
    MODEL_NODE* Power() { return registry_.GetGroup("power"); }

    SYSCONFIG config_;
    SYSMODEL registry_;
};

TEST_F(ConfigModelsTest, AnAbsentKeyKeepsTheDefaultAndWritesNothing) {
    CONFIG_INT_MODEL model;
    COUNTING_VIEWER viewer;
    viewer.BindAndAttach(&model);
    // Attaching may itself trigger an update, so counting starts afresh here.
    viewer.updates = 0;
    model.Init("power", "timeout", 5);
    // One update, because 5 differs from the 0 that the model held before Init.
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(model.Get(), 5);
    EXPECT_EQ(ConfigInt(u"timeout"), -1);
    EXPECT_EQ(Written(u"timeout"), u"<none>");
    EXPECT_TRUE(model.IsBound());
    viewer.Detach();

    CONFIG_INT_MODEL same;
    viewer.BindAndAttach(&same);
    viewer.updates = 0;
    same.Init("power", "other", 0);   // the class's default: nobody hears of it
    EXPECT_EQ(viewer.updates, 0);
    // Required here: same was declared after viewer and is therefore destroyed first, while the
    // viewer would still be attached to it.
    viewer.Detach();
}

TEST_F(ConfigModelsTest, AConfiguredKeyIsLoadedAndPublished) {
    config_.AddLayer(FileLayer({{u"power", u"timeout", u"7"}}), ISYSCONFIG::LAYER_SYS_TXT);
    CONFIG_INT_MODEL model;
    COUNTING_VIEWER viewer;
    viewer.BindAndAttach(&model);
    viewer.updates = 0;
    model.Init("power", "timeout", 0);
    EXPECT_EQ(model.Get(), 7);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(FindModelByPath("int:power.timeout", 0, 1), &model);
    EXPECT_EQ(model.GetTypeId(), INT_MODEL::GetStaticTypeId());
    viewer.Detach();
}

TEST_F(ConfigModelsTest, SetWritesTheConfigurationBeforeTheViewersHear) {
    CONFIG_INT_MODEL model;
    model.Init("power", "timeout", 5);
    COUNTING_VIEWER viewer;
    int32_t seen = 0;
    // Reads the configuration from inside the update; seeing 9 there proves that the write came
    // before the notification.
    viewer.onUpdate = [&] { seen = ConfigInt(u"timeout"); };
    viewer.BindAndAttach(&model);
    viewer.updates = 0;

    model.Set(9);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(seen, 9);
    EXPECT_EQ(ConfigInt(u"timeout"), 9);

    // An equal value writes nothing and leaves the change count.
    const uint8_t count = ChangeCount();
    {
        CONFIG_TREE_GUARD view = config_.LockTree();
        // Changes the text behind the model's back without moving the change count. The model
        // still holds 9, so the next Set(9) counts as equal and the 11 stays in place.
        view.GetRoot()->GetSubSection(W(u"power"), true)->SetString(W(u"timeout"), W(u"11"));
    }
    model.Set(9);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(ConfigInt(u"timeout"), 11);
    EXPECT_EQ(ChangeCount(), count);
    viewer.Detach();
}

TEST_F(ConfigModelsTest, AnOutsideChangeIsReloadedOnceTheCountMoved) {
    CONFIG_INT_MODEL model;
    model.Init("power", "timeout", 5);
    COUNTING_VIEWER viewer;
    viewer.BindAndAttach(&model);
    viewer.updates = 0;

    config_.SetInt(W(u"power"), W(u"timeout"), 12);
    // Moves the count that Get compares, so the next Get looks at the configuration again.
    ChangeLayers();
    EXPECT_EQ(model.Get(), 12);
    // The reload happens inside Get, which also tells the viewers. The second Get finds the count
    // unchanged and stays quiet.
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(model.Get(), 12);
    EXPECT_EQ(viewer.updates, 1);

    // A layer below the writable one: reloaded, not written back.
    config_.AddLayer(ReadOnlyLayer({{u"power", u"timeout", u"13"}}), 1);
    EXPECT_EQ(model.Get(), 13);
    EXPECT_EQ(viewer.updates, 2);
    // The model now reads 13 while the writable layer still has 12: a reload does not pass through
    // the write path.
    EXPECT_EQ(Written(u"timeout"), u"12");
    viewer.Detach();
}

TEST_F(ConfigModelsTest, AnEmptyKeyNeverWrites) {
    CONFIG_INT_MODEL model;
    model.Init("power", "", 3);
    // Without a key the model is a plain value holder, neither written to the configuration nor
    // listed under its section.
    model.Set(4);
    EXPECT_EQ(model.Get(), 4);
    EXPECT_EQ(Written(u""), u"<none>");
    EXPECT_EQ(Written(u"timeout"), u"<none>");
    EXPECT_EQ(Power()->FindChild("", 0), nullptr);
}

TEST_F(ConfigModelsTest, DestructionWithdrawsTheModelFromItsSection) {
    // The group may already have children, so the final count is compared with this one and not
    // with zero.
    const int32_t before = Power()->GetChildCount();
    {
        CONFIG_BOOL_MODEL model;
        model.Init("power", "dim", true);
        EXPECT_EQ(Power()->FindChild("dim", 3), &model);
        // An "exists" path resolves to one of two shared constant models, and the answer flips
        // once the model is destroyed.
        EXPECT_EQ(FindModelByPath("exists:bool:power.dim", 0, 1), &TRUE_MODEL);
    }
    EXPECT_EQ(Power()->FindChild("dim", 3), nullptr);
    EXPECT_EQ(Power()->GetChildCount(), before);
    EXPECT_EQ(FindModelByPath("exists:bool:power.dim", 0, 1), &FALSE_MODEL);
}

TEST_F(ConfigModelsTest, BoolAndTextModelsReadAndWriteTheirForms) {
    config_.AddLayer(FileLayer({{u"power", u"dim", u"0"}, {u"power", u"name", u"eco"}}), ISYSCONFIG::LAYER_SYS_TXT);
    CONFIG_BOOL_MODEL flag;
    flag.Init("power", "dim", true);
    EXPECT_FALSE(flag.Get());
    flag.Set(true);
    // Asked with false as the default, so true can only come from the stored value.
    EXPECT_TRUE(config_.GetBool(W(u"power"), W(u"dim"), false));

    CONFIG_WSTRING_MODEL text;
    text.Init("power", "name", W(u"normal"));
    EXPECT_EQ(S(text.Get()), u"eco");
    text.Set(W(u"max"));
    EXPECT_EQ(S(config_.GetString(W(u"power"), W(u"name"), W(u"?"))), u"max");
    // The owner's direct set writes too, but only a different text.
    text.SetReadOnly(true);
    // Being read-only does not stop the owner's direct set from reaching the configuration.
    text.SetDirect(W(u"min"));
    EXPECT_EQ(S(config_.GetString(W(u"power"), W(u"name"), W(u"?"))), u"min");
    EXPECT_EQ(FindModelByPath("wstr:power.name", 0, 1), &text);
}

TEST(ConfigModelsAlone, WithoutServerOrRegistryTheModelKeepsItsDefault) {
    ASSERT_EQ(GetSysConfig(), nullptr);
    CONFIG_INT_MODEL unbound;
    unbound.Init("power", "timeout", 5);
    EXPECT_FALSE(unbound.IsBound());
    EXPECT_EQ(unbound.Get(), 5);
    // An unbound model still takes new values; they simply go nowhere else.
    unbound.Set(6);
    EXPECT_EQ(unbound.Get(), 6);

    {
        SYSCONFIG config;
        config.AddLayer(FileLayer({{u"power", u"timeout", u"7"}}), ISYSCONFIG::LAYER_SYS_TXT);
        CONFIG_INT_MODEL unpublished;
        unpublished.Init("power", "timeout", 5);   // no registry
        EXPECT_EQ(unpublished.Get(), 7);
        EXPECT_EQ(unbound.Get(), 6);               // bound only at Init

        SYSMODEL registry;
        CONFIG_INT_MODEL unknownSection;
        // The registry has no such section, so the model stays unpublished but still works with
        // its default.
        unknownSection.Init("nosuchsection", "key", 1);
        EXPECT_EQ(unknownSection.Get(), 1);
        EXPECT_EQ(FindModelByPath("model_exists:nosuchsection.key", 0, 1), &FALSE_MODEL);
    }
}

TEST_F(ConfigModelsTest, ARangedModelLoadsPastItsRangeAndWritesTheClampedValue) {
    config_.AddLayer(FileLayer({{u"power", u"volume", u"300"}}), ISYSCONFIG::LAYER_SYS_TXT);
    CONFIG_RANGED_INT_MODEL model;
    model.Init("power", "volume", 0);
    EXPECT_EQ(model.Get(), 300);   // the default range 0 to 10 does not apply to a load
    EXPECT_EQ(FindModelByPath("int:power.volume", 0, 1), &model);

    COUNTING_VIEWER viewer;
    int32_t seen = 0;
    viewer.onUpdate = [&] { seen = ConfigInt(u"volume"); };
    viewer.BindAndAttach(&model);
    viewer.updates = 0;
    // Narrowing to 0..255 pulls the loaded 300 down to 255, and that change is written and
    // announced once, just like a Set.
    model.SetRange(0, 255);
    EXPECT_EQ(model.Get(), 255);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(seen, 255);   // written before the viewers hear
    EXPECT_EQ(Written(u"volume"), u"255");

    // The same range and value: no write, nobody told.
    {
        CONFIG_TREE_GUARD view = config_.LockTree();
        view.GetRoot()->GetSubSection(W(u"power"), true)->SetString(W(u"volume"), W(u"255"));
    }
    const uint8_t count = ChangeCount();
    model.SetRangeAndValue(0, 255, 255);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(ChangeCount(), count);

    // Another writer: the next read reloads, bypassing the range again.
    config_.SetInt(W(u"power"), W(u"volume"), 280);
    ChangeLayers();
    EXPECT_EQ(model.Get(), 280);
    EXPECT_EQ(viewer.updates, 2);
    // Unlike a reload, Set respects the range: 999 is clamped first, and 255 is what reaches the
    // configuration.
    model.Set(999);
    EXPECT_EQ(model.Get(), 255);
    EXPECT_EQ(ConfigInt(u"volume"), 255);
    viewer.Detach();
}

}  // namespace
