// Building user lists: from a `userlist` definition node of a UI
// description, and from a one-line list definition such as
// "name:str=x;id:int". Column types are found through the user-list
// service. Main thread only.
#pragma once

#include <cstdint>

class IUSERLISTMODEL;
class USERLIST;
class USERLIST_COLUMNS;
struct PARSE_NODE;

// The list a `userlist` node declares: a column per attribute (the value,
// when a text, names the type, else "ui"; a name that finds no type makes
// no column), `default` and `row` children in document order, the views,
// then the ONCREATE handlers. "SELF" names the list while it is built.
// The caller takes the list's one reference.
USERLIST* BuildUserList(IUSERLISTMODEL& types, const PARSE_NODE& node);

// The list a definition declares, with its view; the caller takes the
// list's one reference.
USERLIST* BuildUserListFromDefinition(IUSERLISTMODEL& types, const char* text, int32_t length);

// The column declarations of a definition (its call segment taken out
// already): "name:type" or "name:type=default", separated by ';'. Reading
// stops at a declaration without ':'; a type that is not found adds no
// column, while its default waits for the next column that is added. The
// defaults, when any were written, replace the table's record.
void ParseColumnDeclarations(IUSERLISTMODEL& types, USERLIST_COLUMNS& columns, const char* text, int32_t length);
