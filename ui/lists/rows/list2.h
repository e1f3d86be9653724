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
// The list owns parts with their own state: the row pools
// (LIST2_ROW_POOLS), the scroll watch and range arithmetic
// (LIST2_SCROLLING), the selection settings and rules (LIST2_SELECTION)
// and the published models (LIST2_PUBLISHED); it forwards to them.
#pragma once

#include "databind/ranged_int_model.h"
#include "databind/value_models.h"
#include "ui/elements/animation/animation_player.h"
#include "ui/lists/rows/list2_layout.h"
#include "ui/lists/rows/list2_paging.h"
#include "ui/lists/rows/list2_published.h"
#include "ui/lists/rows/list2_row_pools.h"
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
    // Layout flags (LIST2_LAYOUT).
    static constexpr uint16_t CELLW_GIVEN = LIST2_LAYOUT::CELLW_GIVEN;
    static constexpr uint16_t CELLW_RATIO = LIST2_LAYOUT::CELLW_RATIO;
    static constexpr uint16_t CELLH_GIVEN = LIST2_LAYOUT::CELLH_GIVEN;
    static constexpr uint16_t CELLH_RATIO = LIST2_LAYOUT::CELLH_RATIO;
    static constexpr uint16_t ROW_EXPLICIT = LIST2_LAYOUT::ROW_EXPLICIT;
    static constexpr uint16_t COL_EXPLICIT = LIST2_LAYOUT::COL_EXPLICIT;
    static constexpr uint16_t NEEDS_REBUILD = LIST2_LAYOUT::NEEDS_REBUILD;
    static constexpr uint16_t CONTENT_TOP_FRACTION = LIST2_LAYOUT::CONTENT_TOP_FRACTION;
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
    LIST_ROW_POSITION SeekRow(int32_t offset);
    // A cyclic range moves the offset by one period when it lies outside;
    // else it is clamped into the range.
    int32_t NormalizeScrollPosition(int32_t offset);
    // Sets the scroll range for rows of `contentHeight` pixels; false when
    // it did not change.
    bool SetContentExtent(int32_t contentHeight) { return layout_.SetContentExtent(contentHeight); }
    // The scroll model's change callback: the visible entries, the page
    // availability, the selection kept on screen and the current page.
    // Nothing while the list is not visible.
    void UpdateScrollState();
    // With KEEPSELECTIONONSCREEN, a current index outside the rows the page
    // shows whole moves to the first of them (the last when the rows last
    // moved backward).
    void KeepSelectionOnScreen();
    // The element's height when it has one, else cell height x rows.
    int32_t PageHeight() const { return layout_.PageHeight(); }
    bool IsItemInView(int32_t entry);
    bool IsEntryFullyVisible(int32_t entry);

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
    LIST2_LAYOUT& Layout() { return layout_; }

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

    // --- Rows (list2_rows.cpp) ---
    // Makes the element group of a template for a row group; by default the
    // screen's element template instantiated in the sub-layer.
    using ROW_MAKER = std::function<ELEMENT_GROUP*(uint32_t templateAtom, LIST_ROW_GROUP& group)>;
    void SetRowMaker(ROW_MAKER maker) { rowMaker_ = std::move(maker); }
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
    // Takes out every group with the drop mark, from the last pool to the
    // first and each pool from its end: the slot is emptied (and forgets
    // being the selected group), trailing empty slots go, a pool left with
    // none goes.
    void TrimRowGroups();
    void RequestTrim() { rowPools_.RequestTrim(); }
    bool IsTrimRequested() const { return rowPools_.IsTrimRequested(); }
    int32_t GetPoolCount() const { return rowPools_.GetPoolCount(); }
    int32_t GetPoolLength(int32_t pool) const { return rowPools_.GetPoolLength(pool); }
    ELEMENT_GROUP* GetPoolGroup(int32_t pool, int32_t slot) const { return rowPools_.GetPoolGroup(pool, slot); }
    // The model index a pooled group is bound to, -1 when none.
    int32_t GetBoundIndex(const ELEMENT_GROUP* group) const { return rowPools_.GetBoundIndex(group); }
    // Rebinds made so far (each one a rebuild of an element group for an item).
    int32_t GetRebindCount() const { return rowPools_.GetRebindCount(); }
    ELEMENT_GROUP* GetSelectedGroup() const { return rowPools_.GetSelectedGroup(); }
    bool IsDirty() const { return dirty_; }
    // The groups realised at the rows of the page, top first: {group, entry,
    // empty row}.
    using SHOWN_ROW = LIST2_ROW_POOLS::SHOWN_ROW;
    const std::vector<SHOWN_ROW>& GetShownRows() const { return rowPools_.ShownRows(); }
    // The pool slot of a group, -1 when it is not pooled.
    int32_t GetPoolSlot(const ELEMENT_GROUP* group) const { return rowPools_.GetPoolSlot(group); }

    // --- The operations scroll bars and key navigation use ---
    // Gives the focus to the entry's row (scrolled to and realised when it
    // is not); the key's direction (0 none) guides the pick inside the row.
    // The focused entry succeeds at once; false when no element of the row
    // takes the focus, the scroll and the focused entry left as they were.
    virtual bool MoveFocusToEntry(int32_t entry, int32_t key);
    // current_index = offset + first_visible_index (the offset alone in
    // smooth mode with TRAPFOCUS).
    virtual void SelectVisible(int32_t offset);
    // current_page = page (valid); a page change forgets the focused entry.
    virtual void GoToPage(int32_t page) { paging_.GoToPage(page); }
    virtual int32_t GetFocusedEntry() { return focusedRow_; }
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
    // Scrolls the entry's row into view: a row already on the page stays
    // unless forced; else it is centred (at the top with KEEP_SELECTION_POS)
    // and, with a STOP_POLICY, moved on to the start of the next row.
    void ScrollToEntry(int32_t entry, bool animate, bool force);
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
    int32_t GetTrapFocus() const { return trapFocus_; }

    // --- Scroll reaction (list2_scroll.cpp) ---
    // The row sub-layer's player listener: while a scroll runs the
    // dispatcher's automatic focus is off; when it has stopped the focus
    // comes back on and, with a STOP_POLICY, the list settles on a row; at
    // rest, a list holding the focus keeps its selection on screen.
    static void OnScrollChanged(LIST2* list, int32_t state, int32_t delta, uint8_t parameter);
    // With a STOP_POLICY and the scroll position inside a row: a
    // CONSTANT_PACE_STEP at SCROLLSPEED ms per pixel to the row boundary
    // the policy picks. False when it stays.
    bool SnapToRow();
    bool IsAutoFocusSuspended() const { return scrolling_.IsAutoFocusSuspended(); }

    // --- Focus (list2_focus.cpp) ---
    // After a page scroll to `target`: a row visible there (first the one
    // `offset` pixels below the target, then the others from the top,
    // each from the focused entry's column outwards) takes the focus; the
    // scroll value stays. False when none did (the focused entry stays).
    bool MoveFocusByScroll(int32_t target, int32_t offset);
    // A direction key (1 left, 2 right, 3 up, 4 down) the dispatcher's
    // search found no element for: steps by one entry (1, 2) or a row
    // (3, 4) until an entry takes the focus, wrapping once for a cyclic or
    // circular list. Only while the focus is in the list or GAIN_FOCUS.
    bool HandleDirectionKey(COMMON* from, int32_t direction);
    // The listeners of the orientation change while the list shows and
    // KEEP_FIRST_VISIBLE is set.
    void UpdateOrientationListeners();
    bool HasOrientationListeners() const { return orientationInput_ != nullptr; }
    // In the dispatcher's list of objects offered the direction keys.
    bool IsFocusTaker() const { return focusTakerInput_ != nullptr; }
    void SetGainFocus(bool on);
    // Whether the object lies in the list's rows.
    bool ContainsObject(DYNAMIC_OBJECT* object) const;
    // The entry whose shown row holds the object, -1 when none.
    int32_t EntryOfObject(DYNAMIC_OBJECT* object) const;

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
    uint16_t GetLayoutFlags() const { return layout_.GetLayoutFlags(); }
    int32_t GetFocusedRow() const { return focusedRow_; }
    void SetFocusedRow(int32_t row) { focusedRow_ = row; }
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
    class GUARD_SCOPE;
    class NAVIGATION;
    class ROW_SCOPE;
    // The list's size from the element's box, then the sub-layer's place.
    void FollowElementBox();
    // The sub-layer at the element's place through the owner's scroll.
    void PlaceSublayer();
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

    // Focus (list2_focus.cpp).
    static KVUI_INPUT* CurrentInput();
    // The dispatcher is the one of the running screen still.
    static bool InputStillRuns(KVUI_INPUT* input);
    void AddFocusListeners();
    void RemoveFocusListeners();
    void JoinFocusTakers();
    void LeaveFocusTakers();
    // The strategy's pick among the group's focus-taking elements gets the
    // focus; true when it has it.
    bool FocusGroup(ELEMENT_GROUP& group, int32_t key);
    // The scroll value that shows the row in the middle of the page.
    int32_t CentredFocusTarget(const LIST_ROW_POSITION& row);
    // The next entry from `from` in the key's direction that takes the
    // focus, within the first and last index.
    bool StepFocus(int32_t from, int32_t key, bool wrap);
    // A page scroll to `target` takes the focus along when a row has it.
    void FocusWithPage(int32_t target);
    void OnRowFocus(UI_EVENT& event);
    void OnRowFocusOut(UI_EVENT& event);
    // The animation player's listener: while the sub-layer scrolls, the
    // focused entry follows the row that holds the focus.
    static void OnScrollAnimation(LIST2* list, int32_t state, int32_t delta, uint8_t parameter);
    // The focused entry becomes the one whose row holds the focused element;
    // once the scroll has `ended`, a focus left on a row scrolled off the
    // page, or lost with its row, moves to the row of the page nearest to
    // where it was.
    void FollowFocusedRow(bool ended);
    void OnOrientationBegin(UI_EVENT& event);
    void OnOrientationEnded(UI_EVENT& event);

    void RefreshSmoothPageValidity() { paging_.RefreshSmoothPageValidity(); }
    // Moves the 16-bit coordinate window of the sub-layer.
    void MoveWindow(int32_t value, int32_t page);

    LIST_ROW_CURSOR cursor_;
    HELD_OBJECT<VECTOR_LAYER> layer_;
    // Geometry.
    LIST2_LAYOUT layout_;
    LIST2_PAGING paging_;
    // Settings.
    bool visible_ = false;
    bool smooth_ = false;
    bool cyclic_ = false;
    int32_t guard_ = GUARD_NONE;
    int32_t focusedRow_ = -1;
    // The published models and member node.
    LIST2_PUBLISHED published_;
    LIST2_SCROLLING scrolling_;
    // Element settings.
    LIST2_SELECTION selection_;
    bool keepFirstVisible_ = true;
    bool orderedControls_ = false;
    bool fillWithEmpty_ = false;
    bool focusSelects_ = false;
    bool gainFocus_ = false;
    bool smoothFocus_ = false;
    bool stopPolicyExtra_ = false;
    bool active_ = false;
    bool contentApplied_ = false;
    PARSE_NODE* contentNode_ = nullptr;   // borrowed from the description
    bool dirty_ = true;
    int32_t trapFocus_ = 0;
    int32_t stopPolicy_ = 0;
    uint32_t emptyTemplate_ = 0;
    int32_t savedFirstVisible_ = -1;
    std::unique_ptr<NAVIGATION> navigation_;
    KVUI_INPUT* focusInput_ = nullptr;         // where the row focus listeners are
    KVUI_INPUT* focusTakerInput_ = nullptr;    // where the navigation is offered keys
    KVUI_INPUT* orientationInput_ = nullptr;   // where the orientation listeners are
    DYNAMIC_OBJECT* orientationTarget_ = nullptr;
    bool keepRows_ = false;   // a scroll that leaves the realised rows alone
    // Rows.
    ROW_MAKER rowMaker_;
    LIST2_ROW_POOLS rowPools_;
};

// What the dispatcher offers a focus move that found no element: the
// list's direction keys.
class LIST2::NAVIGATION : public FOCUS_MOVE_FALLBACK {
public:
    explicit NAVIGATION(LIST2* list) : list_(list) {}
    bool OfferFocusMove(COMMON* from, int32_t direction) override { return list_->HandleDirectionKey(from, direction); }

private:
    LIST2* list_;
};
