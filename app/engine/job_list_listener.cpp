/*
 * Forwards a job list's progress and end to the callbacks it owns; a report whose callback is null
 * is dropped.
 */
#include "app/engine/job_list_listener.h"

JOB_LIST_LISTENER::JOB_LIST_LISTENER(PROGRESS_CALLBACK* progress, FINISH_CALLBACK* finish)
    : progress_(progress), finish_(finish) {}

JOB_LIST_LISTENER::~JOB_LIST_LISTENER() = default;

void JOB_LIST_LISTENER::OnProgress(int32_t percent) {
    if (progress_) progress_->Invoke(percent);
}

void JOB_LIST_LISTENER::OnFinish(bool success) {
    if (finish_) finish_->Invoke(success);
}
