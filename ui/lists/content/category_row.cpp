#include "ui/lists/content/category_row.h"

CATEGORY_ROW::CATEGORY_ROW(const WSTRING& name, int32_t id) {
    name_.Set(name);
    id_.Set(id);
    SetChild(&name_, "name");
    SetChild(&id_, "id");
}

// "id", then "name", then the node's entries.
CATEGORY_ROW::~CATEGORY_ROW() = default;
