/*
 * Tests the models that hold no fixed value type, together with call arguments and accessor
 * models. A variant model notifies when its content changes; an object model stands for one
 * object, which is changed through SetObject and not through SetValue. Call arguments are a window
 * onto a variant stack, and access outside that window has no effect. Accessor models read and
 * write through functions given an owner pointer. Viewers write to a log, so the tests can count
 * notifications as well as check values.
 */
#include "model_test_support.h"

#include "basic/dynamic_object.h"
#include "basic/member_enumerator.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/accessor_models.h"
#include "databind/empty_call_args.h"
#include "databind/object_model.h"
#include "databind/value_models.h"
#include "databind/variant_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace databind_test;

namespace {

// Declines what is asked of it, so the tests depend on its identity and reference count alone. A
// new one starts with a reference that belongs to its creator and that the test must give back
// with Release.
class PLAIN_OBJECT : public DYNAMIC_OBJECT {
public:
    PLAIN_OBJECT() : DYNAMIC_OBJECT(6) {}
    IMODEL* GetModel() override { return nullptr; }
    bool GetProperty(uint32_t, VARIANT&) override { return false; }
    bool SetProperty(uint32_t, const VARIANT&) override { return false; }
    int32_t CallMethod(uint32_t, CALL_ARGS&) override { return NO_SUCH_METHOD; }
    MEMBER_ITERATOR* CreateIterator() override { return nullptr; }
    uint32_t QueryCapability(uint32_t) override { return NOT_DECLARED; }
};

}  // namespace

TEST(VariantModel, NotifiesOnlyWhenTheValueChanges) {
    LOG log;
    RECORDING_VIEWER viewer(&log, "V");
    VARIANT_MODEL model;
    model.AddViewer(&viewer, false);
    VARIANT value;
    value.SetString("text");
    model.SetValue(value);
    model.SetValue(value);
    EXPECT_EQ(log.size(), 1u);
    VARIANT same;
    same.SetString("text");
    model.SetValue(same);
    EXPECT_EQ(log.size(), 1u) << "an equal text in another block is no change";
    VARIANT number;
    number.SetInt(3);
    model.SetValue(number);
    EXPECT_EQ(log.size(), 2u);

    VARIANT out;
    model.GetValue(out);
    EXPECT_EQ(out.GetType(), VT_INT);
    EXPECT_EQ(out.GetInt(), 3);
    EXPECT_TRUE(model.HoldsValue());
    EXPECT_EQ(model.GetKind(), MODEL_KIND_GENERIC);
    EXPECT_EQ(model.AsKind(0), &model);
    EXPECT_EQ(model.AsKind(3), nullptr);
    EXPECT_EQ(model.GetMember(0, "value", 5), nullptr);
    model.SetValid(false);
    EXPECT_TRUE(model.IsValid());

    // The enumerator belongs to the caller, who must delete it. It exists but is empty, so
    // HasCurrent has to be asked before use; GetName then writes an empty text over the old one,
    // and Next stays at the end.
    std::unique_ptr<MEMBER_ENUMERATOR> members(model.CreateMemberEnumerator());
    ASSERT_NE(members, nullptr);
    EXPECT_FALSE(members->HasCurrent());
    CSTRING name = CSTRING::ConstructCopy("old");
    members->GetName(name);
    EXPECT_STREQ(name.GetText(), "");
    EXPECT_EQ(members->GetModel(), nullptr);
    members->Next();
    EXPECT_FALSE(members->HasCurrent());

    model.RemoveViewer(&viewer);
    value.Clear();
    same.Clear();
    out.Clear();
}

TEST(VariantModel, VariantsExchangeValuesWithTheModels) {
    VARIANT_MODEL generic;
    VARIANT seven;
    seven.SetInt(7);
    generic.SetValue(seven);
    VARIANT loaded;
    loaded.LoadFromValue(&generic, false);
    EXPECT_EQ(loaded.GetType(), VT_INT);
    EXPECT_EQ(loaded.GetInt(), 7);
    EXPECT_TRUE(seven.EqualsValue(&generic));

    LOG log;
    RECORDING_VIEWER viewer(&log, "V");
    INT_VALUE_MODEL number;
    number.AddViewer(&viewer, false);
    // The int model starts at 0, so the first store changes it to 7 and notifies; the second finds
    // 7 already there and stays silent.
    seven.StoreToValue(&number, false);
    seven.StoreToValue(&number, false);
    EXPECT_EQ(number.Get(), 7);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_TRUE(seven.EqualsValue(&number));
    number.RemoveViewer(&viewer);
}

TEST(ObjectModel, StandsForItsObject) {
    OBJECT_MODEL empty(nullptr);
    EXPECT_FALSE(empty.IsValid());
    VARIANT out;
    empty.GetValue(out);
    EXPECT_EQ(out.GetType(), VT_NIL);

    auto* object = new PLAIN_OBJECT();
    {
        OBJECT_MODEL model(object);
        EXPECT_TRUE(model.IsValid());
        EXPECT_TRUE(model.HoldsValue());
        model.GetValue(out);
        EXPECT_EQ(out.GetType(), VT_OBJECT);
        EXPECT_EQ(out.GetObject(), object);
        VARIANT number;
        number.SetInt(1);
        model.SetValue(number);
        EXPECT_EQ(model.GetObject(), object) << "the value cannot be set";
        EXPECT_EQ(model.AsKind(0), &model);
        EXPECT_EQ(model.AsKind(2), nullptr);
    }
    // The model is gone by now, so the two references are the creator's and the variant's. Clear
    // gives back the one and Release the other, which takes the count from 2 to 0.
    EXPECT_EQ(object->GetRefCount(), 2u) << "the variant holds its own reference";
    out.Clear();
    object->Release();
}

TEST(ObjectModel, ItsOwnerChangesTheObjectAndViewersHearOnlyChanges) {
    auto* object = new PLAIN_OBJECT();
    OBJECT_MODEL model;
    LOG log;
    RECORDING_VIEWER viewer(&log, "V");
    model.AddViewer(&viewer, false);
    model.SetObject(object);
    model.SetObject(object);
    EXPECT_EQ(model.GetObject(), object);
    EXPECT_EQ(log.size(), 1u) << "the same object again is no change";
    model.SetObject(nullptr);
    EXPECT_FALSE(model.IsValid());
    EXPECT_EQ(log.size(), 2u);
    model.RemoveViewer(&viewer);
    object->Release();
}

// The out values start with recognisable contents, because a refused read must report false and
// also leave the caller's variable as it was.
TEST(CallArgs, EmptyListAnswersNothingAndLeavesOutValuesAlone) {
    EMPTY_CALL_ARGS args;
    CALL_ARGS& list = args;
    EXPECT_EQ(list.GetArgCount(), 0);
    VARIANT v;
    v.SetInt(42);
    int32_t i = 42;
    bool b = true;
    double d = 4.5;
    uint64_t q = 9;
    CSTRING s = CSTRING::ConstructCopy("keep");
    WSTRING w = WSTRING::ConstructCopy(u"keep");
    DATETYPE date(2026, 1, 2);
    DATETIMETYPE dateTime(date, TIMETYPE(1, 2, 3, 4));
    TIMETYPE time(5, 6, 7, 8);
    TIMESPAN span(77);
    GCOOR position;
    position.longitude = 3;
    for (int32_t index : {0, 1, -1}) {
        EXPECT_FALSE(list.GetValue(index, v));
        EXPECT_FALSE(list.GetUnsupported(index, &i));
        EXPECT_FALSE(list.GetDateTime(index, dateTime));
        EXPECT_FALSE(list.GetTimeSpan(index, span));
        EXPECT_FALSE(list.GetDate(index, date));
        EXPECT_FALSE(list.GetTime(index, time));
        EXPECT_FALSE(list.GetGcoor(index, position));
        EXPECT_FALSE(list.GetQword(index, q));
        EXPECT_FALSE(list.GetWString(index, w));
        EXPECT_FALSE(list.GetString(index, s));
        EXPECT_FALSE(list.GetDouble(index, d));
        EXPECT_FALSE(list.GetBool(index, b));
        EXPECT_FALSE(list.GetInt(index, i));
        // The setters return nothing, so the count checked at the end shows that writing did not
        // add an argument.
        list.SetInt(index, 1);
        list.SetValue(index, v);
    }
    EXPECT_EQ(v.GetInt(), 42);
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(b);
    EXPECT_EQ(d, 4.5);
    EXPECT_EQ(q, 9u);
    EXPECT_STREQ(s.GetText(), "keep");
    EXPECT_EQ(w.Compare(u"keep"), 0);
    EXPECT_EQ(date.GetPacked(), DATETYPE(2026, 1, 2).GetPacked());
    EXPECT_EQ(dateTime.time.value, TIMETYPE(1, 2, 3, 4).value);
    EXPECT_EQ(time.value, TIMETYPE(5, 6, 7, 8).value);
    EXPECT_EQ(span.value, 77);
    EXPECT_EQ(position.longitude, 3);
    EXPECT_EQ(list.GetArgCount(), 0);
}

TEST(CallArgs, FrameReadsAndWritesItsOwnArguments) {
    VARIANT_ARRAY stack;
    stack.PushInt(99);        // not an argument
    stack.PushInt(5);
    stack.AddEmpty()->SetString("2.5");
    // The frame begins at stack position 1 and covers two entries, so argument 0 is stack[1], the
    // 5, and argument 1 is stack[2], the text 2.5.
    CALL_ARGS frame(&stack, 1, 2, -1);
    EXPECT_EQ(frame.GetArgCount(), 2);
    int32_t i = 0;
    EXPECT_TRUE(frame.GetInt(0, i));
    EXPECT_EQ(i, 5);
    bool b = false;
    // Reads convert: the int 5 counts as true here, and further down the text is read as the
    // number 2.5.
    EXPECT_TRUE(frame.GetBool(0, b));
    EXPECT_TRUE(b);
    double d = 0;
    EXPECT_TRUE(frame.GetDouble(1, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(frame.GetInt(2, i)) << "outside the frame";
    // Argument -1 would be stack[1 - 1], the 99 outside the frame. The array does have that entry,
    // so the index must be checked against the frame and not against the array.
    EXPECT_FALSE(frame.GetInt(-1, i));
    EXPECT_FALSE(frame.GetUnsupported(0, &i));

    // Writing replaces the text in stack[2] by an int, type included. Argument 2 would land at
    // stack[3], and writing it must not make the array grow.
    frame.SetInt(1, 8);
    frame.SetInt(2, 8);   // outside: ignored
    EXPECT_EQ(stack.GetCount(), 3);
    EXPECT_EQ(stack[2].GetInt(), 8);
    EXPECT_EQ(stack[0].GetInt(), 99);

    CALL_ARGS none;
    EXPECT_EQ(none.GetArgCount(), 0);
    EXPECT_FALSE(none.GetInt(0, i));
    none.SetInt(0, 1);
}

TEST(AccessorModels, SetGoesThroughTheSetterOnlyForANewValue) {
    struct OWNER {
        int32_t value = 4;
        int setterCalls = 0;
    } owner;
    auto getter = [](void* o) { return static_cast<OWNER*>(o)->value; };
    auto setter = [](void* o, int32_t v) {
        auto* self = static_cast<OWNER*>(o);
        self->value = v;
        ++self->setterCalls;
    };
    LOG log;
    RECORDING_VIEWER viewer(&log, "V");

    ACCESSOR_INT_MODEL readOnly(&owner, getter, nullptr);
    readOnly.Set(9);
    EXPECT_EQ(owner.value, 4);
    EXPECT_EQ(readOnly.Get(), 4);

    ACCESSOR_INT_MODEL model(&owner, getter, setter);
    model.AddViewer(&viewer, false);
    // Set first compares with what the getter answers. As that is 4 already, neither setter nor
    // viewer is called; 6 differs, so each is called once.
    model.Set(4);
    EXPECT_EQ(owner.setterCalls, 0) << "the getter already answers 4";
    EXPECT_TRUE(log.empty());
    model.Set(6);
    EXPECT_EQ(owner.setterCalls, 1);
    EXPECT_EQ(model.Get(), 6);
    EXPECT_EQ(log, (LOG{"V"}));
    model.RemoveViewer(&viewer);

    // Getter and setter are given but would read through a null owner, so they must not be called.
    // The answer is then the default of the value type, such as 0 for an int and -1 for a time.
    ACCESSOR_INT_MODEL orphan(nullptr, getter, setter);
    orphan.Set(3);
    EXPECT_EQ(orphan.Get(), 0);
    EXPECT_FALSE(ACCESSOR_BOOL_MODEL(nullptr, nullptr, nullptr).Get());
    EXPECT_EQ(ACCESSOR_DATE_MODEL(nullptr, nullptr, nullptr).Get().GetPacked(), 0u);
    EXPECT_EQ(ACCESSOR_TIME_MODEL(nullptr, nullptr, nullptr).Get().value, -1);
}
