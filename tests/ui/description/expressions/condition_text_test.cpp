/*
 * Checks conditions given as text: each is compiled to cells, the cells are evaluated, and the
 * truth of the result is compared with the expected one. The fixture is itself the model path
 * registry, installed for the length of a test, so the names in a text resolve to its own member
 * models. Evaluation also gets a viewer that collects the models it read, which some tests check
 * afterwards. One test looks at the compiled cells instead of the result.
 */
#include "basic/base_atoms.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "databind/model_node.h"
#include "databind/model_path.h"
#include "databind/multi_viewer.h"
#include "databind/value_models.h"
#include "tests/ui/description/expressions/expression_test_support.h"
#include "ui/description/expressions/condition_text.h"
#include "ui/description/expressions/expression_interpreter.h"
#include "ui/description/scope_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace condition_text_test {
namespace {

// Evaluation needs a viewer to record the models it reads. The tests ask again through Holds, so a
// model change has nothing to do here.
class WATCHER : public MULTI_VIEWER {
public:
    void Update() override {}
};

// Gives the current list item's index, as a list row's frame does.
class ROW_FRAME : public SCOPE_FRAME {
public:
    explicit ROW_FRAME(int32_t index) : index_(index) {}
    bool GetValue(uint32_t atom, VARIANT& out) override {
        if (atom != ATOM_INDEX) return false;
        out.SetInt(index_);
        return true;
    }

private:
    int32_t index_;
};

// Bool models a, b, c and flag, the int model count and the narrow-text
// model name; each is in the registry only while `present` says so.
class ConditionTextTest : public ::testing::Test, public MODEL_PATH_REGISTRY {
protected:
    void SetUp() override { previous_ = SetModelPathRegistry(this); }
    // The viewer lets go of the models first, while they and this registry are still in place.
    void TearDown() override {
        viewer_.Detach();
        SetModelPathRegistry(previous_);
    }

    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return GetModel(kind, path, length) != nullptr;
    }
    // Builds the name tree anew on each lookup, so a change to present counts from the next lookup
    // on. The node lives only for this call, while the models hung into it are fixture members and
    // outlive it.
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        MODEL_NODE root;
        if (present.flag) root.SetChild(&flag, "flag");
        if (present.count) root.SetChild(&count, "count");
        if (present.name) root.SetChild(&name, "name");
        root.SetChild(&a, "a");
        root.SetChild(&b, "b");
        root.SetChild(&c, "c");
        IMODEL* model = root.GetMember(kind, path, length);
        root.ClearEntries();
        return model;
    }

    // Compiles and evaluates afresh on every call, but through the one viewer_, so the models read
    // add up over a test. The truth is taken before the result is cleared, and the list from
    // ToList is released here.
    bool Holds(const std::string& text) {
        VARIANT_ARRAY cells;
        CompileConditionText(text.c_str(), cells);
        VARIANT_LIST* code = cells.ToList();
        VARIANT result;
        EvaluateExpression(result, code, nullptr, &viewer_);
        const bool truth = result.ToBool();
        result.Clear();
        code->Release();
        return truth;
    }

    struct {
        bool flag = true;
        bool count = true;
        bool name = true;
    } present;
    BOOL_VALUE_MODEL a, b, c, flag;
    INT_VALUE_MODEL count;
    CSTRING_VALUE_MODEL name;
    WATCHER viewer_;
    MODEL_PATH_REGISTRY* previous_ = nullptr;
};

TEST_F(ConditionTextTest, AndBindsTighterThanOr) {
    // The low three bits run through all settings of a, b and c. With bits 1 only a is true, which
    // tells the two groupings apart: "a & b | c" is false and "a | b & c" is true.
    for (int bits = 0; bits < 8; ++bits) {
        const bool x = (bits & 1) != 0, y = (bits & 2) != 0, z = (bits & 4) != 0;
        a.Set(x);
        b.Set(y);
        c.Set(z);
        EXPECT_EQ(Holds("a & b | c"), (x && y) || z) << bits;
        EXPECT_EQ(Holds("a&&b||c"), (x && y) || z) << bits;
        EXPECT_EQ(Holds("a | b & c"), x || (y && z)) << bits;
        EXPECT_EQ(Holds(" a |\tb\r\n& c "), x || (y && z)) << bits;
    }
    // After 32 evaluations a, b and c are each held once: reading a model again adds no second
    // entry.
    EXPECT_EQ(viewer_.GetModels().size(), 3u);
}

// A count is the number of cells to skip. With a false, 21(1) passes over b and lands on 22(3);
// with a and b true, 22(3) passes over c, 21(1) and d to the end. Counts are relative, so the
// leading 7 does not change them. The registry has no d, hence the nil cell.
TEST_F(ConditionTextTest, JumpsSkipToTheNextOrOrTheEnd) {
    VARIANT_ARRAY cells;
    cells.PushInt(7);   // cells before the condition keep their place
    CompileConditionText("a & b | c & d", cells);
    const std::vector<std::string> expected = {"7", "model", "21(1)", "model", "22(3)", "model", "21(1)", "nil"};
    VARIANT_LIST* code = cells.ToList();
    EXPECT_EQ(expression_test::Describe(code), expected);
    code->Release();
}

TEST_F(ConditionTextTest, TermsAndOperands) {
    struct CASE {
        const char* text;
        int32_t count;
        const char* name;
        bool flag;
        bool expected;
    };
    const CASE cases[] = {
        {"!flag", 0, "", false, true},
        {"!flag", 0, "", true, false},
        {"flag", 0, "", true, true},
        {"count >= 3", 3, "", false, true},
        {"count >= 3", 2, "", false, false},
        {"count > 2", 3, "", false, true},
        {"count < 3", 3, "", false, false},
        {"count <= 3", 3, "", false, true},
        {"count = 3", 3, "", false, true},
        {"count != 3", 3, "", false, false},
        {"count = -3", -3, "", false, true},
        {"4 > count", 3, "", false, true},
        {"+count", 5, "", false, true},
        {"+count", 0, "", false, false},
        {"name = \"abc\"", 0, "abc", false, true},
        {"name = \"abd\"", 0, "abc", false, false},
        {"str:name != \"abc\"", 0, "abc", false, false},
        {"name = str:name", 0, "abc", false, true},
        // Without quotes or "str:" the operands are numbers: a text model
        // is no int model and an unknown word is 0.
        {"name = abd", 0, "abc", false, true},
        {"count = abd", 1, "", false, false},
    };
    // The row c hides the fixture's model c inside the loop.
    for (const CASE& c : cases) {
        count.Set(c.count);
        name.Set(CSTRING::ConstructCopy(c.name));
        flag.Set(c.flag);
        EXPECT_EQ(Holds(c.text), c.expected) << c.text;
    }
}

TEST_F(ConditionTextTest, MissingModels) {
    present.flag = false;
    present.count = false;
    present.name = false;
    struct CASE {
        const char* text;
        bool expected;
    };
    const CASE cases[] = {
        {"!flag", true}, {"flag", false}, {"count >= 3", false}, {"count >= 0", true}, {"+count", false},
        {"name = \"\"", true}, {"", false},
    };
    for (const CASE& c : cases) EXPECT_EQ(Holds(c.text), c.expected) << c.text;
    // With no model found there is nothing to watch, although "count >= 0" still holds because a
    // missing number reads as 0.
    EXPECT_TRUE(viewer_.GetModels().empty());
}

TEST_F(ConditionTextTest, TheListIndexComesFromTheScopeFrames) {
    struct CASE {
        const char* text;
        bool expected;
    };
    const CASE cases[] = {{"$n = 3", true}, {"$i = 2", true}, {"$n = 2", false}, {"$i < count", true}};
    count.Set(5);
    // The row is handed to nobody: constructing it is enough for the evaluation to find it, so it
    // must live until the loop ends. For index 2, $i is 2 and $n is one more, 3.
    ROW_FRAME row(2);
    for (const CASE& c : cases) EXPECT_EQ(Holds(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace condition_text_test
