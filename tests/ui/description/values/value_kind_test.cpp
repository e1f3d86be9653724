// Value kinds: the registry, the text forms of every kind, the bool rule,
// proxies, typed cells, localized texts, the default model holder and the
// constant, computed and getter/setter models the kinds make.
#include "basic/atom_table.h"
#include "basic/field_text.h"
#include "basic/text_types.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/viewer.h"
#include "databind/call_model.h"
#include "databind/constant_bool_model.h"
#include "databind/datetime_value_model.h"
#include "databind/value_models.h"
#include "tests/ui/description/formats/formatbased_viewer_fixture.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/slots.h"
#include "ui/description/values/default_model_holder.h"
#include "ui/description/values/localized_text_model.h"
#include "ui/description/values/typed_cell_model.h"
#include "ui/description/values/typed_value_models.h"
#include "ui/description/values/value_kind.h"
#include "ui/description/values/value_kinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace value_kind_test {
namespace {

using viewer_test::Narrow;

// The length leaves out the closing zero, so Ref("") is an empty range and not a missing one.
CSTRING_REF Ref(const char* text) { return CSTRING_REF(text, int32_t(std::strlen(text))); }

// Counts the Updates of one model.
class COUNTING_VIEWER : public VIEWER {
public:
    void SetModel(IMODEL* model) override { model_ = model; }
    IMODEL* GetModel() override { return model_; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    // Registers with the model, which SetModel alone does not do. It does not leave a model
    // watched before, so call Leave first. The viewers here are locals and must Leave before they
    // go out of scope.
    void Watch(IMODEL* model) {
        model_ = model;
        model->AddViewer(this, false);
    }
    void Leave() {
        // Safe to call without a model, as the pointer is cleared after the first call.
        if (model_ != nullptr) model_->RemoveViewer(this);
        model_ = nullptr;
    }
    int updates = 0;

private:
    IMODEL* model_ = nullptr;
};

// The value of a model as a short text, by its kind.
std::string Read(IMODEL* model) {
    if (model == nullptr) return "none";
    // The kind the model reports decides the cast, so a model must report the kind of the class it
    // really is.
    switch (model->GetKind()) {
    case MODEL_KIND_BOOL: return static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(model)->Get() ? "true" : "false";
    case MODEL_KIND_INT: return std::to_string(static_cast<SOME_MODEL<int32_t, MODEL_KIND_INT>*>(model)->Get());
    case MODEL_KIND_QWORD:
        // Shown signed, unlike the text the kind writes: a stored 18446744073709551615 reads as
        // "-1".
        return std::to_string(int64_t(static_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(model)->Get()));
    case MODEL_KIND_DOUBLE: {
        char text[32];
        // "%g" drops trailing zeros, so 2.5 reads as "2.5" while the kind itself writes
        // "2.500000".
        std::snprintf(text, sizeof(text), "%g", static_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(model)->Get());
        return text;
    }
    case MODEL_KIND_CSTRING: return static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)->Get().GetText();
    case MODEL_KIND_WSTRING: return Narrow(static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(model)->Get());
    case MODEL_KIND_TIME: return std::to_string(static_cast<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>*>(model)->Get().value);
    case MODEL_KIND_TIMESPAN:
        return std::to_string(static_cast<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>*>(model)->Get().value);
    case MODEL_KIND_DATE:
        return std::to_string(static_cast<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>*>(model)->Get().GetPacked());
    case MODEL_KIND_GCOOR: {
        const GCOOR position = static_cast<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>*>(model)->Get();
        return std::to_string(position.longitude) + "," + std::to_string(position.latitude);
    }
    case MODEL_KIND_GENERIC: {
        VARIANT value;
        static_cast<UNTYPED_MODEL*>(model)->GetValue(value);
        // Only the type of an untyped value is shown, so two different ints both read as "type 1".
        // The text is built before the value is cleared.
        std::string text = value.GetType() == VT_NIL ? "nil" : "type " + std::to_string(value.GetType());
        value.Clear();
        return text;
    }
    // Kinds without a case of their own land here, among them the datetime model ("kind 9") and
    // the command ("kind 1").
    default: return "kind " + std::to_string(model->GetKind());
    }
}

// Goes through the kind, not the model, so it gives the text form that would be stored. Read gives
// the bare value.
std::string Written(VALUE_KIND& kind, IMODEL* model) { return Narrow(FormatModelValue(kind, model)); }

// Counts the kinds that are destroyed.
int g_kindsDestroyed = 0;

// A kind that makes no models. It exists for its name and for its destructor, which counts how
// often the registry destroys a kind.
class TEST_KIND : public VALUE_KIND {
public:
    // Keeps the pointer, not a copy, so the name must outlive the kind. The tests pass literals.
    explicit TEST_KIND(const char* name) : name_(name) {}
    ~TEST_KIND() override { ++g_kindsDestroyed; }
    TAGGED_MODEL CreateFromText(const CSTRING_REF&) override { return TAGGED_MODEL(); }
    TAGGED_MODEL CreateFromValue(const VARIANT&) override { return TAGGED_MODEL(); }
    void FormatValue(IMODEL*, WCHAR_RANGE&) override {}
    int32_t GetModelKind() const override { return 0; }
    const char* GetTypeName() const override { return name_; }

private:
    const char* name_;
};

// Keeps the order of the entries, so a comparison also checks the sorting.
std::vector<std::string> Names(const VALUE_KIND_REGISTRY& registry) {
    std::vector<std::string> names;
    for (const VALUE_KIND_REGISTRY::ENTRY& entry : registry.GetEntries()) names.push_back(entry.name.GetText());
    return names;
}

bool Owns(const VALUE_KIND_REGISTRY& registry, const char* name) {
    for (const VALUE_KIND_REGISTRY::ENTRY& entry : registry.GetEntries()) {
        // The kind word carries the OWNS bit beside the kind itself, so the bit must be masked out
        // with KindOf before two kinds are compared.
        if (std::strcmp(entry.name.GetText(), name) == 0) return (entry.kindWord & VALUE_KIND_REGISTRY::OWNS) != 0;
    }
    // An unknown name fails the test here. A bare false would let EXPECT_FALSE(Owns(...)) pass for
    // a name that was never registered.
    ADD_FAILURE() << name << " is not registered";
    return false;
}

TEST(ValueKindRegistryTest, TheStandardNamesStandInStrcmpOrderEachKindOwnedOnce) {
    VALUE_KIND_REGISTRY registry;
    // A name comes before the longer names it begins, so "proxy" stands before "proxy_bool".
    const std::vector<std::string> expected = {
        "bool",       "color",     "cstr",      "date",       "datetime", "double", "gcoor",    "int",
        "locstr",     "lstr",      "proxy",     "proxy_bool", "proxy_int", "proxy_str", "proxy_wstr", "qword",
        "speed",      "str",       "time",      "timespan",   "ui",       "userdata", "wstr"};
    EXPECT_EQ(Names(registry), expected);
    EXPECT_TRUE(Owns(registry, "int"));
    // "speed" is a second name for the kind object of "int". The entry under "int" owns it, so
    // this one must not.
    EXPECT_FALSE(Owns(registry, "speed"));
    EXPECT_FALSE(Owns(registry, "color"));
    EXPECT_TRUE(Owns(registry, "str"));
    EXPECT_FALSE(Owns(registry, "cstr"));
    EXPECT_FALSE(Owns(registry, "locstr"));
    // One owning entry per kind object.
    for (const VALUE_KIND_REGISTRY::ENTRY& entry : registry.GetEntries()) {
        // Counts the owning entries that share this entry's kind object. With none the object
        // would never be destroyed, with two it would be destroyed twice.
        int owners = 0;
        for (const VALUE_KIND_REGISTRY::ENTRY& other : registry.GetEntries()) {
            if (VALUE_KIND_REGISTRY::KindOf(other.kindWord) == VALUE_KIND_REGISTRY::KindOf(entry.kindWord) &&
                (other.kindWord & VALUE_KIND_REGISTRY::OWNS) != 0) {
                ++owners;
            }
        }
        EXPECT_EQ(owners, 1) << entry.name.GetText();
    }
    EXPECT_EQ(registry.Find("speed"), registry.Find("int"));
    EXPECT_EQ(registry.Find("locstr"), registry.Find("lstr"));
    EXPECT_NE(registry.Find("proxy_int"), registry.Find("proxy"));
    EXPECT_EQ(registry.Find("in"), nullptr);   // exact names only
    EXPECT_EQ(registry.Find("intx"), nullptr);
    EXPECT_EQ(registry.Find(""), nullptr);
}

TEST(ValueKindRegistryTest, RegistrationKeepsTheFirstKindAndDestroysEachKindOnce) {
    g_kindsDestroyed = 0;
    {
        // Starts without the standard names: at the end of the block only the three registered
        // here are present.
        VALUE_KIND_REGISTRY registry(false);
        TEST_KIND* a = new TEST_KIND("alpha");
        // With no name given, the kind's own type name, "alpha", is used. An empty name does the
        // same below.
        EXPECT_TRUE(registry.Register(a, nullptr, true));   // under its own name
        EXPECT_TRUE(registry.Register(a, "beta", false));
        // Refused although ownership was offered, yet a must survive, since it is already held
        // under "alpha" and "beta".
        EXPECT_FALSE(registry.Register(a, "", true));       // "alpha" again: kept, owned once
        TEST_KIND* rival = new TEST_KIND("rival");
        // The caller gives the kind away even when the registration is refused, so rival must not
        // be used after this line.
        EXPECT_FALSE(registry.Register(rival, "beta", true));
        EXPECT_EQ(g_kindsDestroyed, 1);   // held by nobody: gone at once
        EXPECT_EQ(registry.Find("beta"), a);

        // An alias registered first passes the ownership on when its owning
        // registration is refused.
        TEST_KIND* c = new TEST_KIND("gamma");
        registry.Register(c, "delta", false);
        EXPECT_FALSE(registry.Register(c, "alpha", true));
        // c now has a single entry, its alias, so that entry must own it. "gamma" never becomes a
        // registered name, because both registrations gave another one.
        EXPECT_TRUE(Owns(registry, "delta"));
        EXPECT_EQ(Names(registry), (std::vector<std::string>{"alpha", "beta", "delta"}));
    }
    // One for rival, destroyed on refusal, and one each for a and c when the registry went at the
    // end of the block. A double destruction of the shared a would make it 4.
    EXPECT_EQ(g_kindsDestroyed, 3);
}

// Builds a registry with the standard names for each test, on top of the viewer fixture whose
// published models and translations the kinds look up.
class ValueKindTest : public viewer_test::ViewerFixture {
protected:
    VALUE_KIND& Kind(const char* name) {
        VALUE_KIND* kind = registry_.Find(name);
        EXPECT_NE(kind, nullptr) << name;
        return *kind;
    }
    TAGGED_MODEL Make(const char* kind, const char* text) { return CreateModelFromText(Kind(kind), text); }

    VALUE_KIND_REGISTRY registry_;
};

TEST_F(ValueKindTest, TextFormsReadAndWriteBack) {
    struct CASE {
        const char* kind;
        const char* text;
        const char* value;
        const char* written;
    };
    // Colors pack into 5, 6 and 5 bits. For #C08040, 192 gives 24 * 2048 = 49152, 128 gives 32 *
    // 32 = 1024 and 64 gives 8, in all 50184. An int stops at the first character that is no digit
    // ("7x" gives 7) and an oversized one is held at 2147483647. In a cstr the ";" is written with
    // a backslash before it.
    const CASE cases[] = {
        {"int", "0x1F", "31", "31"},
        {"int", "12", "12", "12"},
        {"int", "7x", "7", "7"},
        {"int", "99999999999", "2147483647", "2147483647"},
        {"color", "#FF8000", "64512", "64512"},
        {"color", "#C08040", "50184", "50184"},
        {"speed", "-40", "-40", "-40"},
        {"time", "500ms", "-1", "-1"},
        {"time", "", "0", "0"},
        {"time", "43200000", "43200000", "43200000"},
        {"timespan", "1500", "1500", "1500"},
        {"timespan", "-1500", "-1500", "18446744073709550116"},
        {"qword", "-1", "-1", "18446744073709551615"},
        {"qword", "18446744073709551615", "-1", "18446744073709551615"},
        {"double", "2.5", "2.5", "2.500000"},
        {"double", "", "0", "0.000000"},
        {"bool", "0", "false", "0"},
        {"bool", "7", "true", "1"},
        {"date", "132647169", "132647169", "132647169"},
        {"datetime", "86400", "kind 9", "86400"},
        {"str", "abc", "abc", "abc"},
        {"cstr", "x;y", "x;y", "x\\;y"},
        {"wstr", "hi", "hi", "hi"},
        {"gcoor", "-4294967297", "-2,-1", "18446744069414584319"},
        {"gcoor", "18446744069414584319", "-2,-1", "18446744069414584319"},
        {"ui", "", "nil", ""},
    };
    for (const CASE& c : cases) {
        TAGGED_MODEL model = Make(c.kind, c.text);
        ASSERT_NE(model.Get(), nullptr) << c.kind << " " << c.text;
        // These kinds make a model of their own for each text, unlike the proxies, which hand out
        // models that exist already.
        EXPECT_TRUE(model.IsOwned()) << c.kind << " " << c.text;
        EXPECT_EQ(Read(model.Get()), c.value) << c.kind << " " << c.text;
        // Compared apart from the value, because the two may differ: the timespan -1500 is written
        // as 2^64 - 1500 = 18446744073709550116.
        EXPECT_EQ(Written(Kind(c.kind), model.Get()), c.written) << c.kind << " " << c.text;
    }
}

TEST_F(ValueKindTest, NegativeWideValuesRoundTripThroughTheirText) {
    // Western and southern coordinates and negative spans print unsigned
    // and read back through the wrapping reader.
    GCOOR_VALUE_MODEL position;
    // Longitude takes the upper 32 bits and latitude the lower ones, so a negative longitude sets
    // the top bit and the whole is written as a large unsigned number.
    position.Set(GCOOR{-1000, -2000});
    // The string from Written lives until the end of this statement, long enough for Make to read
    // it through c_str.
    TAGGED_MODEL again = Make("gcoor", Written(Kind("gcoor"), &position).c_str());
    EXPECT_EQ(Read(again.Get()), "-1000,-2000");

    QWORD_VALUE_MODEL qword;
    qword.Set(uint64_t(-5));
    // -5 is written as 18446744073709551611. A reader that stopped at the largest signed value
    // would not get back to -5.
    TAGGED_MODEL qwordAgain = Make("qword", Written(Kind("qword"), &qword).c_str());
    EXPECT_EQ(Read(qwordAgain.Get()), "-5");
}

TEST_F(ValueKindTest, RunTimeValuesMakeConstantsOrComputedModels) {
    struct CASE {
        const char* kind;
        std::function<void(VARIANT&)> value;
        const char* expected;
    };
    // A text is parsed for "int", and an int is formatted for "wstr". "str" narrows a wide text
    // but turns an int into an empty text. "ui" keeps the value with its own type, so the int 4
    // reads as "type 1".
    const CASE cases[] = {
        {"int", [](VARIANT& v) { v.SetString("41"); }, "41"},
        {"double", [](VARIANT& v) { v.SetInt(3); }, "3"},
        {"wstr", [](VARIANT& v) { v.SetInt(12); }, "12"},
        {"str", [](VARIANT& v) { v.SetWString(u"wide"); }, "wide"},
        {"str", [](VARIANT& v) { v.SetInt(5); }, ""},
        {"bool", [](VARIANT& v) { v.SetString("true"); }, "true"},
        {"bool", [](VARIANT& v) { v.SetInt(0); }, "false"},
        {"timespan", [](VARIANT& v) { v.SetInt64(-7); }, "-7"},
        {"ui", [](VARIANT& v) { v.SetInt(4); }, "type 1"},
    };
    for (const CASE& c : cases) {
        VARIANT value;
        c.value(value);
        TAGGED_MODEL model = Kind(c.kind).CreateFromValue(value);
        // Cleared before the model is read, so a model that still leaned on the caller's value
        // would show here.
        value.Clear();
        EXPECT_EQ(Read(model.Get()), c.expected) << c.kind;
    }
}

TEST_F(ValueKindTest, TheBoolRule) {
    struct CASE {
        const char* text;
        IMODEL* shared;   // the constant expected, or null for a model of its own
        const char* value;
    };
    // A text in parentheses is evaluated and gets a model of its own. Otherwise a leading "t" or a
    // leading number other than 0 is enough for true, as in "tuesday" and "3 apples". "x1" and the
    // empty text are false.
    const CASE cases[] = {
        {"(1 < 2)", nullptr, "true"},
        {"(2 < 1)", nullptr, "false"},
        {"true", &TRUE_MODEL, "true"},
        {"t", &TRUE_MODEL, "true"},
        {"tuesday", &TRUE_MODEL, "true"},
        {"false", &FALSE_MODEL, "false"},
        {"x1", &FALSE_MODEL, "false"},
        {"", &FALSE_MODEL, "false"},
        {"3 apples", &TRUE_MODEL, "true"},
    };
    for (const CASE& c : cases) {
        TAGGED_MODEL model = MakeBoolModelFromText(Ref(c.text));
        ASSERT_NE(model.Get(), nullptr) << c.text;
        if (c.shared != nullptr) {
            EXPECT_EQ(model.Get(), c.shared) << c.text;
            // TRUE_MODEL and FALSE_MODEL are shared by everyone who asks, so a holder must not own
            // one or free it.
            EXPECT_FALSE(model.IsOwned()) << c.text;
        } else {
            EXPECT_TRUE(model.IsOwned()) << c.text;
        }
        EXPECT_EQ(Read(model.Get()), c.value) << c.text;
    }
    // The "bool" kind takes a whole number itself: a model of its own.
    TAGGED_MODEL zero = Make("bool", "0");
    EXPECT_TRUE(zero.IsOwned());
    // MakeBoolModelFromText would hand out a shared constant for a plain text. Here the model is
    // separate, so a Set on it cannot reach other users of FALSE_MODEL.
    EXPECT_NE(zero.Get(), &FALSE_MODEL);
}

TEST_F(ValueKindTest, AConditionModelFollowsTheModelsItNames) {
    BOOL_VALUE_MODEL* a = Publish<BOOL_VALUE_MODEL>("cond.a");
    BOOL_VALUE_MODEL* b = Publish<BOOL_VALUE_MODEL>("cond.b");
    TAGGED_MODEL model = Make("bool", "boolexpr:cond.a & cond.b");
    ASSERT_TRUE(model.IsOwned());
    // Both models start as false, so the condition does too.
    EXPECT_EQ(Read(model.Get()), "false");
    COUNTING_VIEWER viewer;
    viewer.Watch(model.Get());
    a->Set(true);
    // The condition was evaluated again but is still false with b unset. Viewers hear of a changed
    // result, not of each changed input.
    EXPECT_EQ(viewer.updates, 0);   // still false
    b->Set(true);
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_EQ(Read(model.Get()), "true");
    a->Set(false);
    EXPECT_EQ(viewer.updates, 2);
    EXPECT_EQ(Read(model.Get()), "false");
    // The viewer was declared after the model and is destroyed first, so it must unregister while
    // both are alive.
    viewer.Leave();
}

TEST_F(ValueKindTest, ProxiesReachExistingModels) {
    INT_VALUE_MODEL* ab = Publish<INT_VALUE_MODEL>("px.b");
    DEFAULT_MODEL_HOLDER& holder = DEFAULT_MODEL_HOLDER::Get();
    struct CASE {
        const char* kind;
        const char* text;
        IMODEL* expected;
    };
    // An empty text gives the default holder for "proxy" and the holder's model of the right kind
    // for a typed proxy. "1" and "0" are constants for "proxy" and "proxy_bool", but "proxy_int"
    // takes "7" as a path and finds nothing there. An unknown path gives null.
    const CASE cases[] = {
        {"proxy_int", "", holder.GetTypedView(MODEL_KIND_INT)},
        {"proxy_int", "px.b", ab},
        {"proxy", "px.b", ab},
        {"proxy", "1", &TRUE_MODEL},
        {"proxy", "0", &FALSE_MODEL},
        {"proxy_bool", "7", &TRUE_MODEL},
        {"proxy", "", &holder},
        {"proxy_wstr", "", holder.GetTypedView(MODEL_KIND_WSTRING)},
        {"proxy_str", "px.none", nullptr},
        {"proxy_int", "7", nullptr},   // a number is a path for the other kinds
    };
    for (const CASE& c : cases) {
        TAGGED_MODEL model = Make(c.kind, c.text);
        EXPECT_EQ(model.Get(), c.expected) << c.kind << " '" << c.text << "'";
        // Holds for the null results as well. The models belong to whoever published them, so a
        // proxy must not free them.
        EXPECT_FALSE(model.IsOwned()) << c.kind << " '" << c.text << "'";
    }
    TAGGED_MODEL condition = Make("proxy", "(1 < 2)");
    // The one proxy here that owns its model: the expression had to be made into a new one, and
    // nobody else holds it.
    EXPECT_TRUE(condition.IsOwned());
    EXPECT_EQ(Read(condition.Get()), "true");
}

TEST_F(ValueKindTest, TheDefaultHolderGivesOneModelPerValueType) {
    DEFAULT_MODEL_HOLDER& holder = DEFAULT_MODEL_HOLDER::Get();
    struct CASE {
        int32_t type;
        const char* value;
    };
    // Pairs each value type number with what its default model reads as. Types without a default
    // model, here 5, 9, 13 and -1, give null, which Read shows as "none".
    const CASE cases[] = {
        {0, "0"},      {1, "kind 1"}, {2, "true"}, {3, "0"},  {4, "0"},
        {5, "none"},   {6, ""},       {7, ""},     {8, "0"},  {9, "none"},
        {10, "-1"},    {11, "0"},     {12, "2097152000,2097152000"}, {13, "none"}, {-1, "none"},
    };
    for (const CASE& c : cases) EXPECT_EQ(Read(holder.GetTypedView(c.type)), c.value) << c.type;
    // Types 0 and 3 share a single model, so the int default also serves where no type is asked
    // for.
    EXPECT_EQ(holder.GetTypedView(0), holder.GetTypedView(3));
    EXPECT_EQ(holder.GetTypedView(6)->GetKind(), MODEL_KIND_CSTRING);
    EXPECT_EQ(holder.GetTypedView(7)->GetKind(), MODEL_KIND_WSTRING);
    EXPECT_EQ(holder.GetMember(0, "int", 3), nullptr);

    // A set through one empty proxy cell must not change every other one.
    static_cast<INT_VALUE_MODEL*>(holder.GetTypedView(3))->Set(5);
    // The typed views are shared between all empty proxies, so the Set must have no effect.
    EXPECT_EQ(Read(holder.GetTypedView(3)), "0");

    CALL_MODEL* command = static_cast<CALL_MODEL*>(holder.GetTypedView(1));
    EXPECT_EQ(command->GetArgCount(), 0);
    CALL_ARGS args;
    // The default command takes no arguments and does nothing visible, so an unbound command can
    // be invoked without a null test.
    EXPECT_EQ(command->Invoke(args), 0);
}

TEST_F(ValueKindTest, TypedCellsWriteBackWhatTheyRead) {
    struct CASE {
        const char* text;
        const char* value;
        const char* written;
    };
    // The first ":" parts the kind from the value, so "str:a:b" holds "a:b". Nothing before the
    // colon means wstr, and no colon means an empty value. An unknown kind leaves the cell without
    // a wrapped model. A color comes back as "int:50184", the same number under another name.
    const CASE cases[] = {
        {"bool:1", "true", "bool:1"},
        {":hi", "hi", "wstr:hi"},
        {"int:5", "5", "int:5"},
        {"color:#C08040", "50184", "int:50184"},
        {"str:a:b", "a:b", "str:a:b"},
        {"xyz:1", "none", ""},
        {"wstr", "", "wstr:"},
        {"userdata:int:3", "nil", "userdata:int:3"},
    };
    for (const CASE& c : cases) {
        TAGGED_MODEL model = Make("userdata", c.text);
        ASSERT_TRUE(model.IsOwned()) << c.text;
        // The cast relies on the "userdata" kind making TYPED_CELL_MODEL objects. The cell exists
        // even when the kind in its text is unknown.
        TYPED_CELL_MODEL* cell = static_cast<TYPED_CELL_MODEL*>(model.Get());
        EXPECT_EQ(Read(cell->GetInner()), c.value) << c.text;
        EXPECT_EQ(Written(Kind("userdata"), cell), c.written) << c.text;
    }
    TAGGED_MODEL wide = Make("userdata", ":hi");
    EXPECT_EQ(static_cast<TYPED_CELL_MODEL*>(wide.Get())->GetInner()->GetKind(), MODEL_KIND_WSTRING);
}

TEST_F(ValueKindTest, ACellChangesItsKindThroughItsMembers) {
    // The unknown kind gives an empty cell to start from.
    TAGGED_MODEL model = Make("userdata", "xyz:1");
    TYPED_CELL_MODEL* cell = static_cast<TYPED_CELL_MODEL*>(model.Get());
    // The last argument is the length of the name, 4 for "type". The member is itself a text
    // model, and setting it changes the kind of the cell.
    auto* type = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(cell->GetMember(6, "type", 4));
    ASSERT_NE(type, nullptr);
    // The same object is returned although another type number is asked for, so a viewer
    // registered on it stays attached when the member is fetched again.
    EXPECT_EQ(cell->GetMember(0, "type", 4), type);   // kept
    EXPECT_STREQ(type->Get().GetText(), "");
    COUNTING_VIEWER typeViewer;
    typeViewer.Watch(type);
    type->Set(CSTRING::ConstructCopy("int"));
    // The cell had no wrapped model, so the new int starts at 0. The "1" from "xyz:1" was not
    // kept.
    EXPECT_EQ(Written(Kind("userdata"), cell), "int:0");
    EXPECT_STREQ(type->Get().GetText(), "int");
    EXPECT_EQ(typeViewer.updates, 1);
    type->Set(CSTRING::ConstructCopy("int"));   // no change: no new cell
    EXPECT_EQ(typeViewer.updates, 1);
    typeViewer.Leave();

    auto* command = static_cast<CALL_MODEL*>(cell->GetMember(1, "set_type_and_value", 18));
    ASSERT_NE(command, nullptr);
    // The command changes kind and value in one step, and both arguments are required.
    EXPECT_EQ(command->GetArgCount(), 2);
    EXPECT_EQ(command->GetRequiredArgCount(), 2);
    EXPECT_EQ(command->GetArgType(0), 0x104);
    EXPECT_EQ(command->GetArgType(1), 0x105);
    VARIANT_ARRAY stack;
    // The order matters: first the kind name as narrow text, then the value as wide text in the
    // form that kind reads.
    stack.AddEmpty()->SetString("timespan");
    stack.AddEmpty()->SetWString(u"1500");
    CALL_ARGS args(&stack, 0, 2, -1);
    command->Invoke(args);
    EXPECT_EQ(Written(Kind("userdata"), cell), "timespan:1500");
    // The wrapped model already has the wanted kind, so it is returned itself and not a converted
    // copy.
    EXPECT_EQ(cell->AsKind(MODEL_KIND_TIMESPAN), cell->GetInner());

    // Any other member is the wrapped model's.
    cell->ReadText(Ref("datetime:86400"));
    // "date" is not one of the cell's own members, so the cell passes the request on. It must
    // return the very model the wrapped one gives.
    IMODEL* date = cell->GetMember(0, "date", 4);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(date, cell->GetInner()->GetMember(0, "date", 4));

    // Releasing forgets (and frees) an owned wrapped model.
    ASSERT_TRUE(cell->OwnsInner());
    // Releases what the cell wraps, not the cell, which is still used below. A pointer from
    // GetInner taken earlier must not be used after this.
    Kind("userdata").ReleaseModel(cell);
    EXPECT_EQ(cell->GetInner(), nullptr);
    // With nothing wrapped there is nowhere to pass the request on to, so the answer is null.
    EXPECT_EQ(cell->GetMember(0, "date", 4), nullptr);
}

TEST_F(ValueKindTest, AnUntypedWrappedModelIsAskedToStandForTheKind) {
    TAGGED_MODEL model = Make("userdata", "ui:5");
    TYPED_CELL_MODEL* cell = static_cast<TYPED_CELL_MODEL*>(model.Get());
    ASSERT_NE(cell->GetInner(), nullptr);
    // The wrapped "ui" model holds an untyped value, so its own kind decides nothing and it is
    // asked whether it can serve as the wanted one.
    EXPECT_EQ(cell->AsKind(0), cell->GetInner());
    EXPECT_EQ(cell->AsKind(3), nullptr);   // a variant model stands for kind 0 only
}

TEST_F(ValueKindTest, ALocalizedTextReadsItsTranslation) {
    AddTranslation("greet", "Hello");
    TAGGED_MODEL greet = Make("lstr", "greet");
    TAGGED_MODEL missing = Make("locstr", "nokey");
    EXPECT_EQ(Read(greet.Get()), "Hello");
    // A key without a translation reads as an empty text, not as the key.
    EXPECT_EQ(Read(missing.Get()), "");
    static_cast<LOCALIZED_TEXT_MODEL*>(greet.Get())->Set(WSTRING::ConstructLiteral(u"other"));
    // The Set had no effect, for the text comes from the translation table.
    EXPECT_EQ(Read(greet.Get()), "Hello");
    // The key is written, not the translation, so the stored form does not depend on the language
    // and can be read back.
    EXPECT_EQ(Written(Kind("lstr"), greet.Get()), "greet");
    VARIANT key;
    key.SetWString(u"greet");
    TAGGED_MODEL fromValue = Kind("lstr").CreateFromValue(key);
    // The value is cleared before the read, so the model must have kept the key for itself.
    key.Clear();
    EXPECT_EQ(Read(fromValue.Get()), "Hello");
}

TEST_F(ValueKindTest, ConstantModelsNotifyOnlyARealChange) {
    struct CASE {
        const char* kind;
        const char* text;
        std::function<void(IMODEL*)> set;
        int updates;
    };
    // Equal content counts as no change, even in a new string, and -0.0 equals 0. The last wide
    // text ends in U+0162, whose low byte is that of "b", so comparing low bytes alone would miss
    // it. The qword differs from 5 only in bit 32, which a 32-bit comparison would miss.
    const CASE cases[] = {
        {"int", "7", [](IMODEL* m) { static_cast<INT_MODEL*>(m)->Set(7); }, 0},
        {"int", "7", [](IMODEL* m) { static_cast<INT_MODEL*>(m)->Set(8); }, 1},
        {"double", "0", [](IMODEL* m) { static_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(m)->Set(-0.0); }, 0},
        {"wstr", "ab",
         [](IMODEL* m) {
             static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(m)->Set(WSTRING::ConstructLiteral(u"ab"));
         },
         0},
        {"wstr", "ab",
         [](IMODEL* m) {
             static_cast<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>*>(m)->Set(WSTRING::ConstructLiteral(u"a\u0162"));
         },
         1},
        {"str", "x", [](IMODEL* m) { static_cast<CSTRING_VALUE_MODEL*>(m)->Set(CSTRING::ConstructCopy("x")); }, 0},
        {"qword", "5", [](IMODEL* m) { static_cast<QWORD_VALUE_MODEL*>(m)->Set(uint64_t(5) | (uint64_t(1) << 32)); },
         1},
    };
    for (const CASE& c : cases) {
        TAGGED_MODEL model = Make(c.kind, c.text);
        COUNTING_VIEWER viewer;
        // Registered before the set, so the count covers exactly that one call.
        viewer.Watch(model.Get());
        c.set(model.Get());
        EXPECT_EQ(viewer.updates, c.updates) << c.kind << " " << c.text;
        viewer.Leave();
    }
}

// A namespace whose script function "f" counts its calls and answers the
// number of calls so far.
class COUNTING_NAMES : public NAMESPACE_ENVIRONMENT {
public:
    DYNAMIC_OBJECT* CreateObject(const char*) override { return nullptr; }
    std::unique_ptr<NAMESPACE_ENVIRONMENT> CreateChildEnvironment(KVUI_NAMESPACE&) override { return nullptr; }
    int32_t CallFunction(uint32_t name, CALL_ARGS& frame) override {
        // Any other name is turned down before the counter moves, so calls counts the runs of f
        // alone.
        if (name != GetGlobalAtomTable()->Intern("f", true)) return DYNAMIC_OBJECT::NO_SUCH_METHOD;
        // The running number is also the result, so a test can tell a fresh run from a cached
        // value. The 1 returned below matches the one value pushed.
        frame.stack->PushInt(++calls);
        return 1;
    }
    int32_t calls = 0;
};

class ComputedModelTest : public ValueKindTest {
protected:
    void SetUp() override {
        ValueKindTest::SetUp();
        auto names = std::make_unique<COUNTING_NAMES>();
        // The raw pointer is taken before the move, because the namespace owns the object
        // afterwards. It stays usable while space_ is alive.
        names_ = names.get();
        space_->SetEnvironment(std::move(names));
        // The expressions find f through the global namespace. The old one is kept so that
        // TearDown can put it back.
        previous_ = SetGlobalUiNamespace(space_);
    }
    void TearDown() override {
        // Put back before space_ is released, so the global never names a released namespace.
        SetGlobalUiNamespace(previous_);
        space_->Release();
        ValueKindTest::TearDown();
    }
    // A computed model of the kind from the expression text.
    TAGGED_MODEL Computed(int32_t kind, const char* text) {
        VARIANT code;
        ReadValueToken(Ref(text), code);
        // A text in parentheses must arrive as code. A plain value would give a constant model,
        // and the tests on run counts would mean nothing.
        EXPECT_EQ(code.GetType(), VT_CODE) << text;
        TAGGED_MODEL model = MakeComputedOrConstantModel(kind, code);
        // The code is cleared before the model is returned, so the model must hold the expression
        // itself.
        code.Clear();
        return model;
    }

    KVUI_NAMESPACE* space_ = new KVUI_NAMESPACE(nullptr);
    KVUI_NAMESPACE* previous_ = nullptr;
    COUNTING_NAMES* names_ = nullptr;
};

TEST_F(ComputedModelTest, UnobservedTheExpressionRunsOnEveryRead) {
    TAGGED_MODEL model = Computed(MODEL_KIND_INT, "(f() * 10)");
    ASSERT_TRUE(model.IsOwned());
    // Without a viewer nothing tells the model when its value is out of date, so it does not
    // cache: f gives 1 and then 2, which read as 10 and 20.
    EXPECT_EQ(Read(model.Get()), "10");
    EXPECT_EQ(Read(model.Get()), "20");
    EXPECT_EQ(names_->calls, 2);
    static_cast<INT_MODEL*>(model.Get())->Set(99);   // ignored
    // The third run of f gives 3 * 10. The 99 left no trace.
    EXPECT_EQ(Read(model.Get()), "30");
}

TEST_F(ComputedModelTest, AnExpressionReadingNoModelRunsAgainForEachFirstViewer) {
    TAGGED_MODEL model = Computed(MODEL_KIND_INT, "(f())");
    COUNTING_VIEWER first;
    COUNTING_VIEWER second;
    first.Watch(model.Get());
    // The first viewer makes the model evaluate at once, before anyone reads it.
    EXPECT_EQ(names_->calls, 1);
    second.Watch(model.Get());   // not the first viewer
    EXPECT_EQ(names_->calls, 1);
    // While it is watched the model answers from the stored result, so this read does not run f
    // again.
    EXPECT_EQ(Read(model.Get()), "1");   // cached
    EXPECT_EQ(names_->calls, 1);
    first.Leave();
    second.Leave();
    first.Watch(model.Get());
    // Once the last viewer had left, the stored result could no longer be relied on, so the next
    // first viewer brings a new run.
    EXPECT_EQ(names_->calls, 2);
    EXPECT_EQ(Read(model.Get()), "2");
    first.Leave();
}

TEST_F(ComputedModelTest, ObservedItNotifiesWhenAReadModelChangesTheResult) {
    INT_VALUE_MODEL* n = Publish<INT_VALUE_MODEL>("cm.n");
    n->Set(5);
    struct CASE {
        int32_t kind;
        const char* text;
        int32_t next;
        const char* before;
        const char* after;
        int updates;
    };
    // n goes from 5 to next. "(%cm.n + 1)" moves from 6 to 10 and notifies once, while "(%cm.n >
    // 0)" stays true and is silent. In the timespan row next is 5 again, so nothing changes. The
    // untyped row does notify, though Read shows the same type before and after.
    const CASE cases[] = {
        {MODEL_KIND_INT, "(%cm.n + 1)", 9, "6", "10", 1},
        {MODEL_KIND_BOOL, "(%cm.n > 0)", 9, "true", "true", 0},
        {MODEL_KIND_WSTRING, "(%cm.n * 2)", 9, "10", "18", 1},
        {MODEL_KIND_DOUBLE, "(%cm.n / 2.0)", 9, "2.5", "4.5", 1},
        {MODEL_KIND_TIMESPAN, "(%cm.n)", 5, "5", "5", 0},
        {MODEL_KIND_GENERIC, "(%cm.n - 1)", 9, "type 1", "type 1", 1},
    };
    for (const CASE& c : cases) {
        // Back to 5 before the new model is made and watched, because the round before left n at
        // its next + 1.
        n->Set(5);
        TAGGED_MODEL model = Computed(c.kind, c.text);
        COUNTING_VIEWER viewer;
        viewer.Watch(model.Get());
        EXPECT_EQ(Read(model.Get()), c.before) << c.text;
        n->Set(c.next);
        EXPECT_EQ(viewer.updates, c.updates) << c.text;
        EXPECT_EQ(Read(model.Get()), c.after) << c.text;
        viewer.Leave();
        // Detached: a change reaches nobody.
        n->Set(c.next + 1);
        // The expression no longer watches n once its last viewer has left, so the count stays
        // where it was.
        EXPECT_EQ(viewer.updates, c.updates) << c.text;
    }
}

// Stands for the object behind the model and counts its accesses, so a test can see whether the
// setter ran at all. The text starts as "a".
class TARGET {
public:
    CSTRING GetText() {
        ++gets;
        return text;
    }
    void SetText(const CSTRING& value) {
        ++sets;
        text = value;
    }
    CSTRING text = CSTRING::ConstructCopy("a");
    int gets = 0;
    int sets = 0;
};

TEST(GetterSetterTextModelTest, SetsOnlyAChangedTextAndWithoutTargetIsEmpty) {
    TARGET target;
    // The model keeps a pointer to the target and calls the two methods on it, so the target must
    // outlive the model.
    GETTER_SETTER_TEXT_MODEL<TARGET> model(&target, &TARGET::GetText, &TARGET::SetText);
    COUNTING_VIEWER viewer;
    viewer.Watch(&model);
    model.Set(CSTRING::ConstructCopy("a"));
    // The new text is compared with the current one first, so an equal text reaches neither the
    // setter nor the viewers.
    EXPECT_EQ(target.sets, 0);
    EXPECT_EQ(viewer.updates, 0);
    model.Set(CSTRING::ConstructCopy("b"));
    EXPECT_EQ(target.sets, 1);
    // One real change gives one setter call and one notification.
    EXPECT_EQ(viewer.updates, 1);
    EXPECT_STREQ(model.Get().GetText(), "b");
    viewer.Leave();

    GETTER_SETTER_TEXT_MODEL<TARGET> orphan(nullptr, &TARGET::GetText, &TARGET::SetText);
    COUNTING_VIEWER orphanViewer;
    orphanViewer.Watch(&orphan);
    orphan.Set(CSTRING::ConstructCopy("c"));
    // With no target a Set is dropped without a notification and Get answers with an empty text,
    // so neither method is called on null.
    EXPECT_STREQ(orphan.Get().GetText(), "");
    EXPECT_EQ(orphanViewer.updates, 0);
    orphanViewer.Leave();
}

struct RANGE_STATE {
    int position;
    bool Above() const { return position > 0; }
};

TEST(FunctionBoolModelTest, IsMadeOnceInItsSlotKeepingTheFlagBits) {
    RANGE_STATE state{3};
    // The two lowest bits of the slot are flags and the rest holds the model's address. The slot
    // starts with a flag set and no model.
    uintptr_t slot = 2;
    auto predicate = [](const RANGE_STATE* s) { return s->Above(); };
    auto* model = FUNCTION_BOOL_MODEL<RANGE_STATE>::GetOrCreate(slot, &state, predicate);
    ASSERT_NE(model, nullptr);
    // Storing the pointer must leave the flags alone, so a reader of the slot has to mask them out
    // before using the address.
    EXPECT_EQ(slot & 3, 2u);
    // The second call finds the model in the slot and returns it, so asking again creates nothing
    // new.
    EXPECT_EQ(FUNCTION_BOOL_MODEL<RANGE_STATE>::GetOrCreate(slot, &state, predicate), model);
    EXPECT_TRUE(model->Get());
    state.position = 0;
    // The predicate runs on the live state at each Get, so the change from 3 to 0 shows at once.
    // The state must therefore outlive the model.
    EXPECT_FALSE(model->Get());
    // The slot is a bare integer and frees nothing, so the test deletes the model. The address
    // left in the slot must not be used afterwards.
    delete model;
}

}  // namespace
}  // namespace value_kind_test
