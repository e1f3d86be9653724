// USERLIST_MENU: a view of a user list that shows one level of a tree. Each
// row carries an id text in the id column; the dots in the ids make the
// tree ("audio" is the parent of "audio.volume"). The menu shows the rows
// of its current group (the direct children: the group, '.', and one
// segment without '.'; at the root, ids without '.') whose visibility flag
// allows them, runs a row's action (a call model or a script object in the
// action column) when the row is selected, and walks down into a row's
// children or up to its parent. A second menu, the sub-menu, can show the
// children of a row selected in the first.
//
// Members by model path: "menu_group", "menu_state", "select_menu",
// "select_menu_list", "to_parent", "give_alt_name", "swap_menus",
// "sublist" and "parent" (the cells of the menu's parent row); other names
// go on to the view members and the list. Main thread only.
#pragma once

#include "basic/kvstring.h"
#include "ui/lists/userlists/userlist_view_kinds.h"

#include <cstdint>

class CALLBACK_STRING_MODEL;

class USERLIST_MENU : public USERLIST_FLAG_VIEW {
public:
    // Column -1: none. The menu starts at the root group; the list's
    // template row is its parent row until a row's id names the group.
    USERLIST_MENU(USERLIST& list, int32_t idColumn, int32_t actionColumn, int32_t visibilityColumn);
    ~USERLIST_MENU() override;

    void RowRemoved(USERLIST_ROW* row) override;
    void Refresh() override;
    // Membership of the current group; a row whose id is the group becomes
    // the parent row.
    bool ShowsRow(USERLIST_ROW* row) override;
    IMODEL* LookupMember(int32_t kind, const char* name, int32_t length) override;

    // Shows the group's members. The current row becomes the member with
    // the wanted id, else the first when the menu had a current row. With
    // trial, a group without a visible member changes nothing (false).
    bool EnterGroup(const CSTRING& group, const CSTRING& wanted, bool trial);
    // Enters the row's children when it has visible ones, else makes it
    // current; it becomes the parent row and its action runs.
    void Select(USERLIST_ROW* row);
    // Invokes the row's action cell: a call model with no arguments, or a
    // script object the cell holds.
    void RunAction(USERLIST_ROW* row);

    // --- The members ---
    void WriteMenuGroup(const CSTRING& group);
    // The group, then for this menu and each sub-menu a U+0001 and the
    // current row's id (the group and '.' without a current row).
    CSTRING ReadMenuState();
    void WriteMenuState(const CSTRING& state);
    // An index into the menu's rows (empty or -1: the current one), or an
    // id looked up among all rows of the list.
    void SelectMenu(const CSTRING& text);
    // As SelectMenu, but a row with children is selected in the sub-menu;
    // answers whether it had children.
    bool SelectMenuList(const CSTRING& text);
    // Enters the parent group of the text (empty: the group, written back)
    // with the text as the current row, running the parent row's action.
    void ToParent(CSTRING& text);
    // Enters the menu in the default view's member map under the name,
    // unless that view resolves the name already.
    void GiveAltName(const CSTRING& name);
    // The two rows exchange groups (keeping their last segments) and
    // places; the order record, when the list has one, records their ids.
    void SwapMenus(const CSTRING& first, const CSTRING& second);

    // The sub-menu, made and added to the list when missing (create).
    USERLIST_MENU* GetSubMenu(bool create);
    const CSTRING& GetGroup() const { return group_; }
    USERLIST_ROW* GetParentRow() const { return parentRow_; }
    int32_t GetIdColumn() const { return idColumn_; }
    int32_t GetActionColumn() const { return actionColumn_; }
    // The row's id: its id cell read as text.
    bool ReadId(const USERLIST_ROW* row, CSTRING& out) const;
    // Whether some row of the list (visible or not) is a child of the row.
    bool HasChildren(const USERLIST_ROW* row) const;

private:
    bool Belongs(USERLIST_ROW* row, const CSTRING& group, bool watch);
    // The first row of the list with that id, or null.
    USERLIST_ROW* FindById(const CSTRING& id) const;
    // The row "select_menu" names, or null.
    USERLIST_ROW* RowNamedBy(const CSTRING& text);

    CSTRING group_;
    int32_t idColumn_;
    int32_t actionColumn_;
    CALLBACK_STRING_MODEL* menuGroup_ = nullptr;   // in the member map
    USERLIST_MENU* subMenu_ = nullptr;              // one of the list's views
    USERLIST_ROW* parentRow_;
};
