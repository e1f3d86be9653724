#include "databind/simple_bool_model.h"

namespace {
int32_t g_simpleBoolTypeId = 0;
// The id is fixed at start-up, before any other thread exists.
const int32_t g_simpleBoolTypeIdAtStart = SIMPLE_BOOL_MODEL::GetStaticTypeId();
}  // namespace

void SIMPLE_BOOL_MODEL::Set(bool value) {
    if (value == value_) return;
    value_ = value;
    NotifyViewers();
}

int32_t SIMPLE_BOOL_MODEL::GetStaticTypeId() { return AssignTypeId(g_simpleBoolTypeId); }
