// MODEL_VECTOR_LIST<ROW>: a list model over a vector of rows, each row a
// model itself (its item model). The list only points at the rows: their
// owner appends, sorts and deletes them, and tells the list afterwards.
#pragma once

#include <vector>

#include "ui/description/pointer_list_model.h"

template <typename ROW>
class MODEL_VECTOR_LIST : public POINTER_LIST_MODEL<ROW> {
public:
    std::vector<ROW*>& Rows() { return this->Items(); }
};
