// LUA_FILTEREDMODELLIST_MODEL: the filtered list that scripts make. Its
// settings table names the source ("content": inline rows, or another
// script list), the decision per row ("filter": a function called with the
// row and the list as scoped MODEL paths; "filtermodel": the path of a BOOL
// member of each row) and what to watch for re-filtering ("observe": member
// paths of the content rows, or models; "observefiltermodel": whether the
// filtermodel member of each content row is watched too).
//
//     MODEL.SET.lua.even = FILTEREDMODELLIST_MODEL({
//         content = {1, 2, 3, 4},
//         filter = function(row, list) return row.INT() % 2 == 0 end})
//
// A filter function may remove the list: it is then destroyed once the
// work that called the function has returned. A "content" that would make
// the list its own source, directly or through other filtered lists, is
// ignored. Main thread only.
#pragma once

#include "kvcore/interface/callback_object.h"
#include "script/bindings/lua_object.h"
#include "script/models/filtered_list_model.h"
#include "script/models/model_callback_viewers.h"
#include "script/models/script_model_lifetime.h"

#include <cstdint>
#include <memory>
#include <vector>

class LUA_MODEL_TYPES;
class LUA_MODELLIST_MODEL;

class LUA_FILTEREDMODELLIST_MODEL : public FILTERED_LIST_MODEL, public LUA_REENTRANT_MODEL {
public:
    // Empty, its content list as source.
    explicit LUA_FILTEREDMODELLIST_MODEL(LUA_MODEL_TYPES* types);
    ~LUA_FILTEREDMODELLIST_MODEL() override;

    // "LUA_FILTEREDMODELLIST_MODEL"; IsA also answers the list bases.
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();
    static LUA_FILTEREDMODELLIST_MODEL* From(IMODEL* model);

    // A viewer may remove the list while it is told of a change: the list
    // is then destroyed once the change has been told.
    void NotifyItemsChanged(int32_t first, int32_t last) override;
    void NotifyAllItemsChanged() override;
    void SetCurrentIndex(int32_t index) override;

    // A settings table, or a filtered LIST descriptor's; anything else
    // changes nothing. "observe" and "content" are always applied: missing,
    // they clear the watches and the source.
    void ApplySettings(const LuaObject& value);
    // The rows of a table (or LIST descriptor) become the content, and the
    // content the source.
    void SetContent(const LuaObject& value);
    // Keeps the function and re-filters.
    void SetFilterFunction(const LuaObject& function);
    // The filter decision for one row.
    bool AcceptRow(IMODEL* row);

    // The table the list was last configured with (nil before).
    const LuaObject& GetSettings() const { return settings_; }
    LUA_MODELLIST_MODEL* GetContent() const { return content_.get(); }

protected:
    void RunRefilter() override;

private:
    class SCRIPT_FILTER : public LIST_ROW_FILTER {
    public:
        explicit SCRIPT_FILTER(LUA_FILTEREDMODELLIST_MODEL* owner) : owner_(owner) {}
        void Begin(int32_t) override {}
        bool Accept(IMODEL* row) override { return owner_->AcceptRow(row); }
        void End() override {}

    private:
        LUA_FILTEREDMODELLIST_MODEL* owner_;
    };

    // Makes the model the source, unless that would close a loop of sources.
    bool UseSource(IMODELLIST_MODEL* source);
    void RebuildRowWatches();
    void RebuildModelWatches();
    void OnWatchChanged(IMODEL* model);
    // A batch gathers the re-filterings asked for inside it (by the source,
    // by watches attaching, by new settings) into one at its end. Batches
    // nest: only the outermost one, whose Begin answered true, re-filters.
    bool BeginBatch();
    void EndBatch(bool outer);
    // The model a path object or access object names, or null.
    IMODEL* ModelOfValue(const LuaObject& value) const;
    // Keep the observed paths and models; the caller rebuilds the watches.
    void ApplyObserve(const LuaObject& value);
    // Makes the content the source; the caller rebuilds the watches.
    void ApplyContent(const LuaObject& value);

    LUA_MODEL_TYPES* types_;
    SCRIPT_FILTER filter_;
    std::unique_ptr<LUA_MODELLIST_MODEL> content_;
    std::vector<std::unique_ptr<MODEL_CALLBACK_VIEWER>> rowWatches_;
    std::vector<std::unique_ptr<MODEL_CALLBACK_VIEWER>> modelWatches_;
    CSTRING filterPath_;
    std::vector<CSTRING> observePaths_;
    std::vector<WEAK_MODEL_REF> observedModels_;
    bool observeFilterModel_ = true;
    LuaObject filterFunction_;
    LuaObject settings_;
    bool batching_ = false;
    bool refilterDue_ = false;
};
