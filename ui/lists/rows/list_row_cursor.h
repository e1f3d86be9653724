// LIST_ROW_CURSOR: the rows of a list. It owns the list's row groups (one
// per list-model source, in display order; a reversed list walks them from
// the end) and the bindings of their properties, counts the entries (items,
// separators and a drop gap) and turns between three coordinates: the
// entry index, the row (entries laid out `C` to a row, a row not broken at
// a group boundary) and the pixel offset of a row's top. Separator rows
// exist only with one entry per row; in a multi-column list separators
// count as entries without a row of their own.
//
// The seeks fill a LIST_ROW_POSITION; an invalid one (empty list, past the
// end) has group index -1. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "ui/lists/rows/list_row_position.h"
#include "ui/lists/rows/separator_entry.h"

#include <cstdint>
#include <memory>
#include <vector>

class KVUI_NAMESPACE;
class LIST_ROW_GROUP;
class LIST_ROW_OWNER;
class GROUP_PROPERTY_BINDING;
class VARIANT;

class LIST_ROW_CURSOR {
public:
    explicit LIST_ROW_CURSOR(LIST_ROW_OWNER* owner);
    // The bindings go first, then the groups.
    ~LIST_ROW_CURSOR();
    LIST_ROW_CURSOR(const LIST_ROW_CURSOR&) = delete;
    LIST_ROW_CURSOR& operator=(const LIST_ROW_CURSOR&) = delete;

    // --- Counting ---
    // Recounts when dirty or detached, then answers the total.
    int32_t Count();
    // Every group's first entry and the total.
    void Recount();

    // --- Seeking ---
    LIST_ROW_POSITION First() const;
    // Below 1: First.
    LIST_ROW_POSITION SeekEntry(int32_t entry) const;
    // The row that holds the pixel offset; below 1: First. Past the end the
    // last row reached.
    LIST_ROW_POSITION SeekOffset(int32_t offset) const;
    LIST_ROW_POSITION Last();
    // The entry after the position (invalid past the end).
    LIST_ROW_POSITION Next(const LIST_ROW_POSITION& position) const;
    // The first shown group's current item or current separator, or -1.
    int32_t FindCurrentEntry() const;

    // --- Separator searches over records sorted by key ---
    // Separator i stands at row key(i) + (i - base): the record at row t,
    // else {separators before row t, not found}.
    static SEPARATOR_HIT FindSeparatorAtRow(const SEPARATOR_ENTRY* records, int32_t base, int32_t row, int32_t lo,
                                            int32_t hi);
    // Separator i covers the pixels from s * (i - base) + h * key(i) for s:
    // the record under pixel p, else {separators before p, not found}.
    static SEPARATOR_HIT FindSeparatorAtPixel(const SEPARATOR_ENTRY* records, int32_t base, int32_t pixel,
                                              int32_t itemHeight, int32_t separatorHeight, int32_t lo, int32_t hi);

    // --- Models ---
    // Subscribes the property bindings, then attaches every group (with
    // `attaching`, model changes meanwhile only mark the count dirty).
    void AttachGroups(bool attaching);
    void DetachGroups();
    bool IsAttached() const { return attached_; }

    // --- Groups ---
    int32_t GetGroupCount() const { return int32_t(groups_.size()); }
    LIST_ROW_GROUP* GetGroup(int32_t index) const { return groups_[size_t(index)].get(); }
    // Appends groups until there are `count`, each with the first group's
    // row height (the list's "CELLH" for a first group, which the cursor
    // then takes as its cell height).
    void ReserveGroups(int32_t count);
    void ClearGroups();
    void SetReversed(bool reversed);
    bool IsReversed() const { return reversed_; }
    void SetTemplateType(const WSTRING& type);
    const WSTRING& GetTemplateType() const { return templateType_; }

    // --- Geometry ---
    int32_t GetItemsPerRow() const { return itemsPerRow_; }
    void SetItemsPerRow(int32_t count) { itemsPerRow_ = count < 1 ? 1 : count; }
    int32_t GetCellWidth() const { return cellWidth_; }
    // A new width re-places the realised rows of the groups.
    void SetCellWidth(int32_t width);
    int32_t GetCellHeight() const { return cellHeight_; }
    // Without groups the height is stored; else every group takes it (an
    // own "CELLH" only with `force`) and the cursor keeps the smallest
    // positive group height.
    void SetCellHeight(int32_t height, bool force = false);
    // The smallest positive group height (0 when none).
    void RefreshCellHeight();
    // Groups with a ratio height take (listHeight * ratio + 0x8000) >> 16.
    void ScaleCellHeights(int32_t listHeight);

    // --- Drag state ---
    void SetDragState(int32_t source, int32_t gap);
    int32_t GetDragSource() const { return dragSource_; }
    int32_t GetDropGap() const { return dropGap_; }

    // --- Property bindings ---
    // Binds the property to a compiled expression (type 14) or to what a
    // model reference names (types 12, 13), replacing an older binding of
    // {group, atom}; subscribed at once while the groups are attached.
    // False, and nothing bound, for any other value.
    bool BindProperty(LIST_ROW_GROUP* group, uint32_t atom, const VARIANT& value, KVUI_NAMESPACE* nameSpace);
    void RemovePropertyBinding(const LIST_ROW_GROUP* group, uint32_t atom);
    GROUP_PROPERTY_BINDING* FindPropertyBinding(const LIST_ROW_GROUP* group, uint32_t atom) const;
    int32_t GetPropertyBindingCount() const { return int32_t(bindings_.size()); }
    // Deletes every property binding.
    void ClearPropertyBindings();

    LIST_ROW_OWNER* GetOwner() const { return owner_; }
    void MarkDirty() { dirty_ = true; }
    bool IsDirty() const { return dirty_; }
    int32_t GetTotal() const { return total_; }
    // The group index in list order of a display place (reversed lists
    // count from the end).
    int32_t GroupAtDisplay(int32_t place) const;

private:
    enum class SEEK { ENTRY, OFFSET };
    LIST_ROW_POSITION Seek(SEEK mode, int32_t target) const;

    LIST_ROW_OWNER* owner_;
    std::vector<std::unique_ptr<LIST_ROW_GROUP>> groups_;
    std::vector<std::unique_ptr<GROUP_PROPERTY_BINDING>> bindings_;
    WSTRING templateType_;
    bool reversed_ = false;
    bool attached_ = false;
    bool dirty_ = true;
    int32_t total_ = 0;
    int32_t itemsPerRow_ = 1;
    int16_t cellWidth_ = 0;
    int16_t cellHeight_ = 0;
    int32_t dragSource_ = -1;
    int32_t dropGap_ = -1;
};
