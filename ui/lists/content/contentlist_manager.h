// CONTENTLIST_MANAGER: the registered ICONTENTLIST_MANAGER (log channel
// "contentlist"). It files content items into categories and publishes the
// model section "other"."contents": "category_list" (one CATEGORY_ROW per
// listed category, sorted by name), "list" (the CONTENT_ROWs of the
// selected category), "current_category" and the commands
// "load_category_list", "load_category" (by id), "select_category" (by row
// of category_list) and "select_category_by_id" (an existing id). The
// commands take a decimal 32-bit integer as text; anything else is ignored.
//
// The manager owns the rows; the lists only point at them. Items added
// later show after the next load_category_list or selection. With
// "interface"/"show_invalid_contents" off (read at Startup), categories
// without a valid item and items with an error are left out. Main thread
// only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/icontentlist_manager.h"
#include "ui/lists/content/category_row.h"
#include "ui/lists/content/content_category_map.h"
#include "ui/lists/content/content_row.h"
#include "ui/lists/content/model_vector_list.h"

class CALL_MODEL;

class CONTENTLIST_MANAGER : public ICONTENTLIST_MANAGER {
public:
    // With the program's category table.
    CONTENTLIST_MANAGER();
    explicit CONTENTLIST_MANAGER(std::unique_ptr<CONTENT_CATEGORY_MAP> categoryMap);
    ~CONTENTLIST_MANAGER() override;

    void AddContent(std::unique_ptr<CONTENT_ITEM> item) override;
    void RemoveCategory(uint32_t contentType) override;
    std::unique_ptr<CONTENT_ITEMS> GetContents(uint32_t contentType, bool all) override;
    void ReportContent(const CONTENT_RECORD& record) override;

    // Files a copy of the item under its category, made when missing.
    void FileItem(const CONTENT_ITEM& item);
    // Rebuilds category_list.
    void LoadCategoryList();
    // Rebuilds list from the category with the id (empty when missing) and
    // "copy.db".
    void SelectCategory(int32_t id);
    // "interface"/"show_invalid_contents", the current value the default.
    bool ReadShowInvalidSetting();

    // The commands' handlers, given the argument text.
    void LoadCategoryCommand(const WSTRING& text);
    void SelectCategoryCommand(const WSTRING& text);
    void SelectCategoryByIdCommand(const WSTRING& text);

    MODEL_NODE& GetContentsNode() { return contents_; }
    MODEL_VECTOR_LIST<CONTENT_ROW>& GetList() { return list_; }
    MODEL_VECTOR_LIST<CATEGORY_ROW>& GetCategoryList() { return categoryList_; }
    WSTRING GetCurrentCategory() { return currentCategory_.Get(); }
    bool GetShowInvalid() const { return showInvalid_; }
    void SetShowInvalid(bool show) { showInvalid_ = show; }
    // Whether a category has the id, and whether it holds a valid item.
    bool HasCategory(int32_t id) const { return categories_.count(id) != 0; }
    bool HasValidItem(int32_t id) const;

private:
    struct CATEGORY {
        uint32_t contentType = 0;
        std::vector<CONTENT_ITEM> items;
        bool hasValidItem = false;
    };

    void DeleteContentRows();
    void DeleteCategoryRows();
    void OnStartup();

    std::unique_ptr<CONTENT_CATEGORY_MAP> categoryMap_;
    std::map<int32_t, CATEGORY> categories_;
    MODEL_NODE contents_;
    WSTRING_VALUE_MODEL currentCategory_;
    std::unique_ptr<CALL_MODEL> loadCategoryList_;
    std::unique_ptr<CALL_MODEL> loadCategory_;
    std::unique_ptr<CALL_MODEL> selectCategory_;
    std::unique_ptr<CALL_MODEL> selectCategoryById_;
    bool showInvalid_ = true;
    MODEL_VECTOR_LIST<CONTENT_ROW> list_;
    MODEL_VECTOR_LIST<CATEGORY_ROW> categoryList_;
    std::vector<std::unique_ptr<CONTENT_ROW>> rows_;
    std::vector<std::unique_ptr<CATEGORY_ROW>> categoryRows_;
    bool published_ = false;
    CALLBACK_HOLDER startup_;
};

// A whole text as a decimal 32-bit integer (an optional sign, then
// digits); false for an empty text, other characters or a value outside
// the 32-bit range.
[[nodiscard]] bool ParseDecimalInt32(const WSTRING& text, int32_t* value);
