/*
 * Forwards the call and its argument queries to the target, answering 0 or null without one. The
 * base gets a null functor, so each method that would use it is overridden; validity stays the
 * proxy's own.
 */
#include "databind/call_model_proxy.h"

CALL_MODEL_PROXY::CALL_MODEL_PROXY(CALL_MODEL* target) : CALL_MODEL(nullptr), target_(target) {}

int32_t CALL_MODEL_PROXY::Invoke(CALL_ARGS& args) { return target_ != nullptr ? target_->Invoke(args) : 0; }

int32_t CALL_MODEL_PROXY::GetArgCount() { return target_ != nullptr ? target_->GetArgCount() : 0; }

int32_t CALL_MODEL_PROXY::GetRequiredArgCount() { return target_ != nullptr ? target_->GetRequiredArgCount() : 0; }

int32_t CALL_MODEL_PROXY::GetArgType(int32_t index) { return target_ != nullptr ? target_->GetArgType(index) : 0; }

const void* CALL_MODEL_PROXY::GetArgDefault(int32_t index) {
    return target_ != nullptr ? target_->GetArgDefault(index) : nullptr;
}
