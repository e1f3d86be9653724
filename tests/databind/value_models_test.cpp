/*
 * Pins down when value models notify: a set compares with the stored value, an equal value is
 * silent, and a change runs the change hooks before the viewers. Hook and viewer write to one
 * shared log, so comparing the log checks order and number at once. Further tests cover hook
 * chains, defaults, the read-only flag, the validity model made on demand, and the datetime model,
 * whose date and time members are models themselves and hear of a change before the whole does.
 */
#include "model_test_support.h"

#include "databind/accessor_models.h"
#include "databind/datetime_value_model.h"
#include "databind/simple_bool_model.h"
#include "databind/value_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace databind_test;

namespace {

// A model of kind I with a recording viewer and a recording hook.
template <typename MODEL>
struct WATCHED {
    // The order of the members matters: viewer and hookRecord take the address of log, and model
    // comes last so that it is destroyed first, while what it points to still exists.
    LOG log;
    RECORDING_VIEWER viewer{&log, "viewer"};
    HOOK_RECORD hookRecord{&log, "hook"};
    MODEL model;

    WATCHED() {
        model.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &hookRecord));
        model.AddViewer(&viewer, false);
    }
};

// Sets `stored`, then checks that setting it again tells nobody and that
// `different` tells the hook first, then the viewers.
template <typename MODEL, typename T>
void CheckChangeRule(const char* name, const T& stored, const T& different) {
    SCOPED_TRACE(name);
    WATCHED<MODEL> w;
    w.model.Set(stored);
    w.log.clear();
    w.model.Set(stored);
    EXPECT_TRUE(w.log.empty()) << "an equal value notifies nobody";
    w.model.Set(different);
    EXPECT_EQ(w.log, (LOG{"hook", "viewer"}));
    w.log.clear();
    // Silence on the repeated set proves that the new value was stored and not just announced.
    w.model.Set(different);
    EXPECT_TRUE(w.log.empty());
}

CSTRING Narrow(const char* text) { return CSTRING::ConstructCopy(text); }
WSTRING Wide(const char16_t* text) { return WSTRING::ConstructCopy(text); }
GCOOR Position(int32_t longitude, int32_t latitude) {
    GCOOR p;
    p.longitude = longitude;
    p.latitude = latitude;
    return p;
}
TIMETYPE Time(int32_t value) {
    TIMETYPE t;
    t.value = value;
    return t;
}

}  // namespace

TEST(ValueModels, EqualValuesNotifyNobodyAndChangesTellTheHookFirst) {
    CheckChangeRule<BOOL_VALUE_MODEL>("bool", true, false);
    CheckChangeRule<INT_VALUE_MODEL>("int", int32_t(-5), std::numeric_limits<int32_t>::min());
    // The low halves are both 1, so a comparison cut down to 32 bits would see no change. The
    // timespans below do the same with low halves of 0.
    CheckChangeRule<QWORD_VALUE_MODEL>("qword high half", uint64_t(0x100000001ull), uint64_t(0x200000001ull));
    CheckChangeRule<DOUBLE_VALUE_MODEL>("double", 1.5, 2.5);
    CheckChangeRule<CSTRING_VALUE_MODEL>("narrow", Narrow("abc"), Narrow("abd"));
    // The escape takes exactly four hex digits, so the first text has two characters, the second
    // being the letter a. The other text is its first character alone, which catches a comparison
    // that stops at the end of the shorter text.
    CheckChangeRule<WSTRING_VALUE_MODEL>("wide", Wide(u"\u0142a"), Wide(u"\u0142"));
    CheckChangeRule<DATE_VALUE_MODEL>("date", DATETYPE(2026, 3, 1), DATETYPE(2026, 3, 2));
    CheckChangeRule<DATETIME_VALUE_MODEL>("datetime", DATETIMETYPE(DATETYPE(2026, 3, 1), Time(5)),
                                          DATETIMETYPE(DATETYPE(2026, 3, 1), Time(6)));
    CheckChangeRule<TIME_VALUE_MODEL>("time", Time(1000), Time(-1));
    CheckChangeRule<TIMESPAN_VALUE_MODEL>("timespan high half", TIMESPAN(0x100000000ll), TIMESPAN(0));
    CheckChangeRule<GCOOR_VALUE_MODEL>("coordinate", Position(10, 20), Position(10, 21));
}

TEST(ValueModels, TextsCompareByContentNotByBlock) {
    WATCHED<WSTRING_VALUE_MODEL> w;
    w.model.Set(Wide(u"same"));
    w.log.clear();
    w.model.Set(Wide(u"same"));   // a different block with the same text
    EXPECT_TRUE(w.log.empty());
}

// A bitwise comparison would get both cases wrong: 0.0 and -0.0 differ in their sign bit but are
// equal, while NaN differs from itself even with the same bits, so setting it twice notifies
// twice.
TEST(ValueModels, DoublesCompareNumerically) {
    WATCHED<DOUBLE_VALUE_MODEL> w;
    w.model.Set(-0.0);
    EXPECT_TRUE(w.log.empty()) << "-0.0 equals the default 0.0";
    const double nan = std::numeric_limits<double>::quiet_NaN();
    w.model.Set(nan);
    w.model.Set(nan);
    EXPECT_EQ(w.log, (LOG{"hook", "viewer", "hook", "viewer"})) << "a stored NaN equals nothing";
    EXPECT_TRUE(std::isnan(w.model.Get()));
}

TEST(ValueModels, HooksRunInTheOrderAddedAndRemovingOneKeepsTheOthers) {
    LOG log;
    HOOK_RECORD first{&log, "first"}, second{&log, "second"}, third{&log, "third"};
    INT_VALUE_MODEL model;
    CHANGE_HOOK* hook1 = model.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &first));
    CHANGE_HOOK* hook2 = model.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &second));
    model.Set(1);
    EXPECT_EQ(log, (LOG{"first", "second"}));

    model.RemoveChangeHook(hook1);
    // Removing one of two hooks dissolves the chain and leaves the other hook itself, so hook2
    // keeps its address.
    EXPECT_EQ(model.GetChangeHook(), hook2) << "the chain gave way to the second hook";
    log.clear();
    model.Set(2);
    EXPECT_EQ(log, (LOG{"second"}));

    // Nested chains: ((second, third), first again) without the middle one.
    CHANGE_HOOK* hook3 = model.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &third));
    model.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &first));
    EXPECT_TRUE(model.GetChangeHook()->RefersTo(&third));
    // Adding wraps what is there: third joined second in an inner chain, and first went around
    // that. Removing third must therefore search inside nested chains.
    model.RemoveChangeHook(hook3);
    EXPECT_FALSE(model.GetChangeHook()->RefersTo(&third));
    log.clear();
    model.Set(3);
    EXPECT_EQ(log, (LOG{"second", "first"}));
    CHANGE_HOOK_KEY key = model.GetChangeHook()->GetKey();
    EXPECT_EQ(key.function, nullptr) << "a chain has no key";
    key = hook2->GetKey();
    EXPECT_EQ(key.function, &RecordHook);
    EXPECT_EQ(key.context, &second);
}

TEST(ValueModels, NewModelsHoldTheirKindsDefaults) {
    EXPECT_FALSE(BOOL_VALUE_MODEL().Get());
    EXPECT_EQ(INT_VALUE_MODEL().Get(), 0);
    EXPECT_EQ(QWORD_VALUE_MODEL().Get(), 0u);
    EXPECT_EQ(DOUBLE_VALUE_MODEL().Get(), 0.0);
    EXPECT_EQ(TIMESPAN_VALUE_MODEL().Get().value, 0);
    EXPECT_EQ(DATE_VALUE_MODEL().Get().GetPacked(), 0u);
    const GCOOR position = GCOOR_VALUE_MODEL().Get();
    EXPECT_EQ(position.longitude, 0x7D000000);
    EXPECT_EQ(position.latitude, 0x7D000000);
    // The default time is -1, which as an unsigned number is 0xFFFFFFFF, so a fresh time model
    // differs from one that holds 0.
    EXPECT_EQ(static_cast<uint32_t>(TIME_VALUE_MODEL().Get().value), 0xFFFFFFFFu);
    const DATETIMETYPE dateTime = DATETIME_VALUE_MODEL().Get();
    EXPECT_EQ(dateTime.date.GetPacked(), 0u);
    EXPECT_EQ(static_cast<uint32_t>(dateTime.time.value), 0xFFFFFFFFu);
    EXPECT_STREQ(CSTRING_VALUE_MODEL().Get().GetText(), "");
    EXPECT_TRUE(WSTRING_VALUE_MODEL().Get().IsEmpty());
    INT_VALUE_MODEL fresh;
    EXPECT_TRUE(fresh.IsValid());
    EXPECT_FALSE(fresh.IsReadOnly());
    EXPECT_EQ(fresh.GetChangeHook(), nullptr);
    EXPECT_EQ(fresh.GetMin(), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(fresh.GetMax(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(fresh.AsKind(7), &fresh) << "typed models answer themselves";
}

TEST(ValueModels, ReadOnlyIgnoresSetButNotTheOwnersDirectSet) {
    WATCHED<INT_VALUE_MODEL> number;
    number.model.SetReadOnly(true);
    number.model.Set(5);
    EXPECT_EQ(number.model.Get(), 0);
    EXPECT_TRUE(number.log.empty());
    number.model.SetReadOnly(false);
    number.model.Set(5);
    EXPECT_EQ(number.model.Get(), 5);
    EXPECT_EQ(number.log, (LOG{"hook", "viewer"}));

    WATCHED<WSTRING_VALUE_MODEL> text;
    text.model.SetReadOnly(true);
    text.model.Set(Wide(u"other"));
    EXPECT_TRUE(text.model.Get().IsEmpty());
    // SetDirect passes over the read-only flag but not over the notification, so hook and viewer
    // still hear of the change.
    text.model.SetDirect(Wide(u"owner"));
    EXPECT_EQ(text.model.Get().Compare(u"owner"), 0);
    EXPECT_EQ(text.log, (LOG{"hook", "viewer"}));
    EXPECT_TRUE(text.model.IsReadOnly()) << "the direct set leaves the flag alone";

    CSTRING_VALUE_MODEL narrow;
    narrow.SetReadOnly(true);
    narrow.SetDirect(Narrow("owner"));
    EXPECT_STREQ(narrow.Get().GetText(), "owner");
}

TEST(ValueModels, ValidIsTheOnlyMemberAndFollowsSetValid) {
    // The lookup depends on name and length, not on the kind asked for: kinds 0, 2 and 12 find the
    // member, while a longer, a shorter and a differently cased name do not.
    struct Case {
        const char* name;
        int32_t length;
        int32_t kind;
        bool found;
    };
    const Case cases[] = {
        {"valid", 5, 0, true}, {"valid", 5, 2, true}, {"valid", 5, 12, true},
        {"valid_", 6, 2, false}, {"vali", 4, 2, false}, {"VALID", 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TIME_VALUE_MODEL model;
        IMODEL* member = model.GetMember(c.kind, c.name, c.length);
        EXPECT_EQ(member != nullptr, c.found);
        if (member != nullptr) {
            EXPECT_EQ(member->GetKind(), MODEL_KIND_BOOL);
            EXPECT_TRUE(static_cast<SIMPLE_BOOL_MODEL*>(member)->Get());
            EXPECT_EQ(model.GetMember(0, "valid", 5), member) << "created once";
        }
    }

    WATCHED<INT_VALUE_MODEL> fresh;
    fresh.model.SetValid(true);
    RECORDING_VIEWER validViewer(&fresh.log, "valid viewer");
    // The flag is set before validity changes because both share one word: creating the validity
    // model stores its pointer there and must keep the bit.
    fresh.model.SetReadOnly(true);
    fresh.model.SetValid(false);
    EXPECT_FALSE(fresh.model.IsValid());
    EXPECT_TRUE(fresh.model.IsReadOnly()) << "the read-only bit stays beside the pointer";
    auto* valid = static_cast<SIMPLE_BOOL_MODEL*>(fresh.model.GetMember(MODEL_KIND_BOOL, "valid", 5));
    ASSERT_NE(valid, nullptr);
    EXPECT_FALSE(valid->Get());
    EXPECT_TRUE(fresh.log.empty()) << "validity notifies neither the hook nor the value's viewers";

    valid->AddViewer(&validViewer, false);
    fresh.model.SetValid(true);
    EXPECT_TRUE(fresh.model.IsValid());
    EXPECT_EQ(fresh.log, (LOG{"valid viewer"}));
    // validViewer dies before fresh, which still holds the validity model, so it must be taken off
    // the list here.
    valid->RemoveViewer(&validViewer);
}

TEST(ValueModels, ValidityModelIsCreatedOnlyWhenNeeded) {
    // Makes GetValidityModel public, as GetMember would create the model and so could not show
    // that it is absent.
    struct PROBE : INT_VALUE_MODEL {
        using INT_VALUE_MODEL::GetValidityModel;
    };
    PROBE model;
    model.SetValid(true);
    // SetValid(true) on a model that is already valid creates nothing; SetValid(false) below is
    // the first call that needs a place for its answer.
    EXPECT_EQ(model.GetValidityModel(), nullptr);
    model.SetReadOnly(true);
    model.SetValid(false);
    ASSERT_NE(model.GetValidityModel(), nullptr);
    EXPECT_FALSE(model.GetValidityModel()->Get());
    EXPECT_TRUE(model.IsReadOnly());
    model.SetReadOnly(false);
    EXPECT_EQ(model.GetMember(0, "valid", 5), model.GetValidityModel()) << "the pointer survives the flag";
}

TEST(DateTimeValueModel, MembersAreToldOfTheirOwnPartFirst) {
    LOG log;
    RECORDING_VIEWER dateViewer(&log, "date"), timeViewer(&log, "time"), modelViewer(&log, "model");
    HOOK_RECORD hook{&log, "hook"};
    DATETIME_VALUE_MODEL model;
    model.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &hook));
    IMODEL* date = model.GetMember(0, "date", 4);
    IMODEL* time = model.GetMember(0, "time", 4);
    ASSERT_NE(date, nullptr);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(date->GetKind(), MODEL_KIND_DATE);
    EXPECT_EQ(time->GetKind(), MODEL_KIND_TIME);
    EXPECT_EQ(model.GetMember(0, "date", 4), date);
    EXPECT_EQ(model.GetMember(0, "dat", 3), nullptr);
    EXPECT_NE(model.GetMember(0, "valid", 5), nullptr);
    date->AddViewer(&dateViewer, false);
    time->AddViewer(&timeViewer, false);
    model.AddViewer(&modelViewer, false);

    // A new model holds date 0 and time -1, so the date alone changes: its viewer is told first,
    // then the hook, then the viewer of the whole.
    model.Set(DATETIMETYPE(DATETYPE(2026, 12, 14), Time(-1)));
    EXPECT_EQ(log, (LOG{"date", "hook", "model"})) << "the time did not change";

    log.clear();
    model.NotifyViewers();
    EXPECT_EQ(log, (LOG{"time", "date", "hook", "model"}));

    log.clear();
    // The member writes through the model, which tells time, hook and model; after that the member
    // runs its own notification, hence the second "time". Viewers of a member must cope with two
    // calls for one change.
    static_cast<ACCESSOR_TIME_MODEL*>(time)->Set(Time(3600000));
    EXPECT_EQ(model.Get().time.value, 3600000);
    EXPECT_EQ(model.Get().date.GetPacked(), DATETYPE(2026, 12, 14).GetPacked());
    EXPECT_EQ(log, (LOG{"time", "hook", "model", "time"})) << "the member tells its viewers once more";

    log.clear();
    static_cast<ACCESSOR_DATE_MODEL*>(date)->Set(DATETYPE(2027, 1, 1));
    EXPECT_EQ(model.Get().date.GetPacked(), DATETYPE(2027, 1, 1).GetPacked());
    EXPECT_EQ(log, (LOG{"date", "hook", "model", "date"}));

    log.clear();
    model.SetReadOnly(true);
    model.Set(DATETIMETYPE());
    EXPECT_TRUE(log.empty());
    date->RemoveViewer(&dateViewer);
    time->RemoveViewer(&timeViewer);
    model.RemoveViewer(&modelViewer);
}

TEST(DateTimeValueModel, DyingModelUnbindsTheViewersOfItsMembers) {
    LOG log;
    RECORDING_VIEWER timeViewer(&log, "time");
    {
        // The viewer is declared outside this scope, so it outlives the model and can show that
        // the model's death reaches a viewer bound to just one member.
        DATETIME_VALUE_MODEL model;
        timeViewer.BindAndAttach(model.GetMember(0, "time", 4));
        log.clear();
    }
    EXPECT_EQ(log, (LOG{"time:destroyed"}));
    EXPECT_EQ(timeViewer.GetModel(), nullptr);
}

TEST(SimpleBoolModel, NotifiesOnlyOnChange) {
    LOG log;
    RECORDING_VIEWER viewer(&log, "V");
    SIMPLE_BOOL_MODEL flag;
    flag.AddViewer(&viewer, false);
    flag.Set(false);
    EXPECT_TRUE(log.empty());
    flag.Set(true);
    EXPECT_EQ(log, (LOG{"V"}));
    EXPECT_TRUE(flag.Get());
    // This class also serves as the validity model of the value models, and it has no validity of
    // its own: SetValid is ignored and no "valid" member is offered, so the nesting ends here.
    flag.SetValid(false);
    EXPECT_TRUE(flag.IsValid());
    EXPECT_EQ(flag.GetMember(0, "valid", 5), nullptr);
    flag.RemoveViewer(&viewer);
}
