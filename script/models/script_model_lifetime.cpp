/*
 * Deletes script models, but leaves one whose script call is still running to the end of that
 * call, using a count of running calls and a flag.
 */
#include "script/models/script_model_lifetime.h"

#include "basic/imodel.h"

bool LUA_REENTRANT_MODEL::DeferDestruction() {
    if (running_ == 0) return false;
    destroyWhenDone_ = true;
    return true;
}

LUA_REENTRANT_MODEL::RUNNING_CALL::~RUNNING_CALL() {
    // With two nested calls, the inner end only lowers the count to 1; the outer one deletes.
    if (--model_->running_ == 0 && model_->destroyWhenDone_) delete model_;
}

void DestroyScriptModel(IMODEL* model) {
    if (model == nullptr) return;
    LUA_REENTRANT_MODEL* reentrant = dynamic_cast<LUA_REENTRANT_MODEL*>(model);
    if (reentrant != nullptr && reentrant->DeferDestruction()) return;
    delete model;
}
