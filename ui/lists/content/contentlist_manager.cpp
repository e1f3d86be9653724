/*
 * Keeps content items grouped by category and shows them as two lists of rows on the published
 * "contents" node. Items arrive through AddContent or ReportContent and are filed by FileItem,
 * which changes neither list. LoadCategoryList builds the category rows from the groups, and
 * SelectCategory builds the content rows of one group; the node's commands lead to these two, with
 * numbers arriving as text. Separate vectors own the rows, while the list models hold plain
 * pointers in display order, so those pointers must be dropped first.
 */
#include "ui/lists/content/contentlist_manager.h"

#include <algorithm>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/text_types.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/director_phase.h"
#include "ui/lists/content/copy_db.h"

namespace {

class CONTENTLIST_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new CONTENTLIST_MANAGER(); }
    int IsAvailable() override { return 1; }
};

// Must stay above g_registration, which takes its address: statics of one file are constructed in
// order.
CONTENTLIST_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ICONTENTLIST_MANAGER::NAME(), "CONTENTLIST_MANAGER", 2);

// One text argument, required.
constexpr int32_t IN_TEXT = 0x105;

typedef void (CONTENTLIST_MANAGER::*TEXT_COMMAND)(const WSTRING& text);

class TEXT_CALL_FUNCTOR : public CALL_FUNCTOR {
public:
    TEXT_CALL_FUNCTOR(CONTENTLIST_MANAGER* manager, TEXT_COMMAND command) : manager_(manager), command_(command) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 1;
        *requiredCount = 1;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        WSTRING text;
        // Called without arguments, the command gets an empty text, which ParseDecimalInt32
        // refuses.
        if (args.GetArgCount() > 0) args.GetWString(0, text);
        (manager_->*command_)(text);
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? IN_TEXT : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    CONTENTLIST_MANAGER* manager_;
    TEXT_COMMAND command_;
};

void LoadCategoryListCall(void* manager) { static_cast<CONTENTLIST_MANAGER*>(manager)->LoadCategoryList(); }

std::unique_ptr<CALL_MODEL> TextCommand(CONTENTLIST_MANAGER* manager, TEXT_COMMAND command) {
    return std::make_unique<CALL_MODEL>(std::make_unique<TEXT_CALL_FUNCTOR>(manager, command));
}

WSTRING Lowered(WSTRING text) {
    text.MakeLower();
    return text;
}

}  // namespace

bool ParseDecimalInt32(const WSTRING& text, int32_t* value) {
    const char16_t* at = text.GetText();
    const char16_t* end = at + text.GetLength();
    bool negative = false;
    if (at < end && (*at == u'-' || *at == u'+')) negative = *at++ == u'-';
    if (at == end) return false;
    int64_t magnitude = 0;
    for (; at < end; ++at) {
        if (*at < u'0' || *at > u'9') return false;
        magnitude = magnitude * 10 + (*at - u'0');
        // One above INT32_MAX is let through so that "-2147483648" can be read; "2147483648" is
        // refused below, once the sign is applied. Checking at each digit also keeps the 64-bit
        // value from overflowing on long input.
        if (magnitude > int64_t(INT32_MAX) + 1) return false;
    }
    const int64_t result = negative ? -magnitude : magnitude;
    if (result > INT32_MAX) return false;
    *value = static_cast<int32_t>(result);
    return true;
}

CONTENTLIST_MANAGER::CONTENTLIST_MANAGER() : CONTENTLIST_MANAGER(std::make_unique<FIXED_CONTENT_CATEGORY_MAP>()) {}

CONTENTLIST_MANAGER::CONTENTLIST_MANAGER(std::unique_ptr<CONTENT_CATEGORY_MAP> categoryMap)
    : categoryMap_(std::move(categoryMap)),
      loadCategoryList_(std::make_unique<CALL_MODEL>(std::make_unique<VOID_CALL_FUNCTOR>(this, &LoadCategoryListCall))),
      loadCategory_(TextCommand(this, &CONTENTLIST_MANAGER::LoadCategoryCommand)),
      selectCategory_(TextCommand(this, &CONTENTLIST_MANAGER::SelectCategoryCommand)),
      selectCategoryById_(TextCommand(this, &CONTENTLIST_MANAGER::SelectCategoryByIdCommand)) {
    contents_.SetChild(&categoryList_, "category_list");
    contents_.SetChild(&list_, "list");
    contents_.SetChild(loadCategoryList_.get(), "load_category_list");
    contents_.SetChild(loadCategory_.get(), "load_category");
    contents_.SetChild(selectCategory_.get(), "select_category");
    contents_.SetChild(selectCategoryById_.get(), "select_category_by_id");
    contents_.SetChild(&currentCategory_, "current_category");
    // Published after the children are entered, so the node is complete when others can reach it.
    published_ = PublishGroupChild("other", "contents", &contents_);
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC startup{PHASE_STARTUP, nullptr, 0, 100};
        director->RegisterPhaseCallback(&startup_, NewCallback(this, &CONTENTLIST_MANAGER::OnStartup), &startup);
    }
}

CONTENTLIST_MANAGER::~CONTENTLIST_MANAGER() {
    startup_.Reset(0);
    DeleteContentRows();
    DeleteCategoryRows();
    categories_.clear();
    contents_.ClearEntries();
    if (published_) WithdrawGroupChild("other", "contents", &contents_);
}

void CONTENTLIST_MANAGER::OnStartup() {
    startup_.Reset(0);
    ReadShowInvalidSetting();
}

bool CONTENTLIST_MANAGER::ReadShowInvalidSetting() {
    // The present value is passed as the fallback, so a missing setting changes nothing.
    showInvalid_ = ReadConfigBool(u"interface", u"show_invalid_contents", showInvalid_);
    return showInvalid_;
}

bool CONTENTLIST_MANAGER::HasValidItem(int32_t id) const {
    const auto found = categories_.find(id);
    return found != categories_.end() && found->second.hasValidItem;
}

void CONTENTLIST_MANAGER::AddContent(std::unique_ptr<CONTENT_ITEM> item) {
    if (!item) return;
    // The groups hold items by value, so the object handed in is freed once it has been copied.
    const CONTENT_ITEM copy = *item;
    item.reset();
    FileItem(copy);
}

void CONTENTLIST_MANAGER::FileItem(const CONTENT_ITEM& item) {
    const int32_t id = categoryMap_->GetCategoryId(item.contentType);
    auto found = categories_.find(id);
    if (found == categories_.end()) {
        found = categories_.emplace(id, CATEGORY()).first;
        // The first item's type stands for the group when its name is asked for. Types can share
        // an id, as those unknown to the fixed map share 0.
        found->second.contentType = item.contentType;
    }
    found->second.items.push_back(item);
    // One item with status 0 is enough, and later failed items do not clear the flag.
    found->second.hasValidItem = found->second.hasValidItem || item.status == 0;
    LOG(contentlist, 4, "CONTENTLIST_MANAGER::FileItem type 0x%08x id %u in category %d", item.contentType,
        item.contentId, id);
}

void CONTENTLIST_MANAGER::RemoveCategory(uint32_t contentType) {
    // The whole group goes, with items of other types that share the id. Rows already listed stay
    // until the next load.
    categories_.erase(categoryMap_->GetCategoryId(contentType));
}

// The caller owns the copies and can change them without touching the groups. Null means that
// there is no matching group, or with `all` no group whatever. Without `all`, the result holds
// every item filed under the type's category id, including items of other types.
std::unique_ptr<CONTENT_ITEMS> CONTENTLIST_MANAGER::GetContents(uint32_t contentType, bool all) {
    std::unique_ptr<CONTENT_ITEMS> copies;
    if (all) {
        for (const auto& entry : categories_) {
            if (!copies) copies = std::make_unique<CONTENT_ITEMS>();
            for (const CONTENT_ITEM& item : entry.second.items) copies->push_back(std::make_unique<CONTENT_ITEM>(item));
        }
        return copies;
    }
    const auto found = categories_.find(categoryMap_->GetCategoryId(contentType));
    if (found == categories_.end()) return nullptr;
    copies = std::make_unique<CONTENT_ITEMS>();
    for (const CONTENT_ITEM& item : found->second.items) copies->push_back(std::make_unique<CONTENT_ITEM>(item));
    return copies;
}

void CONTENTLIST_MANAGER::ReportContent(const CONTENT_RECORD& record) {
    auto item = std::make_unique<CONTENT_ITEM>();
    item->contentType = record.kind;
    item->contentId = static_cast<uint32_t>(record.contentId);
    item->code = record.name;
    item->headerText = record.copyright;
    item->path = record.fileName;
    // A record's 0 becomes status 0, which counts as valid from here on.
    item->status = static_cast<uint32_t>(record.incompatible);
    item->timestamp = static_cast<uint32_t>(record.timestamp);
    AddContent(std::move(item));
}

void CONTENTLIST_MANAGER::DeleteContentRows() {
    // The list's pointers go before the rows they point to are freed. Nothing is notified here;
    // SelectCategory does that once it has refilled the list.
    list_.Rows().clear();
    rows_.clear();
}

void CONTENTLIST_MANAGER::DeleteCategoryRows() {
    categoryList_.Rows().clear();
    categoryRows_.clear();
}

void CONTENTLIST_MANAGER::LoadCategoryList() {
    DeleteCategoryRows();
    for (const auto& entry : categories_) {
        // A group with nothing but failed items is listed only when showInvalid_ is set.
        if (!entry.second.hasValidItem && !showInvalid_) continue;
        categoryRows_.push_back(
            std::make_unique<CATEGORY_ROW>(categoryMap_->GetCategoryName(entry.second.contentType), entry.first));
        categoryList_.Rows().push_back(categoryRows_.back().get());
    }
    std::vector<CATEGORY_ROW*>& rows = categoryList_.Rows();
    if (!rows.empty()) {
        // Sorts the list's pointers only; categoryRows_ keeps its order. Lowercased names are
        // compared by code unit, giving "Maps", "Other content", "Themes".
        std::sort(rows.begin(), rows.end(), [](CATEGORY_ROW* a, CATEGORY_ROW* b) {
            return ToStd(Lowered(a->GetName())) < ToStd(Lowered(b->GetName()));
        });
        categoryList_.SetCurrentIndex(0);
    }
    categoryList_.NotifyAllItemsChanged();
}

void CONTENTLIST_MANAGER::SelectCategory(int32_t id) {
    DeleteContentRows();
    // Loaded anew for each selection and needed only while the rows are built, as the row
    // constructor does not keep the pointer.
    COPY_DB db;
    db.Load();
    const auto found = categories_.find(id);
    // An unknown id leaves the list empty and current_category as it was.
    if (found != categories_.end()) {
        for (const CONTENT_ITEM& item : found->second.items) {
            if (!showInvalid_ && item.status != 0) continue;
            rows_.push_back(std::make_unique<CONTENT_ROW>(item, &db, categoryMap_->GetCategoryId(item.contentType)));
            list_.Rows().push_back(rows_.back().get());
        }
        currentCategory_.Set(categoryMap_->GetCategoryName(found->second.contentType));
        std::vector<CONTENT_ROW*>& rows = list_.Rows();
        if (!rows.empty()) {
            std::sort(rows.begin(), rows.end(), &CONTENT_ROW::Less);
            list_.SetCurrentIndex(0);
        }
    }
    list_.NotifyAllItemsChanged();
}

void CONTENTLIST_MANAGER::LoadCategoryCommand(const WSTRING& text) {
    int32_t id = 0;
    // The number is a category id here, and an unknown one empties the list.
    if (ParseDecimalInt32(text, &id)) SelectCategory(id);
}

void CONTENTLIST_MANAGER::SelectCategoryCommand(const WSTRING& text) {
    int32_t index = 0;
    if (!ParseDecimalInt32(text, &index)) return;
    // The number is a position in the sorted category list: with all three fixed categories
    // listed, "1" selects "Other content" (id 0), whereas load_category with "1" selects "Maps".
    if (CATEGORY_ROW* row = categoryList_.At(index)) SelectCategory(row->GetId());
}

void CONTENTLIST_MANAGER::SelectCategoryByIdCommand(const WSTRING& text) {
    int32_t id = 0;
    // HasCategory is asked first so that an unknown id keeps the rows now shown.
    if (ParseDecimalInt32(text, &id) && HasCategory(id)) SelectCategory(id);
}
