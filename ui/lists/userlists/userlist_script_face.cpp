// The list's script face: rows by number, the views by name, and the
// array methods, all through the list's shared operations.
#include "ui/lists/userlists/userlist.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/description/argument_frame.h"
#include "ui/elements/property_table.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"
#include "ui/lists/userlists/userlist_script_args.h"
#include "ui/lists/userlists/userlist_view.h"

#include <new>

using namespace userlist_args;

namespace {

// The name of the first view when it has none of its own.
const NAMED_ATOM g_firstView("list", ATOM_UI_LIST);
const NAMED_ATOM g_sort("sort");

// Number atoms form one contiguous id range, both ends included; their ids are not the numbers
// themselves, so AtomToNumber is needed to get an index.
bool IsNumberAtom(uint32_t member) {
    return member >= ATOM_TABLE::FIRST_NUMBER_ID && member <= ATOM_TABLE::LAST_NUMBER_ID;
}

// Walks the rows with zero-based number atoms as keys and a fresh row object as each value. list_
// holds a reference so that rows_ stays valid during the walk. The size is read again at each
// step, so a list that shrinks ends the walk early instead of running past the end.
class LIST_ITERATOR : public MEMBER_ITERATOR {
public:
    explicit LIST_ITERATOR(USERLIST& list) : list_(&list), rows_(list) {}
    bool HasItem() override { return index_ < int32_t(rows_.GetRows().size()); }
    void Key(uint32_t& atom) override { atom = HasItem() ? ATOM_TABLE::NumberToAtom(index_) : 0; }
    void Current(VARIANT& out) override {
        if (!HasItem()) {
            out.SetNil();
            return;
        }
        auto* object = new USERLIST_ROW_OBJECT(rows_, *rows_.GetRows()[size_t(index_)]);
        out.SetObject(object);
        object->Release();
    }
    bool Next() override {
        if (HasItem()) ++index_;
        return HasItem();
    }

private:
    DYNAMIC_OBJECT_REF list_;
    USERLIST& rows_;
    int32_t index_ = 0;
};

// The pointers are good only until the list next changes its rows, so use the result at once and
// do not keep it.
std::vector<USERLIST_ROW*> Borrowed(const std::vector<std::unique_ptr<USERLIST_ROW>>& rows) {
    std::vector<USERLIST_ROW*> borrowed;
    borrowed.reserve(rows.size());
    for (const auto& row : rows) borrowed.push_back(row.get());
    return borrowed;
}

}  // namespace

bool USERLIST::GetProperty(uint32_t member, VARIANT& out) {
    switch (member) {
    case ATOM_PRIVATE_USERLIST:
        out.SetRawPointer(this);
        return true;
    case ATOM_PRIVATE_CONTAINER_TAG:
        out.SetInt(1);
        return true;
    default:
        break;
    }
    // Fixed properties are tried before row numbers and view names, so a view named "size" cannot
    // be reached by that name here.
    if (Properties().Get(*this, member, out)) return true;
    if (IsNumberAtom(member)) {
        int32_t index = ATOM_TABLE::AtomToNumber(member);
        // Negative numbers count from the end: with 5 rows, -1 becomes 4 and -5 becomes 0, while
        // -6 becomes -1 and is refused.
        if (index < 0) index += int32_t(rows_.size());
        if (index < 0 || index >= int32_t(rows_.size())) return false;
        auto* object = new USERLIST_ROW_OBJECT(*this, *rows_[size_t(index)]);
        out.SetObject(object);
        object->Release();
        return true;
    }
    for (size_t i = 0; i < views_.size(); ++i) {
        uint32_t name = views_[i]->GetNameAtom();
        // Only the first view gets the fallback name; a later view without a name is skipped and
        // cannot be reached from here.
        if (i == 0 && name == 0) name = g_firstView.Get();
        if (name == 0 || name != member) continue;
        DYNAMIC_OBJECT* object = views_[i]->CreateScriptObject();
        if (object == nullptr) return false;   // a view scripts do not see
        out.SetObject(object);
        object->Release();
        return true;
    }
    return false;
}

// The table is built on the first call and shared by all lists, so the getters take the list as a
// parameter and capture nothing.
const PROPERTY_TABLE<USERLIST>& USERLIST::Properties() {
    constexpr auto getSize = [](USERLIST& e, VARIANT& out) { out.SetInt(int32_t(e.rows_.size())); };
    static const PROPERTY<USERLIST> entries[] = {
        {"__len", ATOM_META_LEN, PROPERTY_TYPE::INT, getSize, nullptr, nullptr},
        {"size", ATOM_SIZE, PROPERTY_TYPE::INT, getSize, nullptr, nullptr},
    };
    static const PROPERTY_TABLE<USERLIST> table(entries);
    return table;
}

// Assigning to a number replaces that one row. A value that is not an object leaves `rows` empty,
// so the splice takes the row out and puts nothing back.
bool USERLIST::SetProperty(uint32_t member, const VARIANT& value) {
    if (!IsNumberAtom(member)) return false;
    std::vector<std::unique_ptr<USERLIST_ROW>> rows;
    if (value.GetType() == VT_OBJECT && value.GetObject() != nullptr) {
        VARIANT_ARRAY stack;
        stack.AddCopy(value);
        // Wraps the single value as a call frame, so that an assigned table is read by the same
        // code as a method argument.
        CALL_ARGS frame(&stack, 0, 1, -1);
        rows = RowsFromTables(*this, frame, 0);
    }
    Splice(ATOM_TABLE::AtomToNumber(member), 1, std::move(rows));
    return true;
}

MEMBER_ITERATOR* USERLIST::CreateIterator() { return new (std::nothrow) LIST_ITERATOR(*this); }

// Returns the number of results pushed; the editing methods push none. Edits go through Splice,
// Resize and Sort, and a name that matches nothing here goes to the base class.
int32_t USERLIST::CallMethod(uint32_t member, CALL_ARGS& frame) {
    const int32_t size = int32_t(rows_.size());
    if (member == kGetItem.Get()) return GetItems(*this, frame, Borrowed(rows_));
    for (const NAMED_ATOM& append : kAppendNames) {
        if (member == append.Get()) {
            Splice(size, 0, RowsFromTables(*this, frame, 0));
            return 0;
        }
    }
    // The index argument of the editing methods: an integer, or nil for
    // the end.
    int32_t index = size;
    // GetInteger writes `index` only on success, so nil leaves it at `size`. Methods that need an
    // index do nothing when this is false.
    const bool indexGiven = GetInteger(frame, 0, index) || IsNil(frame, 0);
    if (member == kInsert.Get()) {
        if (indexGiven) Splice(index, 0, RowsFromTables(*this, frame, 1));
        return 0;
    }
    if (member == kRemove.Get()) {
        if (!indexGiven || frame.count > 2) return 0;
        // An absent count means one row and nil means up to the end; a second argument of another
        // type cancels the call.
        int32_t count = 1;
        if (IsNil(frame, 1)) count = TO_END;
        else if (frame.count == 2 && !GetInteger(frame, 1, count)) return 0;
        Splice(index, count, {});
        return 0;
    }
    if (member == kSplice.Get()) {
        if (!indexGiven) return 0;
        int32_t count = TO_END;
        int32_t tables = 1;
        // The count is optional, so the tables start at argument 2 or 1. "splice"(1, 2, t)
        // replaces two rows with t, while "splice"(1, t) replaces everything from row 1 on,
        // because t is no integer and is read as the first table.
        if (GetInteger(frame, 1, count) || IsNil(frame, 1)) tables = 2;
        if (IsNil(frame, 1)) count = TO_END;
        Splice(index, count, RowsFromTables(*this, frame, tables));
        return 0;
    }
    if (member == kSpliceOne.Get()) {
        if (indexGiven) Splice(index, 1, RowsFromTables(*this, frame, 1));
        return 0;
    }
    if (member == kResize.Get()) {
        int32_t n = 0;
        // Unlike the index above, nil is not accepted as a size and changes nothing.
        if (GetInteger(frame, 0, n)) Resize(n);
        return 0;
    }
    if (member == kClear.Get()) {
        Resize(0);
        return 0;
    }
    if (member == g_sort.Get()) {
        CSTRING name;
        if (frame.count < 1 || !frame.GetArg(0).ToString(name)) return 0;
        const int32_t column = columns_.FindByName(name.GetText(), name.GetLength());
        // An unknown column name leaves the order alone. The second argument asks for descending
        // order; without it the sort is ascending.
        if (column >= 0) Sort(column, frame.count > 1 && frame.GetArg(1).ToBool());
        return 0;
    }
    if (member == kGetIndex.Get()) {
        const int32_t count = frame.count;
        for (int32_t i = 0; i < count; ++i) {
            USERLIST_ROW* row = ListRowOf(*this, frame.GetArg(i));
            // Each argument gets an answer in its own place, -1 for one that names no row, so the
            // results line up with the arguments.
            frame.stack->PushInt(row != nullptr ? IndexOfRow(row) : -1);
        }
        return count;
    }
    return DYNAMIC_OBJECT::CallMethod(member, frame);
}
