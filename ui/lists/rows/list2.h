// LIST2: the scrolling list's record: its row cursor, the geometry of its
// cells, the row sub-layer (a VECTOR_LAYER whose scroll model holds the
// scroll position in pixels) and the models the list publishes about its
// scroll state and pages. The element that draws and realises the rows
// builds on it.
//
// Two modes, by "SMOOTHSCROLLING": smooth, where the scroll position moves
// by pixels, and paged, where the view moves by whole pages of entries.
// Rows keep 16-bit coordinates inside the sub-layer; a scroll range wider
// than 0x8000 pixels is shown through a window of 0x4000-pixel blocks.
//
// Every handler that changes one of the index models runs under the
// update guard, so that a model callback does not feed back into the
// update that caused it. Main thread only.
//
// The list owns parts with their own state and logic, and forwards to
// them: the geometry and relayout (LIST2_LAYOUT), the page models and
// commands (LIST2_PAGING), the input focus (LIST2_FOCUS), the scroll watch,
// range arithmetic and scroll state (LIST2_SCROLLING), the realisation of
// the rows (LIST2_ROWS) over their pools (LIST2_ROW_POOLS), the selection
// settings and rules (LIST2_SELECTION) and the published models
// (LIST2_PUBLISHED). The parts that work on the list reach its state as
// its friends; what stays here is the element, its child tags and the
// selection's handlers.
#pragma once

#include "databind/ranged_int_model.h"
#include "databind/value_models.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/lists/rows/list2_focus.h"
#include "ui/lists/rows/list2_layout.h"
#include "ui/lists/rows/list2_paging.h"
#include "ui/lists/rows/list2_published.h"
#include "ui/lists/rows/list2_row_pools.h"
#include "ui/lists/rows/list2_rows.h"
#include "ui/lists/rows/list2_scrolling.h"
#include "ui/lists/rows/list2_selection_state.h"
#include "ui/lists/rows/list_row_cursor.h"
#include "ui/elements/common.h"
#include "ui/lists/rows/list_row_owner.h"
#include "ui/screen/input/focus_strategy.h"
#include "ui/screen/kvui_screen.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ELEMENT_GROUP;
class KVUI_INPUT;
class LIST_ROW_GROUP;
struct UI_EVENT;
class LAZY_MEMBER_NODE;
class VARIANT;
class VECTOR_LAYER;
class SCROLL_MODEL;

class LIST2 : public COMMON, public LIST_ROW_OWNER {
public:
    // Update guard codes.
    enum GUARD : int32_t {
        GUARD_NONE = 0,
        GUARD_CURRENT_INDEX = 1,
        GUARD_CURRENT_PAGE = 2,
        GUARD_SCROLL_STATE = 3,
        GUARD_FIRST_VISIBLE = 4,
        GUARD_SELECT_FROM_MODEL = 5,
        GUARD_MODEL_CONTENTS = 6,
    };
    // The layout flag a rebuild waits on (LIST2_LAYOUT).
    static constexpr uint16_t NEEDS_REBUILD = LIST2_LAYOUT::NEEDS_REBUILD;
    // Vertical alignment ("VALIGN").
    using VALIGN = LIST2_LAYOUT::VALIGN;
    static constexpr VALIGN VALIGN_TOP = LIST2_LAYOUT::VALIGN_TOP;
    static constexpr VALIGN VALIGN_CENTRE = LIST2_LAYOUT::VALIGN_CENTRE;
    static constexpr VALIGN VALIGN_BOTTOM = LIST2_LAYOUT::VALIGN_BOTTOM;
    static constexpr VALIGN VALIGN_BASELINE = LIST2_LAYOUT::VALIGN_BASELINE;
    // The large range window.
    static constexpr int32_t WIDE_RANGE = LIST2_SCROLLING::WIDE_RANGE;
    static constexpr int32_t BLOCK = LIST2_SCROLLING::BLOCK;

    // Makes the row sub-layer (held until the list dies; its animation
    // player runs on `timers`) and puts the pages into their empty form.
    // "interface"/"vga" doubles the pixel values of the attributes.
    // With an owner layer the sub-layer becomes one of its sub-layers.
    explicit LIST2(KVUI_LAYER* ownerLayer = nullptr, ANIMATION_TIMER_HOST& timers = MainThreadTimerHost());
    ~LIST2() override;
    LIST2(const LIST2&) = delete;
    LIST2& operator=(const LIST2&) = delete;

    // --- Rows and scrolling ---
    LIST_ROW_CURSOR& GetCursor() { return cursor_; }
    VECTOR_LAYER& GetSublayer() const { return *layer_; }
    SCROLL_MODEL& GetScrollModel() const;
    // The offset normalised against the scroll range, then SeekOffset.
    LIST_ROW_POSITION SeekRow(int32_t offset) { return scrolling_.SeekRow(offset); }
    int32_t NormalizeScrollPosition(int32_t offset) { return scrolling_.NormalizeScrollPosition(offset); }
    // Sets the scroll range for rows of `contentHeight` pixels; false when
    // it did not change.
    bool SetContentExtent(int32_t contentHeight) { return layout_.SetContentExtent(contentHeight); }
    // The scroll state (see LIST2_SCROLLING).
    void UpdateScrollState() { scrolling_.UpdateScrollState(); }
    void KeepSelectionOnScreen() { scrolling_.KeepSelectionOnScreen(); }
    // The element's height when it has one, else cell height x rows.
    int32_t PageHeight() const { return layout_.PageHeight(); }
    bool IsItemInView(int32_t entry) { return scrolling_.IsItemInView(entry); }
    bool IsEntryFullyVisible(int32_t entry) { return scrolling_.IsEntryFullyVisible(entry); }

    // --- Layout (LIST2_LAYOUT) ---
    // The eight layout attributes: "COL", "ROW", "CELLW", "CELLH",
    // "FILL_VERTICAL", "EXTRA_SCROLL", "CONTENT_TOP" and "CIRCULAR"; false
    // for any other atom.
    bool ApplyLayoutAttribute(uint32_t atom, const VARIANT& value) { return layout_.ApplyLayoutAttribute(atom, value); }
    void SetColumns(const VARIANT& value) { layout_.SetColumns(value); }
    void SetRows(const VARIANT& value) { layout_.SetRows(value); }
    void SetCellWidthAttribute(const VARIANT& value) { layout_.SetCellWidthAttribute(value); }
    void SetCellHeightAttribute(const VARIANT& value) { layout_.SetCellHeightAttribute(value); }
    void SetFillVertical(bool on) { layout_.SetFillVertical(on); }
    void SetExtraScroll(const VARIANT& value) { layout_.SetExtraScroll(value); }
    void SetCircular(bool on) { layout_.SetCircular(on); }
    void SetContentTopAttribute(const VARIANT& value) { layout_.SetContentTopAttribute(value); }
    void SetContentTop(const VARIANT& value) { layout_.SetContentTop(value); }
    bool Relayout(bool force) { return layout_.Relayout(force); }
    void UpdateItemsPerRow() { layout_.UpdateItemsPerRow(); }
    void UpdatePageCount() { paging_.UpdatePageCount(); }
    // page_counter in smooth mode.
    void UpdatePageCounter() { paging_.UpdatePageCounter(); }
    void RequestRebuild() { layout_.RequestRebuild(); }
    // The element's size, passed on to the sub-layer.
    void SetListSize(int32_t width, int32_t height) { layout_.SetListSize(width, height); }
    void OnListResized(bool widthChanged, bool heightChanged) { layout_.OnListResized(widthChanged, heightChanged); }
    void MoveTo(int32_t x, int32_t y, int32_t originX, int32_t originY) { layout_.MoveTo(x, y, originX, originY); }
    using LAYOUT_RECT = LIST2_LAYOUT::LAYOUT_RECT;
    LAYOUT_RECT GetListLayoutRect(bool inOwnSublayer) const { return layout_.GetListLayoutRect(inOwnSublayer); }
    // The parts, for the list's own tests and tools.
    LIST2_LAYOUT& Layout() { return layout_; }
    LIST2_PAGING& Paging() { return paging_; }
    LIST2_SCROLLING& Scrolling() { return scrolling_; }

    // --- Pages (LIST2_PAGING) ---
    void OnCurrentPageChanged() { paging_.OnCurrentPageChanged(); }
    void UpdatePageNumbers() { paging_.UpdatePageNumbers(); }
    void InitEmptyListCounters() { paging_.InitEmptyListCounters(); }
    // Forgets the once-read empty page settings (tests).
    static void ResetEmptyPageSettings() { LIST2_PUBLISHED::ResetEmptyPageSettings(); }

    // --- Element ---
    // "__len"/"size", "COL", "ROW", the three setting bits, "LISTMODEL",
    // "SUBLAYER", "autopage" and the animation player's id; else COMMON.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // The list's attributes; anything else goes to COMMON.
    bool SetProperty(uint32_t member, const VARIANT& value) override;
    // move_focus, GOTOSELECTION, get_list_item, set_drag_source,
    // drag_target_change, nextpage, prevpage and scroll_to_index.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;
    // The member node: the 18 published models, made on first lookup.
    IMODEL* GetModel() override;
    const char* GetClassName() override { return "LIST2"; }
    void Animate(int32_t /*steps*/) override {}
    // Subscribes the list's bindings; a visible list activates, a hidden
    // one hides its sub-layer.
    void SubscribeBindings() override;
    // Hides the sub-layer, detaches the groups, stops the player and
    // releases the element groups.
    void UnsubscribeBindings() override;
    // Activates when shown, deactivates when hidden, then the base.
    void DropFocusIfUnavailable() override;
    // Realises the rows of a visible list, then frees the unused ones.
    void UpdateFocusHighlight() override;
    // Drags over the list: the end resets the drag source and gap, leaving
    // drops an unconfirmed gap, entering at the gap confirms it; then the
    // element's own handling.
    void HandleEvent(UI_EVENT& event) override;
    // The entry under a point of the list's box, -1 when none.
    int32_t EntryAtPoint(int32_t localX, int32_t localY);
    bool IsGapConfirmed() const { return selection_.IsGapConfirmed(); }
    // The laid-out box, without the drawing offset.
    bool HitTest(int32_t x, int32_t y) override;
    void OnMoved(int32_t dx, int32_t dy, bool noFollow) override;
    void OnResized(int32_t dw, int32_t dh) override;
    // The list shows: the groups attach, a full content change runs, the
    // selection is brought on screen with STARTSELECTIONONSCREEN and the
    // sub-layer shows.
    void Activate();
    // The sub-layer hides, the groups detach, the player stops and the
    // element groups are released.
    void Deactivate();
    bool IsActive() const { return active_; }

    // --- Child tags (list2_definitions.cpp) ---
    // "CONTENT" and "LISTMODEL" nodes of the list's own layer.
    bool ConsumeChildNode(ELEMENT_BUILD_CONTEXT& context, PARSE_NODE& node) override;
    // "H" of a "CONTENT" node as the content top.
    void ApplyContent(PARSE_NODE& node);
    // A new row group with the node's attributes and its separators'.
    void AddRowGroupDefinition(KVUI_NAMESPACE* space, PARSE_NODE& node);
    bool IsContentApplied() const { return contentApplied_; }
    // A restyling pass: "CONTENT" once applied is applied again, and each
    // row group and separator takes the style of its description.
    void ReapplyStyles(STYLE_REAPPLIER& styles) override;
    // Detaches and unbinds the row groups, forgets their model paths, then
    // unsubscribes and removes the list's own bindings.
    void RemoveAllBindings() override;

    // --- Rows (LIST2_ROWS) ---
    using ROW_MAKER = LIST2_ROWS::ROW_MAKER;
    void SetRowMaker(ROW_MAKER maker) { rows_.SetRowMaker(std::move(maker)); }
    void RealiseRows(bool force) { rows_.RealiseRows(force); }
    ELEMENT_GROUP* GetRowElementGroup(const LIST_ROW_POSITION& position, bool empty, bool lookupOnly) {
        return rows_.GetRowElementGroup(position, empty, lookupOnly);
    }
    ELEMENT_GROUP* GetEntryElementGroup(int32_t entry, bool lookupOnly) { return rows_.GetEntryElementGroup(entry, lookupOnly); }
    uint32_t TemplateForRow(const LIST_ROW_POSITION& position) { return rows_.TemplateForRow(position); }
    ELEMENT_GROUP* CreateRowGroup(uint32_t templateAtom, int32_t cell, LIST_ROW_GROUP& rowGroup) {
        return rows_.CreateRowGroup(templateAtom, cell, rowGroup);
    }
    void ClearRows() { rows_.ClearRows(); }
    void ReleaseRowGroups() { rows_.ReleaseRowGroups(); }
    void RefreshRows(int32_t source, int32_t gap, bool now) { rows_.RefreshRows(source, gap, now); }
    void UpdateRowGeometry(LIST_ROW_GROUP* group, int32_t change) { rows_.UpdateRowGeometry(group, change); }
    void PurgeUnusedRows() { rows_.PurgeUnusedRows(); }
    void TrimRowGroups() { rows_.TrimRowGroups(); }
    void RequestTrim() { rows_.Pools().RequestTrim(); }
    bool IsTrimRequested() const { return rows_.Pools().IsTrimRequested(); }
    int32_t GetPoolCount() const { return rows_.Pools().GetPoolCount(); }
    int32_t GetPoolLength(int32_t pool) const { return rows_.Pools().GetPoolLength(pool); }
    ELEMENT_GROUP* GetPoolGroup(int32_t pool, int32_t slot) const { return rows_.Pools().GetPoolGroup(pool, slot); }
    // The model index a pooled group is bound to, -1 when none.
    int32_t GetBoundIndex(const ELEMENT_GROUP* group) const { return rows_.Pools().GetBoundIndex(group); }
    // Rebinds made so far (each one a rebuild of an element group for an item).
    int32_t GetRebindCount() const { return rows_.Pools().GetRebindCount(); }
    ELEMENT_GROUP* GetSelectedGroup() const { return rows_.Pools().GetSelectedGroup(); }
    bool IsDirty() const { return rows_.IsDirty(); }
    // The groups realised at the rows of the page, top first: {group, entry,
    // empty row}.
    using SHOWN_ROW = LIST2_ROW_POOLS::SHOWN_ROW;
    const std::vector<SHOWN_ROW>& GetShownRows() const { return rows_.Pools().ShownRows(); }
    // The pool slot of a group, -1 when it is not pooled.
    int32_t GetPoolSlot(const ELEMENT_GROUP* group) const { return rows_.Pools().GetPoolSlot(group); }
    LIST2_ROWS& Rows() { return rows_; }

    // --- The operations scroll bars and key navigation use ---
    // The focus to the entry's row (see LIST2_FOCUS).
    virtual bool MoveFocusToEntry(int32_t entry, int32_t key) { return focus_.MoveFocusToEntry(entry, key); }
    // current_index = offset + first_visible_index (the offset alone in
    // smooth mode with TRAPFOCUS).
    virtual void SelectVisible(int32_t offset);
    // current_page = page (valid); a page change forgets the focused entry.
    virtual void GoToPage(int32_t page) { paging_.GoToPage(page); }
    virtual int32_t GetFocusedEntry() { return focus_.GetFocusedRow(); }
    // Smooth: the range of current_index; paged: the visible entries.
    virtual int32_t GetFirstIndex();
    virtual int32_t GetLastIndex();
    virtual int32_t GetLastPage() { return CurrentPage().GetMax(); }
    // -1 when current_page is not valid.
    virtual int32_t GetCurrentPage() { return CurrentPage().IsValid() ? CurrentPage().Get() : -1; }

    // --- Selection and paging (list2_selection.cpp) ---
    void OnCurrentIndexChanged();
    void OnFirstVisibleIndexChanged();
    void NextPage() { paging_.NextPage(); }
    void PrevPage() { paging_.PrevPage(); }
    // "step_down" and "step_up".
    void StepDown();
    void StepUp();
    void ScrollToEntry(int32_t entry, bool animate, bool force) { scrolling_.ScrollToEntry(entry, animate, force); }
    void SetDragSource(int32_t entry);
    void SetDropTarget(int32_t entry);
    // Item value, list model (none on a separator row) and model index of
    // an entry; false (none, none, -1) for an invalid one.
    bool GetListItem(int32_t entry, VARIANT& value, VARIANT& model, int32_t& index);
    bool IsCyclic() const { return cyclic_; }
    bool IsCircular() const { return layout_.IsCircular(); }
    int32_t GetStopPolicy() const { return stopPolicy_; }
    bool HasStopPolicyExtra() const { return stopPolicyExtra_; }
    // "STOP_POLICY" 3: a scroll comes to rest as with 1, and a focus moved
    // to a row of a smooth list scrolls that row into the middle of the
    // page (as far as the scroll range allows).
    bool CentresFocus() const { return stopPolicyExtra_; }
    bool KeepsSelectionOnScreen() const { return selection_.KeepsOnScreen(); }
    bool KeepsSelectionPosition() const { return selection_.KeepsPosition(); }
    int32_t GetTrapFocus() const { return focus_.GetTrapFocus(); }

    // --- Scroll reaction (LIST2_SCROLLING) ---
    // The row sub-layer's player listener.
    static void OnScrollChanged(LIST2* list, int32_t state, int32_t /*delta*/, uint8_t /*parameter*/) {
        list->scrolling_.OnPlayerState(state);
    }
    bool SnapToRow() { return scrolling_.SnapToRow(); }
    bool IsAutoFocusSuspended() const { return scrolling_.IsAutoFocusSuspended(); }

    // --- Focus (LIST2_FOCUS) ---
    bool MoveFocusByScroll(int32_t target, int32_t offset) { return focus_.MoveFocusByScroll(target, offset); }
    bool HandleDirectionKey(COMMON* from, int32_t direction) { return focus_.HandleDirectionKey(from, direction); }
    void UpdateOrientationListeners() { focus_.UpdateOrientationListeners(); }
    bool HasOrientationListeners() const { return focus_.HasOrientationListeners(); }
    bool IsFocusTaker() const { return focus_.IsFocusTaker(); }
    void SetGainFocus(bool on) { focus_.SetGainFocus(on); }
    bool ContainsObject(DYNAMIC_OBJECT* object) const { return focus_.ContainsObject(object); }
    int32_t EntryOfObject(DYNAMIC_OBJECT* object) const { return focus_.EntryOfObject(object); }
    LIST2_FOCUS& Focus() { return focus_; }

    // --- LIST_ROW_OWNER ---
    int32_t GetListCellHeight() const override { return layout_.GetCellHeight(); }
    void RequestRelayout() override { layout_.RequestRelayout(); }
    void OnModelItemsChanged(int32_t first, int32_t last) override;
    void SelectFromModel(int32_t entry) override;

    // --- Settings ---
    // Whether the list shows: its scroll state follows the scroll model
    // only then. The element sets it when it activates or hides.
    void SetListVisible(bool visible) { visible_ = visible; }
    bool IsListVisible() const { return visible_; }
    void SetSmoothScrolling(bool on) { smooth_ = on; }
    bool IsSmoothScrolling() const { return smooth_; }
    void SetCyclic(bool on) { cyclic_ = on; }
    void SetKeepSelectionOnScreen(bool on) { selection_.SetKeepOnScreen(on); }
    void SetVerticalAlignment(VALIGN align) { layout_.SetVerticalAlignment(align); }
    void SetLayoutListener(std::function<void()> listener) { layout_.SetLayoutListener(std::move(listener)); }
    bool IsRelayoutRequested() const { return layout_.IsRelayoutRequested(); }

    // --- Geometry (LIST2_LAYOUT) ---
    int32_t GetWidth() const { return layout_.GetWidth(); }
    int32_t GetHeight() const { return layout_.GetHeight(); }
    int32_t GetRows() const { return layout_.GetRows(); }
    int32_t GetColumns() const { return layout_.GetColumns(); }
    int32_t GetItemsPerRow() const { return layout_.GetItemsPerRow(); }
    int32_t GetRowSlots() const { return layout_.GetRowSlots(); }
    int32_t GetCellHeight() const { return layout_.GetCellHeight(); }
    int32_t GetContentTop() const { return layout_.GetContentTop(); }
    int32_t GetExtraScroll() const { return layout_.GetExtraScroll(); }
    int32_t GetFocusedRow() const { return focus_.GetFocusedRow(); }
    void SetFocusedRow(int32_t row) { focus_.SetFocusedRow(row); }
    int32_t GetGuard() const { return guard_; }

    // --- Published models ---
    RANGED_INT_MODEL& CurrentIndex() { return published_.CurrentIndex(); }
    RANGED_INT_MODEL& CurrentPage() { return published_.CurrentPage(); }
    INT_VALUE_MODEL& FirstVisibleIndex() { return published_.FirstVisibleIndex(); }
    INT_VALUE_MODEL& LastVisibleIndex() { return published_.LastVisibleIndex(); }
    INT_VALUE_MODEL& PageNumber() { return published_.PageNumber(); }
    INT_VALUE_MODEL& PageCount() { return published_.PageCount(); }
    BOOL_VALUE_MODEL& PrevPageValid() { return published_.PrevPageValid(); }
    BOOL_VALUE_MODEL& NextPageValid() { return published_.NextPageValid(); }
    BOOL_VALUE_MODEL& StepUpValid() { return published_.StepUpValid(); }
    BOOL_VALUE_MODEL& StepDownValid() { return published_.StepDownValid(); }
    WSTRING_VALUE_MODEL& PageCounter() { return published_.PageCounter(); }

private:
    friend class LIST2_LAYOUT;
    friend class LIST2_PAGING;
    friend class LIST2_FOCUS;
    friend class LIST2_SCROLLING;
    friend class LIST2_ROWS;
    class GUARD_SCOPE;
    // The list's size from the element's box, then the sub-layer's place.
    void FollowElementBox();
    // The sub-layer at the element's place through the owner's scroll.
    void PlaceSublayer();
    // Splits a "+" text into its names.
    static std::vector<CSTRING> SplitNames(const VARIANT& value);
    void SetListModels(const VARIANT& value);
    void SetElementTemplates(const VARIANT& value);
    void SetStyleModels(const VARIANT& value);
    // has next item / has previous item.
    void UpdateStepValidity();
    // Tells every row group its part of the visible entries.
    void NotifyVisibleRanges();
    int32_t ItemsPerPage() const { return layout_.ItemsPerPage(); }

    // The animation player's listener: while the sub-layer scrolls, the
    // focused entry follows the row that holds the focus.
    static void OnScrollAnimation(LIST2* list, int32_t state, int32_t delta, uint8_t parameter);

    LIST_ROW_CURSOR cursor_;
    HELD_OBJECT<VECTOR_LAYER> layer_;
    // Geometry.
    LIST2_LAYOUT layout_;
    LIST2_PAGING paging_;
    LIST2_FOCUS focus_;
    // Settings.
    bool visible_ = false;
    bool smooth_ = false;
    bool cyclic_ = false;
    int32_t guard_ = GUARD_NONE;
    // The published models and member node.
    LIST2_PUBLISHED published_;
    LIST2_SCROLLING scrolling_;
    // Element settings.
    LIST2_SELECTION selection_;
    bool focusSelects_ = false;
    bool stopPolicyExtra_ = false;
    bool active_ = false;
    bool contentApplied_ = false;
    PARSE_NODE* contentNode_ = nullptr;   // borrowed from the description
    int32_t stopPolicy_ = 0;
    bool keepRows_ = false;   // a scroll that leaves the realised rows alone
    // Rows.
    LIST2_ROWS rows_;
};
