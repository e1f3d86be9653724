// CALL_MODEL_PROXY: a command that forwards to another command (the held
// call model, not owned). A node filled from another source keeps the
// proxy and points it at the new source's command, so bindings to it stay.
// The held command must outlive the proxy's use or be replaced first.
#pragma once

#include "databind/call_model.h"

class CALL_MODEL_PROXY : public CALL_MODEL {
public:
    explicit CALL_MODEL_PROXY(CALL_MODEL* target);

    // Forwarded to the held command.
    int32_t Invoke(CALL_ARGS& args) override;
    int32_t GetArgCount() override;
    int32_t GetRequiredArgCount() override;
    int32_t GetArgType(int32_t index) override;
    const void* GetArgDefault(int32_t index) override;

    // Holds another command; nobody is notified.
    void SetTarget(CALL_MODEL* target) { target_ = target; }
    CALL_MODEL* GetTarget() const { return target_; }

private:
    CALL_MODEL* target_;
};
