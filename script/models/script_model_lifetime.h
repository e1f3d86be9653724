// The lifetime of script models whose script functions may remove them.
//
// A script function that a model runs (a command's function) may assign
// nil to the model's own path. The model then leaves the tree at once, but
// it is destroyed only when its outermost running call has returned, never
// under it. A model that runs script functions derives from
// LUA_REENTRANT_MODEL and brackets each call with a RUNNING_CALL; whoever
// destroys script models does it through DestroyScriptModel.
//
//     {
//         LUA_REENTRANT_MODEL::RUNNING_CALL running(this);
//         host->CallFunction(...);      // may remove this model
//     }                                  // destroyed here if it was removed
#pragma once

#include <cstdint>

class IMODEL;

class LUA_REENTRANT_MODEL {
public:
    virtual ~LUA_REENTRANT_MODEL() = default;

    // Destroys the model at the end of its outermost running call; false
    // when none runs (the caller destroys it now).
    bool DeferDestruction();

    // Marks one running call for its lifetime; the last one to end destroys
    // a model whose destruction was deferred. The model must not be used
    // after the object ends.
    class RUNNING_CALL {
    public:
        explicit RUNNING_CALL(LUA_REENTRANT_MODEL* model) : model_(model) { ++model_->running_; }
        ~RUNNING_CALL();
        RUNNING_CALL(const RUNNING_CALL&) = delete;
        RUNNING_CALL& operator=(const RUNNING_CALL&) = delete;

    private:
        LUA_REENTRANT_MODEL* model_;
    };

private:
    int32_t running_ = 0;
    bool destroyWhenDone_ = false;
};

// Destroys a script model now, or when its running script call returns.
void DestroyScriptModel(IMODEL* model);
