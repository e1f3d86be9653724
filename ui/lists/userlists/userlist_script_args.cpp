/*
 * Turns script arguments into what the list's operations take, and rows back into script results.
 * Tables become new rows that the caller owns, while row objects and row models are resolved to
 * rows the list already holds, which stay borrowed. Methods that return rows go through GetItems,
 * which reads the range, clamps it and pushes one object per row. Functions that push results
 * return how many they pushed.
 */
#include "ui/lists/userlists/userlist_script_args.h"

#include "basic/dynamic_object.h"
#include "basic/text_convert.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "ui/lists/userlists/userlist.h"
#include "ui/lists/userlists/userlist_row.h"
#include "ui/lists/userlists/userlist_row_object.h"

namespace userlist_args {

// Accepts only the integer type, without conversion. On failure `out` keeps its value, so callers
// set their default first and may ignore the result.
bool GetInteger(CALL_ARGS& frame, int32_t i, int32_t& out) {
    if (i < 0 || i >= frame.count) return false;
    const VARIANT& value = frame.GetArg(i);
    if (value.GetType() != VT_INT) return false;
    out = value.GetInt();
    return true;
}

// An absent argument is not nil. That is how "remove"(2) takes one row while "remove"(2, nil)
// takes everything from row 2 on.
bool IsNil(CALL_ARGS& frame, int32_t i) { return i >= 0 && i < frame.count && frame.GetArg(i).GetType() == VT_NIL; }

std::vector<std::unique_ptr<USERLIST_ROW>> RowsFromTables(USERLIST& list, CALL_ARGS& frame, int32_t first) {
    std::vector<std::unique_ptr<USERLIST_ROW>> rows;
    for (int32_t i = first; i < frame.count; ++i) {
        const VARIANT& argument = frame.GetArg(i);
        if (argument.GetType() != VT_OBJECT || argument.GetObject() == nullptr) continue;
        std::unique_ptr<MEMBER_ITERATOR> fields(argument.GetObject()->CreateIterator());
        if (fields == nullptr) continue;
        std::vector<uint32_t> atoms;
        std::vector<VARIANT> values;
        for (; fields->HasItem(); fields->Next()) {
            uint32_t atom = 0;
            fields->Key(atom);
            VARIANT value;
            fields->Current(value);
            atoms.push_back(atom);
            values.push_back(value);
        }
        std::vector<USERLIST::PAIR> pairs;
        // The pairs point into `values`, so they are made only after that vector has stopped
        // growing; an earlier push_back could move the elements and leave the pointers dangling.
        for (size_t k = 0; k < atoms.size(); ++k) pairs.push_back({atoms[k], &values[k]});
        rows.push_back(list.RowFromPairs(pairs));
        for (VARIANT& value : values) value.Clear();
    }
    return rows;
}

// The object is recognised by its answer to a private atom. The payload is the `this` that
// USERLIST_ROW_OBJECT::GetProperty stored, and the result adds no reference, so it is good only
// while the value keeps the object alive.
USERLIST_ROW_OBJECT* RowObjectOf(const VARIANT& value) {
    if (value.GetType() != VT_OBJECT || value.GetObject() == nullptr) return nullptr;
    VARIANT self;
    if (!value.GetObject()->GetProperty(ATOM_PRIVATE_USERLIST_ROW, self)) return nullptr;
    return reinterpret_cast<USERLIST_ROW_OBJECT*>(self.GetPayload());
}

USERLIST_ROW* ListRowOf(USERLIST& list, const VARIANT& value) {
    if (USERLIST_ROW_OBJECT* object = RowObjectOf(value)) {
        USERLIST_ROW* row = object->FindRow();
        // A row object of another list ends here with null and is not tried as a model.
        return row != nullptr && list.IndexOfRow(row) >= 0 ? row : nullptr;
    }
    IMODEL* model = (value.GetType() == VT_MODEL || value.GetType() == VT_MODEL_PATH) ? value.GetModel() : nullptr;
    if (model == nullptr) return nullptr;
    for (const auto& row : list.GetRows()) {
        if (row->PeekModel() == model) return row.get();
    }
    return nullptr;
}

std::vector<USERLIST_ROW*> CollectRows(USERLIST& list, CALL_ARGS& frame, int32_t first) {
    std::vector<USERLIST_ROW*> rows;
    for (int32_t i = first; i < frame.count; ++i) {
        const VARIANT& argument = frame.GetArg(i);
        // A row object that owns its row holds no row of the list.
        if (USERLIST_ROW_OBJECT* object = RowObjectOf(argument)) {
            if (object->OwnsRow()) continue;
        }
        if (USERLIST_ROW* row = ListRowOf(list, argument)) rows.push_back(row);
    }
    return rows;
}

int32_t PushRowObjects(USERLIST& list, CALL_ARGS& frame, const std::vector<USERLIST_ROW*>& rows) {
    for (USERLIST_ROW* row : rows) {
        auto* object = new USERLIST_ROW_OBJECT(list, *row);
        frame.stack->AddObject(object);
        // Drops the creating reference, leaving the object to the stack.
        object->Release();
    }
    return int32_t(rows.size());
}

int32_t GetItems(USERLIST& list, CALL_ARGS& frame, const std::vector<USERLIST_ROW*>& rows) {
    int32_t start = 0;
    if (frame.count > 2 || !GetInteger(frame, 0, start)) return 0;
    int32_t count = 1;
    if (IsNil(frame, 1)) {
        count = USERLIST::TO_END;
    } else if (frame.count == 2 && !GetInteger(frame, 1, count)) {
        return 0;
    }
    // The iterator arithmetic below needs start and start + count to lie within the rows. With 5
    // rows, a start of 3 and a count of 4, the range becomes rows 3 and 4.
    ClampRange(start, count, int32_t(rows.size()));
    return PushRowObjects(list, frame, std::vector<USERLIST_ROW*>(rows.begin() + start, rows.begin() + start + count));
}

}  // namespace userlist_args
