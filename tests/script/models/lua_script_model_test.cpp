// Plain script models: their kind and flags, the coordinate set that keeps
// "valid" in step, and their destruction telling the viewers.
#include "script/models/lua_model_types.h"
#include "script/models/lua_script_model.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace lua_script_model_test {

using script_models_test::COUNTING_VIEWER;

// Counts the deaths of its model.
class DEATH_VIEWER : public COUNTING_VIEWER {
public:
    // The call is passed on to the base class so that its own handling of the death still runs.
    void OnModelDestroyed(IMODEL* model) override {
        ++deaths;
        COUNTING_VIEWER::OnModelDestroyed(model);
    }
    int deaths = 0;
};

GCOOR Coordinate(int32_t longitude, int32_t latitude) {
    GCOOR c;
    c.longitude = longitude;
    c.latitude = latitude;
    return c;
}

TEST(PlainScriptModels, KindAndFlags) {
    LUA_SCRIPT_BOOL_MODEL model;
    EXPECT_EQ(model.GetKind(), MODEL_KIND_BOOL);
    // AsScriptModel reaches the script side of a model and gives null for a plain value model such
    // as the INT_VALUE_MODEL below.
    LUA_SCRIPT_MODEL* own = AsScriptModel(&model);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(own->IsProxy());
    EXPECT_FALSE(own->IsSaved());
    const MODEL_TYPE_INFO info = LUA_MODEL_TYPES::ClassifyModel(&model);
    EXPECT_EQ(info.kind, MODEL_KIND_BOOL);
    EXPECT_EQ(info.proxy + info.saved + info.filtered, 0);

    INT_VALUE_MODEL foreign;
    EXPECT_EQ(AsScriptModel(&foreign), nullptr);
    // A null model is accepted and classified as kind -1.
    EXPECT_EQ(LUA_MODEL_TYPES::ClassifyModel(nullptr).kind, -1);
}

// A coordinate is invalid when both parts are 0 or when either part is 0x7D000000. One zero alone
// is fine, so (1, 0) and (0, 1) are valid.
TEST(PlainScriptModels, CoordinateSetKeepsValidInStep) {
    const struct {
        GCOOR value;
        bool valid;
    } cases[] = {
        {Coordinate(0, 0), false},
        {Coordinate(0x7D000000, 5), false},
        {Coordinate(5, 0x7D000000), false},
        {Coordinate(1, 0), true},
        {Coordinate(0, 1), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.longitude);
        LUA_SCRIPT_GCOOR_MODEL model;
        COUNTING_VIEWER viewer;
        model.AddViewer(&viewer, false);
        model.Set(c.value);
        EXPECT_EQ(model.Get().longitude, c.value.longitude);
        EXPECT_EQ(model.Get().latitude, c.value.latitude);
        // Even (0, 0) counts as a change on a fresh model, so the first Set notifies in every
        // case; setting the same value again below does not.
        EXPECT_EQ(viewer.updates, 1);
        EXPECT_EQ(model.IsValid(), c.valid);
        model.Set(c.value);
        EXPECT_EQ(viewer.updates, 1);
        model.RemoveViewer(&viewer);
    }
}

// The flag is forced to false while the model holds (1, 2), and then the read-only model refuses
// (0, 0). Valid is still worked out again, from the stored (1, 2) and not from the refused value,
// so it turns true without any update reaching the viewer.
TEST(PlainScriptModels, ReadOnlyCoordinateStoresNothingButRecomputesValid) {
    LUA_SCRIPT_GCOOR_MODEL model;
    model.Set(Coordinate(1, 2));
    ASSERT_TRUE(model.IsValid());
    model.SetValid(false);
    model.SetReadOnly(true);
    COUNTING_VIEWER viewer;
    model.AddViewer(&viewer, false);
    model.Set(Coordinate(0, 0));
    EXPECT_EQ(model.Get().longitude, 1);
    EXPECT_EQ(viewer.updates, 0);
    EXPECT_TRUE(model.IsValid());
    model.RemoveViewer(&viewer);
}

TEST(PlainScriptModels, DestroyingThroughTheInterfaceTellsTheViewer) {
    DEATH_VIEWER viewer;
    LUA_SCRIPT_CSTRING_MODEL* model = new LUA_SCRIPT_CSTRING_MODEL();
    model->Set(CSTRING::ConstructCopy("text"));
    viewer.SetModel(model);
    model->AddViewer(&viewer, false);
    // Deleting through the interface pointer relies on a virtual destructor, which has to run the
    // full destruction of the string model for the viewer to be told.
    delete static_cast<LUA_SCRIPT_MODEL*>(model);
    EXPECT_EQ(viewer.deaths, 1);
    // The viewer outlives the model, so its pointer has to be cleared along with the death.
    EXPECT_EQ(viewer.GetModel(), nullptr);
}

}  // namespace lua_script_model_test
