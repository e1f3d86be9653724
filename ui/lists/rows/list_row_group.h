// LIST_ROW_GROUP: the rows of one list-model source of a list: its model
// and style model, template, row height, visibility, reversal, the other
// attributes of its description answered to the row elements, and an
// optional LIST_SEPARATOR_GROUP whose separator rows stand between its
// items. As the owner of the element groups made for its rows it answers
// "listpos" and the group's attributes, and the row's cell size.
//
// The group is a viewer of its model's items; a second, owned viewer
// watches the model's current index. Both leave their models when the
// group dies. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "basic/viewer.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/separator_entry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ILIST_MODEL;
class LIST_ROW_CURSOR;
class LIST_ROW_OWNER;
class LIST_SEPARATOR_GROUP;
class VARIANT;
struct PARSE_NODE;

// The group's attribute cells, sorted by atom; each value is owned.
class GROUP_ATTRIBUTES {
public:
    GROUP_ATTRIBUTES() = default;
    ~GROUP_ATTRIBUTES();
    GROUP_ATTRIBUTES(const GROUP_ATTRIBUTES&) = delete;
    GROUP_ATTRIBUTES& operator=(const GROUP_ATTRIBUTES&) = delete;

    // Replaces the cell of the atom, or inserts it at its sorted place.
    void Set(uint32_t atom, const VARIANT& value);
    // The cell's value, or null.
    const VARIANT* Find(uint32_t atom) const;
    int32_t GetCount() const { return int32_t(cells_.size()); }

private:
    struct CELL {
        uint32_t atom;
        VARIANT* value;
    };
    std::vector<CELL> cells_;
};

class LIST_ROW_GROUP : public ELEMENT_GROUP_OWNER, public VIEWER {
public:
    // --- Flags ---
    static constexpr uint16_t ATTACHING = 0x1;
    static constexpr uint16_t ATTACHED = 0x2;
    static constexpr uint16_t REVERSED = 0x4;
    static constexpr uint16_t SHOWN = 0x8;
    static constexpr uint16_t OWN_ROW_HEIGHT = 0x10;
    static constexpr uint16_t RATIO_ROW_HEIGHT = 0x20;
    static constexpr uint16_t ROWS_REALISED = 0x40;
    static constexpr uint16_t SEPARATOR_GROUP = 0x80;
    static constexpr uint16_t ALLOW_SEPARATOR_IF_EMPTY = 0x100;

    // Shown, reversed when the cursor is, the cursor's template type and
    // the given row height.
    LIST_ROW_GROUP(LIST_ROW_CURSOR* cursor, int32_t rowHeight);
    // The separator group goes first; both viewers leave their models.
    ~LIST_ROW_GROUP() override;

    // --- Group operations ---
    // Reads item `index` of the model into `out` when it is within the
    // model; answers the model the item stands for (a model reference or
    // an object that yields one), else null.
    virtual IMODEL* PrepareRowScope(int32_t index, VARIANT& out);
    LIST_ROW_OWNER* GetList() const;
    // "listpos": the entry index of `index`; else the attribute's value.
    virtual bool GetGroupProperty(uint32_t atom, int32_t index, VARIANT& out);
    // {the cursor's cell width, the row height}.
    SIZE CellSize() const;
    void RequestRelayout();
    // The entry index of item `index` (for a separator group: of separator
    // `index`).
    virtual int32_t EntryIndex(int32_t index) const;

    // --- ELEMENT_GROUP_OWNER ---
    bool GetExtraProperty(ELEMENT_GROUP& group, uint32_t property, VARIANT& out) override;
    SIZE GetGroupSize(ELEMENT_GROUP& group) override;

    // --- VIEWER (the items of the model) ---
    void SetModel(IMODEL* model) override;
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override;
    void Update() override;
    void OnModelDestroyed(IMODEL* model) override;

    // The attribute setter: the nine group properties act ("INSERT_AT" on a
    // separator group only), any other attribute is kept for the rows.
    void SetProperty(uint32_t atom, const VARIANT& value);
    // The unbind step of restyling: a group property's binding is removed
    // and deleted; the attribute's cell then holds nil.
    void RemoveBinding(uint32_t atom);
    // The entry index of item `index`: mirrored when reversed, plus the
    // first entry and the separators that stand before it.
    int32_t EntryOfModelIndex(int32_t index) const;
    // Made on first use; null when memory runs out.
    LIST_SEPARATOR_GROUP* GetSeparatorGroup();
    LIST_SEPARATOR_GROUP* FindSeparatorGroup() const { return separator_.get(); }

    // The model's item count when shown with a model, else 0.
    int32_t ShownCount() const;
    // Counts with no items: not a separator group itself, shown, with
    // ALLOW_SEPARATOR_IF_EMPTY, and a shown separator group whose first
    // insertion point is 0.
    bool ShowsSeparatorsWhenEmpty() const;
    // Separators with a key of at most `count` (0 without a shown
    // separator group).
    int32_t SeparatorsUpTo(int32_t count) const;

    // Binds the group to its model: attaches both viewers (see
    // LIST_ROW_CURSOR::AttachGroups); detaching leaves the models.
    void AttachToModel(bool attaching);
    void DetachFromModel();

    ILIST_MODEL* GetListModel() const;
    // Replaces the model (none: null), keeping the viewers' attachment.
    void SetListModel(ILIST_MODEL* model);
    const CSTRING& GetModelPath() const { return path_; }
    void SetModelPath(const CSTRING& path) { path_ = path; }
    ILIST_MODEL* GetStyleModel() const { return styleModel_; }
    IMODEL* GetCurrentIndexModel() const;
    LIST_ROW_CURSOR* GetCursor() const { return cursor_; }
    const PARSE_NODE* GetDescription() const { return description_; }
    void SetDescription(const PARSE_NODE* description) { description_ = description; }
    uint32_t GetTemplate() const { return template_; }
    const WSTRING& GetTemplateType() const { return templateType_; }
    void SetTemplateType(const WSTRING& type) { templateType_ = type; }
    const GROUP_ATTRIBUTES& GetAttributes() const { return attributes_; }
    int32_t GetFirstEntry() const { return firstEntry_; }
    void SetFirstEntry(int32_t entry) { firstEntry_ = entry; }
    int32_t GetRowHeight() const { return rowHeight_; }
    // Stores a new row height (recursing into the separator group unless
    // it has its own); with `force` even over an own "CELLH". A group with
    // realised rows relayouts the list.
    void SetRowHeight(int32_t height, bool force);
    int32_t GetHeightRatio() const { return heightRatio_; }
    uint16_t GetFlags() const { return flags_; }
    bool HasFlags(uint16_t flags) const { return (flags_ & flags) == flags; }
    void SetFlags(uint16_t flags, bool on) { flags_ = on ? uint16_t(flags_ | flags) : uint16_t(flags_ & ~flags); }
    bool IsShown() const { return (flags_ & SHOWN) != 0; }
    bool IsReversed() const { return (flags_ & REVERSED) != 0; }
    bool IsSeparatorGroup() const { return (flags_ & SEPARATOR_GROUP) != 0; }

    // --- Template choice (row_template_choice.cpp) ---
    // The template of a row whose item stands for `item`: the value of the
    // item's member at the template-type path. A narrow text is translated,
    // a wide one narrowed; a text with ";" or "*" is a list whose first
    // name `exists` confirms wins. The group's own template when there is
    // no path, no item, no such member, an empty or another kind of value,
    // or no listed name exists.
    uint32_t ChooseTemplate(IMODEL* item, const std::function<bool(uint32_t)>& exists) const;

    // Items changed and current index changed, as the two viewers call them.
    virtual void OnItemsChanged();
    virtual void OnCurrentIndexChanged();

protected:
    void MarkDirty();

    GROUP_ATTRIBUTES attributes_;
    uint32_t template_ = 0;
    int32_t firstEntry_ = 0;
    int32_t heightRatio_ = 0;
    int16_t rowHeight_ = 0;
    uint16_t flags_ = SHOWN;

private:
    class INDEX_VIEWER;

    void SetRowHeightAttribute(const VARIANT& value);

    LIST_ROW_CURSOR* cursor_;
    const PARSE_NODE* description_ = nullptr;
    CSTRING path_;
    ILIST_MODEL* styleModel_ = nullptr;
    WSTRING templateType_;
    std::unique_ptr<LIST_SEPARATOR_GROUP> separator_;
    std::unique_ptr<INDEX_VIEWER> indexViewer_;
};

// The separators of a parent group: a row group of its own (row height,
// template, attributes) whose entries are the insertion points of
// "INSERT_AT", sorted by key, and a current separator (-1: none).
class LIST_SEPARATOR_GROUP : public LIST_ROW_GROUP {
public:
    // The parent's cursor and row height, not reversed, no template type.
    explicit LIST_SEPARATOR_GROUP(LIST_ROW_GROUP* parent);
    ~LIST_SEPARATOR_GROUP() override;

    // Separator `index`: its insertion point, the parent's first entry and
    // `index`.
    int32_t EntryIndex(int32_t index) const override;
    // "listpos", "INSERT_AT", "LISTMODEL" and "item" of separator `index`;
    // other atoms as any group.
    bool GetGroupProperty(uint32_t atom, int32_t index, VARIANT& out) override;
    // Passed on to the parent's viewer.
    void OnItemsChanged() override;

    // "INSERT_AT": one integer, a list of values or the integer values of
    // a list model; the table is sorted by key (equal keys keep their
    // order).
    void SetInsertionPoints(const VARIANT& value);
    void SetInsertionPoints(const std::vector<int32_t>& keys);
    const std::vector<SEPARATOR_ENTRY>& GetEntries() const { return entries_; }
    int32_t GetCurrent() const { return current_; }
    void SetCurrent(int32_t index) { current_ = index; }
    LIST_ROW_GROUP* GetParent() const { return parent_; }

private:
    LIST_ROW_GROUP* parent_;
    std::vector<SEPARATOR_ENTRY> entries_;
    int32_t current_ = -1;
};
