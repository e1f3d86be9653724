/*
 * Checks models that read and write one field of an owner through a getter and an optional setter.
 * The factories build bool, integer and text models over an owner whose setters count their calls,
 * while a counting viewer on a model counts its notifications. Together the two counters show that
 * Set compares the new value with what the field holds at that moment, and runs the setter and
 * tells viewers just when they differ. The models are given a plain pointer to the owner, so each
 * test declares the owner first and it is destroyed last.
 */
#include <gtest/gtest.h>

#include "tests/ui/screen/counting_viewer.h"
#include "ui/binding/member_model.h"

#include <memory>
#include <string>

namespace member_model_test {

using screen_test::COUNTING_VIEWER;

// An owner whose fields the models wrap; it counts the setter calls.
struct OWNER {
    bool flag = false;
    int32_t number = 7;
    WSTRING text = WSTRING::ConstructLiteral(u"Name");
    int32_t setterCalls = 0;
};

std::unique_ptr<MEMBER_BOOL_MODEL<OWNER>> BoolModel(OWNER* owner) {
    return std::make_unique<MEMBER_BOOL_MODEL<OWNER>>(
        owner, [](OWNER& o) { return o.flag; },
        [](OWNER& o, bool v) {
            ++o.setterCalls;
            o.flag = v;
        });
}

std::unique_ptr<MEMBER_INT_MODEL<OWNER>> IntModel(OWNER* owner) {
    return std::make_unique<MEMBER_INT_MODEL<OWNER>>(
        owner, [](OWNER& o) { return o.number; },
        [](OWNER& o, int32_t v) {
            ++o.setterCalls;
            o.number = v;
        });
}

std::unique_ptr<MEMBER_WSTRING_MODEL<OWNER>> TextModel(OWNER* owner) {
    return std::make_unique<MEMBER_WSTRING_MODEL<OWNER>>(
        owner, [](OWNER& o) { return o.text; },
        [](OWNER& o, const WSTRING& v) {
            ++o.setterCalls;
            o.text = v;
        });
}

TEST(MemberModel, WritingTheCurrentValueCallsNoSetterAndNotifiesNobody) {
    OWNER owner;
    auto flag = BoolModel(&owner);
    auto number = IntModel(&owner);
    COUNTING_VIEWER flagViewer(flag.get());
    COUNTING_VIEWER numberViewer(number.get());

    // These are the values a new OWNER starts with, so both writes are no change.
    flag->Set(false);
    number->Set(7);
    EXPECT_EQ(owner.setterCalls, 0);
    EXPECT_EQ(flagViewer.updates, 0);
    EXPECT_EQ(numberViewer.updates, 0);

    flag->Set(true);
    number->Set(9);
    // The counter belongs to the owner, which both models share: one call from each makes 2, while
    // each viewer sees one update.
    EXPECT_EQ(owner.setterCalls, 2);
    EXPECT_TRUE(owner.flag);
    EXPECT_EQ(owner.number, 9);
    EXPECT_EQ(flagViewer.updates, 1);
    EXPECT_EQ(numberViewer.updates, 1);
    EXPECT_TRUE(flag->Get());
    EXPECT_EQ(number->Get(), 9);
}

TEST(MemberModel, WithoutOwnerReadsTheEmptyValueAndIgnoresWrites) {
    auto flag = BoolModel(nullptr);
    auto number = IntModel(nullptr);
    auto text = TextModel(nullptr);
    COUNTING_VIEWER viewer(flag.get());

    flag->Set(true);
    number->Set(3);
    text->Set(WSTRING::ConstructLiteral(u"x"));
    EXPECT_FALSE(flag->Get());
    // The result is 0 and not 7, because 7 is the start value of an OWNER and there is none here
    // to ask.
    EXPECT_EQ(number->Get(), 0);
    EXPECT_TRUE(text->Get().IsEmpty());
    EXPECT_EQ(viewer.updates, 0);
}

TEST(MemberModel, WithoutSetterTheModelIsReadOnly) {
    OWNER owner;
    // The third constructor argument, the setter, is left out, so Set has no way to reach the
    // field.
    MEMBER_INT_MODEL<OWNER> number(&owner, [](OWNER& o) { return o.number; });
    COUNTING_VIEWER viewer(&number);
    number.Set(1);
    EXPECT_EQ(owner.number, 7);
    EXPECT_EQ(viewer.updates, 0);
}

TEST(MemberModel, TextDifferingOnlyInLetterCaseIsAChange) {
    OWNER owner;
    auto text = TextModel(&owner);
    COUNTING_VIEWER viewer(text.get());

    text->Set(WSTRING::ConstructLiteral(u"Name"));
    // The same text in a new string object is no change: the contents are compared.
    EXPECT_EQ(owner.setterCalls, 0);
    text->Set(WSTRING::ConstructLiteral(u"NAME"));
    EXPECT_EQ(owner.setterCalls, 1);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(text->Get().Compare(u"NAME"), 0);
    // The model keeps no text of its own.
    EXPECT_TRUE(text->WSTRING_VALUE_MODEL::Get().IsEmpty());
}

TEST(MemberModel, SetComparesWithTheFieldAfterADirectChange) {
    OWNER owner;
    auto number = IntModel(&owner);
    COUNTING_VIEWER viewer(number.get());
    number->Set(9);
    ASSERT_EQ(viewer.updates, 1);

    // Changed behind the model's back: viewers hear nothing yet ...
    owner.number = 4;
    EXPECT_EQ(viewer.updates, 1);
    // ... and writing the old value again is a change against the field.
    number->Set(9);
    EXPECT_EQ(owner.number, 9);
    // The two calls are 7 to 9 and then 4 to 9. Comparing with the last value written through the
    // model would have missed the second.
    EXPECT_EQ(owner.setterCalls, 2);
    EXPECT_EQ(viewer.updates, 2);
    // Writing the field's current value is not.
    owner.number = 5;
    // 5 differs from the 9 last written through the model but equals the field, so the counters
    // stay at 2.
    number->Set(5);
    EXPECT_EQ(owner.setterCalls, 2);
    EXPECT_EQ(viewer.updates, 2);
}

}  // namespace member_model_test
