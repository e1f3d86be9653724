// Reading the script arguments of the user lists' methods: integers, nil,
// tables made into rows, row objects and models made into rows of a list,
// and pushing row objects as results. Main thread only.
#pragma once

#include "basic/base_atoms.h"
#include "ui/elements/property_table.h"

#include <cstdint>
#include <memory>
#include <vector>

struct CALL_ARGS;
class USERLIST;
class USERLIST_ROW;
class USERLIST_ROW_OBJECT;
class VARIANT;

namespace userlist_args {

// The array methods' names, the list's and its selection's.
inline const NAMED_ATOM kGetItem("__getitem", ATOM_META_GETITEM);
inline const NAMED_ATOM kAppendNames[] = {NAMED_ATOM("append", ATOM_APPEND), NAMED_ATOM("ADD"),
                                          NAMED_ATOM("ADDLISTENTRY"), NAMED_ATOM("add")};
inline const NAMED_ATOM kInsert("insert", ATOM_INSERT);
inline const NAMED_ATOM kRemove("remove", ATOM_REMOVE);
inline const NAMED_ATOM kSplice("splice", ATOM_SPLICE);
inline const NAMED_ATOM kSpliceOne("__splice", ATOM_META_SPLICE);
inline const NAMED_ATOM kResize("resize", ATOM_RESIZE);
inline const NAMED_ATOM kClear("clear", ATOM_CLEAR);
inline const NAMED_ATOM kGetIndex("get_index");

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
