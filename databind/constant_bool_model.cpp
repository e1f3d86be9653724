/*
 * Provides the two shared constant flags and picks between them; callers borrow the returned
 * pointer and must not delete it.
 */
#include "databind/constant_bool_model.h"

#include "basic/viewer.h"

CONSTANT_BOOL_MODEL TRUE_MODEL(true);
CONSTANT_BOOL_MODEL FALSE_MODEL(false);

void CONSTANT_BOOL_MODEL::AddViewer(VIEWER* viewer, bool updateNow) {
    if (updateNow && viewer != nullptr) viewer->Update();
}

CONSTANT_BOOL_MODEL* GetConstantBoolModel(int32_t flag) { return flag != 0 ? &TRUE_MODEL : &FALSE_MODEL; }
