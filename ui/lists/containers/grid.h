// GRID: the container of the tags GRID and TABLE. It places its child
// elements in the cells of a table: one axis has a fixed number of tracks
// (COL or ROW, whichever was given last), the other grows with the number
// of children. Children fill the cells row by row (or column by column),
// in the order they were added; in compact mode hidden children give up
// their cells. Each child is moved with its cell and fitted to it through
// its anchors. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "ui/elements/common.h"
#include "ui/lists/containers/grid_tracks.h"

#include <cstddef>
#include <cstdint>
#include <vector>

template <class KIND>
class PROPERTY_TABLE;

class GRID : public COMMON {
public:
    // Grid flags.
    static constexpr uint16_t RELAYOUT_NEEDED = 0x1;
    static constexpr uint16_t COLUMNS_FIXED = 0x2;
    static constexpr uint16_t FILL_VERTICAL = 0x4;
    static constexpr uint16_t COMPACT = 0x8;
    static constexpr uint16_t COMPACTION_NEEDED = 0x10;

    struct ENTRY {
        DYNAMIC_OBJECT_REF child;
        int16_t cellX = 0;
        int16_t cellY = 0;
        int16_t cellW = 0;
        int16_t cellH = 0;
        int16_t cellIndex = -1;   // -1: no cell (hidden in compact mode)
        int16_t order = 0;        // the order of addition
        COMMON* Element() const { return static_cast<COMMON*>(child.Get()); }
    };

    // One column and one row, no specs, the rows fixed; the vertical
    // alignment cleared (top), the horizontal one the layer's default.
    explicit GRID(KVUI_LAYER* ownerLayer);
    ~GRID() override;

    // An element not yet in the grid takes the next cell.
    void OnChildAdded(COMMON* child) override;
    // A size change with children lays the grid out again.
    void OnResized(int32_t dw, int32_t dh) override;
    // Lays the children out (Layout); true while visible.
    bool Rebuild() override;
    void DropFocusIfUnavailable() override;
    void SubscribeBindings() override;
    // A child's anchors and fractions refer to its cell (GetChildCell).
    void GetChildLayoutRect(const COMMON& child, int32_t rect[4]) override { GetChildCell(&child, rect); }
    const char* GetClassName() override { return "GRID"; }
    // "size" and "__len": ChildCount; "COL" and "ROW": the track counts.
    // A pending compaction runs first.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // COL, ROW, CELLW, CELLH, SPACING, HSPACING, VSPACING, R2L, B2T,
    // FILL_VERTICAL and COMPACT; ALIGN and VALIGN as the element base's,
    // then a dirty grid lays out again.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // The properties the two above answer before COMMON.
    static const PROPERTY_TABLE<GRID>& Properties();

    // Compacts when pending; when relayout is needed, lays the tracks out
    // along W and H and moves and fits every child to its cell.
    void Layout();
    // COL (columns true) or ROW: a number above 0 makes the axis the fixed
    // one with that many tracks; anything else, on the fixed axis, gives
    // the fixed role back to the other axis with the count it had (or to
    // one row).
    void SetFixedCount(bool columns, const VARIANT& value);
    // The free axis gets enough tracks for the children.
    void UpdateAutoCount();
    // The entry's cell from its index.
    void PlaceChild(ENTRY& entry);
    // Visible grids: hidden children lose their cell, the visible ones
    // take the cells in their order of addition.
    void Compact();
    // Every child takes the cell of its order of addition again.
    void Uncompact();
    void RequestRelayout();
    // {x, y, w, h} of the child's cell in layer coordinates; the grid's own
    // box for an element that is not its child.
    void GetChildCell(const COMMON* child, int32_t rect[4]) const;
    // Compact mode: the children with a cell; else all.
    int32_t ChildCount() const;

    // CELLW / CELLH (gaps false) and HSPACING / VSPACING (gaps true).
    void SetTrackSpecs(bool columns, const VARIANT& value, bool gaps);
    // R2L (columns) and B2T; null means no value.
    void SetTrackReversed(bool columns, const VARIANT* value);
    void SetFillVertical(bool on);
    // On: compaction becomes pending; off: Uncompact.
    void SetCompact(bool on);

    GRID_TRACKS& Columns() { return columns_; }
    GRID_TRACKS& Rows() { return rows_; }
    uint16_t GetGridFlags() const { return flags_; }
    const std::vector<ENTRY>& GetEntries() const { return entries_; }

private:
    // Marks the grid for relayout after a track list changed.
    void TracksChanged();
    ENTRY* FindEntry(const COMMON* child);
    const ENTRY* FindEntry(const COMMON* child) const;
    // Runs a pending compaction.
    void BringCellsUpToDate();

    std::vector<ENTRY> entries_;   // sorted by the child's address
    GRID_TRACKS columns_;
    GRID_TRACKS rows_;
    uint16_t rememberedCount_ = 0;
    uint16_t flags_ = 0;
};

// Enters the grid's property names into the atom table (before the UI
// files are read).
void EnterGridWords();
