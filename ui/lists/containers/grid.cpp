/*
 * Lays children out in the cells of column and row tracks. One axis has a fixed count, told by
 * COLUMNS_FIXED, and the other gets as many tracks as the children need. Property changes update
 * counts and flags; Layout later does the pending work in order: Compact renumbers the cells, the
 * tracks compute their units, PlaceChild fills each cell and the child is moved by the difference.
 * entries_ is sorted by child address for lookup, so cell order comes from cellIndex instead.
 */
#include "ui/lists/containers/grid.h"

#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"

#include <algorithm>

namespace {

// Takes an int or double of at least 1, cuts off the fraction and caps at 65535: 2.9 gives 2,
// while 0.5 and NaN are refused.
bool IsPositiveNumber(const VARIANT& value, int32_t* number) {
    if (value.GetType() != VT_INT && value.GetType() != VT_DOUBLE) return false;
    const double asDouble = value.AsDouble();
    if (!(asDouble >= 1.0)) return false;
    *number = asDouble > 65535.0 ? 65535 : int32_t(asDouble);
    return true;
}

// std::less orders even pointers to unrelated objects, which plain < does not promise. Insertion
// and lookup must share this order.
bool ByChild(const GRID::ENTRY& entry, const COMMON* child) {
    return std::less<const DYNAMIC_OBJECT*>()(entry.child.Get(), child);
}

}  // namespace

GRID::GRID(KVUI_LAYER* ownerLayer) : COMMON(ownerLayer) { ClearStateBits(VALIGN_MASK); }

GRID::~GRID() = default;

GRID::ENTRY* GRID::FindEntry(const COMMON* child) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), child, ByChild);
    return it != entries_.end() && it->child.Get() == child ? &*it : nullptr;
}

const GRID::ENTRY* GRID::FindEntry(const COMMON* child) const { return const_cast<GRID*>(this)->FindEntry(child); }

// A child already entered is ignored. A new one takes the next number as cellIndex and order and
// is placed at once; if the track count changes, the next Layout moves the others.
void GRID::OnChildAdded(COMMON* child) {
    if (child == nullptr || child->GetKind() != COMMON::KIND || FindEntry(child) != nullptr) return;
    ENTRY entry;
    entry.child.Assign(child);
    entry.cellIndex = int16_t(entries_.size());
    entry.order = int16_t(entries_.size());
    auto it = entries_.insert(std::lower_bound(entries_.begin(), entries_.end(), child, ByChild), std::move(entry));
    const size_t index = size_t(it - entries_.begin());
    UpdateAutoCount();
    PlaceChild(entries_[index]);
}

int32_t GRID::ChildCount() const {
    if ((flags_ & COMPACT) == 0) return int32_t(entries_.size());
    int32_t count = 0;
    for (const ENTRY& entry : entries_) count += entry.cellIndex >= 0 ? 1 : 0;
    return count;
}

// The free axis gets the children divided by the fixed count, rounded up, but at least
// rememberedCount_ and 1. With 3 fixed columns and 7 children, (7 + 2) / 3 gives 3 rows; a
// remembered 4 makes it 4.
void GRID::UpdateAutoCount() {
    const bool columnsFixed = (flags_ & COLUMNS_FIXED) != 0;
    GRID_TRACKS& fixed = columnsFixed ? columns_ : rows_;
    GRID_TRACKS& free = columnsFixed ? rows_ : columns_;
    const int32_t k = std::max(fixed.GetCount(), 1);
    const int32_t n = ChildCount();
    const int32_t count = std::max({(n + k - 1) / k, int32_t(rememberedCount_), 1});
    if (free.SetCount(count)) TracksChanged();
}

void GRID::TracksChanged() {
    flags_ |= RELAYOUT_NEEDED;
    if (!entries_.empty()) Invalidate();
}

void GRID::RequestRelayout() { TracksChanged(); }

// The axis given a count last becomes the fixed one, and the former fixed count stays as a
// minimum. With 2 fixed rows and 3 children, COL = 3 remembers 2, so there are 2 rows though one
// would do. An unusable value clears the axis's count.
void GRID::SetFixedCount(bool columns, const VARIANT& value) {
    const bool columnsFixed = (flags_ & COLUMNS_FIXED) != 0;
    int32_t number = 0;
    if (IsPositiveNumber(value, &number)) {
        if (columnsFixed != columns) {
            rememberedCount_ = uint16_t((columnsFixed ? columns_ : rows_).GetCount());
            flags_ = columns ? uint16_t(flags_ | COLUMNS_FIXED) : uint16_t(flags_ & ~COLUMNS_FIXED);
        }
        if ((columns ? columns_ : rows_).SetCount(number)) TracksChanged();
    } else if (columnsFixed == columns) {
        // The other axis takes the fixed role back with the count it was
        // given, or the grid falls back to one row.
        bool otherColumns = !columns;
        int32_t count = rememberedCount_;
        if (count == 0) {
            // Rows are chosen whichever axis was cleared, so the children then stand in one row, a
            // column for each.
            otherColumns = false;
            count = 1;
        }
        flags_ = otherColumns ? uint16_t(flags_ | COLUMNS_FIXED) : uint16_t(flags_ & ~COLUMNS_FIXED);
        if ((otherColumns ? columns_ : rows_).SetCount(count)) TracksChanged();
        rememberedCount_ = 0;
    } else {
        // The cleared axis is the computed one: it loses its minimum and may shrink to what the
        // children need.
        rememberedCount_ = 0;
    }
    UpdateAutoCount();
}

// Stores the cell relative to the grid's corner without moving the child. Index 7 is column 1, row
// 2 with 3 columns; filling vertically with 3 rows it is column 2, row 1. A child compacted away
// keeps its last cell.
void GRID::PlaceChild(ENTRY& entry) {
    if (entry.cellIndex < 0) return;
    const int32_t index = entry.cellIndex;
    int32_t column = 0;
    int32_t row = 0;
    if ((flags_ & FILL_VERTICAL) != 0) {
        const int32_t rows = std::max(rows_.GetCount(), 1);
        column = index / rows;
        row = index % rows;
    } else {
        const int32_t columns = std::max(columns_.GetCount(), 1);
        column = index % columns;
        row = index / columns;
    }
    const uint32_t state = GetState();
    int32_t position = 0;
    int32_t size = 0;
    columns_.TrackPosition(column, w, int32_t((state & ALIGN_MASK) >> ALIGN_SHIFT), &position, &size);
    entry.cellX = int16_t(position);
    entry.cellW = int16_t(size);
    rows_.TrackPosition(row, h, int32_t((state & VALIGN_MASK) >> VALIGN_SHIFT), &position, &size);
    entry.cellY = int16_t(position);
    entry.cellH = int16_t(size);
}

bool GRID::Rebuild() {
    Layout();
    return IsVisible();
}

void GRID::Layout() {
    // Comes first because compaction can change the track counts and ask for the relayout below.
    if ((flags_ & (COMPACT | COMPACTION_NEEDED)) == (COMPACT | COMPACTION_NEEDED)) Compact();
    if ((flags_ & RELAYOUT_NEEDED) != 0) {
        columns_.ComputeUnit(w);
        rows_.ComputeUnit(h);
        // Cleared before the children are told, so a relayout requested during the loop stays
        // pending for the next Layout.
        flags_ &= uint16_t(~RELAYOUT_NEEDED);
        // A child may leave the grid while it hears its move: walk a copy
        // of the references.
        for (size_t i = 0; i < entries_.size(); ++i) {
            ENTRY& entry = entries_[i];
            // Keeps the child alive through the calls below. After the placement only copies are
            // used, because those calls may change entries_ under the reference.
            DYNAMIC_OBJECT_REF hold(entry.child.Get());
            const ENTRY before = entry;
            PlaceChild(entry);
            const ENTRY after = entry;
            COMMON* child = after.Element();
            const int32_t dx = after.cellX - before.cellX;
            const int32_t dy = after.cellY - before.cellY;
            if (dx != 0 || dy != 0) child->MoveBy(dx, dy, 0, false);
            const int32_t dw = after.cellW - before.cellW;
            const int32_t dh = after.cellH - before.cellH;
            if (dw != 0 || dh != 0) child->ApplyAnchors(x + after.cellX, y + after.cellY, after.cellW, after.cellH, dw, dh);
        }
    }
    if (IsVisible() && (GetState() & FOCUSED) != 0) UpdateFocusHighlight();
}

// Numbers the visible children from 0 in their order and gives hidden ones -1: of four with the
// second hidden, the indexes become 0, -1, 1, 2. In a hidden grid nothing happens and
// COMPACTION_NEEDED stays set, so a later call does it.
void GRID::Compact() {
    if (!IsVisible()) return;
    std::vector<ENTRY*> byOrder;
    for (ENTRY& entry : entries_) byOrder.push_back(&entry);
    // entries_ is in address order, so the children's own order is restored here.
    std::sort(byOrder.begin(), byOrder.end(), [](const ENTRY* a, const ENTRY* b) { return a->order < b->order; });
    bool changed = false;
    int16_t next = 0;
    for (ENTRY* entry : byOrder) {
        const int16_t index = entry->Element()->IsVisible() ? next++ : int16_t(-1);
        if (index != entry->cellIndex) changed = true;
        entry->cellIndex = index;
    }
    if (changed) {
        UpdateAutoCount();
        RequestRelayout();
    }
    flags_ &= uint16_t(~COMPACTION_NEEDED);
}

void GRID::Uncompact() {
    bool changed = false;
    for (ENTRY& entry : entries_) {
        if (entry.cellIndex != entry.order) changed = true;
        entry.cellIndex = entry.order;
    }
    if (changed) {
        UpdateAutoCount();
        RequestRelayout();
    }
    flags_ &= uint16_t(~COMPACTION_NEEDED);
}

void GRID::OnResized(int32_t dw, int32_t dh) {
    if ((dw != 0 || dh != 0) && !entries_.empty()) {
        flags_ |= RELAYOUT_NEEDED;
        Invalidate();
    }
}

void GRID::GetChildCell(const COMMON* child, int32_t rect[4]) const {
    const ENTRY* entry = FindEntry(child);
    if (entry == nullptr) {
        rect[0] = x;
        rect[1] = y;
        rect[2] = w;
        rect[3] = h;
        return;
    }
    rect[0] = x + entry->cellX;
    rect[1] = y + entry->cellY;
    rect[2] = entry->cellW;
    rect[3] = entry->cellH;
}

void GRID::DropFocusIfUnavailable() {
    if ((flags_ & COMPACT) != 0) flags_ |= COMPACTION_NEEDED;
    COMMON::DropFocusIfUnavailable();
}

void GRID::SubscribeBindings() {
    if ((flags_ & COMPACT) != 0) {
        flags_ |= COMPACTION_NEEDED;
        Invalidate();
    }
    COMMON::SubscribeBindings();
}

// Lets a count be right before the next Layout. While the grid is hidden, the count of the last
// numbering is read.
void GRID::BringCellsUpToDate() {
    if ((flags_ & (COMPACT | COMPACTION_NEEDED)) == (COMPACT | COMPACTION_NEEDED)) Compact();
}

bool GRID::GetProperty(uint32_t member, VARIANT& out) {
    return Properties().Get(*this, member, out) || COMMON::GetProperty(member, out);
}

void GRID::SetTrackSpecs(bool columns, const VARIANT& value, bool gaps) {
    (columns ? columns_ : rows_).SetSpecs(value, gaps);
    TracksChanged();
}

void GRID::SetTrackReversed(bool columns, const VARIANT* value) {
    if ((columns ? columns_ : rows_).SetReversed(value)) TracksChanged();
}

// Only the way from index to cell changes; the track counts do not depend on it, so a relayout is
// enough.
void GRID::SetFillVertical(bool on) {
    const bool was = (flags_ & FILL_VERTICAL) != 0;
    if (was == on) return;
    flags_ = on ? uint16_t(flags_ | FILL_VERTICAL) : uint16_t(flags_ & ~FILL_VERTICAL);
    RequestRelayout();
}

// Switching on leaves the renumbering to the next Layout or count read; switching off renumbers at
// once from the stored order.
void GRID::SetCompact(bool on) {
    if (on) {
        flags_ |= COMPACT | COMPACTION_NEEDED;
        Invalidate();
        return;
    }
    flags_ &= uint16_t(~COMPACT);
    Uncompact();
}

// COMMON keeps the alignments in its state bits, but PlaceChild reads them, so a change must place
// the cells again. A grid that was already dirty gets the relayout too.
bool GRID::SetProperty(uint32_t member, const VARIANT& value) {
    if (member == ATOM_EL_ALIGN || member == ATOM_EL_VALIGN) {
        const bool handled = COMMON::SetProperty(member, value);
        if ((GetState() & DIRTY) != 0) flags_ |= RELAYOUT_NEEDED;
        return handled;
    }
    return Properties().Set(*this, member, value) || COMMON::SetProperty(member, value);
}

// Built on the first call and shared by all grids. The COL and ROW setters accept any value, since
// an unusable one clears the count; reading them gives the current tracks, also on the computed
// axis.
const PROPERTY_TABLE<GRID>& GRID::Properties() {
    using G = GRID;
    using T = PROPERTY_TYPE;
    using V = const VARIANT&;
    // A pending compaction runs before a count is read.
    constexpr auto getChildCount = [](G& e, VARIANT& out) {
        e.BringCellsUpToDate();
        out.SetInt(e.ChildCount());
    };
    static const PROPERTY<G> entries[] = {
        {"size", ATOM_SIZE, T::INT, getChildCount, nullptr, nullptr},
        {"__len", ATOM_META_LEN, T::INT, getChildCount, nullptr, nullptr},
        {"COL", 0, T::INT,
         [](G& e, VARIANT& out) {
             e.BringCellsUpToDate();
             out.SetInt(e.columns_.GetCount());
         },
         [](G& e, uint32_t, V v) {
             e.SetFixedCount(true, v);
             return true;
         },
         nullptr},
        {"ROW", 0, T::INT,
         [](G& e, VARIANT& out) {
             e.BringCellsUpToDate();
             out.SetInt(e.rows_.GetCount());
         },
         [](G& e, uint32_t, V v) {
             e.SetFixedCount(false, v);
             return true;
         },
         nullptr},
        {"CELLW", 0, T::LIST, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetTrackSpecs(true, v, false);
             return true;
         },
         nullptr},
        {"CELLH", 0, T::LIST, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetTrackSpecs(false, v, false);
             return true;
         },
         nullptr},
        // Both directions' gaps.
        {"SPACING", 0, T::LIST, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetTrackSpecs(true, v, true);
             e.SetTrackSpecs(false, v, true);
             return true;
         },
         nullptr},
        {"HSPACING", 0, T::LIST, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetTrackSpecs(true, v, true);
             return true;
         },
         nullptr},
        {"VSPACING", 0, T::LIST, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetTrackSpecs(false, v, true);
             return true;
         },
         nullptr},
        {"R2L", 0, T::BOOL, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetTrackReversed(true, &v);
             return true;
         },
         nullptr},
        {"B2T", 0, T::BOOL, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetTrackReversed(false, &v);
             return true;
         },
         nullptr},
        {"FILL_VERTICAL", 0, T::BOOL, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetFillVertical(SwitchedOn(v));
             return true;
         },
         nullptr},
        {"COMPACT", 0, T::BOOL, nullptr,
         [](G& e, uint32_t, V v) {
             e.SetCompact(SwitchedOn(v));
             return true;
         },
         nullptr},
    };
    static const PROPERTY_TABLE<G> table(entries);
    return table;
}

// Called from EnterContainerElementTypes, so the names are linked before UI files are read.
void EnterGridWords() { GRID::Properties().Link(); }
