/*
 * Exercises the viewer classes against real value models: the typed VIEWER_FOR, the callback,
 * forwarding and multi viewers, and the constant bool models. The tests look at both ends of a
 * binding, the viewer's model word and the model's viewer list, since binding and attaching are
 * separate steps that must stay in agreement. Updates are counted or collected to show when an
 * operation notifies at once and when it stays silent. The viewer kinds differ here: rebinding an
 * attached typed viewer moves its registration, while a forwarding viewer has to be attached
 * again.
 */
#include "model_test_support.h"

#include "databind/callback_viewer.h"
#include "databind/constant_bool_model.h"
#include "databind/forwarding_viewer.h"
#include "databind/multi_viewer.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"
#include "databind/viewer_for.h"

#include <gtest/gtest.h>

#include <memory>

using namespace databind_test;

namespace {

// Reads the int model's value on every Update.
class INT_VIEWER : public VIEWER_FOR<INT_MODEL> {
public:
    // Uses the model without a null check, so it counts on Update being called only while a model
    // is bound.
    void Update() override { seen.push_back(GetTypedModel()->Get()); }
    // Bit 1 of the model word belongs to the derived viewers.
    void SetBit1() { modelWord_ |= 2; }

    std::vector<int32_t> seen;
};

class COUNTING_MULTI_VIEWER : public MULTI_VIEWER {
public:
    void Update() override { ++updates; }
    int updates = 0;
};

int CountOf(IMODEL& model, VIEWER* viewer) {
    int n = 0;
    // The comparison adds 0 or 1 per entry, so a double registration gives 2 and a result of 1
    // proves there is exactly one.
    for (int32_t i = 0; i < model.GetViewerList().GetCount(); ++i) n += model.GetViewerList().GetAt(i) == viewer;
    return n;
}

}  // namespace

TEST(ViewerFor, AttachWithoutModelDoesNothingAndBindingDoesNotAttach) {
    INT_VALUE_MODEL model;
    INT_VIEWER viewer;
    viewer.Attach();
    EXPECT_FALSE(viewer.IsAttached());
    viewer.SetModel(&model);
    EXPECT_FALSE(viewer.IsAttached());
    EXPECT_EQ(CountOf(model, &viewer), 0);
    EXPECT_TRUE(viewer.seen.empty());
    // The model changes while the viewer is bound but not attached, so no value may be collected.
    model.Set(3);
    EXPECT_TRUE(viewer.seen.empty());
}

TEST(ViewerFor, BindAndAttachUpdatesOnceAndRegistersOnce) {
    INT_VALUE_MODEL model;
    model.Set(7);
    INT_VIEWER viewer;
    viewer.BindAndAttach(&model);
    EXPECT_EQ(viewer.seen, (std::vector<int32_t>{7}));
    // The viewer is attached already: a second Attach neither registers it again nor issues
    // another Update.
    viewer.Attach();
    EXPECT_EQ(CountOf(model, &viewer), 1);
    EXPECT_EQ(viewer.seen.size(), 1u);
    model.Set(8);
    EXPECT_EQ(viewer.seen, (std::vector<int32_t>{7, 8}));
    viewer.Detach();
    EXPECT_EQ(CountOf(model, &viewer), 0);
}

TEST(ViewerFor, RebindingMovesTheRegistrationAndUpdatesOnceForTheNewModel) {
    INT_VALUE_MODEL a, b;
    a.Set(1);
    b.Set(2);
    INT_VIEWER viewer;
    viewer.BindAndAttach(&a);
    viewer.seen.clear();
    // The viewer is attached, so rebinding takes it off the first list, puts it on the second and
    // updates once, which collects the 2.
    viewer.SetModel(&b);
    EXPECT_EQ(CountOf(a, &viewer), 0);
    EXPECT_EQ(CountOf(b, &viewer), 1);
    EXPECT_EQ(viewer.seen, (std::vector<int32_t>{2}));
    EXPECT_TRUE(viewer.IsAttached());

    // Binding null also ends the attachment; without a model there is nothing to be registered
    // with.
    viewer.SetModel(nullptr);
    EXPECT_FALSE(viewer.IsAttached());
    EXPECT_EQ(CountOf(b, &viewer), 0);
}

TEST(ViewerFor, ModelOfAnotherTypeBindsAsNull) {
    BOOL_VALUE_MODEL flag;
    INT_VIEWER viewer;
    // The model is passed as a plain IMODEL. A type mismatch leaves the viewer unbound instead of
    // letting GetTypedModel return a wrongly typed pointer.
    viewer.BindAndAttach(&flag);
    EXPECT_EQ(viewer.GetModel(), nullptr);
    EXPECT_EQ(CountOf(flag, &viewer), 0);
}

TEST(ViewerFor, DeletedModelLeavesTheViewerUnbound) {
    auto model = std::make_unique<INT_VALUE_MODEL>();
    INT_VIEWER viewer;
    viewer.BindAndAttach(model.get());
    model.reset();
    EXPECT_EQ(viewer.GetModel(), nullptr);
    EXPECT_FALSE(viewer.IsAttached());
    // The dying model has already cleared the binding, so Detach must not reach for its list.
    viewer.Detach();
    EXPECT_EQ(viewer.GetModel(), nullptr);
}

TEST(ViewerFor, Bit1OfTheModelWordSurvivesEveryOperation) {
    INT_VALUE_MODEL a, b;
    INT_VIEWER viewer;
    viewer.SetBit1();
    viewer.BindAndAttach(&a);
    // 3 is bit 0, set while attached, plus bit 1 from SetBit1. The cast matters because the word
    // holds the IMODEL address, which may differ from that of the derived object.
    EXPECT_EQ(viewer.GetModelWord(), reinterpret_cast<uintptr_t>(static_cast<IMODEL*>(&a)) | 3);
    viewer.SetModel(&b);
    EXPECT_EQ(viewer.GetModelWord(), reinterpret_cast<uintptr_t>(static_cast<IMODEL*>(&b)) | 3);
    viewer.Detach();
    // Detach clears bit 0 alone: the low bits go from 3 to 2 and the model address stays.
    EXPECT_EQ(viewer.GetModelWord() & 3, 2u);
    viewer.SetModel(nullptr);
    EXPECT_EQ(viewer.GetModelWord(), 2u);
}

TEST(ViewerFor, IsModelValidFollowsTheBoundModel) {
    INT_VALUE_MODEL model;
    INT_VIEWER viewer;
    EXPECT_FALSE(viewer.IsModelValid());
    viewer.SetModel(&model);
    EXPECT_TRUE(viewer.IsModelValid());
    model.SetValid(false);
    EXPECT_FALSE(viewer.IsModelValid());
    // The kind can still be read while the bound model is invalid.
    EXPECT_EQ(viewer.GetModelKind(), MODEL_KIND_INT);
}

TEST(CallbackViewer, RunsOnceAtConstructionThenOnEveryChange) {
    INT_VALUE_MODEL number;
    BOOL_VALUE_MODEL flag;
    std::vector<int32_t> numbers;
    int flagCalls = 0;
    {
        // The first run happens inside the constructor and collects the initial 0. The vector is
        // declared outside the block because the callback holds a reference to it.
        INT_CALLBACK_VIEWER onNumber([&] { numbers.push_back(number.Get()); }, &number);
        BOOL_CALLBACK_VIEWER onFlag([&] { ++flagCalls; }, &flag);
        EXPECT_EQ(numbers, (std::vector<int32_t>{0}));
        EXPECT_EQ(flagCalls, 1);
        number.Set(4);
        flag.Set(true);
        EXPECT_EQ(numbers, (std::vector<int32_t>{0, 4}));
        EXPECT_EQ(flagCalls, 2);
    }
    EXPECT_EQ(number.GetViewerList().GetCount(), 0) << "destruction detaches";
    EXPECT_EQ(flag.GetViewerList().GetCount(), 0);
    number.Set(5);
    EXPECT_EQ(numbers.size(), 2u);
}

TEST(ForwardingViewer, ChangesOfTheWatchedModelNotifyTheOwnersViewers) {
    LOG log;
    VARIANT_MODEL owner;
    RECORDING_VIEWER ownerViewer(&log, "owner");
    owner.AddViewer(&ownerViewer, false);
    INT_VALUE_MODEL a, b;
    FORWARDING_VIEWER forward(&owner);
    EXPECT_EQ(forward.GetModelKind(), 0);

    forward.SetModel(&a);
    EXPECT_FALSE(forward.IsAttached()) << "binding does not attach";
    EXPECT_EQ(forward.GetModelKind(), MODEL_KIND_INT);
    forward.Attach();
    EXPECT_EQ(log, (LOG{"owner"})) << "attaching updates at once";
    a.Set(9);
    EXPECT_EQ(log, (LOG{"owner", "owner"}));

    // Rebinding drops the old registration without making a new one, so the changes to 10 below
    // leave the log at two entries.
    forward.SetModel(&b);
    EXPECT_EQ(a.GetViewerList().GetCount(), 0);
    EXPECT_EQ(b.GetViewerList().GetCount(), 0) << "not attached again";
    forward.SetModel(&b);
    a.Set(10);
    b.Set(10);
    EXPECT_EQ(log.size(), 2u);
    // The viewer was registered directly and is destroyed before the owner, as it was declared
    // later; it is taken out by hand so that the list keeps no dead pointer.
    owner.RemoveViewer(&ownerViewer);
}

TEST(MultiViewer, KeepsASortedSetAndRegistersWithoutUpdates) {
    INT_VALUE_MODEL models[3];
    COUNTING_MULTI_VIEWER viewer;
    // Watch adds the model and attaches the viewer in one go; AddModel, used in the next test,
    // leaves attaching to the caller.
    viewer.Watch(&models[2]);
    viewer.Watch(&models[0]);
    viewer.Watch(&models[2]);
    viewer.Watch(&models[1]);
    EXPECT_TRUE(viewer.IsAttached());
    // The set is sorted by address, which for array elements is index order. Model 2, watched
    // twice, appears once.
    EXPECT_EQ(viewer.GetModels(), (std::vector<IMODEL*>{&models[0], &models[1], &models[2]}));
    for (auto& model : models) EXPECT_EQ(CountOf(model, &viewer), 1);
    EXPECT_EQ(viewer.updates, 0) << "attaching and adding issue no Update";

    models[1].Set(1);
    EXPECT_EQ(viewer.updates, 1);

    viewer.RemoveModel(&models[1]);
    EXPECT_EQ(CountOf(models[1], &viewer), 0);
    // Null stands for all models here: it empties the set and thereby detaches the viewer.
    viewer.RemoveModel(nullptr);
    EXPECT_TRUE(viewer.GetModels().empty());
    EXPECT_FALSE(viewer.IsAttached());
    for (auto& model : models) EXPECT_EQ(CountOf(model, &viewer), 0);
}

TEST(MultiViewer, DetachedSetRegistersOnAttachAndDyingModelsLeaveIt) {
    auto dying = std::make_unique<INT_VALUE_MODEL>();
    INT_VALUE_MODEL other;
    COUNTING_MULTI_VIEWER viewer;
    viewer.AddModel(dying.get());
    viewer.AddModel(&other);
    // Null is ignored when adding, so the set stays at two.
    viewer.AddModel(nullptr);
    EXPECT_EQ(viewer.GetModels().size(), 2u);
    EXPECT_EQ(CountOf(other, &viewer), 0) << "not attached yet";
    viewer.Attach();
    EXPECT_EQ(CountOf(other, &viewer), 1);
    // The dying model removes itself from the set; the viewer remains bound to the other one and
    // valid.
    dying.reset();
    EXPECT_EQ(viewer.GetModels(), (std::vector<IMODEL*>{&other}));
    EXPECT_TRUE(viewer.IsModelValid());
    viewer.Detach();
    EXPECT_EQ(CountOf(other, &viewer), 0);
}

TEST(ConstantBoolModel, UpdatesAtOnceAndKeepsNoViewer) {
    LOG log;
    RECORDING_VIEWER viewer(&log, "V");
    TRUE_MODEL.AddViewer(&viewer, true);
    EXPECT_EQ(viewer.updates, 1);
    // The immediate Update came from the call itself: the list word stays 0, so a constant shared
    // by the whole program holds no viewer pointers.
    EXPECT_EQ(TRUE_MODEL.GetViewerList().GetWord(), 0u);
    TRUE_MODEL.AddViewer(&viewer, false);
    EXPECT_EQ(viewer.updates, 1);
    TRUE_MODEL.RemoveViewer(&viewer);
    // Set has no effect on a constant, as the next check shows.
    TRUE_MODEL.Set(false);
    EXPECT_TRUE(TRUE_MODEL.Get());
    EXPECT_FALSE(FALSE_MODEL.Get());
    // A number other than 0 or 1 also selects the true model, here 5.
    EXPECT_EQ(GetConstantBoolModel(5), &TRUE_MODEL);
    EXPECT_EQ(GetConstantBoolModel(0), &FALSE_MODEL);
    EXPECT_EQ(TRUE_MODEL.GetTypeId(), (SOME_MODEL<bool, MODEL_KIND_BOOL>::GetStaticTypeId()));
}
