// The two line formats of the model registry's name lists.
//
// Rename file ("config/syswrap.txt"): "key;replacement" per line, read up
// to LF with CR dropped, neither part trimmed; a line without ';' or with
// an empty part is skipped; the first empty line ends the list.
//
// Drop files ("config/sysdrop.txt" and the secondary one): one name prefix
// per line; ';' starts a comment; blanks (space, tab, CR, LF) are trimmed
// at both ends; empty lines are skipped; one leading '!' is removed; a
// prefix already listed is logged and not added again.
#pragma once

#include "basic/kvstring.h"

#include <string>
#include <vector>

struct SYSMODEL_RENAME {
    CSTRING key;
    CSTRING replacement;
};

// Appends the pairs of the file's bytes in file order.
void ParseRenameLines(const std::string& bytes, std::vector<SYSMODEL_RENAME>& list);
// Appends the new prefixes of the file's bytes in file order.
void ParseDropLines(const std::string& bytes, std::vector<CSTRING>& list);
