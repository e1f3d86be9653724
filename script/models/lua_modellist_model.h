// LUA_MODELLIST_MODEL: the list model that scripts build and own. Each row
// is an owned model of any kind (a value, a node of members, a nested
// list); the list answers the data-binding layer's list interface through
// the shared LIST_MODEL core, so UI lists read its size, rows, "index" and
// "current" as they read the lists services publish.
//
// Row edits never notify: scripts call ListChanged after a batch of edits.
// Only FillFromTable notifies on its own. The current index is not moved by
// row edits. Main thread only.
//
//     MODEL.SET.lua.l = MODELLIST_MODEL({1, 2, 3})
//     local g = MODEL.lua.l.GET
//     g:push_back(4) g:ListChanged()
#pragma once

#include "databind/list_model.h"
#include "script/models/script_model_lifetime.h"

#include <cstdint>
#include <memory>
#include <vector>

class LuaObject;
class LUA_MODEL_TYPES;

class LUA_MODELLIST_MODEL : public LIST_MODEL_BASE, public LUA_REENTRANT_MODEL {
public:
    LUA_MODELLIST_MODEL() = default;
    // Destroys every row, then the core; the viewers learn that it is gone.
    ~LUA_MODELLIST_MODEL() override;

    // A viewer may remove the list while it is told of a change: the list
    // is then destroyed once the notification has returned.
    void NotifyViewers() override;
    void NotifyItemsChanged(int32_t first, int32_t last) override;

    int32_t GetSize() override { return static_cast<int32_t>(rows_.size()); }
    IMODEL* GetItemModel(int32_t index) override;
    // The row at the stored current index; null when that lies past the
    // rows (an erase does not move the index).
    void* GetCurrentItem() override;
    const TYPE_NAME& GetTypeName() const override { return GetStaticTypeName(); }
    // Also "IMODELLIST_MODEL" and "ILIST_MODEL".
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();

    // True when the candidate may join the rows: any model for an empty
    // list, else one of row 0's type whose members (for MULTI rows) have the
    // same names and kinds at every depth.
    bool AcceptsRow(IMODEL* candidate);

    // Row edits; none notifies. Each takes the row's ownership and answers
    // false (the row destroyed) when it does not fit.
    bool Append(std::unique_ptr<IMODEL> row);
    // Before the row at index; an index below 0 or equal to the size
    // appends. An index above the size refuses.
    bool Insert(int32_t index, std::unique_ptr<IMODEL> row);
    // Replaces the row at 0 <= index < size, destroying the old one.
    bool Replace(int32_t index, std::unique_ptr<IMODEL> row);
    // Destroys the row at 0 <= index < size; later rows move up.
    void Erase(int32_t index);
    void PopBack();
    void Clear();

    // Rows from a table, or from a LIST descriptor's table: the rows are
    // replaced by those the elements 1 .. #t make that fit (the others and
    // nils are skipped), then all items are notified once. Any other value
    // leaves the list unchanged.
    void FillFromTable(LUA_MODEL_TYPES* types, const LuaObject& value);

    // Whether the model is one of these lists.
    static LUA_MODELLIST_MODEL* From(IMODEL* model);

private:
    struct ROW_DELETER {
        void operator()(IMODEL* model) const;
    };
    typedef std::unique_ptr<IMODEL, ROW_DELETER> ROW;

    std::vector<ROW> rows_;
};

// Whether two models have the same type record and, for MULTI nodes, the
// same member names with the same kinds at every depth.
bool ModelRowsMatch(IMODEL* first, IMODEL* candidate);
