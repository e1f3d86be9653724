/*
 * A filtered list of models whose rows are chosen by a script function or by a bool member of each
 * row. Settings from a script table set the filter, the things to observe and the source, which is
 * either the list's own content_ or another model list. Watches on row members and on separate
 * models lead to RunRefilter, and AcceptRow then judges the rows. BeginBatch and EndBatch gather
 * the requests raised in between into one re-filtering, and RUNNING_CALL brackets the steps during
 * which script may drop the list.
 */
#include "script/models/lua_filtered_list_model.h"

#include "basic/some_model.h"
#include "basic/type_name.h"
#include "kvcore/interface/ilua.h"
#include "script/models/lua_model_namespace.h"
#include "script/models/lua_model_path.h"
#include "script/models/lua_model_types.h"
#include "script/models/lua_modellist_model.h"
#include "script/models/model_descriptor.h"

#include <cstring>

// The list's own empty content is the source from the start. With neither function nor path set,
// AcceptRow keeps every row, and RebuildRowWatches finds no paths and returns at once.
LUA_FILTEREDMODELLIST_MODEL::LUA_FILTEREDMODELLIST_MODEL(LUA_MODEL_TYPES* types)
    : FILTERED_LIST_MODEL(nullptr),
      types_(types),
      filter_(this),
      content_(new LUA_MODELLIST_MODEL()),
      filterFunction_(types->GetHost()->GetState()) {
    SetFilter(&filter_);
    SetSource(content_.get());
    RebuildRowWatches();
}

LUA_FILTEREDMODELLIST_MODEL::~LUA_FILTEREDMODELLIST_MODEL() {
    // The watches go first, since their callbacks point at this object and use the members
    // released below.
    modelWatches_.clear();
    rowWatches_.clear();
    filterFunction_.Detach();
    settings_.Detach();
    observedModels_.clear();
    observePaths_.clear();
    // The content goes without re-filtering this list on its way.
    ReleaseSource();
    content_.reset();
    // filter_ is a member and dies before the base class does, so the base must let go of its
    // pointer now.
    SetFilter(nullptr);
}

bool LUA_FILTEREDMODELLIST_MODEL::IsA(const TYPE_NAME& name) const {
    // Answers to its own name and to those of IMODELLIST_MODEL; the filtering base in between is
    // not asked.
    return name.Equals(GetStaticTypeName()) || IMODELLIST_MODEL::IsA(name);
}

const TYPE_NAME& LUA_FILTEREDMODELLIST_MODEL::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("LUA_FILTEREDMODELLIST_MODEL");
    return name;
}

LUA_FILTEREDMODELLIST_MODEL* LUA_FILTEREDMODELLIST_MODEL::From(IMODEL* model) {
    // The kind is a cheap test that turns away null and non-list models before the casts.
    if (model == nullptr || model->GetKind() != MODEL_KIND_LIST) return nullptr;
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(model);
    if (list == nullptr || !list->IsA(GetStaticTypeName())) return nullptr;
    return dynamic_cast<LUA_FILTEREDMODELLIST_MODEL*>(list);
}

void LUA_FILTEREDMODELLIST_MODEL::RunRefilter() {
    // During a batch the request is just noted, and EndBatch carries it out.
    if (batching_) {
        refilterDue_ = true;
        return;
    }
    RUNNING_CALL running(this);
    Refilter();
}

bool LUA_FILTEREDMODELLIST_MODEL::BeginBatch() {
    // False tells the caller that a batch is already open. It passes that to EndBatch, which then
    // does nothing, so an inner step such as RebuildRowWatches inside ApplySettings cannot end the
    // outer batch early.
    if (batching_) return false;
    batching_ = true;
    refilterDue_ = false;
    return true;
}

void LUA_FILTEREDMODELLIST_MODEL::EndBatch(bool outer) {
    if (!outer) return;
    // Cleared before the re-filtering, as RunRefilter would otherwise just note the request again.
    batching_ = false;
    if (refilterDue_) RunRefilter();
}

void LUA_FILTEREDMODELLIST_MODEL::NotifyItemsChanged(int32_t first, int32_t last) {
    // Viewers told by the base may run script that removes this list; the guard holds until the
    // base has finished. The two methods below do the same.
    RUNNING_CALL running(this);
    FILTERED_LIST_MODEL::NotifyItemsChanged(first, last);
}

void LUA_FILTEREDMODELLIST_MODEL::NotifyAllItemsChanged() {
    RUNNING_CALL running(this);
    FILTERED_LIST_MODEL::NotifyAllItemsChanged();
}

void LUA_FILTEREDMODELLIST_MODEL::SetCurrentIndex(int32_t index) {
    RUNNING_CALL running(this);
    FILTERED_LIST_MODEL::SetCurrentIndex(index);
}

// Settings ----------------------------------------------------------------------

void LUA_FILTEREDMODELLIST_MODEL::ApplySettings(const LuaObject& value) {
    LuaObject table = value;
    if (!table.IsTable()) {
        const MODEL_DESCRIPTOR* descriptor = types_->DescriptorOf(value);
        // The kind test also makes the cast to LIST_DESCRIPTOR below valid. A value that describes
        // no filtered list changes nothing.
        if (descriptor == nullptr || descriptor->GetKind() != MODEL_KIND_LIST || !descriptor->IsFiltered(value)) return;
        table = static_cast<const LIST_DESCRIPTOR*>(descriptor)->GetTable();
        if (!table.IsTable()) return;
    }
    RUNNING_CALL running(this);
    settings_ = table;
    lua_State* L = types_->GetHost()->GetState();
    LuaObject observeFilterModel(L), filterModel(L), filter(L), observe(L), content(L);
    // Values are collected first and applied afterwards, because a script table has no fixed order
    // of keys while the steps below depend on theirs. Unknown keys are ignored.
    for (LUA_TABLE_ITERATOR entry(table); entry.IsValid(); entry.Next()) {
        const LuaObject& key = entry.GetKey();
        if (!key.IsString()) continue;
        const char* name = static_cast<const char*>(key.GetStringData());
        const size_t length = key.GetSize();
        // Compares lengths first, so a key that merely starts with one of the words does not
        // match.
        const auto is = [&](const char* word) { return std::strlen(word) == length && std::memcmp(name, word, length) == 0; };
        if (is("observefiltermodel")) {
            observeFilterModel = entry.GetValue();
        } else if (is("filtermodel")) {
            filterModel = entry.GetValue();
        } else if (is("filter")) {
            filter = entry.GetValue();
        } else if (is("observe")) {
            observe = entry.GetValue();
        } else if (is("content")) {
            content = entry.GetValue();
        }
    }
    // All settings first, then the watches once and one re-filtering.
    const bool outer = BeginBatch();
    // A missing or wrongly typed value here, or for the two filter settings below, keeps the
    // earlier one. "observe" and "content" differ: without them the observed things are emptied
    // and the list is left without a source.
    if (observeFilterModel.GetType() == LUA_TAG_BOOLEAN) observeFilterModel_ = observeFilterModel.IsTrue();
    if (filterModel.IsNumber() || filterModel.IsString()) {
        // A number is turned into text first, so 5 becomes the path "5". The path is copied
        // because the text belongs to the script string.
        filterPath_ = CSTRING::ConstructCopy(filterModel.NumberToStringInPlace());
        refilterDue_ = true;
    }
    if (filter.IsFunction()) {
        filterFunction_ = filter;
        refilterDue_ = true;
    }
    ApplyObserve(observe);
    ApplyContent(content);
    // Comes after the filter path, the observed paths and the content, since it reads all three.
    RebuildRowWatches();
    RebuildModelWatches();
    EndBatch(outer);
}

// A value that is no function switches the function filter off, and the member path, if there is
// one, decides again. Refilter is called directly, so an open batch does not delay it.
void LUA_FILTEREDMODELLIST_MODEL::SetFilterFunction(const LuaObject& function) {
    RUNNING_CALL running(this);
    filterFunction_ = function;
    Refilter();
}

void LUA_FILTEREDMODELLIST_MODEL::SetContent(const LuaObject& value) {
    RUNNING_CALL running(this);
    const bool outer = BeginBatch();
    // A value that is no table leaves the rows alone, yet the list still returns to its own
    // content as source.
    if (value.IsTable()) content_->FillFromTable(types_, value);
    UseSource(content_.get());
    RebuildRowWatches();
    EndBatch(outer);
}

IMODEL* LUA_FILTEREDMODELLIST_MODEL::ModelOfValue(const LuaObject& value) const {
    if (LUA_MODEL_NAMESPACE* models = types_->GetHost()->GetModelNamespace()) {
        // A model path is tried first and resolved to its model; after that an access object is
        // tried. Null means the value stands for no model.
        if (LUA_MODEL_PATH* path = models->GetPathClass()->AsModelPath(value)) {
            return LUA_MODEL_PATH::GetModel(*path, true);
        }
    }
    if (const LUA_MODEL_ACCESS_OBJECT* access = types_->AsModelGet(value)) return access->model.Get();
    return nullptr;
}

void LUA_FILTEREDMODELLIST_MODEL::ApplyObserve(const LuaObject& value) {
    std::vector<LuaObject> entries;
    if (value.IsTable()) {
        const int32_t length = value.GetLength();
        // Script arrays count from 1. A value that is no table is treated below as a list of one
        // entry.
        for (int32_t i = 1; i <= length; ++i) entries.push_back(value.RawGetIndex(i));
    } else {
        entries.push_back(value);
    }
    std::vector<CSTRING> paths;
    std::vector<WEAK_MODEL_REF> models;
    for (const LuaObject& entry : entries) {
        if (entry.IsString()) {
            paths.push_back(CSTRING::ConstructFromChars(static_cast<const char*>(entry.GetStringData()),
                                                        static_cast<int32_t>(entry.GetSize())));
        } else if (IMODEL* model = ModelOfValue(entry)) {
            // Held weakly, so observing a model does not keep it alive. Text entries are kept as
            // member paths to look up in each row instead.
            models.emplace_back(model);
        }
    }
    observePaths_ = paths;
    observedModels_ = models;
}

void LUA_FILTEREDMODELLIST_MODEL::ApplyContent(const LuaObject& value) {
    if (value.IsTable()) {
        // A table fills the own content, nil removes the source, and a model that is a script list
        // or a filtered list becomes the source itself. Anything else leaves the source as it was.
        content_->FillFromTable(types_, value);
        (void)UseSource(content_.get());
    } else if (value.IsNil()) {
        (void)UseSource(nullptr);
    } else {
        IMODEL* model = ModelOfValue(value);
        IMODELLIST_MODEL* list = LUA_MODELLIST_MODEL::From(model);
        if (list == nullptr) list = LUA_FILTEREDMODELLIST_MODEL::From(model);
        if (list != nullptr) (void)UseSource(list);
    }
}

bool LUA_FILTEREDMODELLIST_MODEL::UseSource(IMODELLIST_MODEL* source) {
    // A loop of sources would re-filter itself without end.
    for (IMODELLIST_MODEL* step = source; step != nullptr;) {
        // Follows the chain of sources until it ends or reaches this list. If A already filters B,
        // asking B to use A goes from A to B, meets itself and answers false with the old source
        // kept.
        if (step == this) return false;
        FILTERED_LIST_MODEL* filtered = dynamic_cast<FILTERED_LIST_MODEL*>(step);
        step = filtered != nullptr ? filtered->GetSource() : nullptr;
    }
    SetSource(source);
    return true;
}

// Filtering -------------------------------------------------------------------------

bool LUA_FILTEREDMODELLIST_MODEL::AcceptRow(IMODEL* row) {
    // The function takes precedence: while one is set, the member path is not looked at.
    if (filterFunction_.IsFunction()) {
        ILUA* host = types_->GetHost();
        LUA_MODEL_NAMESPACE* models = host->GetModelNamespace();
        if (models == nullptr) return true;
        // The function gets the row first and this list second, both as scoped paths.
        const std::vector<LuaObject> arguments{models->GetPathClass()->NewScopedModelPath(row).second,
                                               models->GetPathClass()->NewScopedModelPath(this).second};
        std::vector<LuaObject> results;
        // A failed call gives no result, which keeps the row.
        (void)host->CallFunction(filterFunction_, arguments, results);
        // Just a boolean counts as a verdict: false hides the row, while nil, 0 or no result keeps
        // it.
        if (!results.empty() && results.front().GetType() == LUA_TAG_BOOLEAN) return results.front().IsTrue();
        return true;
    }
    if (!filterPath_.IsEmpty()) {
        IMODEL* member = row->GetMember(MODEL_KIND_BOOL, filterPath_.GetText(), filterPath_.GetLength());
        // A member of another kind gets a chance to present itself as a bool.
        if (member != nullptr && member->GetKind() != MODEL_KIND_BOOL) member = member->AsKind(MODEL_KIND_BOOL);
        // A row without a usable bool member is hidden, the opposite of a function that gives no
        // verdict. The kind test is also what the cast below relies on.
        if (member == nullptr || member->GetKind() != MODEL_KIND_BOOL) return false;
        return static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(member)->Get();
    }
    return true;
}

// Watches ----------------------------------------------------------------------------

void LUA_FILTEREDMODELLIST_MODEL::OnWatchChanged(IMODEL*) { RunRefilter(); }

void LUA_FILTEREDMODELLIST_MODEL::RebuildRowWatches() {
    rowWatches_.clear();
    std::vector<CSTRING> paths = observePaths_;
    // The filter's own member is watched on request, so flipping a row's bool re-filters. It goes
    // into the local copy, leaving observePaths_ as the script gave it.
    if (observeFilterModel_ && !filterPath_.IsEmpty()) paths.push_back(filterPath_);
    if (paths.empty()) return;
    RUNNING_CALL running(this);
    // A viewer updates as soon as it is attached, so 100 rows with 2 paths would ask for 200
    // re-filterings; the batch makes them one.
    const bool outer = BeginBatch();
    // Walks the rows of the own content list, whichever source is in use.
    for (int32_t r = 0; r < content_->GetSize(); ++r) {
        IMODEL* row = content_->GetItemModel(r);
        for (const CSTRING& path : paths) {
            IMODEL* member = row != nullptr ? row->GetMember(0, path.GetText(), path.GetLength()) : nullptr;
            // A null row or one lacking this member gets no watch, and the other paths are still
            // tried.
            if (member == nullptr) continue;
            std::unique_ptr<MODEL_CALLBACK_VIEWER> watch(
                new MODEL_CALLBACK_VIEWER(NewCallback(this, &LUA_FILTEREDMODELLIST_MODEL::OnWatchChanged), nullptr));
            watch->SetModel(member);
            watch->Attach();
            rowWatches_.push_back(std::move(watch));
        }
    }
    EndBatch(outer);
}

// Does for the observed models what RebuildRowWatches does for row members, with the same batch
// around the attaching.
void LUA_FILTEREDMODELLIST_MODEL::RebuildModelWatches() {
    modelWatches_.clear();
    RUNNING_CALL running(this);
    const bool outer = BeginBatch();
    for (const WEAK_MODEL_REF& observed : observedModels_) {
        IMODEL* model = observed.Get();
        // The model was destroyed since it was named in the settings; its entry stays in the list
        // and is passed over.
        if (model == nullptr) continue;
        std::unique_ptr<MODEL_CALLBACK_VIEWER> watch(
            new MODEL_CALLBACK_VIEWER(NewCallback(this, &LUA_FILTEREDMODELLIST_MODEL::OnWatchChanged), nullptr));
        watch->SetModel(model);
        watch->Attach();
        modelWatches_.push_back(std::move(watch));
    }
    // If this call opened the batch, the updates from attaching are answered here by a single
    // re-filtering; inside ApplySettings they wait for its own EndBatch.
    EndBatch(outer);
}
