// The property table of an element kind: lookup by atom and by name, the
// setter then its change reaction, a setter that hands the value on,
// entries without a getter or setter, fixed ids, and the shared reading of
// a model property's value in each form a kind accepts.
#include "ui/elements/property_table.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/model_path.h"
#include "databind/slots.h"
#include "databind/value_models.h"
#include "tests/ui/support/test_values.h"
#include "ui/elements/model_property.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace property_table_test {

using ui_test::Int;

// Checks how a property table finds the entry for an atom and runs its getter, setter and change
// reaction, and how the value of a model property is turned into a model. KIND is a small element
// kind that adds to a trail in two of its setters and their reactions, so a test can read back
// what ran and in which order. The model test installs PATHS as the registry that answers path
// lookups and puts the previous registry back when it is done.
uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// A kind whose accessors record what ran.
struct KIND {
    // Written by three of the setters but read through the table only by PROPTABLE_NUMBER, which
    // is how a test sees what PROPTABLE_POSITIVE stored.
    int32_t number = 0;
    std::string trail;

    static const PROPERTY_TABLE<KIND>& Properties() {
        using V = const VARIANT&;
        // An entry gives the name, the fixed id (0 for none), the type, the getter, the setter and
        // the reaction. The entries are static like the table built over them, so entry addresses
        // stay good for the whole run.
        static const PROPERTY<KIND> entries[] = {
            {"PROPTABLE_NUMBER", 0, PROPERTY_TYPE::INT, [](KIND& k, VARIANT& out) { out.SetInt(k.number); },
             [](KIND& k, uint32_t, V v) {
                 k.trail += "set;";
                 k.number = v.AsInt();
                 return true;
             },
             [](KIND& k) { k.trail += "changed;"; }},
            // Takes only positive numbers; others go on to the base.
            {"PROPTABLE_POSITIVE", 0, PROPERTY_TYPE::INT, nullptr,
             [](KIND& k, uint32_t, V v) {
                 k.trail += "asked;";
                 // False means not taken: the reaction is skipped and Set answers false, so the
                 // value 0 leaves only "asked;" in the trail and the number unchanged.
                 if (v.AsInt() <= 0) return false;
                 k.number = v.AsInt();
                 return true;
             },
             [](KIND& k) { k.trail += "changed;"; }},
            {"PROPTABLE_READONLY", 0, PROPERTY_TYPE::INT, [](KIND&, VARIANT& out) { out.SetInt(7); }, nullptr,
             nullptr},
            {"PROPTABLE_FIXED", 0x7F200, PROPERTY_TYPE::FLAG, nullptr,
             [](KIND& k, uint32_t member, V) {
                 // Stores the atom instead of the value, so that a test can see which atom the
                 // setter was given.
                 k.number = int32_t(member);
                 return true;
             },
             nullptr},
        };
        static const PROPERTY_TABLE<KIND> table(entries);
        return table;
    }
};

TEST(PropertyTable, FindsEntriesByAtomAndLeavesOtherNamesToTheBase) {
    const PROPERTY_TABLE<KIND>& table = KIND::Properties();
    ASSERT_EQ(4u, table.GetCount());
    for (size_t i = 0; i < table.GetCount(); ++i) {
        SCOPED_TRACE(table.At(i).name);
        EXPECT_EQ(Word(table.At(i).name), table.AtomOf(i));
        // Compared by address: Find has to return the table's own entry, not an equal copy.
        EXPECT_EQ(&table.At(i), table.Find(Word(table.At(i).name)));
        EXPECT_EQ(table.AtomOf(i), table.AtomNamed(table.At(i).name));
    }
    EXPECT_EQ(0u, table.AtomNamed("PROPTABLE_UNKNOWN"));
    EXPECT_EQ(0u, table.AtomNamed("proptable_number")) << "the name as written";
    EXPECT_EQ(0u, table.AtomNamed(nullptr));
    // Word passes no id, so the number can only come from the table, which was built before this
    // line.
    EXPECT_EQ(0x7F200u, Word("PROPTABLE_FIXED")) << "a new name keeps its fixed id";
    EXPECT_EQ(nullptr, table.Find(Word("PROPTABLE_UNKNOWN")));
    EXPECT_EQ(nullptr, table.Find(0));

    KIND kind;
    VARIANT out;
    // False is how the table leaves a property to the base kind. No setter may have run on the
    // way, which the empty trail below confirms.
    EXPECT_FALSE(table.Set(kind, Word("PROPTABLE_UNKNOWN"), Int(1)));
    EXPECT_FALSE(table.Get(kind, Word("PROPTABLE_UNKNOWN"), out));
    EXPECT_FALSE(table.Set(kind, Word("PROPTABLE_READONLY"), Int(1))) << "no setter: the base takes it";
    EXPECT_FALSE(table.Get(kind, Word("PROPTABLE_POSITIVE"), out)) << "no getter: the base answers";
    EXPECT_TRUE(kind.trail.empty());
    EXPECT_TRUE(table.Get(kind, Word("PROPTABLE_READONLY"), out));
    EXPECT_EQ(7, out.AsInt());
}

TEST(PropertyTable, TheSetterRunsBeforeTheReactionAndMayHandTheValueOn) {
    const PROPERTY_TABLE<KIND>& table = KIND::Properties();
    struct CASE {
        const char* name;
        int32_t value;
        bool taken;
        const char* trail;
        int32_t read;   // by PROPTABLE_NUMBER afterwards
    };
    const CASE cases[] = {
        {"PROPTABLE_NUMBER", 42, true, "set;changed;", 42},
        {"PROPTABLE_NUMBER", -3, true, "set;changed;", -3},
        {"PROPTABLE_POSITIVE", 5, true, "asked;changed;", 5},
        {"PROPTABLE_POSITIVE", 0, false, "asked;", 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // A new KIND for each case: the number starts at 0 and the trail holds one call. The
        // refused value therefore reads back as 0.
        KIND kind;
        EXPECT_EQ(c.taken, table.Set(kind, Word(c.name), Int(c.value)));
        EXPECT_EQ(c.trail, kind.trail);
        VARIANT out;
        ASSERT_TRUE(table.Get(kind, Word("PROPTABLE_NUMBER"), out));
        EXPECT_EQ(c.read, out.AsInt());
    }
    KIND kind;
    // An empty value is enough, since this setter looks at the atom alone.
    EXPECT_TRUE(table.Set(kind, Word("PROPTABLE_FIXED"), VARIANT()));
    EXPECT_EQ(int32_t(Word("PROPTABLE_FIXED")), kind.number) << "the setter is given the atom";
}

TEST(PropertyTable, ANamedAtomIsTheNamesAtom) {
    const NAMED_ATOM plain("PROPTABLE_NAMED");
    EXPECT_EQ(Word("PROPTABLE_NAMED"), plain.Get());
    // The second argument is only a wish. The name is already in the atom table, so 9999 is not
    // used.
    const NAMED_ATOM known("value", 9999);
    EXPECT_EQ(Word("value"), known.Get()) << "a known name keeps its id";
}

// Models by path, as the model registry answers them.
class PATHS : public MODEL_PATH_REGISTRY {
public:
    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t, const char*, int32_t) override { return false; }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        // Notes path and kind together, as in speed/3. The path is cut by its length, so it need
        // not end in a null, but the length must not be negative.
        asked.push_back(std::string(path, size_t(length)) + "/" + std::to_string(kind));
        auto found = models.find(std::string(path, size_t(length)));
        return found != models.end() ? found->second : nullptr;
    }
    std::map<std::string, IMODEL*> models;
    std::vector<std::string> asked;
};

TEST(ModelPropertyValue, EachKindTakesTheFormsItNames) {
    PATHS paths;
    INT_VALUE_MODEL byPath;
    INT_VALUE_MODEL empty;
    INT_VALUE_MODEL referenced;
    paths.models["speed"] = &byPath;
    // A model under the empty path tells two outcomes apart: a lookup finds this model, while
    // MODEL_EMPTY_PATH_NONE gives null without one.
    paths.models[""] = &empty;
    // PATHS lives on the stack, so the previous registry must be back before the test returns. An
    // ASSERT between here and there could leave early and keep a dangling registry installed.
    MODEL_PATH_REGISTRY* previous = SetModelPathRegistry(&paths);

    VARIANT narrow;
    narrow.SetString("speed");
    VARIANT wide;
    wide.SetWString(u"speed");
    VARIANT emptyText;
    emptyText.SetString("");
    VARIANT reference;
    reference.SetPointer(&referenced);
    VARIANT number = Int(3);

    constexpr uint8_t NARROW = MODEL_BY_NARROW_PATH;
    constexpr uint8_t ALL = MODEL_BY_NARROW_PATH | MODEL_BY_WIDE_PATH | MODEL_BY_REFERENCE | MODEL_EMPTY_PATH_NONE;
    struct CASE {
        const char* what;
        // A reference, so the case table makes no second copy of values that are cleared once at
        // the end.
        const VARIANT& value;
        uint8_t forms;
        IMODEL* expected;
    };
    const CASE cases[] = {
        {"narrow path", narrow, NARROW, &byPath},
        {"wide path, narrow only", wide, NARROW, nullptr},
        {"reference, narrow only", reference, NARROW, nullptr},
        {"empty path looked up", emptyText, NARROW, &empty},
        {"narrow path", narrow, ALL, &byPath},
        {"wide path", wide, ALL, &byPath},
        {"reference", reference, ALL, &referenced},
        {"empty path names none", emptyText, ALL, nullptr},
        {"number", number, ALL, nullptr},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, ModelOfPropertyValue(c.value, c.forms));
    }
    // The loop has filled the record; it is emptied so that the comparison below sees a single
    // lookup.
    paths.asked.clear();
    EXPECT_EQ(&byPath, ModelOfPropertyValue(narrow, NARROW, 3));
    EXPECT_EQ(std::vector<std::string>{"speed/3"}, paths.asked) << "the kind goes to the lookup";

    SetModelPathRegistry(previous);
    narrow.Clear();
    wide.Clear();
    emptyText.Clear();
    reference.Clear();
}

}  // namespace property_table_test
