/*
 * Exercises callbacks built by NewCallback from a plain function with a context pointer and from a
 * member function with an object. Each callback is invoked through the common CALLBACK_OBJECT
 * interface and then asked what it is bound to. The targets it reports are compared, since two
 * separately made callbacks count as equal when function and object both match.
 */
#include "kvcore/interface/callback_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace callback_object_test {

namespace {

struct RECORDER {
    std::string calls;
};

void AppendA(RECORDER* recorder, int value) { recorder->calls += "A" + std::to_string(value); }
void AppendB(RECORDER* recorder, int value) { recorder->calls += "B" + std::to_string(value); }

TEST(CallbackObject, PlainFormCallsTheFunctionWithItsContextFirst) {
    RECORDER recorder;
    std::unique_ptr<CALLBACK_OBJECT<void(int)>> a(NewCallback(&recorder, &AppendA));
    std::unique_ptr<CALLBACK_OBJECT<void(int)>> b(NewCallback(&recorder, &AppendB));
    a->Invoke(1);
    b->Invoke(2);
    a->Invoke(3);
    EXPECT_EQ(recorder.calls, "A1B2A3");

    RECORDER other;
    EXPECT_TRUE(a->IsBoundTo(&recorder));
    EXPECT_FALSE(a->IsBoundTo(&other));

    CALLBACK_TARGET ta, tb, ta2;
    a->GetTarget(&ta);
    b->GetTarget(&tb);
    // A separate callback with the same function and context as a: its target must compare equal,
    // while b differs by function alone.
    std::unique_ptr<CALLBACK_OBJECT<void(int)>> a2(NewCallback(&recorder, &AppendA));
    a2->GetTarget(&ta2);
    EXPECT_EQ(ta.object, &recorder);
    EXPECT_EQ(ta, ta2);
    EXPECT_NE(ta, tb);
}

// Two bases so that the member function's class sits at an offset inside
// the bound object: the call must reach the right sub-object.
struct PADDING {
    virtual ~PADDING() = default;
    long long padding[3] = {1, 2, 3};
};
struct LISTENER {
    virtual ~LISTENER() = default;
    int OnValue(int value) { return total += value; }
    int Twice(int value) { return 2 * value; }
    int total = 0;
};
struct SERVICE : PADDING, LISTENER {};

TEST(CallbackObject, MemberFormAdjustsThisAndRemembersTheObjectAsBound) {
    SERVICE service;
    std::unique_ptr<CALLBACK_OBJECT<int(int)>> onValue(NewCallback(&service, &LISTENER::OnValue));
    std::unique_ptr<CALLBACK_OBJECT<int(int)>> twice(NewCallback(&service, &LISTENER::Twice));
    EXPECT_EQ(onValue->Invoke(5), 5);
    // The total carries over between calls, 0 + 5 = 5 and then 5 + 7 = 12, so both calls reached
    // the same LISTENER part.
    EXPECT_EQ(onValue->Invoke(7), 12);
    EXPECT_EQ(service.total, 12);
    EXPECT_EQ(twice->Invoke(21), 42);

    // Guards the test's premise: without an offset between the two addresses, a missing adjustment
    // of this would go unnoticed.
    ASSERT_NE(static_cast<void*>(&service), static_cast<void*>(static_cast<LISTENER*>(&service)));
    // The binding is remembered as the SERVICE address that was passed in, not the adjusted
    // LISTENER address.
    EXPECT_TRUE(onValue->IsBoundTo(&service));
    EXPECT_FALSE(onValue->IsBoundTo(nullptr));

    CALLBACK_TARGET t1, t2;
    onValue->GetTarget(&t1);
    twice->GetTarget(&t2);
    EXPECT_EQ(t1.object, &service);
    EXPECT_NE(t1, t2);
}

// Overrides just what it must and leaves GetTarget to the base class.
class ABSTRACT_ONLY : public CALLBACK_OBJECT<void()> {
public:
    void Invoke() override {}
    bool IsBoundTo(const void*) const override { return false; }
};

TEST(CallbackObject, TheBaseTargetIsEmpty) {
    ABSTRACT_ONLY callback;
    CALLBACK_TARGET target;
    // Filled with non-null values first, so the nulls below prove that the base GetTarget writes
    // all three fields.
    target.function[0] = target.function[1] = &target;
    target.object = &target;
    callback.GetTarget(&target);
    EXPECT_EQ(target.function[0], nullptr);
    EXPECT_EQ(target.function[1], nullptr);
    EXPECT_EQ(target.object, nullptr);
}

}  // namespace

}  // namespace callback_object_test
