/*
 * Turns a parsed `userlist` node, or a one-line text definition, into a filled USERLIST. Both ways
 * make the columns first, because defaults, rows and views refer to columns and look them up by
 * atom or name. For a node, the walk over its children handles defaults and rows at once but
 * merely collects the view nodes, which become views after the walk, when the rows are in. The
 * creation handlers run last, on a finished list. Named views hang as members on the list's
 * default view, so the nameless view has to be added before them.
 */
#include "ui/lists/userlists/userlist_builder.h"

#include "basic/text_convert.h"

#include "basic/atom_table.h"
#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "basic/variant.h"
#include "kvcore/interface/iuserlistmodel.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/description/parse_node.h"
#include "ui/description/self_frame.h"
#include "ui/description/values/value_kind.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_menu.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_view.h"
#include "ui/lists/userlists/userlist_view_kinds.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The words of a `userlist` definition.
struct USERLIST_WORDS {
    uint32_t view;
    uint32_t row;
    uint32_t defaults;   // "default"
    uint32_t fileName;   // "FILENAME"
    uint32_t type;
    uint32_t visibilityFilter;
    uint32_t sortBy;
    uint32_t autoRefresh;
    uint32_t userSelected;   // a "type"
    uint32_t menu;           // a "type"
    uint32_t id;
    uint32_t onSelect;       // "ONSELECT"
};

// The words are interned on the first call and kept in a static, so later comparisons of tags and
// attributes are plain integer compares.
const USERLIST_WORDS& Words() {
    static const USERLIST_WORDS words = [] {
        ATOM_TABLE* atoms = GetGlobalAtomTable();
        USERLIST_WORDS w;
        w.view = atoms->Intern("view", false);
        w.row = atoms->Intern("row", false);
        w.defaults = atoms->Intern("default", false);
        w.fileName = atoms->Intern("FILENAME", false);
        w.type = atoms->Intern("type", false);
        w.visibilityFilter = atoms->Intern("visibility_filter", false);
        w.sortBy = atoms->Intern("sort_by", false);
        w.autoRefresh = atoms->Intern("auto_refresh", false);
        w.userSelected = atoms->Intern("user_selected", false);
        w.menu = atoms->Intern("menu", false);
        w.id = atoms->Intern("id", false);
        w.onSelect = atoms->Intern("ONSELECT", false);
        return w;
    }();
    return words;
}

// A linear search that stops at the first match, so a repeated attribute counts with its first
// value. The pointer leads into the node's own cells and is good as long as the node is.
const ATTRIBUTE_CELL* FindCell(const PARSE_NODE& node, uint32_t atom) {
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        if (node.cells[i].atom == atom) return &node.cells[i];
    }
    return nullptr;
}

// The node's children in document order: the first follows the node, each
// next one follows its sibling's subtree.
std::vector<const PARSE_NODE*> Children(const PARSE_NODE& node) {
    std::vector<const PARSE_NODE*> children;
    const PARSE_NODE* child = node.descendants != 0 ? &node + 1 : nullptr;
    while (child != nullptr) {
        children.push_back(child);
        // Skipping a subtree takes its size plus one: a child at index 1 with 2 descendants has
        // its next sibling at 1 + 2 + 1 = 4.
        child = child->HasNextSibling() ? child + child->descendants + 1 : nullptr;
    }
    return children;
}

void AddColumns(IUSERLISTMODEL& types, USERLIST& list, const PARSE_NODE& node) {
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        const ATTRIBUTE_CELL& cell = node.cells[i];
        const bool isText = cell.value.GetType() == VT_TEXT && cell.value.GetText() != nullptr;
        const char* typeName = isText ? cell.value.GetText() : "ui";
        VALUE_KIND* type = types.FindValueType(typeName, int32_t(std::strlen(typeName)));
        // A skipped cell takes no index, so column numbers can differ from cell numbers: with
        // three attributes and an unknown type on the second, the third becomes column 1. Later
        // code must therefore go through the column lookups and not reuse a cell's position.
        if (type == nullptr) continue;
        const char* name = GetGlobalAtomTable()->GetName(cell.atom);
        list.GetColumns().Add(type, name, int32_t(std::strlen(name)), cell.atom);
    }
}

// Gathers the node's values in a fresh record, each under the column its atom finds; attributes
// that match no column are dropped. The record replaces the one set before, so after two `default`
// nodes the values of the first no longer count.
void ReadDefaults(USERLIST& list, const PARSE_NODE& node) {
    auto defaults = std::make_unique<USERLIST_VALUE_DEFAULTS>();
    for (uint32_t i = 0; i < node.cellCount; ++i) {
        const int32_t column = list.GetColumns().FindByAtom(node.cells[i].atom);
        if (column >= 0) defaults->Set(column, node.cells[i].value);
    }
    list.GetColumns().SetDefaults(std::move(defaults));
}

// The pairs point at the values inside the node's cells instead of copying them, so the node must
// stay in place until RowFromPairs returns.
std::unique_ptr<USERLIST_ROW> ReadRow(const USERLIST& list, const PARSE_NODE& node) {
    std::vector<USERLIST::PAIR> pairs;
    for (uint32_t i = 0; i < node.cellCount; ++i) pairs.push_back({node.cells[i].atom, &node.cells[i].value});
    return list.RowFromPairs(pairs);
}

// The column a view attribute names, as a text or an atom; -1 for none.
int32_t NamedColumn(const USERLIST& list, const VARIANT& value, int32_t kind) {
    if (value.GetType() == VT_TEXT && value.GetText() != nullptr) {
        return list.GetColumns().FindByName(value.GetText(), int32_t(std::strlen(value.GetText())), kind);
    }
    if (value.GetType() == VT_ATOM) return list.GetColumns().FindByAtom(value.GetAtom(), kind);
    return -1;
}

bool IsTextOrAtom(const VARIANT& value) { return value.GetType() == VT_TEXT || value.GetType() == VT_ATOM; }

// Whether the value is the word, as an atom or a text.
bool IsWord(const VARIANT& value, uint32_t word) {
    // Atoms compare by id; a text is compared with the word's spelling, case included.
    if (value.GetType() == VT_ATOM) return value.GetAtom() == word;
    return value.GetType() == VT_TEXT && value.GetText() != nullptr &&
           std::strcmp(value.GetText(), GetGlobalAtomTable()->GetName(word)) == 0;
}

// The column a menu attribute names (an atom or a text), of the kind; -1
// when there is none.
int32_t MenuColumn(const USERLIST& list, const PARSE_NODE& node, uint32_t attribute, int32_t kind) {
    const ATTRIBUTE_CELL* cell = FindCell(node, attribute);
    return cell != nullptr ? NamedColumn(list, cell->value, kind) : -1;
}

// An attribute that is absent, or that names no column of the wanted kind, reaches the menu as -1;
// the menu is made all the same.
std::unique_ptr<USERLIST_VIEW> MakeMenuFor(USERLIST& list, const PARSE_NODE& node) {
    const USERLIST_WORDS& words = Words();
    return std::make_unique<USERLIST_MENU>(list, MenuColumn(list, node, words.id, MODEL_KIND_CSTRING),
                                           MenuColumn(list, node, words.onSelect, MODEL_KIND_GENERIC),
                                           MenuColumn(list, node, words.visibilityFilter, MODEL_KIND_BOOL));
}

// The view a `view` node asks for: by its "type", else by its
// "visibility_filter" (a bool column: a flag filter; another name: a plain
// view; an expression: an expression filter); "sort_by" wraps the view
// made so far (a plain one when none) in a sorted view.
std::unique_ptr<USERLIST_VIEW> MakeViewFor(USERLIST& list, const PARSE_NODE& node) {
    const USERLIST_WORDS& words = Words();
    std::unique_ptr<USERLIST_VIEW> view;
    const ATTRIBUTE_CELL* type = FindCell(node, words.type);
    // A usable "type" shuts out "visibility_filter", even when the type is neither of the two
    // known words; the view then stays null unless "sort_by" makes one below. A "type" that is no
    // text or atom is passed over, and the filter is read as if it were absent.
    if (type != nullptr && IsTextOrAtom(type->value)) {
        if (IsWord(type->value, words.userSelected)) view = std::make_unique<USERLIST_SELECTED_VIEW>(list);
        if (IsWord(type->value, words.menu)) view = MakeMenuFor(list, node);
    } else {
        const ATTRIBUTE_CELL* filter = FindCell(node, words.visibilityFilter);
        if (filter != nullptr && IsTextOrAtom(filter->value)) {
            const int32_t flag = NamedColumn(list, filter->value, MODEL_KIND_BOOL);
            if (flag >= 0) {
                view = std::make_unique<USERLIST_FLAG_VIEW>(list, flag);
            } else {
                view = std::make_unique<USERLIST_VIEW>(list);
            }
        } else if (filter != nullptr && filter->value.GetType() == VT_CODE) {
            view = std::make_unique<USERLIST_EXPR_VIEW>(list, filter->value.GetList());
        }
    }
    const ATTRIBUTE_CELL* sortBy = FindCell(node, words.sortBy);
    // Null is a valid result here: a node with none of the three attributes asks for no view, and
    // AddViews skips it.
    if (sortBy == nullptr) return view;
    if (view == nullptr) view = std::make_unique<USERLIST_VIEW>(list);
    // The sorted view takes over the view made above, which is not added to the list by itself.
    // "auto_refresh" is read from here on, so it has no effect without "sort_by".
    auto sorted = std::make_unique<USERLIST_SORTED_VIEW>(list, std::move(view));
    sorted->SetSortBy(sortBy->value);
    const ATTRIBUTE_CELL* autoRefresh = FindCell(node, words.autoRefresh);
    if (autoRefresh != nullptr) sorted->SetAutoRefresh(autoRefresh->value.ToBool());
    return sorted;
}

void AddViews(USERLIST& list, const std::vector<const PARSE_NODE*>& viewNodes) {
    const uint32_t listAtom = GetGlobalAtomTable()->Intern("list", false);
    for (const PARSE_NODE* node : viewNodes) {
        std::unique_ptr<USERLIST_VIEW> view = MakeViewFor(list, *node);
        if (view == nullptr) continue;
        // The "list" name goes to a nameless view while the list has no default view yet. Further
        // nameless views are added without a name atom and are not set as members.
        if (list.GetDefaultView() == nullptr && node->name == 0) view->SetNameAtom(listAtom);
        // Ownership passes to the list here, so the steps below work through the pointer that
        // AddView returns.
        USERLIST_VIEW* added = list.AddView(std::move(view));
        if (node->name != 0) {
            added->SetNameAtom(node->name);
            list.GetDefaultView()->SetMember(GetGlobalAtomTable()->GetName(node->name), added);
        }
    }
}

void RunCreationHandlers(const std::vector<const PARSE_NODE*>& children) {
    const uint32_t onCreate = GetDescriptionAtoms().onCreate;
    const uint32_t call = GetDescriptionAtoms().call;
    for (const PARSE_NODE* child : children) {
        // A handler node must hold exactly one cell, the call, and its value must be a non-null
        // object. Nodes of another form are passed over without an error, and the remaining
        // handlers still run.
        if (child->tag != onCreate || child->cellCount != 1 || child->cells[0].atom != call) continue;
        const VARIANT& value = child->cells[0].value;
        if (value.GetType() != VT_OBJECT || value.GetObject() == nullptr) continue;
        DYNAMIC_OBJECT_REF handler(value.GetObject());
        DYNAMIC_OBJECT::InvokeNoArgs(handler.Get());
    }
}

// The call segment of a definition: "name(arguments)" in place of a
// declaration.
struct CALL_SEGMENT {
    std::string function;
    std::string arguments;
};

// Takes the call segment out of the text; a '(' with no later ')' makes
// none and leaves the text alone.
bool TakeCallSegment(std::string& text, CALL_SEGMENT& segment) {
    const size_t open = text.find('(');
    if (open == std::string::npos) return false;
    const size_t close = text.find(')', open + 1);
    if (close == std::string::npos) return false;
    // The segment reaches from the ';' before the '(' to the ';' after the ')', that last one
    // included, so the rest stays a well-formed list. "id:int;create_menu(id, act);x:str" gives
    // the function "create_menu", the arguments "id, act" and the remaining text "id:int;x:str".
    // Without a ';' on a side, the segment runs to that end of the text.
    const size_t lastSemicolon = text.rfind(';', open);
    const size_t start = lastSemicolon == std::string::npos ? 0 : lastSemicolon + 1;
    const size_t semicolon = text.find(';', close + 1);
    const size_t end = semicolon == std::string::npos ? text.size() : semicolon + 1;
    segment.function = text.substr(start, open - start);
    segment.arguments = text.substr(open + 1, close - open - 1);
    text.erase(start, end - start);
    return true;
}

bool SameWordNoCase(const std::string& text, const char* word) {
    return text.size() == std::strlen(word) && StrNICompareAscii(text.c_str(), word, 0) == 0;
}

// The column of the name, of the kind; -1 for none.
int32_t DefinitionColumn(const USERLIST& list, const std::vector<std::string>& arguments, size_t index, int32_t kind) {
    // Left-out and empty arguments are no error: "create_menu(id)" gives -1 for both the action
    // and the visibility.
    if (index >= arguments.size() || arguments[index].empty()) return -1;
    return list.GetColumns().FindByName(arguments[index].data(), int32_t(arguments[index].size()), kind);
}

// The view a definition's call segment asks for: "create_menu(id, action,
// visibility)" a menu, "visibility_filter(flag)" a flag filter; a plain
// view otherwise.
std::unique_ptr<USERLIST_VIEW> MakeDefinitionView(USERLIST& list, const CALL_SEGMENT& segment) {
    std::vector<std::string> arguments;
    // Arguments are split at a comma followed by one space: "id, act" gives "id" and then, from
    // position 2 + 2 = 4, "act". A comma without the space does not split. Empty arguments still
    // yield one empty string, which DefinitionColumn turns into -1.
    for (size_t start = 0;;) {
        const size_t comma = segment.arguments.find(", ", start);
        arguments.push_back(segment.arguments.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 2;
    }
    if (SameWordNoCase(segment.function, "create_menu")) {
        return std::make_unique<USERLIST_MENU>(list, DefinitionColumn(list, arguments, 0, MODEL_KIND_CSTRING),
                                               DefinitionColumn(list, arguments, 1, MODEL_KIND_GENERIC),
                                               DefinitionColumn(list, arguments, 2, MODEL_KIND_BOOL));
    }
    if (SameWordNoCase(segment.function, "visibility_filter")) {
        return std::make_unique<USERLIST_FLAG_VIEW>(list, DefinitionColumn(list, arguments, 0, MODEL_KIND_BOOL));
    }
    return std::make_unique<USERLIST_VIEW>(list);
}

}  // namespace

void ParseColumnDeclarations(IUSERLISTMODEL& types, USERLIST_COLUMNS& columns, const char* text, int32_t length) {
    if (text == nullptr || length <= 0) return;
    const std::string declarations(text, size_t(length));
    std::unique_ptr<USERLIST_TEXT_DEFAULTS> defaults;
    size_t start = 0;
    // Each pass reads one declaration and moves start past its ';'. In "name:str=x;id:int" the
    // first pass has end 10, colon 4 and equals 8, so the type is the 3 characters "str" and the
    // default is "x". The second starts at 11 and finds "id" and "int". A closing ';' is harmless,
    // since start then equals the size and the loop ends.
    while (start < declarations.size()) {
        size_t end = declarations.find(';', start);
        if (end == std::string::npos) end = declarations.size();
        const size_t colon = declarations.find(':', start);
        // The search for ':' can run into a later declaration; a colon beyond end means this one
        // has none. An empty declaration counts as such too: in "a:int;;b:int" reading stops after
        // the first, and b gets no column.
        if (colon == std::string::npos || colon > end) break;
        const size_t equals = declarations.find('=', colon + 1);
        size_t typeEnd = end;
        // An '=' found beyond end belongs to a later declaration and is left for its own pass.
        if (equals != std::string::npos && equals + 1 < end) {
            if (defaults == nullptr) defaults = std::make_unique<USERLIST_TEXT_DEFAULTS>();
            const std::string value = declarations.substr(equals + 1, end - equals - 1);
            // The column is not added yet, so the present count is the index that Add is about to
            // give it. Setting the default after Add would file it under the following column.
            defaults->Set(columns.GetCount(), CSTRING::ConstructFromChars(value.data(), int32_t(value.size())));
            typeEnd = equals;
        }
        VALUE_KIND* type = types.FindValueType(declarations.data() + colon + 1, int32_t(typeEnd - colon - 1));
        if (type != nullptr) columns.Add(type, declarations.data() + start, int32_t(colon - start), 0);
        start = end + 1;
    }
    if (defaults != nullptr) columns.SetDefaults(std::move(defaults));
}

USERLIST* BuildUserList(IUSERLISTMODEL& types, const PARSE_NODE& node) {
    const USERLIST_WORDS& words = Words();
    auto* list = new USERLIST();
    // Expressions compiled for the list's views and handlers see it as SELF.
    SELF_FRAME self(list);
    // Must come before the children are read: defaults and rows are matched to columns by atom,
    // and a value without a column would be lost.
    AddColumns(types, *list, node);

    const std::vector<const PARSE_NODE*> children = Children(node);
    std::vector<const PARSE_NODE*> viewNodes;
    bool nameless = false;   // a nameless view node leads the views
    bool onCreate = false;
    bool loaded = false;   // a rows file
    for (const PARSE_NODE* child : children) {
        if (child->tag == words.view) {
            if (child->name == 0 && !nameless) {
                // The first nameless view moves to the front wherever it is written, so views a,
                // nameless, b are added as nameless, a, b. AddViews needs it there to hang a and b
                // on it as members. Further nameless views keep their place.
                viewNodes.insert(viewNodes.begin(), child);
                nameless = true;
            } else {
                viewNodes.push_back(child);
            }
        } else if (child->tag == GetDescriptionAtoms().onCreate) {
            // The walk just notes that there are handlers. They run at the end, so that they find
            // rows and views in place even if ONCREATE is written first.
            onCreate = true;
        } else if (child->tag == words.defaults && !loaded) {
            // A `default` naming a file loads it instead of giving defaults;
            // once one loads, later defaults and rows are left out.
            const ATTRIBUTE_CELL* file = FindCell(*child, words.fileName);
            if (file == nullptr) {
                ReadDefaults(*list, *child);
            } else if (file->value.GetType() == VT_TEXT && file->value.GetText() != nullptr) {
                // A load that fails leaves the flag false, so the defaults and rows that follow
                // are still taken.
                loaded = list->LoadFile(CSTRING::ConstructCopy(file->value.GetText()));
            }
        } else if (child->tag == words.row && !loaded) {
            list->AddRow(ReadRow(*list, *child));
        }
    }
    // With no nameless view node, a plain view takes its place ahead of the named ones, under the
    // same "list" name that AddViews would give.
    if (!nameless) {
        auto plain = std::make_unique<USERLIST_VIEW>(*list);
        plain->SetNameAtom(GetGlobalAtomTable()->Intern("list", false));
        list->AddView(std::move(plain));
    }
    AddViews(*list, viewNodes);
    if (onCreate) RunCreationHandlers(children);
    return list;
}

// A null or empty text is accepted and gives a list with no columns and one plain view.
USERLIST* BuildUserListFromDefinition(IUSERLISTMODEL& types, const char* text, int32_t length) {
    std::string declarations = text != nullptr && length > 0 ? std::string(text, size_t(length)) : std::string();
    CALL_SEGMENT segment;
    // The segment has to go before the columns are parsed, because a call without ':' would end
    // the parsing at that point. The result can be ignored: when nothing is taken, the function
    // name stays empty and MakeDefinitionView makes a plain view.
    TakeCallSegment(declarations, segment);
    auto* list = new USERLIST();
    ParseColumnDeclarations(types, list->GetColumns(), declarations.data(), int32_t(declarations.size()));
    // Comes after the parsing, since the call's arguments are looked up among the columns by name.
    list->AddView(MakeDefinitionView(*list, segment));
    return list;
}
