#include "databind/call_model.h"

#include "basic/variant_array.h"
#include "databind/empty_list_model.h"
#include "databind/value_models.h"

#include <gtest/gtest.h>

namespace {

using BOOL_MODEL = SOME_MODEL<bool, MODEL_KIND_BOOL>;

class COUNTING_FUNCTOR : public CALL_FUNCTOR {
public:
    explicit COUNTING_FUNCTOR(int* calls) : calls_(calls) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 2;
        *requiredCount = 1;
    }
    int32_t Invoke(CALL_ARGS&) override { return ++*calls_; }
    int32_t GetArgType(int32_t index) override { return index == 0 ? 0x0101 : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    int* calls_;
};

TEST(CallModel, EnabledWithoutFlagModelUntilAskedForValid) {
    int calls = 0;
    CALL_MODEL model(new COUNTING_FUNCTOR(&calls), true);
    EXPECT_EQ(model.GetKind(), MODEL_KIND_CALL);
    EXPECT_TRUE(model.IsValid());
    IMODEL* valid = model.GetMember(MODEL_KIND_BOOL, "valid", 5);
    ASSERT_NE(valid, nullptr);
    EXPECT_TRUE(static_cast<BOOL_MODEL*>(valid)->Get());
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
        CALL_MODEL owned(new COUNTING_FUNCTOR(&calls));
        owned.SetValid(false);
        EXPECT_FALSE(owned.IsValid());
        owned.SetValid(true);
        EXPECT_TRUE(owned.IsValid());
    }
    BOOL_VALUE_MODEL foreign;
    foreign.Set(true);
    {
        CALL_MODEL following(new COUNTING_FUNCTOR(&calls), &foreign);
        following.SetValid(false);
        EXPECT_FALSE(foreign.Get());
        EXPECT_EQ(following.GetMember(0, "valid", 5), &foreign);
    }
    // Still alive after the call model went.
    foreign.Set(true);
    EXPECT_TRUE(foreign.Get());
}

TEST(EmptyListModel, HasNoItemsNoCurrentItemAndAValidityFlag) {
    EMPTY_LIST_MODEL list;
    EXPECT_EQ(list.GetKind(), MODEL_KIND_LIST);
    EXPECT_EQ(list.GetSize(), 0);
    list.SetCurrentIndex(3);
    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetItemModel(0), nullptr);
    EXPECT_EQ(list.GetItemModel(-1), nullptr);
    EXPECT_TRUE(list.IsValid());
    list.SetValid(false);
    EXPECT_FALSE(list.IsValid());
    IMODEL* valid = list.GetMember(0, "valid", 5);
    ASSERT_NE(valid, nullptr);
    EXPECT_FALSE(static_cast<BOOL_MODEL*>(valid)->Get());
}

}  // namespace
