#include "databind/typed_value_creator_table.h"

#include "basic/variant_array.h"
#include "databind/call_model_proxy.h"
#include "databind/empty_list_model.h"
#include "databind/mirror_model.h"
#include "databind/model_node.h"
#include "databind/simple_bool_model.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"
#include "list_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace databind_test;
using WSTRING_MODEL = SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>;
using INT_MIRROR = MIRROR_MODEL<INT_MODEL>;

// A source node: "count" (int) and "title" (wide text).
struct SOURCE {
    SOURCE(int32_t countValue, const char16_t* titleText) : count(new INT_VALUE_MODEL()), title(new WSTRING_VALUE_MODEL()) {
        count->Set(countValue);
        title->Set(WSTRING::ConstructCopy(titleText));
        node.SetOwnedChild(count, "count");
        node.SetOwnedChild(title, "title");
    }
    MODEL_NODE node;
    INT_VALUE_MODEL* count;
    WSTRING_VALUE_MODEL* title;
};

// Ownership is a bit in the same word as the model pointer. A name that is not found also gives
// false, so a false answer alone does not show that the child exists.
bool IsOwned(MODEL_NODE& node, const char* name) {
    for (const MODEL_NODE::ENTRY& entry : node.GetEntries()) {
        if (std::strcmp(entry.name.GetText(), name) == 0) return (entry.modelWord & MODEL_NODE::OWNED) != 0;
    }
    return false;
}

TEST(FillFromValues, MakesOwnedMirrorsThatReadTheSource) {
    SOURCE source(5, u"five");
    MODEL_NODE target;
    target.FillFromValues(&source.node);
    ASSERT_EQ(target.GetChildCount(), 2);
    auto* count = dynamic_cast<INT_MIRROR*>(target.FindChild("count", 5));
    auto* title = dynamic_cast<MIRROR_MODEL<WSTRING_MODEL>*>(target.FindChild("title", 5));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(IsOwned(target, "count"));
    EXPECT_TRUE(IsOwned(target, "title"));
    EXPECT_EQ(count->Get(), 5);
    EXPECT_EQ(Text(title->Get()), u"five");
    EXPECT_EQ(count->GetTypeId(), INT_MODEL::GetStaticTypeId());
    EXPECT_EQ(count->GetMin(), -2147483647 - 1);
    EXPECT_EQ(count->AsKind(MODEL_KIND_INT), count);
    EXPECT_EQ(count->GetMember(0, "valid", 5), nullptr);
    EXPECT_EQ(count->CreateMemberEnumerator(), nullptr);
}

TEST(FillFromValues, ARefillRebindsMirrorsOfTheSameKindAndReplacesOthers) {
    SOURCE first(5, u"five");
    MODEL_NODE target;
    target.FillFromValues(&first.node);
    IMODEL* countMirror = target.FindChild("count", 5);
    LOG log;
    RECORDING_VIEWER viewer(&log, "count");
    viewer.BindAndAttach(countMirror);
    viewer.updates = 0;

    SOURCE second(6, u"six");
    target.FillFromValues(&second.node);
    // The same pointer proves that the mirror was rebound in place; the single update tells its
    // viewer that 5 became 6.
    EXPECT_EQ(target.FindChild("count", 5), countMirror);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(static_cast<INT_MODEL*>(countMirror)->Get(), 6);
    first.count->Set(50);   // the first source no longer reaches it
    EXPECT_EQ(viewer.updates, 1);
    // An empty viewer list shows that rebinding took the mirror off the first source, which could
    // otherwise still call it.
    EXPECT_EQ(first.count->GetViewerList().GetCount(), 0);
    second.count->Set(60);
    EXPECT_EQ(viewer.updates, 2);

    // A wide text of that name: the int mirror does not match and goes.
    MODEL_NODE third;
    auto* text = new WSTRING_VALUE_MODEL();
    third.SetOwnedChild(text, "count");
    // The fill deletes the int mirror, which unbinds the viewer by itself; that is why this test
    // ends without Detach and why countMirror must not be used from here on.
    target.FillFromValues(&third);
    IMODEL* replaced = target.FindChild("count", 5);
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->GetKind(), MODEL_KIND_WSTRING);
    EXPECT_EQ(viewer.GetModel(), nullptr);   // told that the int mirror died
    EXPECT_EQ(log.back(), "count:destroyed");
}

// Three children that come close but must not be rebound: a plain int model, an untyped model, and
// a mirror whose template argument is SOME_MODEL rather than INT_MODEL. The last has the same
// value type and kind, so comparing kinds would not be enough.
TEST(FillFromValues, OnlyAMirrorOfTheCreatorsOwnClassIsRebound) {
    SOURCE source(7, u"seven");
    MODEL_NODE target;
    INT_VALUE_MODEL plain;   // an int child of the target's own, not owned
    target.SetChild(&plain, "count");
    auto* otherMirror = new MIRROR_MODEL<SOME_MODEL<int32_t, MODEL_KIND_INT>>(nullptr);
    VARIANT_MODEL* untyped = new VARIANT_MODEL();
    target.SetOwnedChild(untyped, "title");
    MODEL_NODE other;
    other.SetOwnedChild(otherMirror, "count");

    target.FillFromValues(&source.node);
    EXPECT_NE(dynamic_cast<INT_MIRROR*>(target.FindChild("count", 5)), nullptr);
    EXPECT_TRUE(IsOwned(target, "count"));
    EXPECT_EQ(plain.Get(), 0);   // replaced, not written
    EXPECT_NE(dynamic_cast<MIRROR_MODEL<WSTRING_MODEL>*>(target.FindChild("title", 5)), nullptr);

    other.FillFromValues(&source.node);
    IMODEL* count = other.FindChild("count", 5);
    EXPECT_NE(dynamic_cast<INT_MIRROR*>(count), nullptr);
    EXPECT_EQ(static_cast<INT_MODEL*>(count)->Get(), 7);
}

// A missing creator does not drop the child: the name is entered with a null model, so four names
// arrive and none leads to a model.
TEST(FillFromValues, TypesWithoutCreatorGiveANameWithoutAModel) {
    MODEL_NODE source;
    source.SetOwnedChild(new EMPTY_LIST_MODEL(), "list");
    source.SetOwnedChild(new MODEL_NODE(), "node");
    source.SetOwnedChild(new SIMPLE_BOOL_MODEL(true), "flag");
    source.SetOwnedChild(new VARIANT_MODEL(), "untyped");
    MODEL_NODE target;
    target.FillFromValues(&source);
    ASSERT_EQ(target.GetChildCount(), 4);
    for (const MODEL_NODE::ENTRY& entry : target.GetEntries()) {
        EXPECT_EQ(MODEL_NODE::ModelOf(entry.modelWord), nullptr) << entry.name.GetText();
    }
    // An existing child of that name and kind stays.
    SIMPLE_BOOL_MODEL kept(false);
    target.SetChild(&kept, "flag");
    target.FillFromValues(&source);
    EXPECT_EQ(target.FindChild("flag", 4), &kept);
    // kept is declared after target and dies before it, so the node must let go of this unowned
    // child first.
    target.RemoveChild("flag");
}

TEST(MirrorModel, RegistersWithItsSourceOnlyWhileViewed) {
    INT_VALUE_MODEL source;
    source.Set(3);
    INT_MIRROR mirror(&source);
    EXPECT_EQ(source.GetViewerList().GetCount(), 0);
    LOG log;
    RECORDING_VIEWER a(&log, "a");
    RECORDING_VIEWER b(&log, "b");
    a.BindAndAttach(&mirror);
    b.BindAndAttach(&mirror);
    // Two viewers still make one entry at the source: the mirror registers itself once and passes
    // changes on to both.
    EXPECT_EQ(source.GetViewerList().GetCount(), 1);
    EXPECT_TRUE(mirror.IsAttachedToSource());
    log.clear();

    // The mirror does not notify on its own. The change runs from mirror to source and back to the
    // viewers, giving a, b; a second notification would give a, b, a, b.
    mirror.Set(4);   // through the source, which notifies once
    EXPECT_EQ(source.Get(), 4);
    EXPECT_EQ(log, LOG({"a", "b"}));

    a.Detach();
    EXPECT_EQ(source.GetViewerList().GetCount(), 1);
    b.Detach();
    EXPECT_EQ(source.GetViewerList().GetCount(), 0);
    EXPECT_FALSE(mirror.IsAttachedToSource());

    // Validity is not mirrored: the mirror stays valid beside an invalid source, and even SetValid
    // on the mirror itself does not change its answer.
    source.SetValid(false);
    EXPECT_TRUE(mirror.IsValid());
    mirror.SetValid(false);
    EXPECT_TRUE(mirror.IsValid());
    EXPECT_FALSE(source.IsValid());
}

TEST(MirrorModel, ASourceThatDiesLeavesTheDefault) {
    auto* source = new INT_VALUE_MODEL();
    source->Set(9);
    INT_MIRROR mirror(source);
    LOG log;
    RECORDING_VIEWER viewer(&log, "v");
    viewer.BindAndAttach(&mirror);
    EXPECT_EQ(mirror.Get(), 9);
    // The viewer keeps the mirror registered, so the dying source can reach it and make it drop
    // its pointer.
    delete source;
    EXPECT_EQ(mirror.GetSource(), nullptr);
    EXPECT_EQ(mirror.Get(), 0);
    mirror.Set(5);   // nothing to write to
    EXPECT_EQ(mirror.Get(), 0);

    MIRROR_MODEL<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>> unbound(nullptr);
    EXPECT_EQ(unbound.Get().value, -1);
    INT_VALUE_MODEL next;
    next.Set(11);
    mirror.Rebind(&next);
    EXPECT_EQ(mirror.Get(), 11);
    // next dies before mirror, so the last viewer leaves now and with it the mirror's registration
    // at next.
    viewer.Detach();
}

// target points to a call counter, so the test can see which of two call models the proxy reached;
// the result is twice the argument.
int32_t Twice(void* target, int32_t value) {
    *static_cast<int32_t*>(target) += 1;
    return value * 2;
}

TEST(CallModelProxy, ForwardsAndIsRetargetedByARefillWithoutNotifying) {
    int32_t firstCalls = 0;
    int32_t secondCalls = 0;
    MODEL_NODE first;
    first.SetOwnedChild(new CALL_MODEL(std::make_unique<DEFAULTED_INT_CALL_FUNCTOR>(&firstCalls, &Twice, 21)), "go");
    MODEL_NODE second;
    second.SetOwnedChild(new CALL_MODEL(std::make_unique<INT_CALL_FUNCTOR>(&secondCalls, &Twice)), "go");

    MODEL_NODE target;
    target.FillFromValues(&first);
    auto* proxy = dynamic_cast<CALL_MODEL_PROXY*>(target.FindChild("go", 2));
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->GetTypeId(), CALL_MODEL::GetStaticTypeId());
    EXPECT_EQ(InvokeWithInt(proxy, 5), 10);
    EXPECT_EQ(InvokeWithoutArgs(proxy), 42);
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(proxy->GetArgCount(), 1);
    EXPECT_EQ(proxy->GetRequiredArgCount(), 0);
    EXPECT_EQ(*static_cast<const int32_t*>(proxy->GetArgDefault(0)), 21);

    LOG log;
    RECORDING_VIEWER viewer(&log, "go");
    viewer.BindAndAttach(proxy);
    log.clear();
    target.FillFromValues(&second);
    EXPECT_EQ(target.FindChild("go", 2), proxy);
    // Retargeting is silent, unlike the rebinding of an int mirror. Viewers stay bound to the same
    // proxy but must ask again for argument counts and defaults, which now come from the second
    // model: one required argument and no default.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(viewer.GetModel(), proxy);
    EXPECT_EQ(InvokeWithInt(proxy, 4), 8);
    EXPECT_EQ(secondCalls, 1);
    EXPECT_EQ(firstCalls, 2);
    EXPECT_EQ(proxy->GetRequiredArgCount(), 1);
    EXPECT_EQ(proxy->GetArgDefault(0), nullptr);
    viewer.Detach();
}

TEST(TypedValueCreatorTable, FallbackForEveryIdWithoutACreator) {
    TYPED_VALUE_CREATOR_TABLE* table = TYPED_VALUE_CREATOR_TABLE::Get();
    EXPECT_EQ(TYPED_VALUE_CREATOR_TABLE::Get(), table);
    EXPECT_GT(table->GetSize(), CALL_MODEL::GetStaticTypeId());
    EXPECT_GT(table->GetSize(), INT_MODEL::GetStaticTypeId());

    SIMPLE_BOOL_MODEL flag;
    MODEL_NODE node;
    EMPTY_LIST_MODEL list;
    BOOL_VALUE_MODEL value;
    CALL_MODEL_PROXY call(nullptr);
    EXPECT_EQ(table->Find(&flag), &NoValueCreator);
    EXPECT_EQ(table->Find(&node), &NoValueCreator);
    EXPECT_EQ(table->Find(&list), &NoValueCreator);
    // A proxy carries the type id of CALL_MODEL, so it finds the same creator and a node filled
    // earlier can itself serve as a source.
    EXPECT_EQ(table->Find(&call), &CallModelProxyCreator);
    EXPECT_NE(table->Find(&value), &NoValueCreator);

    // Every entry leads somewhere, also those grown before the fallback.
    std::unique_ptr<TYPED_VALUE_CREATOR_TABLE> fresh(TYPED_VALUE_CREATOR_TABLE::Create());
    for (int32_t id = 0; id < fresh->GetSize(); ++id) {
        // Answers whatever id it is given, so the loop can look up ids for which no real model is
        // at hand.
        struct ID_MODEL : IMODEL {
            explicit ID_MODEL(int32_t id) : id_(id) {}
            int32_t GetKind() const override { return 0; }
            int32_t GetTypeId() override { return id_; }
            int32_t id_;
        } probe(id);
        EXPECT_NE(fresh->Find(&probe), nullptr) << id;
    }
}

}  // namespace
