/*
 * Checks a content manager that sorts items into categories and shows them in two lists, one of
 * categories and one of the selected category's rows. Items enter through AddContent or
 * ReportContent, LoadCategoryList then builds the category list, and a select or load call fills
 * the row list, so the tests keep to that order. The same steps are driven by direct calls, by
 * commands that take their argument as text, and by models looked up by path. The show-invalid
 * switch takes part in both lists: it decides whether categories and rows that hold nothing but
 * errors appear.
 */
#include "ui/lists/content/contentlist_manager.h"

#include <string>
#include <vector>

#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/implementation/repository.h"
#include "tests/ui/lists/content_list_test_support.h"

namespace content_list_test {
namespace {

// Gives each content type a category of its own with the same number, while the names follow
// another order than the numbers. A test can thus tell sorting by name from sorting by id.
class CategoryMapOfNames : public CONTENT_CATEGORY_MAP {
public:
    // Type t: category t, named by the table.
    int32_t GetCategoryId(uint32_t contentType) const override { return static_cast<int32_t>(contentType); }
    // The names repeat after three types: type 3 gives 3 % 3 = 0 and so "beta", type 4 gives 1 and
    // so "Alpha". The table is static, so its texts outlive the strings made from them.
    WSTRING GetCategoryName(uint32_t contentType) const override {
        static const char16_t* const names[] = {u"beta", u"Alpha", u"alpha2"};
        return WSTRING::ConstructLiteral(names[contentType % 3]);
    }
};

// Keeps the list's row order, so comparing the result checks the sorting as well as the names.
std::vector<std::string> CategoryNames(CONTENTLIST_MANAGER& manager) {
    std::vector<std::string> names;
    for (CATEGORY_ROW* row : manager.GetCategoryList().Rows()) names.push_back(Text(row->GetName()));
    return names;
}

// The row's name sits in a model and is read through Get. The order is that of the list, which the
// tests of valid and invalid rows depend on.
std::vector<std::string> RowNames(CONTENTLIST_MANAGER& manager) {
    std::vector<std::string> names;
    for (CONTENT_ROW* row : manager.GetList().Rows()) names.push_back(Text(row->Name().Get()));
    return names;
}

// Passes the text as the single argument of a call model. A failed ASSERT leaves just this helper:
// a missing model is reported and not dereferenced, and the calling test goes on.
void Call(IMODEL* model, const std::string& text) {
    ASSERT_NE(model, nullptr);
    VARIANT_ARRAY stack;
    // The argument slot has to exist on the stack before SetWString writes to it through args.
    stack.AddEmpty();
    CALL_ARGS args(&stack, 0, 1, -1);
    args.SetWString(0, gated_roots_test::Wide(text));
    static_cast<CALL_MODEL*>(model)->Invoke(args);
}

using ContentListManagerTest = ContentListTest;

TEST_F(ContentListManagerTest, CategoriesAreListedByNameIgnoringCaseAndLeaveOutInvalidOnesWhenAsked) {
    CONTENTLIST_MANAGER manager(std::make_unique<CategoryMapOfNames>());
    for (uint32_t type : {0u, 1u, 2u}) manager.AddContent(Item(type, type, "c"));
    manager.LoadCategoryList();
    // The types were added as 0, 1, 2 and come back as 1, 2, 0, so neither the ids nor the order
    // of adding decides.
    EXPECT_EQ(CategoryNames(manager), (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
    EXPECT_EQ(manager.GetCategoryList().GetCurrentIndex(), 0);

    // Only errors in category 4 ("Alpha"): gone with show-invalid off, but
    // still selectable by id.
    CONTENTLIST_MANAGER strict(std::make_unique<CategoryMapOfNames>());
    // The setting must be read before the list is loaded, because LoadCategoryList goes by the
    // value the manager holds at that moment.
    AddConfig("[interface]\nshow_invalid_contents=0\n");
    EXPECT_FALSE(strict.ReadShowInvalidSetting());
    strict.AddContent(Item(3, 1, "ok"));
    strict.AddContent(Item(4, 2, "bad", 3));
    strict.LoadCategoryList();
    EXPECT_EQ(CategoryNames(strict), (std::vector<std::string>{"beta"}));
    // The text is a category id and not a row number. Category 4 is found although the visible
    // list has just one row; its name becomes current, but its one item carries error 3 and is
    // left out, hence no rows.
    strict.SelectCategoryByIdCommand(gated_roots_test::Wide("4"));
    EXPECT_EQ(strict.GetList().GetSize(), 0);
    EXPECT_EQ(Text(strict.GetCurrentCategory()), "Alpha");
}

TEST_F(ContentListManagerTest, TheShowInvalidSettingDefaultsToTheCurrentValue) {
    CONTENTLIST_MANAGER manager(std::make_unique<CategoryMapOfNames>());
    // Both values are tried, since with one alone a fixed default would pass too.
    for (const bool current : {false, true}) {
        manager.SetShowInvalid(current);
        EXPECT_EQ(manager.ReadShowInvalidSetting(), current) << "no key keeps the value";
        EXPECT_EQ(manager.GetShowInvalid(), current);
    }
    // The loop ended with the switch on, so a false result here can come from nothing but the key.
    AddConfig("[interface]\nshow_invalid_contents=0\n");
    EXPECT_FALSE(manager.ReadShowInvalidSetting());
    EXPECT_FALSE(manager.GetShowInvalid()) << "the key's value is stored";
}

TEST_F(ContentListManagerTest, AnEmptyCategoryMapGivesAnEmptyListAndKeepsTheIndex) {
    CONTENTLIST_MANAGER* manager = Manager();
    manager->LoadCategoryList();
    EXPECT_EQ(manager->GetCategoryList().GetSize(), 0);
    // The index model starts at -1, and loading an empty list does not move it to 0.
    EXPECT_EQ(manager->GetCategoryList().GetListModel().GetIndexModel()->Get(), -1);
    // Emptied later: no row is made current, and the empty list has none.
    manager->AddContent(Item(10, 1, "a"));
    manager->LoadCategoryList();
    EXPECT_EQ(manager->GetCategoryList().GetCurrentIndex(), 0);
    // The argument is a content type, not a category id: type 10 belongs to category 1, and that
    // category goes. The list is loaded again to show the change.
    manager->RemoveCategory(10);
    manager->LoadCategoryList();
    EXPECT_EQ(manager->GetCategoryList().GetSize(), 0);
    EXPECT_EQ(manager->GetCategoryList().GetCurrentIndex(), -1);
    EXPECT_EQ(manager->GetCategoryList().GetCurrentItem(), nullptr);
}

TEST_F(ContentListManagerTest, TheModelSectionAndItsCommandsAreReachedByPath) {
    CONTENTLIST_MANAGER* manager = Manager();
    manager->AddContent(Item(10, 1, "a"));
    manager->AddContent(Item(20, 2, "b"));
    // Row numbers refer to the list as last loaded. Two categories already hold items, yet row 0
    // does not exist until load_category_list has run, so the call changes nothing.
    Call(FindModel(MODEL_KIND_CALL, "other.contents.select_category"), "0");  // nothing listed yet
    EXPECT_EQ(Text(manager->GetCurrentCategory()), "");
    IMODEL* load = FindModel(MODEL_KIND_CALL, "other.contents.load_category_list");
    ASSERT_NE(load, nullptr);
    VARIANT_ARRAY stack;
    // A count of 0 calls without arguments, so the stack can stay empty.
    CALL_ARGS none(&stack, 0, 0, -1);
    static_cast<CALL_MODEL*>(load)->Invoke(none);
    // Addresses are compared: the path must lead to the manager's own list and not to a copy with
    // equal rows.
    EXPECT_EQ(FindModel(MODEL_KIND_LIST, "other.contents.category_list"), &manager->GetCategoryList());
    // The argument is a row number: "type 10" is row 0 and "type 20" row 1.
    Call(FindModel(MODEL_KIND_CALL, "other.contents.select_category"), "1");
    EXPECT_EQ(Text(manager->GetCurrentCategory()), "type 20");
    EXPECT_EQ(FindModel(MODEL_KIND_LIST, "other.contents.list"), &manager->GetList());
    EXPECT_EQ(manager->GetList().GetSize(), 1);
    // A static_cast keeps a null pointer null, so the check below still catches a path that leads
    // nowhere.
    auto* current = static_cast<WSTRING_VALUE_MODEL*>(FindModel(MODEL_KIND_WSTRING, "other.contents.current_category"));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(Text(current->Get()), "type 20");
}

TEST_F(ContentListManagerTest, CommandsIgnoreArgumentsThatAreNoRowOrNoWholeInteger) {
    CONTENTLIST_MANAGER* manager = Manager();
    manager->AddContent(Item(10, 1, "a"));
    manager->AddContent(Item(20, 2, "b"));
    manager->LoadCategoryList();
    // Sets the state that the ignored commands must leave alone: category 1, named "type 10", with
    // one row.
    manager->SelectCategory(1);
    // Rows 0 and 1 exist, so "2" is the first one past the end. "4294967297" is 2^32 + 1: cut to
    // 32 bits it would become 1 and select "type 20", so it shows that overflow is refused and not
    // wrapped.
    const char* const ignored[] = {"-1", "2", "2x", "99999999999", "", "-", " 1", "4294967297"};
    for (const char* text : ignored) {
        manager->SelectCategoryCommand(gated_roots_test::Wide(text));
        EXPECT_EQ(Text(manager->GetCurrentCategory()), "type 10") << text;
        EXPECT_EQ(manager->GetList().GetSize(), 1) << text;
    }
    // A missing id empties the list and keeps the category's name.
    manager->LoadCategoryCommand(gated_roots_test::Wide("7"));
    EXPECT_EQ(manager->GetList().GetSize(), 0);
    EXPECT_EQ(Text(manager->GetCurrentCategory()), "type 10");
    // select_category_by_id with a missing id does nothing at all.
    manager->SelectCategory(2);
    // Category 2 has one row at this point. Had the command emptied the list, as
    // LoadCategoryCommand does for the same id, the count would show it.
    manager->SelectCategoryByIdCommand(gated_roots_test::Wide("7"));
    EXPECT_EQ(manager->GetList().GetSize(), 1);
}

// The range is tried at both edges: 2147483647 and -2147483648 are taken, and one step beyond
// either is refused. A sign needs a digit after it, and a letter or blank behind the number spoils
// the whole text.
TEST(ParseDecimalInt32Test, AcceptsWholeDecimal32BitTextsOnly) {
    struct CASE {
        const char* text;
        bool ok;
        int32_t value;
    };
    const CASE cases[] = {
        {"0", true, 0},          {"-1", true, -1},          {"+7", true, 7},
        {"2147483647", true, INT32_MAX}, {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0}, {"-2147483649", false, 0}, {"99999999999", false, 0},
        {"", false, 0},          {"-", false, 0},           {"2x", false, 0}, {"1 ", false, 0},
    };
    for (const CASE& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(ParseDecimalInt32(gated_roots_test::Wide(c.text), &value), c.ok) << c.text;
        // What a refused text leaves in value is no part of this test, so it is compared after a
        // success only.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST_F(ContentListManagerTest, ItemsShareTheirTypesCategoryInOrderAndNameItByTheFirstType) {
    CONTENTLIST_MANAGER* manager = Manager();
    // With true as second argument the type is ignored and the items of all categories are meant.
    // Without items the answer is null and not an empty collection.
    EXPECT_EQ(manager->GetContents(0, true), nullptr);
    // Types 31 to 34 share category 3, and the last argument is the item's error. Errors 2 and 4
    // leave the category without a valid item until the third one arrives.
    manager->AddContent(Item(31, 1, "first", 2));
    manager->AddContent(Item(32, 2, "second", 4));
    EXPECT_FALSE(manager->HasValidItem(3));
    manager->AddContent(Item(33, 3, "third"));
    EXPECT_TRUE(manager->HasValidItem(3));
    // An invalid item added after a valid one must not take the category's validity away.
    manager->AddContent(Item(34, 4, "fourth", 1));
    EXPECT_TRUE(manager->HasValidItem(3));

    // Type 32 merely points to category 3, so the items of types 31, 33 and 34 come along, in the
    // order they were added. The caller owns the returned collection.
    std::unique_ptr<CONTENT_ITEMS> items = manager->GetContents(32, false);
    ASSERT_NE(items, nullptr);
    std::vector<uint32_t> ids;
    for (const auto& item : *items) ids.push_back(item->contentId);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_STREQ((*items)[1]->code.GetText(), "second");
    EXPECT_EQ(manager->GetContents(99, false), nullptr);
    manager->LoadCategoryList();
    EXPECT_EQ(CategoryNames(*manager), (std::vector<std::string>{"type 31"}));

    manager->RemoveCategory(990);  // unknown: nothing happens
    EXPECT_TRUE(manager->HasCategory(3));
    manager->AddContent(Item(50, 5, "other"));
    std::unique_ptr<CONTENT_ITEMS> all = manager->GetContents(0, true);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->size(), 5u);
    // No item of type 35 was added, but the type falls into category 3 like 31 to 34, so the whole
    // category is removed.
    manager->RemoveCategory(35);
    EXPECT_FALSE(manager->HasCategory(3));
    EXPECT_EQ(manager->GetContents(31, false), nullptr);
}

TEST_F(ContentListManagerTest, SelectedRowsPutValidOnesFirstAndDropInvalidOnesWhenAsked) {
    // The codes are the dictionary's keys, and the rows sort by the names found there. Anna would
    // come first by name but has error 5, so Bert and Carl go before her.
    SetDictionary("a=Anna\nb=Bert\nc=Carl\n");
    CONTENTLIST_MANAGER* manager = Manager();
    manager->AddContent(Item(10, 1, "c"));
    manager->AddContent(Item(11, 2, "a", 5));
    manager->AddContent(Item(12, 3, "b"));
    manager->SelectCategory(1);
    EXPECT_EQ(RowNames(*manager), (std::vector<std::string>{"Bert", "Carl", "Anna"}));
    EXPECT_EQ(manager->GetList().GetCurrentIndex(), 0);
    manager->SetShowInvalid(false);
    // Rows are made when a category is selected, so it is selected again after the switch has
    // changed.
    manager->SelectCategory(1);
    EXPECT_EQ(RowNames(*manager), (std::vector<std::string>{"Bert", "Carl"}));
}

TEST_F(ContentListManagerTest, TheRegisteredManagerTakesTheThemeManagersReports) {
    // Takes the manager from the service repository under its registered name. The service
    // obtained here is handed back by ReleaseService at the end.
    SERVICE_OBJECT* service = repository_->GetService(ICONTENTLIST_MANAGER::NAME());
    ASSERT_NE(service, nullptr);
    auto* manager = dynamic_cast<CONTENTLIST_MANAGER*>(service);
    ASSERT_NE(manager, nullptr);
    CONTENT_RECORD record;
    record.kind = CONTENT_TYPE_SKIN;
    record.contentId = 77;
    // The name and the file name differ, which shows where the row's name comes from: "dark" is
    // dark.zip without folder and extension.
    record.name = CSTRING::ConstructLiteral("Dark 2.0");
    record.fileName = gated_roots_test::Wide("\\content\\skin\\dark.zip");
    // The mark comes out as error code 1 in the row, which is listed all the same because invalid
    // rows are shown here.
    record.incompatible = 1;
    manager->ReportContent(record);
    manager->LoadCategoryList();
    manager->SelectCategory(manager->GetCategoryList().At(0)->GetId());
    ASSERT_EQ(manager->GetList().GetSize(), 1);
    CONTENT_ROW* row = manager->GetList().At(0);
    EXPECT_EQ(Text(row->Name().Get()), "dark");
    EXPECT_EQ(row->ContentId().Get(), 77);
    EXPECT_EQ(row->ErrorCode().Get(), 1);
    EXPECT_EQ(Text(manager->GetCurrentCategory()), "Themes");
    repository_->ReleaseService(ICONTENTLIST_MANAGER::NAME(), service);
}

}  // namespace
}  // namespace content_list_test
