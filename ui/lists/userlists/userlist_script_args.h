// Reading the script arguments of the user lists' methods: integers, nil,
// tables made into rows, row objects and models made into rows of a list,
// and pushing row objects as results. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct CALL_ARGS;
class USERLIST;
class USERLIST_ROW;
class USERLIST_ROW_OBJECT;
class VARIANT;

namespace userlist_args {

// Argument i when it is an integer.
bool GetInteger(CALL_ARGS& frame, int32_t i, int32_t& out);
// Argument i is present and nil.
bool IsNil(CALL_ARGS& frame, int32_t i);
// Rows made from the table arguments from `first` on (each a script object
// whose {atom, value} fields fill the row); other arguments are skipped.
std::vector<std::unique_ptr<USERLIST_ROW>> RowsFromTables(USERLIST& list, CALL_ARGS& frame, int32_t first);
// The row object the value holds, or null.
USERLIST_ROW_OBJECT* RowObjectOf(const VARIANT& value);
// The list row that the value names: a row object of the list, or the row
// model (or a path to it) of one of its rows; null for anything else.
USERLIST_ROW* ListRowOf(USERLIST& list, const VARIANT& value);
// The list rows the arguments from `first` on name, in their order: a row
// object of the list that does not own its row, or the row model (or a
// path to it) of one of its rows; other arguments name none.
std::vector<USERLIST_ROW*> CollectRows(USERLIST& list, CALL_ARGS& frame, int32_t first);
// Pushes a row object for each row; answers how many.
int32_t PushRowObjects(USERLIST& list, CALL_ARGS& frame, const std::vector<USERLIST_ROW*>& rows);
// "__getitem"(index, optional count) over the rows: row objects of the
// rows [index, index + count) after clamping (count 1 when absent, to the
// end when nil). Nothing with more than two arguments or an index that is
// not an integer.
int32_t GetItems(USERLIST& list, CALL_ARGS& frame, const std::vector<USERLIST_ROW*>& rows);

}  // namespace userlist_args
