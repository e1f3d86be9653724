/*
 * Tests call models, which hold a functor, pass invocations and argument queries on to it, and
 * carry an enabled state. That state can have no flag model, an owned one made when needed, or a
 * foreign one handed in by pointer. The tests build models in each of these ways, switch them
 * through SetValid or the "valid" member, and check who hears of it and who frees what. Functors
 * report through counters or vectors that live in the test body, so results can still be read
 * after the model is gone. The last test checks the list that has no items.
 */
#include "databind/call_model.h"

#include "basic/variant_array.h"
#include "databind/empty_call_args.h"
#include "databind/empty_list_model.h"
#include "databind/value_models.h"

#include "model_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using BOOL_MODEL = SOME_MODEL<bool, MODEL_KIND_BOOL>;

// Declares two arguments with one required, whatever the call is given. The counter belongs to the
// test and must outlive the functor.
class COUNTING_FUNCTOR : public CALL_FUNCTOR {
public:
    explicit COUNTING_FUNCTOR(int* calls) : calls_(calls) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 2;
        *requiredCount = 1;
    }
    // Returns the count after the increment, so the first call on a zeroed counter gives 1.
    int32_t Invoke(CALL_ARGS&) override { return ++*calls_; }
    // Index 1 answers 0 although the signature counts two arguments, which shows that the model
    // passes the functor's answer through unchanged.
    int32_t GetArgType(int32_t index) override { return index == 0 ? 0x0101 : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    int* calls_;
};

TEST(CallModel, EnabledWithoutFlagModelUntilAskedForValid) {
    int calls = 0;
    CALL_MODEL model(std::make_unique<COUNTING_FUNCTOR>(&calls), true);
    EXPECT_EQ(model.GetKind(), MODEL_KIND_CALL);
    EXPECT_TRUE(model.IsValid());
    IMODEL* valid = model.GetMember(MODEL_KIND_BOOL, "valid", 5);
    // ASSERT stops the test here on null; the cast and the call below would otherwise dereference
    // it.
    ASSERT_NE(valid, nullptr);
    EXPECT_TRUE(static_cast<BOOL_MODEL*>(valid)->Get());
    // The length decides how much of the name counts: with 4 the model is asked for "vali", which
    // is no member.
    EXPECT_EQ(model.GetMember(0, "valid", 4), nullptr);

    CALL_ARGS args;
    EXPECT_EQ(model.Invoke(args), 1);
    EXPECT_EQ(model.GetArgCount(), 2);
    EXPECT_EQ(model.GetRequiredArgCount(), 1);
    EXPECT_EQ(model.GetArgType(0), 0x0101);
    EXPECT_EQ(model.GetArgType(1), 0);
}

TEST(CallModel, DisablingMakesAnOwnedFlagOrSetsTheForeignOne) {
    int calls = 0;
    {
        CALL_MODEL owned(std::make_unique<COUNTING_FUNCTOR>(&calls));
        owned.SetValid(false);
        EXPECT_FALSE(owned.IsValid());
        owned.SetValid(true);
        EXPECT_TRUE(owned.IsValid());
    }
    // Declared outside the inner block so that it outlives the call model that points to it.
    BOOL_VALUE_MODEL foreign;
    foreign.Set(true);
    {
        CALL_MODEL following(std::make_unique<COUNTING_FUNCTOR>(&calls), &foreign);
        following.SetValid(false);
        EXPECT_FALSE(foreign.Get());
        // The lookup hands out the foreign model itself, not a copy, so viewers attached through
        // either pointer are on one object.
        EXPECT_EQ(following.GetMember(0, "valid", 5), &foreign);
    }
    // Still alive after the call model went.
    foreign.Set(true);
    EXPECT_TRUE(foreign.Get());
}

// The target of the int functors: records the values it was called with and
// answers value * 10.
struct INT_TARGET {
    std::vector<int32_t> values;
};

int32_t Record(void* target, int32_t value) {
    // The functor carries its target as void*, so the object passed with Record must be an
    // INT_TARGET.
    static_cast<INT_TARGET*>(target)->values.push_back(value);
    return value * 10;
}

TEST(CallModel, IntFunctorsReadArgumentZeroOrTheirDefault) {
    INT_TARGET target;
    CALL_MODEL required(std::make_unique<INT_CALL_FUNCTOR>(&target, Record));
    CALL_MODEL optional(std::make_unique<DEFAULTED_INT_CALL_FUNCTOR>(&target, Record, 1));

    EMPTY_CALL_ARGS none;
    VARIANT_ARRAY stack;
    stack.PushInt(3);
    CALL_ARGS three(&stack, 0, 1, -1);

    // A missing required argument does not stop the call: Record runs with 0 and returns 0 * 10 =
    // 0. The leading 0 in target.values proves that it ran.
    EXPECT_EQ(required.Invoke(none), 0);
    EXPECT_EQ(required.Invoke(three), 30);
    // With no argument the default 1 is used, giving 1 * 10 = 10.
    EXPECT_EQ(optional.Invoke(none), 10);
    EXPECT_EQ(optional.Invoke(three), 30);
    EXPECT_EQ(optional.Invoke(none), 10);  // the default is not changed by a given argument
    EXPECT_EQ(target.values, (std::vector<int32_t>{0, 3, 1, 3, 1}));

    struct CASE {
        CALL_MODEL* model;
        int32_t count;
        int32_t requiredCount;
        bool hasDefault;
    };
    // A default leaves the argument count at 1 but lowers the required count to 0.
    const CASE cases[] = {{&required, 1, 1, false}, {&optional, 1, 0, true}};
    for (const CASE& c : cases) {
        EXPECT_EQ(c.model->GetArgCount(), c.count);
        EXPECT_EQ(c.model->GetRequiredArgCount(), c.requiredCount);
        EXPECT_EQ(c.model->GetArgType(0), 0x0101);
        EXPECT_EQ(c.model->GetArgType(1), 0);
        EXPECT_EQ(c.model->GetArgType(-1), 0);
        // Indexes on either side of the single argument give null, even for the functor that has a
        // default.
        EXPECT_EQ(c.model->GetArgDefault(1), nullptr);
        EXPECT_EQ(c.model->GetArgDefault(-1), nullptr);
        // The default comes back as an untyped pointer, to be read as int32_t for this functor;
        // null means there is none.
        const void* byDefault = c.model->GetArgDefault(0);
        if (c.hasDefault) {
            ASSERT_NE(byDefault, nullptr);
            EXPECT_EQ(*static_cast<const int32_t*>(byDefault), 1);
        } else {
            EXPECT_EQ(byDefault, nullptr);
        }
    }
}

TEST(CallModel, FlagModelsMadeByRequestOrDisablingAreOwnedAndNotifyTheirViewers) {
    INT_TARGET target;
    databind_test::LOG log;
    databind_test::RECORDING_VIEWER callViewer(&log, "call");
    databind_test::RECORDING_VIEWER validViewer(&log, "valid");
    {
        CALL_MODEL model(std::make_unique<INT_CALL_FUNCTOR>(&target, Record), false);
        EXPECT_FALSE(model.IsValid());
        // The returned pointer belongs to the model and dies with it at the end of the block.
        IMODEL* valid = model.GetMember(0, "valid", 5);
        ASSERT_NE(valid, nullptr);
        EXPECT_EQ(model.GetMember(MODEL_KIND_INT, "valid", 5), valid);  // the kind is not examined
        EXPECT_EQ(model.GetMember(0, "valid.x", 7), nullptr);
        EXPECT_EQ(model.GetMember(0, "valix", 5), nullptr);
        EXPECT_FALSE(static_cast<BOOL_MODEL*>(valid)->Get());
        // The viewers share one log, so its contents also show which of them stayed silent.
        model.AddViewer(&callViewer, false);
        valid->AddViewer(&validViewer, false);
        model.SetValid(true);
        EXPECT_TRUE(model.IsValid());
        // Switching the state notifies the flag model's viewers, not those of the call model.
        EXPECT_EQ(log, (databind_test::LOG{"valid"}));
        // Setting the value it already has is no change, so the log stays at one entry.
        model.SetValid(true);
        EXPECT_EQ(log.size(), 1u);
        EMPTY_CALL_ARGS none;
        EXPECT_EQ(model.Invoke(none), 0);  // invoking ignores the enabled state
        // Both viewers outlive this block while the call model and its flag do not, so they are
        // taken off first.
        model.RemoveViewer(&callViewer);
        valid->RemoveViewer(&validViewer);
    }
    EXPECT_EQ(log.size(), 1u);

    // A foreign flag model is set and notifies its viewers; it outlives the
    // call model.
    log.clear();
    BOOL_VALUE_MODEL foreign;
    // Set before the viewer is added, so that this change does not reach the log.
    foreign.Set(true);
    foreign.AddViewer(&validViewer, false);
    {
        CALL_MODEL following(std::make_unique<INT_CALL_FUNCTOR>(&target, Record), &foreign);
        following.AddViewer(&callViewer, false);
        following.SetValid(false);
        EXPECT_FALSE(following.IsValid());
        foreign.Set(true);
        EXPECT_TRUE(following.IsValid());
        following.RemoveViewer(&callViewer);
    }
    // One entry comes from SetValid(false) and one from foreign.Set(true). The call model's viewer
    // adds none, although IsValid followed both changes.
    EXPECT_EQ(log, (databind_test::LOG{"valid", "valid"}));
    foreign.RemoveViewer(&validViewer);
}

// Counts its destructions.
class DESTROY_COUNTING_FUNCTOR : public COUNTING_FUNCTOR {
public:
    DESTROY_COUNTING_FUNCTOR(int* calls, int* destroyed) : COUNTING_FUNCTOR(calls), destroyed_(destroyed) {}
    // Runs through a CALL_FUNCTOR pointer when the model frees it, which works because the base
    // destructor is virtual.
    ~DESTROY_COUNTING_FUNCTOR() override { ++*destroyed_; }

private:
    int* destroyed_;
};

// Whatever flag model a call model ends up with, destroying it frees the
// functor once and its own flag model (the sanitizer build reports a
// leak), and leaves a foreign flag model alone.
TEST(CallModel, DestroyingFreesTheFunctorOnceAndOnlyItsOwnFlagModel) {
    BOOL_VALUE_MODEL foreign;
    struct Case {
        const char* name;
        // Takes the functor by value, so ownership passes through the lambda into the model and
        // the test keeps only the counters.
        std::function<std::unique_ptr<CALL_MODEL>(std::unique_ptr<CALL_FUNCTOR>)> make;
    };
    const Case cases[] = {
        {"no flag model", [](auto f) { return std::make_unique<CALL_MODEL>(std::move(f)); }},
        {"enabled", [](auto f) { return std::make_unique<CALL_MODEL>(std::move(f), true); }},
        {"disabled: an owned flag", [](auto f) { return std::make_unique<CALL_MODEL>(std::move(f), false); }},
        {"flag made on request",
         [](auto f) {
             auto model = std::make_unique<CALL_MODEL>(std::move(f));
             EXPECT_NE(model->GetMember(0, "valid", 5), nullptr);
             return model;
         }},
        {"foreign flag, disabled",
         [&foreign](auto f) {
             // Leaves the foreign flag false, which is why the last lines of the test set it again
             // before reading it.
             auto model = std::make_unique<CALL_MODEL>(std::move(f), &foreign);
             model->SetValid(false);
             return model;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh counters for each case, so that Invoke returns 1 and a destruction count of 1
        // belongs to this model alone.
        int calls = 0;
        int destroyed = 0;
        std::unique_ptr<CALL_MODEL> model = c.make(std::make_unique<DESTROY_COUNTING_FUNCTOR>(&calls, &destroyed));
        CALL_ARGS args;
        EXPECT_EQ(model->Invoke(args), 1);
        // Checked before the reset, so that a functor freed too early is not mistaken for one
        // freed with the model.
        EXPECT_EQ(destroyed, 0);
        model.reset();
        EXPECT_EQ(destroyed, 1);
    }
    foreign.Set(true);  // still alive after the call model that followed it
    EXPECT_TRUE(foreign.Get());
}

TEST(EmptyListModel, HasNoItemsNoCurrentItemAndAValidityFlag) {
    EMPTY_LIST_MODEL list;
    EXPECT_EQ(list.GetKind(), MODEL_KIND_LIST);
    EXPECT_EQ(list.GetSize(), 0);
    // An index is accepted but not stored: the current index stays -1, meaning no current item.
    list.SetCurrentIndex(3);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetItemModel(0), nullptr);
    EXPECT_EQ(list.GetItemModel(-1), nullptr);
    EXPECT_TRUE(list.IsValid());
    list.SetValid(false);
    EXPECT_FALSE(list.IsValid());
    // Asked for after the list was disabled, so the flag has to show the present state and not a
    // default of true.
    IMODEL* valid = list.GetMember(0, "valid", 5);
    ASSERT_NE(valid, nullptr);
    EXPECT_FALSE(static_cast<BOOL_MODEL*>(valid)->Get());
}

}  // namespace
