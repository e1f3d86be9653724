// LIST2 as an element of the UI description: its attributes, property
// answers, methods, published members, activation and its tag.
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/implementation_registry.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/accessor_models.h"
#include "databind/call_model.h"
#include "databind/ilist_model.h"
#include "databind/lazy_member_node.h"
#include "databind/member_table.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/director_phase.h"
#include "ui/binding/member_model.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/element_type_table.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/lists/rows/model_ref_list.h"
#include "ui/lists/rows/row_group_atoms.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <cstring>
#include <new>
#include <string>

namespace {

// The id other elements ask for the list's animation player with.
constexpr uint32_t PLAYER_PROPERTY = 0xC0524F4C;
// The error answer of a method called with arguments of the wrong kind.
constexpr int32_t WRONG_ARGUMENTS = -7;

// One value per attribute, property or method name, so the handlers below compare numbers instead
// of text. Dragging has two pairs: SET_DRAG_SOURCE is the attribute, set_drag_source the method,
// and DRAG_TARGET_CHANGE is paired in the same way.
struct LIST2_ATOMS {
    uint32_t trapFocus, gainFocus, smoothFocus, focusSelects;
    uint32_t alpha, scrollSpeed, acceleration, smoothPageing, inheritLayerAlpha, autopage;
    uint32_t showSelection, cyclic, keepSelection, startSelection, keepFirstVisible, selectionPos;
    uint32_t orderedControls, elementTemplate, smoothScrolling, stopPolicy, setDragSource, dragTargetChange;
    uint32_t fillWithEmpty, emptyTemplate, templateType, reversed, listModel, styleListModel;
    uint32_t length, size, col, row, sublayer;
    uint32_t moveFocus, goToSelection, getListItem, setDragSourceCall, dragTargetChangeCall, nextPage, prevPage,
        scrollToIndex;
};

// The table is built by the first call and then shared by all lists. A new member needs its own
// line here; without one it stays 0 from the empty initialiser.
const LIST2_ATOMS& Atoms() {
    static const LIST2_ATOMS atoms = [] {
        ATOM_TABLE* table = GetGlobalAtomTable();
        auto atom = [table](const char* name) { return table->Intern(name, false); };
        LIST2_ATOMS a{};
        a.trapFocus = atom("TRAPFOCUS");
        a.gainFocus = atom("GAIN_FOCUS");
        a.smoothFocus = atom("SMOOTHFOCUS");
        a.focusSelects = atom("FOCUSSELECTS");
        a.alpha = atom("ALPHA");
        a.scrollSpeed = atom("SCROLLSPEED");
        a.acceleration = atom("ACCELERATION");
        a.smoothPageing = atom("SMOOTHPAGEING");
        a.inheritLayerAlpha = atom("INHERIT_LAYER_ALPHA");
        a.autopage = atom("autopage");
        a.showSelection = atom("SHOWSELECTION");
        a.cyclic = atom("CYCLIC");
        a.keepSelection = atom("KEEPSELECTIONONSCREEN");
        a.startSelection = atom("STARTSELECTIONONSCREEN");
        a.keepFirstVisible = atom("KEEP_FIRST_VISIBLE");
        a.selectionPos = atom("SELECTIONONSCREENPOS");
        a.orderedControls = atom("ORDEREDCONTROLS");
        a.elementTemplate = atom("ELEMENT_TEMPLATE");
        a.smoothScrolling = atom("SMOOTHSCROLLING");
        a.stopPolicy = atom("STOP_POLICY");
        a.setDragSource = atom("SET_DRAG_SOURCE");
        a.dragTargetChange = atom("DRAG_TARGET_CHANGE");
        a.fillWithEmpty = atom("FILL_WITH_EMPTY");
        a.emptyTemplate = atom("EMPTY_TEMPLATE");
        a.templateType = atom("TEMPLATE_TYPE_MODEL");
        a.reversed = atom("REVERSED");
        a.listModel = atom("LISTMODEL");
        a.styleListModel = atom("STYLELISTMODEL");
        a.length = atom("__len");
        a.size = atom("size");
        a.col = atom("COL");
        a.row = atom("ROW");
        a.sublayer = atom("SUBLAYER");
        a.moveFocus = atom("move_focus");
        a.goToSelection = atom("GOTOSELECTION");
        a.getListItem = atom("get_list_item");
        a.setDragSourceCall = atom("set_drag_source");
        a.dragTargetChangeCall = atom("drag_target_change");
        a.nextPage = atom("nextpage");
        a.prevPage = atom("prevpage");
        a.scrollToIndex = atom("scroll_to_index");
        return a;
    }();
    return atoms;
}

bool IsInt(const VARIANT& value) { return value.GetType() == VT_INT || value.GetType() == VT_INT64; }

// An attribute that a bare name turns on.
bool OnUnlessFalse(const VARIANT& value) { return value.GetType() == VT_NIL || value.ToBool(); }

// An int, or -1 for none or any other kind.
int32_t EntryArgument(const VARIANT& value) { return IsInt(value) ? value.AsInt() : -1; }

// --- The tag ---

DYNAMIC_OBJECT* CreateList2Element(KVUI_LAYER& layer, uint32_t /*type*/) { return new (std::nothrow) LIST2(&layer); }

// The names the list's descriptions use. A description names only
// attributes whose atoms exist when it is read.
const char* const kDescriptionNames[] = {
    "TRAPFOCUS", "GAIN_FOCUS", "SMOOTHFOCUS", "FOCUSSELECTS", "SCROLLSPEED", "ACCELERATION", "SMOOTHPAGEING",
    "INHERIT_LAYER_ALPHA", "autopage", "COL", "ROW", "CELLW", "CELLH", "CONTENT_TOP", "EXTRA_SCROLL",
    "FILL_VERTICAL", "CIRCULAR", "SHOWSELECTION", "CYCLIC", "KEEPSELECTIONONSCREEN", "STARTSELECTIONONSCREEN",
    "KEEP_FIRST_VISIBLE", "SELECTIONONSCREENPOS", "ORDEREDCONTROLS", "ELEMENT_TEMPLATE", "SMOOTHSCROLLING",
    "STOP_POLICY", "SET_DRAG_SOURCE", "DRAG_TARGET_CHANGE", "FILL_WITH_EMPTY", "EMPTY_TEMPLATE",
    "TEMPLATE_TYPE_MODEL", "REVERSED", "LISTMODEL", "STYLELISTMODEL", "VISIBLE", "INSERT_AT",
    "ALLOW_SEPARATOR_IF_EMPTY", "SEPARATOR", "CONTENT", "listpos", "item", "_vlist", "_list", "_index", "_style",
};

// The returned atoms are dropped, because what counts is that the names are in the table. Atoms()
// looks its own names up separately, on first use.
void EnterList2Words(void* /*argument*/) {
    for (const char* name : kDescriptionNames) GetGlobalAtomTable()->Intern(name, false);
}

// Before the UI's files are read.
HOOK_REGISTRATION g_list2TypeHook(PHASE_PREPARE_FOR_UI, &EnterList2Words, nullptr, 100);

// Ties the tag name to its creator. The creator uses the non-throwing new, so it answers null when
// there is no memory for the list.
ELEMENT_TYPE_ENTRY g_list2Entry("LIST2", &CreateList2Element);

}  // namespace

IMODEL* LIST2::GetModel() { return published_.GetMemberNode(*this); }

// --- Attributes ---

std::vector<CSTRING> LIST2::SplitNames(const VARIANT& value) {
    // The position of a name is the index of the row group it belongs to, so empty parts are kept:
    // "a++b" gives "a", "" and "b". Nil gives no names at all, while an empty text gives one empty
    // name.
    std::vector<CSTRING> names;
    CSTRING text;
    if (value.GetType() == VT_NIL || !value.ToString(text)) return names;
    const char* start = text.GetText();
    const int32_t length = text.GetLength();
    int32_t from = 0;
    // The loop runs one step past the last character so that the end of the text closes the last
    // part just as a '+' does. The length test comes first and keeps that step from reading a
    // character.
    for (int32_t i = 0; i <= length; ++i) {
        if (i < length && start[i] != '+') continue;
        names.push_back(CSTRING::ConstructFromChars(start + from, i - from));
        from = i + 1;
    }
    return names;
}

void LIST2::SetListModels(const VARIANT& value) {
    const std::vector<CSTRING> names = SplitNames(value);
    // With an unchanged number of names the groups stay and are given new paths. Any other number
    // clears rows and groups, and the paths are then set on an empty cursor. Both ways detach
    // first, so no group is attached while its path changes.
    if (int32_t(names.size()) == cursor_.GetGroupCount()) {
        cursor_.DetachGroups();
        ReleaseRowGroups();
    } else {
        cursor_.DetachGroups();
        ClearRows();
        cursor_.ClearGroups();
    }
    ModelRefList_SetPaths(cursor_, names);
    // The cell height is handed over again because the groups may be new; 0 is not passed on.
    if (layout_.GetCellHeight() != 0) cursor_.SetCellHeight(layout_.GetCellHeight());
    Relayout(true);
    // An inactive list leaves its groups detached here. Activate attaches them later with the same
    // two calls.
    if (active_) {
        cursor_.AttachGroups(false);
        OnModelItemsChanged(-1, -1);
    }
}

void LIST2::SetElementTemplates(const VARIANT& value) {
    const std::vector<CSTRING> names = SplitNames(value);
    // Row groups beyond the names keep their templates (and their models).
    if (int32_t(names.size()) > cursor_.GetGroupCount()) cursor_.ReserveGroups(int32_t(names.size()));
    // The rows go before the names are set, so that no row built from an old template stays beside
    // rows built from a new one.
    ClearRows();
    RequestRebuild();
    for (size_t i = 0; i < names.size(); ++i) {
        VARIANT name;
        name.SetAtom(GetGlobalAtomTable()->Intern(names[i].GetText(), true));
        cursor_.GetGroup(int32_t(i))->SetProperty(RowGroupAtoms().elementTemplate, name);
    }
}

void LIST2::SetStyleModels(const VARIANT& value) {
    const std::vector<CSTRING> names = SplitNames(value);
    if (int32_t(names.size()) > cursor_.GetGroupCount()) cursor_.ReserveGroups(int32_t(names.size()));
    // Row groups beyond the paths get the empty path: no style model.
    for (int32_t i = 0; i < cursor_.GetGroupCount(); ++i) {
        VARIANT path;
        path.SetString(size_t(i) < names.size() ? names[size_t(i)].GetText() : "");
        cursor_.GetGroup(i)->SetProperty(RowGroupAtoms().styleListModel, path);
        path.Clear();
    }
    // Unlike a change of templates, a change of styles keeps the rows and marks them to be gone
    // through again.
    Invalidate();
    rows_.MarkDirty();
}

bool LIST2::SetProperty(uint32_t member, const VARIANT& value) {
    const LIST2_ATOMS& a = Atoms();
    // The layout is asked first, so a member it accepts never reaches the chain below. What
    // neither knows goes to COMMON, whose answer tells the caller whether the attribute exists.
    if (ApplyLayoutAttribute(member, value)) return true;
    if (member == a.trapFocus) {
        // Kinds other than int and values outside 0 to 2 switch trapping off. The difference
        // between 1 and 2 shows in LIST2_FOCUS::OnRowFocusOut: 2 holds the focus even when no
        // other entry can take it.
        const int32_t trap = IsInt(value) ? value.AsInt() : 0;
        focus_.SetTrapFocus(trap >= 0 && trap <= 2 ? trap : 0);
    } else if (member == a.gainFocus) {
        SetGainFocus(value.ToBool());
    } else if (member == a.smoothFocus) {
        focus_.SetSmoothFocus(value.ToBool());
    } else if (member == a.focusSelects) {
        focusSelects_ = value.ToBool();
    } else if (member == a.alpha || member == a.scrollSpeed || member == a.acceleration ||
               member == a.smoothPageing || member == a.inheritLayerAlpha || member == a.autopage) {
        // These belong to the sub-layer, which does the scrolling, and the list keeps no copy.
        // GetProperty therefore passes a question about autopage on to the layer as well.
        layer_->SetProperty(member, value);
    } else if (member == a.showSelection) {
        selection_.SetShowSelection(value.ToBool());
        Invalidate();
        rows_.MarkDirty();
    } else if (member == a.cyclic) {
        cyclic_ = OnUnlessFalse(value);
    } else if (member == a.keepSelection) {
        CSTRING text;
        // The text "pos" turns on both keeping the selection on screen and keeping its position.
        // Any other value sets the first by its truth and turns the second off, so a later plain
        // value undoes an earlier "pos".
        const bool pos = (value.GetType() == VT_TEXT) && value.ToString(text) && std::strcmp(text.GetText(), "pos") == 0;
        selection_.SetKeepOnScreen(pos || OnUnlessFalse(value));
        selection_.SetKeepPosition(pos);
    } else if (member == a.startSelection) {
        selection_.SetStartOnScreen(OnUnlessFalse(value));
    } else if (member == a.keepFirstVisible) {
        focus_.SetKeepFirstVisible(value.ToBool());
        // The orientation listeners depend on this flag and on the list being active, so each
        // change of either has to be followed by this call.
        UpdateOrientationListeners();
    } else if (member == a.selectionPos) {
        // Only the lowest bit of an int counts: 1 and 3 place the selection at the top, 0 and 2 do
        // not, and neither does a value of another kind.
        selection_.SetPlaceAtTop(IsInt(value) && (value.AsInt() & 1) != 0);
    } else if (member == a.orderedControls) {
        rows_.SetOrderedControls(OnUnlessFalse(value));
        rows_.MarkDirty();
    } else if (member == a.elementTemplate) {
        SetElementTemplates(value);
    } else if (member == a.smoothScrolling) {
        smooth_ = IsInt(value) ? value.AsInt() != 0 : value.ToBool();
        // Turning smooth scrolling on also marks the current page value as not valid, before the
        // new layout is made.
        if (smooth_) CurrentPage().SetValid(false);
        Relayout(true);
    } else if (member == a.stopPolicy) {
        // 0 to 2 kept, 3 is 1 with the extra flag, anything else 0.
        const int32_t policy = IsInt(value) ? value.AsInt() : 0;
        stopPolicyExtra_ = policy == 3;
        stopPolicy_ = policy == 3 ? 1 : (policy >= 0 && policy <= 2 ? policy : 0);
    } else if (member == a.setDragSource) {
        SetDragSource(EntryArgument(value));
    } else if (member == a.dragTargetChange) {
        SetDropTarget(EntryArgument(value));
    } else if (member == a.fillWithEmpty) {
        rows_.SetFillWithEmpty(OnUnlessFalse(value));
        rows_.MarkDirty();
    } else if (member == a.emptyTemplate) {
        rows_.SetEmptyTemplate(value.GetType() == VT_NIL ? 0 : value.ToAtom());
        Invalidate();
        rows_.MarkDirty();
    } else if (member == a.templateType) {
        WSTRING text;
        // A value without a text form sets the empty type instead of leaving the former one in
        // place.
        if (!value.ToWString(text)) text = WSTRING();
        cursor_.SetTemplateType(text);
    } else if (member == a.reversed) {
        cursor_.SetReversed(OnUnlessFalse(value));
        // Reversing changes which item an index stands for, so an active list has to go through
        // its items again. An inactive one does so in Activate.
        if (active_) OnModelItemsChanged(-1, -1);
    } else if (member == a.listModel) {
        SetListModels(value);
    } else if (member == a.styleListModel) {
        SetStyleModels(value);
    } else {
        return COMMON::SetProperty(member, value);
    }
    return true;
}

bool LIST2::GetProperty(uint32_t member, VARIANT& out) {
    const LIST2_ATOMS& a = Atoms();
    if (member == a.length || member == a.size) {
        out.SetInt(cursor_.Count());
    } else if (member == a.col) {
        out.SetInt(layout_.GetColumns());
    } else if (member == a.row) {
        out.SetInt(layout_.GetRows());
    } else if (member == a.showSelection) {
        out.SetInt(selection_.ShowsSelection() ? 1 : 0);
    } else if (member == a.keepSelection) {
        out.SetInt(selection_.KeepsOnScreen() ? 1 : 0);
    } else if (member == a.keepFirstVisible) {
        out.SetInt(focus_.KeepsFirstVisible() ? 1 : 0);
    } else if (member == a.listModel) {
        std::string joined;
        // The reverse of SplitNames: the groups' paths are joined with '+', and an empty path
        // keeps its place. Paths "a", "" and "b" give "a++b", which sets the same three groups
        // when it is assigned again.
        for (int32_t i = 0; i < cursor_.GetGroupCount(); ++i) {
            if (i > 0) joined += '+';
            const CSTRING& path = cursor_.GetGroup(i)->GetModelPath();
            if (path.GetLength() > 0) joined.append(path.GetText(), size_t(path.GetLength()));
        }
        out.SetString(joined.c_str());
    } else if (member == a.sublayer) {
        out.SetObject(layer_.get());
    } else if (member == a.autopage) {
        // The layer's own result is returned, so a member it does not answer is not reported as
        // answered.
        return layer_->GetProperty(member, out);
    } else if (member == PLAYER_PROPERTY) {
        // This is the player of the sub-layer, the one that Deactivate stops, and not one owned by
        // the list.
        out.SetRawPointer(layer_->GetPlayer());
    } else {
        return COMMON::GetProperty(member, out);
    }
    return true;
}

// --- Methods ---

int32_t LIST2::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const LIST2_ATOMS& a = Atoms();
    // Both flags are worked out before any method is chosen, and the argument is read only if
    // there is one. The methods can then test firstInt without looking at the count again.
    const bool first = frame.count >= 1;
    const bool firstInt = first && IsInt(frame.GetArg(0));
    if (member == a.getListItem) {
        if (!firstInt) return WRONG_ARGUMENTS;
        VARIANT value;
        VARIANT model;
        int32_t index = -1;
        // The results are pushed as value, model and index, and the 3 returned has to match the
        // number of pushes. The stack gets copies, so the two local variants are cleared
        // afterwards. The index starts at -1 in case the call leaves it alone.
        GetListItem(frame.GetArg(0).AsInt(), value, model, index);
        frame.stack->AddCopy(value);
        frame.stack->AddCopy(model);
        frame.stack->PushInt(index);
        value.Clear();
        model.Clear();
        return 3;
    }
    if (member == a.moveFocus) {
        if (!first) return 0;
        // Key 0 means no direction, so the element of the row is picked without regard to where
        // the focus came from. The answer, 1 or 0, is written over the first argument, and the
        // method itself reports no pushed results.
        const bool moved = IsInt(frame.GetArg(0)) && MoveFocusToEntry(frame.GetArg(0).AsInt(), 0);
        frame.GetArg(0).SetInt(moved ? 1 : 0);
        return 0;
    }
    if (member == a.goToSelection) {
        const bool animate = first && frame.GetArg(0).ToBool();
        // Nothing is done without a selection, or when the list keeps the selection on screen by
        // itself. The third argument is the one that Activate fills from PlacesAtTop.
        if (CurrentIndex().IsValid() && !selection_.KeepsOnScreen()) ScrollToEntry(CurrentIndex().Get(), animate, animate);
        return 0;
    }
    if (member == a.setDragSourceCall) {
        // An argument of the wrong kind is ignored here, while the attribute of the same purpose
        // turns it into -1.
        if (firstInt) SetDragSource(frame.GetArg(0).AsInt());
        return 0;
    }
    if (member == a.dragTargetChangeCall) {
        if (firstInt) SetDropTarget(frame.GetArg(0).AsInt());
        return 0;
    }
    if (member == a.nextPage) {
        NextPage();
        return 0;
    }
    if (member == a.prevPage) {
        PrevPage();
        return 0;
    }
    if (member == a.scrollToIndex) {
        if (!firstInt) return 0;
        const bool animate = frame.count >= 2 && frame.GetArg(1).ToBool();
        ScrollToEntry(frame.GetArg(0).AsInt(), animate, true);
        return 0;
    }
    return COMMON::CallMethod(member, frame);
}

// --- Element operations ---

void LIST2::SubscribeBindings() {
    // The base class subscribes first, so the list becomes active with its bindings in place.
    // UnsubscribeBindings goes the other way round and deactivates before the base class lets go.
    COMMON::SubscribeBindings();
    if (IsVisible()) {
        Activate();
    } else {
        layer_->Hide();
    }
}

void LIST2::UnsubscribeBindings() {
    Deactivate();
    COMMON::UnsubscribeBindings();
}

void LIST2::RemoveAllBindings() {
    // The groups are detached and their paths emptied before the rows are released.
    // UnsubscribeBindings then runs Deactivate, which detaches and releases once more, so both
    // steps have to bear being repeated.
    cursor_.DetachGroups();
    cursor_.ClearPropertyBindings();
    ModelRefList_SetPaths(cursor_, {});
    ReleaseRowGroups();
    UnsubscribeBindings();
    if (HasFlags(HAS_BINDINGS)) GetPropertyBindings()->RemoveElement(this);
}

void LIST2::DropFocusIfUnavailable() {
    // A change of visibility is taken up here by comparing it with active_, so a call without a
    // change does nothing to the list. The base class comes last and finds the list already in its
    // new state.
    if (IsVisible()) {
        if (!active_) Activate();
    } else if (active_) {
        Deactivate();
    }
    COMMON::DropFocusIfUnavailable();
}

void LIST2::UpdateFocusHighlight() {
    // Work put off by other methods is done here: trimming, realising rows and purging unused
    // ones.
    if (IsTrimRequested()) TrimRowGroups();
    if (IsVisible() && active_) RealiseRows(false);
    if ((layout_.GetLayoutFlags() & NEEDS_REBUILD) != 0) {
        // The flag is cleared before the purge, so a request raised during the purge is kept for
        // the next call.
        layout_.ClearLayoutFlags(NEEDS_REBUILD);
        PurgeUnusedRows();
    }
}

// The right and lower edges lie outside: with x 10 and w 5 the columns 10 to 14 hit. A box of
// width or height 0 is never hit.
bool LIST2::HitTest(int32_t px, int32_t py) { return px >= x && py >= y && px < x + w && py < y + h; }

void LIST2::OnMoved(int32_t dx, int32_t dy, bool noFollow) {
    // The base class goes first, because PlaceSublayer reads the element's x and y.
    COMMON::OnMoved(dx, dy, noFollow);
    PlaceSublayer();
}

void LIST2::OnResized(int32_t dw, int32_t dh) {
    COMMON::OnResized(dw, dh);
    FollowElementBox();
}

void LIST2::FollowElementBox() {
    // A negative size counts as 0. Both changes are noted before SetListSize, since afterwards the
    // old size is gone: from 100 by 50 to 100 by 80 only the height is reported.
    const int32_t width = w < 0 ? 0 : w;
    const int32_t height = h < 0 ? 0 : h;
    const bool widthChanged = width != GetWidth();
    const bool heightChanged = height != GetHeight();
    if (widthChanged || heightChanged) {
        SetListSize(width, height);
        OnListResized(widthChanged, heightChanged);
    }
    PlaceSublayer();
}

void LIST2::PlaceSublayer() {
    // The origin is the position of the owner's graphic layer less its offset: position 100 with
    // offset 30 gives 70. Without an owner or a graphic layer it stays 0.
    int32_t originX = 0;
    int32_t originY = 0;
    if (const KVUI_LAYER* owner = GetOwnerLayer()) {
        if (const KVLAYER* graphic = owner->GetGraphicLayer()) {
            originX = graphic->GetPosition().x - graphic->GetOffsetX();
            originY = graphic->GetPosition().y - graphic->GetOffsetY();
        }
    }
    MoveTo(x, y, originX, originY);
}

void LIST2::Activate() {
    // Set first, because the steps below depend on it: UpdateOrientationListeners adds nothing to
    // a list that is not active. The size is settled before the models are attached, and the items
    // are counted before the start position is chosen.
    active_ = true;
    SetListVisible(true);
    FollowElementBox();
    cursor_.AttachGroups(false);
    OnModelItemsChanged(-1, -1);
    if (selection_.StartsOnScreen()) {
        if (CurrentIndex().IsValid()) {
            // The list jumps to the selection without animation. With no selection it starts at
            // the minimum of the scroll range.
            ScrollToEntry(CurrentIndex().Get(), false, selection_.PlacesAtTop());
        } else {
            GetScrollModel().SetValue(GetScrollModel().GetMinimum());
        }
    }
    layer_->Show();
    RealiseRows(false);
    UpdateOrientationListeners();
    // A list without GAIN_FOCUS joins later, when one of its rows gets the focus.
    if (focus_.GainsFocus()) focus_.JoinFocusTakers();
}

void LIST2::Deactivate() {
    layer_->Hide();
    cursor_.DetachGroups();
    layer_->StopPlayer();
    ReleaseRowGroups();
    // Cleared before the orientation listeners are updated, since they are removed only once the
    // list counts as inactive.
    active_ = false;
    SetListVisible(false);
    UpdateOrientationListeners();
    focus_.SetFocusedRow(-1);
    // The list leaves even if GAIN_FOCUS is set; Activate joins again.
    focus_.LeaveFocusTakers();
}
