/*
 * Tests the two ways a class identifies itself at run time: a text name, composed for templates
 * from the names of their arguments, and a numeric id assigned on request. A list of viewers, one
 * for each model interface tried, drives the name checks and those that follow a viewer's base
 * names up to VIEWER. Names are compared by text, so separate records with equal text count as the
 * same type. Ids are plain numbers, and several classes may share the id of the interface they
 * implement.
 */
#include "basic/type_name.h"
#include "databind/accessor_models.h"
#include "databind/constant_bool_model.h"
#include "databind/datetime_value_model.h"
#include "databind/simple_bool_model.h"
#include "databind/value_models.h"
#include "databind/viewer_for.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

namespace {

// Declares no type name of its own, so GetTypeName answers with that of VIEWER_FOR<M>, the text
// the tests compare.
template <typename M>
class TYPED_VIEWER : public VIEWER_FOR<M> {
public:
    void Update() override {}
};

struct ViewerCase {
    std::unique_ptr<VIEWER> viewer;
    const char* modelName;
    const TYPE_NAME& (*modelTypeName)();
    int32_t kind;
};

template <typename M>
ViewerCase Make(const char* modelName) {
    return {std::make_unique<TYPED_VIEWER<M>>(), modelName, &M::GetStaticTypeName, M::KIND_CODE};
}

std::vector<ViewerCase> AllTypedViewers() {
    // Filled by push_back because the unique_ptr makes a case movable but not copyable, and an
    // initializer list would need copies. IsAFollowsTheChainToViewer uses entries 0, 1, 2 and 6 by
    // index, so new entries belong at the end.
    std::vector<ViewerCase> cases;
    cases.push_back(Make<SOME_MODEL<bool, MODEL_KIND_BOOL>>("SOME_MODEL<bool,2>"));
    cases.push_back(Make<SOME_MODEL<int32_t, MODEL_KIND_INT>>("SOME_MODEL<signed int,3>"));
    cases.push_back(Make<INT_MODEL>("INT_MODEL"));
    cases.push_back(Make<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>("SOME_MODEL<unsigned long long,4>"));
    cases.push_back(Make<SOME_MODEL<double, MODEL_KIND_DOUBLE>>("SOME_MODEL<double,5>"));
    cases.push_back(Make<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>("SOME_MODEL<CSTRING,6>"));
    cases.push_back(Make<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>("SOME_MODEL<WSTRING,7>"));
    cases.push_back(Make<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>("SOME_MODEL<DATETYPE,8>"));
    cases.push_back(Make<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>("SOME_MODEL<DATETIMETYPE,9>"));
    cases.push_back(Make<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>("SOME_MODEL<TIMETYPE,10>"));
    cases.push_back(Make<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>("SOME_MODEL<TIMESPAN,11>"));
    cases.push_back(Make<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>("SOME_MODEL<GCOOR,12>"));
    return cases;
}

}  // namespace

TEST(TypeNames, TypedInterfacesAndViewersHaveExactNames) {
    for (const ViewerCase& c : AllTypedViewers()) {
        SCOPED_TRACE(c.modelName);
        EXPECT_STREQ(c.modelTypeName().text, c.modelName);
        EXPECT_EQ(c.modelTypeName().length, static_cast<int32_t>(std::string(c.modelName).size()));
        const std::string viewerName = std::string("VIEWER_FOR<") + c.modelName + ",VIEWER>";
        EXPECT_EQ(std::string(c.viewer->GetTypeName().text), viewerName);
        EXPECT_EQ(c.viewer->GetModelKind(), c.kind);
        // Compares addresses: repeated calls must return the same record.
        EXPECT_EQ(&c.viewer->GetTypeName(), &c.viewer->GetTypeName()) << "built once";
    }
    EXPECT_STREQ((VIEWER_FOR<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>::GetStaticTypeName().text),
                 "VIEWER_FOR<SOME_MODEL<TIMESPAN,11>,VIEWER>");
    EXPECT_STREQ(VIEWER::GetStaticTypeName().text, "VIEWER");
}

TEST(TypeNames, IsAFollowsTheChainToViewer) {
    const std::vector<ViewerCase> cases = AllTypedViewers();
    const TYPE_NAME viewerCopy = TYPE_NAME::Make("VIEWER");
    for (const ViewerCase& c : cases) {
        SCOPED_TRACE(c.modelName);
        EXPECT_TRUE(c.viewer->IsA(VIEWER::GetStaticTypeName()));
        EXPECT_TRUE(c.viewer->IsA(viewerCopy)) << "another record with the same text";
        EXPECT_TRUE(c.viewer->IsA(c.viewer->GetTypeName()));
        const TYPE_NAME ownCopy = TYPE_NAME::Make(c.viewer->GetTypeName().text);
        EXPECT_TRUE(c.viewer->IsA(ownCopy));
    }
    // Entry 2 watches INT_MODEL. Its chain goes from its own name to VIEWER without passing the
    // viewer of SOME_MODEL<signed int,3>.
    const VIEWER& intViewer = *cases[2].viewer;
    EXPECT_FALSE(intViewer.IsA(cases[6].viewer->GetTypeName())) << "not a viewer of SOME_MODEL<WSTRING,7>";
    EXPECT_FALSE(intViewer.IsA(cases[0].viewer->GetTypeName()));
    EXPECT_FALSE(intViewer.IsA(cases[1].viewer->GetTypeName())) << "INT_MODEL's viewer is its own class";
    EXPECT_FALSE(intViewer.IsA(TYPE_NAME::Make("VIEWE")));
    EXPECT_FALSE(intViewer.IsA(TYPE_NAME::Make("VIEWERS")));
}

TEST(TypeNames, CompositionKeepsAtMost1024Characters) {
    const std::string longText(1500, 'x');
    TYPE_NAME name = TYPE_NAME::Make(longText.c_str());
    EXPECT_EQ(name.length, 1024);
    // Index 1024 holds the terminator, so the buffer needs room for 1025 characters.
    EXPECT_EQ(name.text[1024], '\0');

    // "T<" takes 2 characters and the first argument 1022, which fills all 1024 and leaves no room
    // for the rest.
    const TYPE_NAME composed = TYPE_NAME::ComposeTemplate("T", TYPE_NAME::Make(std::string(1022, 'a').c_str()),
                                                          TYPE_NAME::Make("b"));
    EXPECT_EQ(composed.length, 1024);
    EXPECT_EQ(std::string(composed.text, 3), "T<a");
    EXPECT_EQ(composed.text[1023], 'a') << "the comma, argument and '>' were dropped";

    // Written as a difference because 2147483648 does not fit in an int. The value has no positive
    // counterpart, so negating it as an int32_t before formatting would overflow.
    EXPECT_STREQ(FormatTypeNameInt(-2147483647 - 1).text, "-2147483648");
    EXPECT_STREQ(FormatTypeNameInt(11).text, "11");
    EXPECT_TRUE(TYPE_NAME::Make("a").Equals(TYPE_NAME::Make("a")));
    EXPECT_FALSE(TYPE_NAME::Make("a").Equals(TYPE_NAME::Make("ab")));
}

TEST(TypeIds, EveryIntModelAnswersTheIntModelId) {
    INT_VALUE_MODEL value;
    // Nothing reads the accessor's value here, so null arguments will do.
    ACCESSOR_INT_MODEL accessor(nullptr, nullptr, nullptr);
    const int32_t intId = INT_MODEL::GetStaticTypeId();
    EXPECT_EQ(value.GetTypeId(), intId);
    EXPECT_EQ(accessor.GetTypeId(), intId);
    // INT_MODEL has an id apart from the interface template, so a check for one does not accept
    // the other.
    EXPECT_NE(intId, (SOME_MODEL<int32_t, MODEL_KIND_INT>::GetStaticTypeId()));
}

TEST(TypeIds, BoolModelsShareTheInterfaceIdExceptTheSimpleOne) {
    BOOL_VALUE_MODEL value;
    SIMPLE_BOOL_MODEL simple;
    ACCESSOR_BOOL_MODEL accessor(nullptr, nullptr, nullptr);
    const int32_t boolId = SOME_MODEL<bool, MODEL_KIND_BOOL>::GetStaticTypeId();
    EXPECT_EQ(value.GetTypeId(), boolId);
    EXPECT_EQ(accessor.GetTypeId(), boolId);
    EXPECT_EQ(TRUE_MODEL.GetTypeId(), boolId);
    // Code that looks for the shared bool id therefore does not recognise a SIMPLE_BOOL_MODEL by
    // it.
    EXPECT_NE(simple.GetTypeId(), value.GetTypeId());
    DATETIME_VALUE_MODEL dateTime;
    EXPECT_EQ(dateTime.GetMember(0, "time", 4)->GetTypeId(), (SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>::GetStaticTypeId()));
}

TEST(TypeIds, IdsAreStableAndDistinct) {
    const std::vector<int32_t> ids = {
        IMODEL::GetStaticTypeId(),
        INT_MODEL::GetStaticTypeId(),
        SIMPLE_BOOL_MODEL::GetStaticTypeId(),
        SOME_MODEL<bool, MODEL_KIND_BOOL>::GetStaticTypeId(),
        SOME_MODEL<int32_t, MODEL_KIND_INT>::GetStaticTypeId(),
        SOME_MODEL<uint64_t, MODEL_KIND_QWORD>::GetStaticTypeId(),
        SOME_MODEL<double, MODEL_KIND_DOUBLE>::GetStaticTypeId(),
        SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>::GetStaticTypeId(),
        SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>::GetStaticTypeId(),
        SOME_MODEL<DATETYPE, MODEL_KIND_DATE>::GetStaticTypeId(),
        SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>::GetStaticTypeId(),
        SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>::GetStaticTypeId(),
        SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>::GetStaticTypeId(),
        SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>::GetStaticTypeId(),
    };
    // A set drops duplicates, so equal sizes mean that no two classes listed share an id. Zero
    // stays out because it marks a class without a number yet.
    const std::set<int32_t> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(distinct.count(0), 0u);
    EXPECT_EQ(IMODEL::GetStaticTypeId(), ids[0]);
    EXPECT_EQ(SIMPLE_BOOL_MODEL::GetStaticTypeId(), ids[2]);
    // AssignTypeId fills a zero variable with the next number and returns a filled one unchanged,
    // so a class must keep its variable for as long as its id is used.
    int32_t fresh = 0;
    const int32_t assigned = IMODEL::AssignTypeId(fresh);
    EXPECT_GT(assigned, 0);
    EXPECT_EQ(distinct.count(assigned), 0u) << "a new class takes the next number";
    EXPECT_EQ(IMODEL::AssignTypeId(fresh), assigned);
}
