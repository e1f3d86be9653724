/*
 * Checks how a model path loses its optional prefixes and is then looked up in the installed
 * registry. The parser is tested alone with a table of paths; the lookup runs against a fake
 * registry that logs each request, so the tests can check what was asked as well as what came
 * back. The fixture installs that fake in a global slot before each test and puts the previous
 * registry back afterwards.
 */
#include "databind/model_path.h"

#include "basic/variant.h"
#include "databind/constant_bool_model.h"
#include "databind/value_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(ParseModelPathPrefix, KindAndExistencePrefixes) {
    struct CASE {
        const char* path;
        int32_t kind;
        bool exists;
        const char* rest;
    };
    // An existence prefix may come before a kind prefix but not after it, and a second kind prefix
    // stays in the path: "int:int:x" leaves "int:x". "model_exists:" sets kind 0, while "exists:"
    // alone leaves the kind untouched.
    const CASE cases[] = {
        {"exists:int:a.b", 3, true, "a.b"},
        {"model_exists:a.b", 0, true, "a.b"},
        {"int:model_exists:x", 3, false, "model_exists:x"},
        {"date:x", 8, false, "x"},
        {"double:x", 5, false, "x"},
        {"time:x", 10, false, "x"},
        {"timespan:x", 11, false, "x"},
        {"bool:x", 2, false, "x"},
        {"call:x", 1, false, "x"},
        {"gcoor:x", 12, false, "x"},
        {"qword:x", 4, false, "x"},
        {"str:x", 6, false, "x"},
        {"wstr:x", 7, false, "x"},
        {"exists:a", -1, true, "a"},
        {"datetime:x", -1, false, "datetime:x"},
        {"Int:x", -1, false, "Int:x"},
        {"int", -1, false, "int"},
        {"int:", 3, false, ""},
        {"exists:", -1, true, ""},
        {"", -1, false, ""},
        {"int:int:x", 3, false, "int:x"},
    };
    for (const CASE& c : cases) {
        CSTRING_REF span(c.path, int32_t(std::strlen(c.path)));
        int32_t kind = -1;
        // Starts as the opposite of the expected answer, so the parser has to write it in every
        // case; a kind still at -1 instead means the parser left it alone.
        bool exists = !c.exists;
        ParseModelPathPrefix(span, &kind, &exists);
        EXPECT_EQ(kind, c.kind) << c.path;
        EXPECT_EQ(exists, c.exists) << c.path;
        EXPECT_EQ(std::string(span.text, size_t(span.length)), c.rest) << c.path;
    }
}

TEST(SpanEqualsCStr, LengthAndBytes) {
    EXPECT_TRUE(SpanEqualsCStr(CSTRING_REF("last", 4), "last"));
    // The span is "last", so comparing just the three characters of "las" would wrongly succeed.
    EXPECT_FALSE(SpanEqualsCStr(CSTRING_REF("lastx", 4), "las"));
    EXPECT_FALSE(SpanEqualsCStr(CSTRING_REF("lasT", 4), "last"));
    EXPECT_TRUE(SpanEqualsCStr(CSTRING_REF("", 0), ""));
}

// A registry of named models that records what it was asked.
class FAKE_REGISTRY : public MODEL_PATH_REGISTRY {
public:
    bool IsAvailable() override { return available; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        asked.emplace_back("exists " + std::to_string(kind) + " " + std::string(path, size_t(length)));
        return Lookup(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        asked.emplace_back("get " + std::to_string(kind) + " " + std::string(path, size_t(length)));
        return Lookup(kind, path, length);
    }
    IMODEL* Lookup(int32_t kind, const char* path, int32_t length) {
        auto found = models.find(std::string(path, size_t(length)));
        if (found == models.end()) return nullptr;
        // Kind 0 matches whatever is stored, other kinds must be equal. units_ is of kind 3, so
        // asking for kind 2 or 7 finds nothing.
        return kind == 0 || found->second->GetKind() == kind ? found->second : nullptr;
    }

    bool available = true;
    std::map<std::string, IMODEL*> models;
    std::vector<std::string> asked;
};

class FindModelByPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = SetModelPathRegistry(&registry_);
        registry_.models["regional.units"] = &units_;
        // The key includes the prefix, so it can be found only when the path is left unparsed.
        registry_.models["int:a"] = &literal_;
    }
    void TearDown() override { SetModelPathRegistry(previous_); }

    FAKE_REGISTRY registry_;
    MODEL_PATH_REGISTRY* previous_ = nullptr;
    INT_VALUE_MODEL units_;
    INT_VALUE_MODEL literal_;
};

TEST_F(FindModelByPathTest, ExistenceQueriesAnswerTheConstantModels) {
    EXPECT_EQ(FindModelByPath("exists:regional.units", 0, 1), &TRUE_MODEL);
    // The caller's kind 3 is dropped: this prefix asks for kind 0, as the log shows.
    EXPECT_EQ(FindModelByPath("model_exists:regional.units", 3, 0), &TRUE_MODEL);
    EXPECT_EQ(FindModelByPath("exists:regional.none", 0, 1), &FALSE_MODEL);
    EXPECT_EQ(FindModelByPath("exists:bool:regional.units", 0, 1), &FALSE_MODEL);
    EXPECT_EQ(registry_.asked, std::vector<std::string>({"exists 0 regional.units", "exists 0 regional.units",
                                                         "exists 0 regional.none", "exists 2 regional.units"}));
}

TEST_F(FindModelByPathTest, WithoutParsingOnlyModelExistsIsAPrefix) {
    EXPECT_EQ(FindModelByPath("int:a", 3, 0), &literal_);
    EXPECT_EQ(FindModelByPath("model_exists:a", 3, 0), &FALSE_MODEL);
    EXPECT_EQ(FindModelByPath("int:regional.units", 0, 0), &units_);   // kind 0 parses
    // The prefix outranks the caller's kind, so 3 becomes 7 and the int model no longer fits.
    EXPECT_EQ(FindModelByPath("wstr:regional.units", 3, 1), nullptr);
    EXPECT_EQ(registry_.asked, std::vector<std::string>({"get 3 int:a", "exists 0 a", "get 3 regional.units",
                                                         "get 7 regional.units"}));
}

TEST_F(FindModelByPathTest, NothingWithoutARegistry) {
    registry_.available = false;
    // Without a registry even an existence query gives null and not FALSE_MODEL, so callers must
    // handle three answers.
    EXPECT_EQ(FindModelByPath("exists:regional.units", 0, 1), nullptr);
    EXPECT_EQ(FindModelByPath("regional.units", 0, 1), nullptr);
    SetModelPathRegistry(nullptr);
    EXPECT_EQ(FindModelByPath("model_exists:regional.units", 0, 1), nullptr);
    EXPECT_TRUE(registry_.asked.empty());
}

TEST_F(FindModelByPathTest, ModelPathVariantsResolveThroughIt) {
    VARIANT path;
    path.SetString("int:regional.units", VT_MODEL_PATH);
    EXPECT_EQ(path.GetModel(), &units_);
    path.Clear();
}

}  // namespace
