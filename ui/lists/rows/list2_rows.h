// LIST2_ROWS: a list's rows: the element groups of its row pools bound to
// the visible entries, placed in the sub-layer and shown (the names a
// row's elements see while they bind: "_vlist", "_list", "_index",
// "_style" and the row's item), made by the row maker or the screen's
// element templates, moved with the cell size and freed when no longer
// used; with the settings the realisation follows ("ORDEREDCONTROLS",
// "FILL_WITH_EMPTY" and "EMPTY_TEMPLATE") and whether the rows
// are due to be realised again. It works on the list it belongs to.
#pragma once

#include "ui/lists/rows/list2_row_pools.h"

#include <cstdint>
#include <functional>

class ELEMENT_GROUP;
class LIST2;
class LIST_ROW_GROUP;
struct LIST_ROW_POSITION;

class LIST2_ROWS {
public:
    // Makes the element group of a template for a row group.
    using ROW_MAKER = std::function<ELEMENT_GROUP*(uint32_t templateAtom, LIST_ROW_GROUP& group)>;

    explicit LIST2_ROWS(LIST2& list);
    ~LIST2_ROWS();
    LIST2_ROWS(const LIST2_ROWS&) = delete;
    LIST2_ROWS& operator=(const LIST2_ROWS&) = delete;

    LIST2_ROW_POOLS& Pools() { return pools_; }
    const LIST2_ROW_POOLS& Pools() const { return pools_; }
    // By default the screen's element template instantiated in the sub-layer.
    void SetRowMaker(ROW_MAKER maker) { rowMaker_ = std::move(maker); }
    // The rows wait for the next realisation.
    bool IsDirty() const { return dirty_; }
    void MarkDirty() { dirty_ = true; }
    // "ORDEREDCONTROLS": the pool slots count from the first visible entry.
    void SetOrderedControls(bool on) { orderedControls_ = on; }
    // "FILL_WITH_EMPTY" with an empty row template: empty rows fill the
    // page past the last entry.
    void SetFillWithEmpty(bool on) { fillWithEmpty_ = on; }
    // "EMPTY_TEMPLATE": the template of the empty rows.
    void SetEmptyTemplate(uint32_t templateAtom) { emptyTemplate_ = templateAtom; }

    // Builds, rebinds, places, shows and hides the element groups of the
    // visible rows.
    void RealiseRows(bool force);
    // The pool slot's group of a position (of the empty template with
    // `empty`); made unless `lookupOnly`, which answers only a group bound
    // to that entry and not stale.
    ELEMENT_GROUP* GetRowElementGroup(const LIST_ROW_POSITION& position, bool empty, bool lookupOnly);
    ELEMENT_GROUP* GetEntryElementGroup(int32_t entry, bool lookupOnly);
    // The template of the row at the position: a separator row's own, else
    // its row group's choice for the row's item among the screen's element
    // templates.
    uint32_t TemplateForRow(const LIST_ROW_POSITION& position);
    // A new element group of the template for a row (see SetRowMaker), at
    // (column x cell width, line x cell height) with the list's z, hidden.
    // The owner layer's pending relayout waits while the group is made; a
    // group anchored to its owner marks the row group's rows realised.
    ELEMENT_GROUP* CreateRowGroup(uint32_t templateAtom, int32_t cell, LIST_ROW_GROUP& rowGroup);
    // Releases every pooled group and empties the pools.
    void ClearRows();
    // Unbinds, deselects and hides every pooled group.
    void ReleaseRowGroups();
    // New drag source and gap, the scroll state, then the rows (now or on
    // the next redraw).
    void RefreshRows(int32_t source, int32_t gap, bool now);
    // Moves the realised rows of one row group (all with null) by `change`.
    void UpdateRowGeometry(LIST_ROW_GROUP* group, int32_t change);
    // Frees the groups the last realisation left stale.
    void PurgeUnusedRows();
    // Takes out every group with the drop mark (see LIST2_ROW_POOLS::Trim).
    void TrimRowGroups();

private:
    class ROW_SCOPE;
    ELEMENT_GROUP* MakeRowGroup(uint32_t templateAtom, LIST_ROW_GROUP& group);
    // A group rebuilds for another item in place when it has what a rebuild
    // applies anew (per-instance attributes, parameters or declared
    // members) or nothing at all; a group whose members were made once with
    // their bindings cannot follow another item.
    static bool RebindsInPlace(const ELEMENT_GROUP& group);
    // Moves the group, and its template members with it, to (x, y).
    void PlaceGroup(ELEMENT_GROUP& group, int32_t x, int32_t y);
    // A group just made for the cell: placed in its grid cell, hidden and
    // marked stale.
    void PlaceNewRowGroup(ELEMENT_GROUP& group, int32_t cell, LIST_ROW_GROUP& rowGroup);

    LIST2& list_;
    ROW_MAKER rowMaker_;
    LIST2_ROW_POOLS pools_;
    bool dirty_ = true;
    bool orderedControls_ = false;
    bool fillWithEmpty_ = false;
    uint32_t emptyTemplate_ = 0;
};
