// The "LISTMODEL" attribute's path binding: each row group of a list's
// cursor takes one model path and the list model the registry finds for it.
#pragma once

#include "basic/kvstring.h"

#include <vector>

class LIST_ROW_CURSOR;

// Appends groups until there is one per name (existing groups stay); group
// i then takes name i as its model path and the list model found for it,
// none for an empty path or a path that names no list model. Without
// names every group loses its path and its model.
void ModelRefList_SetPaths(LIST_ROW_CURSOR& cursor, const std::vector<CSTRING>& names);
