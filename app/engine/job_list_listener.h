// JOB_LIST_LISTENER: what the engine is told about a running job list: the
// progress in percent and the end (success or not). Either callback may be
// missing. The listener owns its callbacks; the job sink running the list
// owns the listener.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/interface/callback_object.h"

class JOB_LIST_LISTENER {
public:
    typedef CALLBACK_OBJECT<void(int32_t)> PROGRESS_CALLBACK;
    typedef CALLBACK_OBJECT<void(bool)> FINISH_CALLBACK;

    // Takes both callbacks (either may be null).
    JOB_LIST_LISTENER(PROGRESS_CALLBACK* progress, FINISH_CALLBACK* finish);
    ~JOB_LIST_LISTENER();
    JOB_LIST_LISTENER(const JOB_LIST_LISTENER&) = delete;
    JOB_LIST_LISTENER& operator=(const JOB_LIST_LISTENER&) = delete;

    void OnProgress(int32_t percent);
    void OnFinish(bool success);

private:
    std::unique_ptr<PROGRESS_CALLBACK> progress_;
    std::unique_ptr<FINISH_CALLBACK> finish_;
};
