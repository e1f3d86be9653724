// The user-list service: its registry of value types, the matching of type
// names, registration and the service's lookup through the repository.
#include "ui/lists/userlists/userlist_model_service.h"

#include "basic/variant.h"
#include "kvcore/interface/service_ref.h"
#include "tests/services/support/service_fixture.h"
#include "tests/ui/lists/userlist_test_support.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_parser.h"
#include "ui/description/values/tagged_model.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_row.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace userlist_model_service_test {
namespace {

// A type that counts its destructions.
class COUNTED_KIND : public VALUE_KIND {
public:
    // Only the pointers are stored, so the name and the counter must outlive the object. The
    // counter is written in the destructor, which may not run until the service goes.
    COUNTED_KIND(const char* name, int* deaths) : name_(name), deaths_(deaths) {}
    ~COUNTED_KIND() override { ++*deaths_; }
    // The creating and formatting methods are bare stubs, enough for tests that only register a
    // type and look it up.
    TAGGED_MODEL CreateFromText(const CSTRING_REF&) override { return TAGGED_MODEL(); }
    TAGGED_MODEL CreateFromValue(const VARIANT&) override { return TAGGED_MODEL(); }
    void FormatValue(IMODEL*, WCHAR_RANGE&) override {}
    int32_t GetModelKind() const override { return 0; }
    const char* GetTypeName() const override { return name_; }

private:
    const char* name_;
    int* deaths_;
};

std::string Found(IUSERLISTMODEL& service, const char* name) {
    VALUE_KIND* type = service.FindValueType(name, int32_t(std::strlen(name)));
    return type != nullptr ? type->GetTypeName() : "<none>";
}

TEST(UserListModelService, TypeNamesFindTheirTypes) {
    USERLISTMODEL service;
    // The table covers exact names, aliases, and names shorter or longer than the type's own: "i"
    // finds int and "boolean" finds bool. One letter can decide between types, as "d" gives double
    // but "da" gives datetime. Text that fits no type, and empty text, find nothing.
    struct Case {
        const char* name;
        const char* type;
    } cases[] = {
        {"int", "int"},       {"integer", "int"},  {"speed", "int"},   {"color", "int"},
        {"int ", "int"},      {"str", "str"},      {"cstr", "str"},    {"wstr", "wstr"},
        {"lstr", "lstr"},     {"locstr", "lstr"},  {"time", "time"},   {"timespan", "timespan"},
        {"d", "double"},      {"da", "datetime"},  {"ui", "ui"},       {"proxy_b", "proxy_bool"},
        {"x", "<none>"},      {"", "<none>"},      {"i", "int"},       {"boolean", "bool"},
    };
    // The quotes in the message make the trailing space of "int " and the empty name visible when
    // a case fails.
    for (const Case& c : cases) EXPECT_EQ(Found(service, c.name), c.type) << '"' << c.name << '"';
    // The aliases name the very same type objects.
    EXPECT_EQ(service.FindValueType("cstr", 4), service.FindValueType("str", 3));
    EXPECT_EQ(service.FindValueType("locstr", 6), service.FindValueType("lstr", 4));
    EXPECT_EQ(service.FindValueType("color", 5), service.FindValueType("int", 3));
}

TEST(UserListModelService, TheRegistryHoldsNineteenTypesUnderTwentyThreeNamesInByteOrder) {
    USERLISTMODEL service;
    const auto& entries = service.GetRegistry().GetEntries();
    ASSERT_EQ(entries.size(), 23u);
    int owning = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        // Entries without the OWNS bit refer to a type that another entry owns. 23 names less 19
        // owners leaves four such entries.
        if ((entries[i].kindWord & VALUE_KIND_REGISTRY::OWNS) != 0) ++owning;
        // A strict comparison of neighbours proves both the order and that no name occurs twice.
        if (i > 0) {
            EXPECT_LT(std::strcmp(entries[i - 1].name.GetText(), entries[i].name.GetText()), 0);
        }
    }
    EXPECT_EQ(owning, 19);
}

TEST(UserListModelService, ASecondRegistrationKeepsTheFirstAndEveryOwnedTypeDiesOnce) {
    int deaths = 0;
    // Held by pointer so that the test can destroy the service before it checks the counter.
    // deaths is declared first and so outlives it.
    auto service = std::make_unique<USERLISTMODEL>();
    VALUE_KIND* intType = service->FindValueType("int", 3);
    // A taken name keeps its type; the refused type, handed over owned,
    // is not lost.
    EXPECT_FALSE(service->RegisterValueType(new COUNTED_KIND("int", &deaths), "int", true));
    EXPECT_EQ(service->FindValueType("int", 3), intType);
    EXPECT_EQ(deaths, 1);

    auto* counted = new COUNTED_KIND("counted", &deaths);
    // With a null name the type is registered under the one from GetTypeName, here "counted".
    EXPECT_TRUE(service->RegisterValueType(counted, nullptr, true));
    // The second name is registered without ownership. Passing true again would give one object
    // two owners, and it would be destroyed twice with the service.
    EXPECT_TRUE(service->RegisterValueType(counted, "tally", false));
    EXPECT_EQ(service->FindValueType("counted", 7), counted);
    EXPECT_EQ(service->FindValueType("tally", 5), counted);
    service.reset();
    // One death came from the refused "int" type and one from "counted", which died once in spite
    // of its two names.
    EXPECT_EQ(deaths, 2);
}

class UserListModelServiceLookupTest : public services_test::ServiceTest {};

TEST_F(UserListModelServiceLookupTest, TheFirstLookupMakesTheService) {
    SERVICE_REF<IUSERLISTMODEL> lists;
    // The test registers no service itself; acquiring the interface is what brings it into being.
    ASSERT_TRUE(lists.Acquire());
    EXPECT_EQ(Found(*lists.Get(), "speed"), "int");
    std::unique_ptr<IMODEL> model = lists->CreateListModel("name:str=x;id:int", 17);
    ASSERT_NE(model, nullptr);
    IMODEL* size = model->GetMember(MODEL_KIND_INT, "size", 4);
    EXPECT_NE(size, nullptr);
}

// A `userlist` tag as the description reader leaves it reaches the
// repository's service and becomes a list with its rows.
TEST_F(UserListModelServiceLookupTest, AParsedUserlistTagBecomesAList) {
    // The namespace outlives the block below, so the parser that uses it is destroyed before the
    // reference is released at the end.
    auto* space = new KVUI_NAMESPACE(nullptr);
    {
        UI_PARSER parser(space);
        // A default tag applies only to the rows after it. "pear" gives no price and takes 2, the
        // last row gives no name and takes "?", and "apple" stands before the tag. "fruits" has no
        // value and makes no column.
        const std::string text =
            "<userlist fruits name=\"str\" price=\"int\" note=7>"
            "<row name=\"apple\" price=3/>"
            "<default price=2 name=\"?\"/>"
            "<row name=\"pear\"/>"
            "<row price=5/>"
            "</userlist>";
        parser.UseText(text.data(), int32_t(text.size()));
        const TOP_LEVEL_RESULT result = parser.ParseTopLevel();
        ASSERT_EQ(result.code, TOP_LEVEL_RESULT::NODE);
        SERVICE_REF<IUSERLISTMODEL> lists;
        ASSERT_TRUE(lists.Acquire());
        // made keeps the list alive while the raw pointer from the cast is in use, so it has to
        // stay in scope for all the checks.
        const DYNAMIC_OBJECT_REF made = lists->CreateUserList(parser.GetNodes()[result.node]);
        auto* list = dynamic_cast<USERLIST*>(made.Get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(userlist_test::ColumnNames(*list), "name,price,note");
        std::vector<std::vector<std::string>> rows;
        for (const auto& row : list->GetRows()) {
            rows.push_back({userlist_test::Show(row->GetCell(0)), userlist_test::Show(row->GetCell(1))});
        }
        EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"apple", "3"}, {"pear", "2"}, {"?", "5"}}));
        IMODEL* model = list->GetModel();
        EXPECT_EQ(userlist_test::Show(model->GetMember(MODEL_KIND_INT, "list.size", 9)), "3");
        // Row indexes in paths start at 0, so "@1" is the second row.
        EXPECT_EQ(userlist_test::Show(model->GetMember(0, "@1.name", 7)), "pear");
    }
    space->Release();
}

// A UI variable's DEFINELISTMODEL builds its list through the service.
TEST_F(UserListModelServiceLookupTest, AVariableDefinesItsListModelThroughTheService) {
    VARIANT nil;
    UI_VARIABLE* variable = UI_VARIABLE::Create(nil);
    VARIANT definition;
    definition.SetString("name:str=x;id:int");
    EXPECT_TRUE(variable->SetProperty(userlist_test::Atom("DEFINELISTMODEL"), definition));
    // Cleared before the model is read, so the variable must not depend on the caller's text once
    // SetProperty has returned.
    definition.Clear();
    IMODEL* model = variable->GetModel();
    ASSERT_NE(model, nullptr);
    // The definition describes columns and their defaults but adds no rows, so the size is 0.
    EXPECT_EQ(userlist_test::Show(model->GetMember(MODEL_KIND_INT, "size", 4)), "0");
    EXPECT_NE(model->GetMember(MODEL_KIND_LIST, "list", 4), nullptr);
    variable->Release();
}

}  // namespace
}  // namespace userlist_model_service_test
