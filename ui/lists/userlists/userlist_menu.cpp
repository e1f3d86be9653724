/*
 * Shows one group of an id tree at a time and moves between groups as rows are selected or members
 * are written. Most moves end in EnterGroup, which rebuilds the shown rows from the whole list by
 * comparing id texts; no tree is stored, so parents and children are found by scanning the list.
 * Select adds the parent row and the row's action to such a move. Scripts reach all this through
 * LookupMember, which builds the callable members and the two text members when they are asked
 * for. Rows and the sub-menu are held as bare pointers to things the list owns, so a removed row
 * has to be dropped from parentRow_.
 */
#include "ui/lists/userlists/userlist_menu.h"

#include "basic/dynamic_object.h"
#include "basic/some_model.h"
#include "basic/text_types.h"
#include "basic/untyped_model.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "ui/lists/groups/attribute_entries.h"
#include "ui/lists/userlists/callback_string_model.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_call_adapter.h"
#include "ui/lists/userlists/userlist_order.h"
#include "ui/lists/userlists/userlist_row.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char STATE_SEPARATOR = '\x01';

// The "parent" member: the cells of the menu's parent row, whichever row
// that is when it is read.
class PARENT_ROW_MODEL : public IMODEL {
public:
    explicit PARENT_ROW_MODEL(USERLIST_MENU& menu) : menu_(menu) {}
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        // There is no null check, so parentRow_ must always name a live row; the constructor,
        // RowRemoved and Refresh fall back to the list's template row for this.
        return menu_.GetParentRow()->GetModel()->GetMember(kind, name, length);
    }
    int32_t GetKind() const override { return MODEL_KIND_NODE; }
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override {
        return menu_.GetParentRow()->GetModel()->CreateMemberEnumerator();
    }

private:
    USERLIST_MENU& menu_;
};

// The text up to its last '.' (empty without one); with `withDot` the
// '.' is kept.
std::string GroupOf(const std::string& id, bool withDot) {
    // "audio.volume.left" gives "audio.volume", or "audio.volume." with the dot. GroupOf with the
    // dot followed by LastSegment gives the whole id again.
    const size_t dot = id.rfind('.');
    if (dot == std::string::npos) return std::string();
    return id.substr(0, withDot ? dot + 1 : dot);
}

std::string LastSegment(const std::string& id) {
    const size_t dot = id.rfind('.');
    return dot == std::string::npos ? id : id.substr(dot + 1);
}

// Whether `id` is a direct child of `group`: the group, '.', then one
// segment without '.'; at the root, an id without '.'.
bool IsChildId(const std::string& id, const std::string& group) {
    if (id.empty()) return false;
    const size_t n = group.size();
    if (n == 0) return id.find('.') == std::string::npos;
    // For the group "audio", "audio.volume" has its '.' at index 5 and none after it, so it is a
    // child; "audio.volume.left" has a second '.', and "audiobook" has no '.' at 5.
    return id.size() > n && id.compare(0, n, group) == 0 && id[n] == '.' && id.find('.', n + 1) == std::string::npos;
}

// A decimal 32-bit integer written in full; false for anything else.
bool ParseIndex(const std::string& text, int32_t& out) {
    size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    if (at == text.size()) return false;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
        value = value * 10 + (text[at] - '0');
        // Stopping here keeps the 64-bit value from overflowing on a long run of digits. The rest
        // must still be digits, so "99999999999" counts as a number and "99999999999x" as an id.
        if (value > int64_t(INT32_MAX) + 1) {
            // Beyond the 32-bit range: an index no row has.
            out = INT32_MIN;
            return std::all_of(text.begin() + std::ptrdiff_t(at), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        }
    }
    value = negative ? -value : value;
    out = value > INT32_MAX || value < INT32_MIN ? INT32_MIN : int32_t(value);
    return true;
}

// Only a cell with a string model takes the text, either directly or as the string form of a
// generic cell; any other cell is left as it is.
void SetCellText(USERLIST_ROW& row, int32_t column, const std::string& text) {
    IMODEL* cell = row.GetCell(column);
    if (cell != nullptr && cell->GetKind() == MODEL_KIND_GENERIC) cell = cell->AsKind(MODEL_KIND_CSTRING);
    if (auto* model = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(cell)) model->Set(FromStd(text));
}

}  // namespace

USERLIST_MENU::USERLIST_MENU(USERLIST& list, int32_t idColumn, int32_t actionColumn, int32_t visibilityColumn)
    : USERLIST_FLAG_VIEW(list, visibilityColumn),
      idColumn_(idColumn),
      actionColumn_(actionColumn),
      parentRow_(list.GetTemplateRow()) {
    SetOwnedMember("parent", new PARENT_ROW_MODEL(*this));
}

USERLIST_MENU::~USERLIST_MENU() = default;

bool USERLIST_MENU::ReadId(const USERLIST_ROW* row, CSTRING& out) const {
    return row != nullptr && row->ReadCellText(idColumn_, out);
}

// With watch the call has side effects: it may move parentRow_, and FlagAllows is told to watch
// the row. The parent test comes before the child test because the group's own row is not a child
// of the group. When several rows carry the group's id, the last one tested becomes the parent
// row.
bool USERLIST_MENU::Belongs(USERLIST_ROW* row, const CSTRING& group, bool watch) {
    CSTRING idText;
    if (!ReadId(row, idText)) return false;
    const std::string id = ToStd(idText);
    const std::string wanted = ToStd(group);
    if (watch && id == wanted) parentRow_ = row;
    return IsChildId(id, wanted) && FlagAllows(row, watch);
}

bool USERLIST_MENU::ShowsRow(USERLIST_ROW* row) { return Belongs(row, group_, true); }

bool USERLIST_MENU::HasChildren(const USERLIST_ROW* row) const {
    CSTRING idText;
    if (!ReadId(row, idText)) return false;
    const std::string id = ToStd(idText);
    for (const auto& other : GetList().GetRows()) {
        CSTRING childText;
        if (other.get() == row || !ReadId(other.get(), childText)) continue;
        const std::string child = ToStd(childText);
        // The size test leaves out an id that ends in the dot: "audio." passes IsChildId for
        // "audio", but its 6 characters are not more than 5 + 1.
        if (IsChildId(child, id) && child.size() > id.size() + (id.empty() ? 0 : 1)) return true;
    }
    return false;
}

USERLIST_ROW* USERLIST_MENU::FindById(const CSTRING& id) const {
    const std::string wanted = ToStd(id);
    for (const auto& row : GetList().GetRows()) {
        CSTRING text;
        if (ReadId(row.get(), text) && ToStd(text) == wanted) return row.get();
    }
    return nullptr;
}

// The parent row is usually not among the rows shown here, so it is checked on its own, before the
// base class handles the removal.
void USERLIST_MENU::RowRemoved(USERLIST_ROW* row) {
    if (row == parentRow_) parentRow_ = GetList().GetTemplateRow();
    USERLIST_FLAG_VIEW::RowRemoved(row);
}

void USERLIST_MENU::Refresh() {
    // A splice destroys its rows after the refresh: a parent row it took
    // out must not stay behind.
    if (parentRow_ != GetList().GetTemplateRow() && GetList().IndexOfRow(parentRow_) < 0) {
        parentRow_ = GetList().GetTemplateRow();
    }
    USERLIST_FLAG_VIEW::Refresh();
}

bool USERLIST_MENU::EnterGroup(const CSTRING& group, const CSTRING& wanted, bool trial) {
    // Without a current row the position stays -1, and the menu gets one only if the wanted id is
    // found.
    int32_t position = GetCurrentIndex() < 0 ? -1 : 0;
    const auto& listRows = GetList().GetRows();
    // The trial runs with watch off, so a refused group leaves the parent row, the watcher and the
    // shown rows untouched.
    if (trial && std::none_of(listRows.begin(), listRows.end(),
                              [&](const std::unique_ptr<USERLIST_ROW>& row) { return Belongs(row.get(), group, false); })) {
        return false;
    }
    // Cleared before the loop, because Belongs sets up the watching again for the rows of the new
    // group.
    MutableWatcher().Clear();
    auto& rows = MutableRows();
    rows.clear();
    const std::string wantedId = ToStd(wanted);
    for (const auto& row : listRows) {
        if (!Belongs(row.get(), group, true)) continue;
        CSTRING id;
        // The size before the push is the index this row is about to get.
        if (!wantedId.empty() && ReadId(row.get(), id) && ToStd(id) == wantedId) position = int32_t(rows.size());
        rows.push_back(row.get());
    }
    if (position >= 0) SetCurrentIndex(position);
    NotifyAll();
    group_ = group;
    // Null until "menu_group" has been looked up once; before that there is no model to notify.
    if (menuGroup_ != nullptr) menuGroup_->NotifyViewers();
    return true;
}

void USERLIST_MENU::Select(USERLIST_ROW* row) {
    if (row == nullptr) return;
    CSTRING id;
    const bool entered = ReadId(row, id) && EnterGroup(id, CSTRING(), true);
    if (!entered) {
        // A row this menu does not show leaves the current row alone, but it still becomes the
        // parent row and its action still runs.
        const int32_t at = IndexOf(row);
        if (at >= 0) SetCurrentIndex(at);
    }
    // Set after EnterGroup, which may have picked another row with the same id, and before the
    // action, so that a script reading "parent" finds the selected row.
    parentRow_ = row;
    RunAction(row);
}

void USERLIST_MENU::RunAction(USERLIST_ROW* row) {
    IMODEL* cell = row != nullptr ? row->GetCell(actionColumn_) : nullptr;
    if (cell == nullptr) return;
    if (auto* call = dynamic_cast<CALL_MODEL*>(cell)) {
        VARIANT_ARRAY none;
        CALL_ARGS args(&none, 0, 0, -1);
        call->Invoke(args);
        return;
    }
    auto* valued = dynamic_cast<UNTYPED_MODEL*>(cell);
    if (valued == nullptr) return;
    VARIANT value;
    valued->GetValue(value);
    if (value.GetType() == VT_OBJECT && value.GetObject() != nullptr) {
        // The reference is taken before the variant lets go of the object, so the object outlives
        // the call even if the action changes this cell.
        DYNAMIC_OBJECT_REF action(value.GetObject());
        value.Clear();
        DYNAMIC_OBJECT::InvokeNoArgs(action.Get());
        return;
    }
    value.Clear();
}

void USERLIST_MENU::WriteMenuGroup(const CSTRING& group) {
    // Writing the current group back does nothing, so the row's action does not run a second time.
    if (ToStd(group) == ToStd(group_)) return;
    // A group with a row of its own goes through Select and runs that row's action. Other groups,
    // such as the root, are entered only if they have a visible member.
    if (USERLIST_ROW* row = FindById(group)) {
        Select(row);
        return;
    }
    (void)EnterGroup(group, CSTRING(), true);
}

// In the group "audio" with "audio.volume" current, the state is "audio", U+0001, "audio.volume".
// At the root the group is empty and no separator is written for it, so the state starts with the
// current row's id.
CSTRING USERLIST_MENU::ReadMenuState() {
    const std::string group = ToStd(group_);
    std::string state = group;
    for (USERLIST_MENU* menu = this; menu != nullptr; menu = menu->subMenu_) {
        if (!state.empty()) state += STATE_SEPARATOR;
        CSTRING id;
        if (menu->ReadId(menu->GetCurrentRow(), id)) {
            state += ToStd(id);
        } else {
            state += group + ".";
        }
    }
    return FromStd(state);
}

// Each segment goes to one menu, from this one down the chain of sub-menus: "audio.volume" enters
// "audio" and makes that row current. No action runs, and a group without visible members is
// entered too. Sub-menus are not made here, so segments beyond the last menu are dropped.
void USERLIST_MENU::WriteMenuState(const CSTRING& state) {
    std::vector<std::string> segments;
    const std::string text = ToStd(state);
    size_t start = 0;
    for (;;) {
        // An empty state still gives one empty segment, which takes this menu to the root.
        const size_t end = text.find(STATE_SEPARATOR, start);
        segments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    USERLIST_MENU* menu = this;
    for (size_t i = 0; i < segments.size() && menu != nullptr; ++i) {
        (void)menu->EnterGroup(FromStd(GroupOf(segments[i], false)), FromStd(segments[i]), false);
        menu = menu->subMenu_;
    }
}

USERLIST_ROW* USERLIST_MENU::RowNamedBy(const CSTRING& text) {
    const std::string name = ToStd(text);
    int32_t index = -1;
    // Numbers win over ids: "2" is the third row shown, even if some row has the id "2". An empty
    // text leaves index at -1 and so means the current row, as "-1" does; any other index outside
    // the rows gives null, without a search by id.
    if (name.empty() || ParseIndex(name, index)) {
        if (index == -1) index = GetCurrentIndex();
        return index >= 0 && index < GetSize() ? GetRows()[size_t(index)] : nullptr;
    }
    return FindById(text);
}

void USERLIST_MENU::SelectMenu(const CSTRING& text) { Select(RowNamedBy(text)); }

bool USERLIST_MENU::SelectMenuList(const CSTRING& text) {
    USERLIST_ROW* row = RowNamedBy(text);
    if (row == nullptr) return false;
    if (!HasChildren(row)) {
        Select(row);
        return false;
    }
    // This menu keeps its group and its current row; the sub-menu takes the row as its parent row
    // and runs the action.
    GetSubMenu(true)->Select(row);
    return true;
}

// For "audio.volume" the action of the row "audio" runs first, then the menu enters "audio" with
// "audio.volume" as the current row. The group is entered even when none of its members is
// visible. At the root an empty text does nothing.
void USERLIST_MENU::ToParent(CSTRING& text) {
    if (text.IsEmpty()) text = group_;
    if (text.IsEmpty()) return;
    const CSTRING parent = FromStd(GroupOf(ToStd(text), false));
    if (USERLIST_ROW* row = FindById(parent)) RunAction(row);
    (void)EnterGroup(parent, text, false);
}

void USERLIST_MENU::GiveAltName(const CSTRING& name) {
    USERLIST_VIEW* defaultView = GetList().GetDefaultView();
    if (defaultView == nullptr || name.IsEmpty()) return;
    if (defaultView->GetMember(MODEL_KIND_GENERIC, name.GetText(), name.GetLength()) != nullptr) return;
    defaultView->SetMember(name.GetText(), this);
}

// Swapping "audio.volume" and "video.gamma" gives "video.volume" and "audio.gamma". Two rows of
// the same group keep their ids and only trade places. No other row's id is changed.
void USERLIST_MENU::SwapMenus(const CSTRING& first, const CSTRING& second) {
    USERLIST_ROW* firstRow = FindById(first);
    USERLIST_ROW* secondRow = FindById(second);
    if (firstRow == nullptr || secondRow == nullptr || firstRow == secondRow) return;
    const std::string a = ToStd(first);
    const std::string b = ToStd(second);
    // Recorded before the cells change, so the order record gets the ids from before the swap.
    if (USERLIST_ORDER* order = GetList().PeekOrderRecord()) {
        order->SetKeyColumn(idColumn_);
        order->RecordKey(firstRow, first);
        order->RecordKey(secondRow, second);
    }
    SetCellText(*firstRow, idColumn_, GroupOf(b, true) + LastSegment(a));
    SetCellText(*secondRow, idColumn_, GroupOf(a, true) + LastSegment(b));
    auto& rows = GetList().MutableRows();
    const int32_t firstAt = GetList().IndexOfRow(firstRow);
    const int32_t secondAt = GetList().IndexOfRow(secondRow);
    // Swapping the owning pointers moves no row object, so row pointers held elsewhere stay valid.
    // Both indexes exist, because FindById took the rows from this list.
    std::swap(rows[size_t(firstAt)], rows[size_t(secondAt)]);
    GetList().RefreshViews();
}

USERLIST_MENU* USERLIST_MENU::GetSubMenu(bool create) {
    if (subMenu_ == nullptr && create) {
        auto menu = std::make_unique<USERLIST_MENU>(GetList(), idColumn_, actionColumn_, GetFlagColumn());
        // The bare pointer is taken before the move, which hands the menu to the list. The
        // sub-menu uses the same columns and has no sub-menu of its own until asked for one.
        subMenu_ = menu.get();
        GetList().AddView(std::move(menu));
    }
    return subMenu_;
}

IMODEL* USERLIST_MENU::LookupMember(int32_t kind, const char* name, int32_t length) {
    auto is = [&](const char* word) { return SpanEqualsText(name, length, word); };
    if (is("menu_group") || is("menu_state")) {
        const bool state = is("menu_state");
        CALLBACK_STRING_MODEL* model =
            state ? new CALLBACK_STRING_MODEL([this] { return ReadMenuState(); },
                                              [this](const CSTRING& value) { WriteMenuState(value); })
                  : new CALLBACK_STRING_MODEL([this] { return group_; },
                                              [this](const CSTRING& value) { WriteMenuGroup(value); });
        // Kept so that EnterGroup can tell its viewers about a new group; the lambdas hold this
        // menu, so the models must not outlive it.
        if (!state) menuGroup_ = model;
        SetOwnedMember(state ? "menu_state" : "menu_group", model);
        return model;
    }
    if (is("sublist")) {
        USERLIST_MENU* menu = GetSubMenu(true);
        // Entered without ownership, since the list owns the sub-menu as one of its views.
        SetMember("sublist", menu);
        return menu;
    }
    std::unique_ptr<CALL_MODEL> call;
    // A literal stands in for the name when the member is stored, because name comes with a length
    // and may not end in a zero.
    const char* key = nullptr;
    if (is("select_menu")) {
        key = "select_menu";
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT,
                                                [this](USERLIST_CALL_VALUES& v) { SelectMenu(v.texts[0]); });
    } else if (is("select_menu_list")) {
        key = "select_menu_list";
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT_BOOL_OUT, [this](USERLIST_CALL_VALUES& v) {
            v.flag = SelectMenuList(v.texts[0]);
        });
    } else if (is("to_parent")) {
        key = "to_parent";
        // texts[0] serves as both input and output, so the group ToParent fills in for an empty
        // text goes back to the caller.
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT_IN_OUT,
                                                [this](USERLIST_CALL_VALUES& v) { ToParent(v.texts[0]); });
    } else if (is("give_alt_name")) {
        key = "give_alt_name";
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TEXT,
                                                [this](USERLIST_CALL_VALUES& v) { GiveAltName(v.texts[0]); });
    } else if (is("swap_menus")) {
        key = "swap_menus";
        call = USERLIST_CALL_ADAPTER::MakeModel(USERLIST_CALL_SHAPE::TWO_TEXTS, [this](USERLIST_CALL_VALUES& v) {
            SwapMenus(v.texts[0], v.texts[1]);
        });
    }
    if (call == nullptr) return USERLIST_VIEW::LookupMember(kind, name, length);
    IMODEL* made = call.release();
    SetOwnedMember(key, made);
    return made;
}
